// Loading a workspace file that may end in a cut-short append, garbage, or changes that do not fit.
#include "persist_recover.h"

#include <automerge/byte_reader.h>
#include <automerge/chunk.h>
#include <automerge/leb128.h>

#include <array>
#include <variant>

namespace vrel_ui::persist {

namespace {

// The size of the document chunk the file starts with: magic, checksum, type 0, LEB128 length.
std::size_t leading_document_size(std::span<std::uint8_t const> bytes)
{
    // The file's first four bytes are compared against these. The type byte sits at offset 8,
    // after the magic and the checksum.
    constexpr std::array<std::uint8_t, 4> magic { 0x85, 0x6f, 0x4a, 0x83 };
    constexpr std::size_t type_at = 8;
    // At least nine bytes are needed so that bytes[type_at] exists. Any mismatch returns 0,
    // meaning there is no leading full save.
    if (bytes.size() <= type_at || !std::equal(magic.begin(), magic.end(), bytes.begin())
        || bytes[type_at] != std::uint8_t(automerge::ChunkType::Document))
        return 0;
    automerge::ByteReader in { bytes.subspan(type_at + 1) };
    // The length is read from just after the type byte. A missing length, or one claiming more
    // bytes than remain, gives 0.
    auto const length = automerge::decode_uleb128(in);
    if (!length || *length > in.remaining())
        return 0;
    // position() counts the LEB128 bytes consumed. For example, a length of 100 takes one byte,
    // giving 8 + 1 + 1 + 100 = 110.
    return type_at + 1 + in.position() + std::size_t(*length);
}

// Applies chunk by chunk, stopping at the first whose changes do not fit.
Recovered recover_prefix(automerge::LoadResult loaded)
{
    Recovered result;
    // The result starts as Tail. recover lowers it to None when every byte ends up kept.
    result.damage = Damage::Tail;
    result.why = loaded.error ? automerge::to_string(*loaded.error) : std::string();
    for (automerge::LoadedChunk& chunk : loaded.chunks) {
        std::vector<automerge::Change> changes;
        changes.reserve(chunk.changes.size());
        for (automerge::DecodedChange& decoded : chunk.changes)
            changes.push_back(std::move(decoded.change));
        // On failure kept_bytes still ends at the last chunk that applied, and why is replaced
        // with the apply error.
        if (auto const applied = result.document.apply_changes(std::move(changes)); !applied) {
            result.why = automerge::to_string(automerge::LoadError { applied.error() });
            return result;
        }
        result.kept_bytes = chunk.offset + chunk.size;
    }
    return result;
}

} // namespace

Recovered recover(std::span<std::uint8_t const> bytes)
{
    // Returns the default Recovered: an empty document, Damage::None and zero sizes.
    if (bytes.empty())
        return {};
    // The usual case, a whole file, decodes once.
    if (auto loaded = automerge::Document::load(bytes); loaded) {
        return { .document = std::move(loaded).value(),
            .kept_bytes = bytes.size(),
            .full_save_bytes = leading_document_size(bytes) };
    }
    automerge::LoadResult chunks = automerge::load_chunks(bytes);
    // Not even one whole chunk decoded, so nothing is kept. "no chunk" is used when load_chunks
    // gave no error of its own.
    if (chunks.valid_bytes == 0) {
        Recovered result;
        result.damage = Damage::NotAutomerge;
        result.why = chunks.error ? automerge::to_string(*chunks.error) : "no chunk";
        return result;
    }
    Recovered result = recover_prefix(std::move(chunks));
    // The leading save cannot extend past what was kept. If the first chunk's changes fail to
    // apply, kept_bytes is 0, so full_save_bytes is 0 too.
    result.full_save_bytes = std::min(leading_document_size(bytes), result.kept_bytes);
    if (result.kept_bytes == bytes.size())
        result.damage = Damage::None;
    return result;
}

std::filesystem::path damaged_name(std::filesystem::path const& file, std::time_t now, int attempt)
{
    std::tm utc {};
    // gmtime_r makes the stamp UTC whatever the local zone is.
    gmtime_r(&now, &utc);
    std::array<char, 32> stamp {};
    // The stamp is 16 characters, well inside the 32-byte buffer. A zero return would give an
    // empty stamp.
    std::size_t const length = std::strftime(stamp.data(), stamp.size(), "%Y%m%dT%H%M%SZ", &utc);
    std::string name = file.string() + ".damaged-" + std::string(stamp.data(), length);
    // Attempt 1 gets no suffix, attempt 2 gets "-2", and so on.
    if (attempt > 1)
        name += "-" + std::to_string(attempt);
    return name;
}

} // namespace vrel_ui::persist
