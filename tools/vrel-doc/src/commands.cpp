// The five vrel-doc commands over the automerge engine.

#include "commands.h"

#include "file_io.h"
#include "loading.h"
#include "readable_json.h"

#include <automerge/chunk.h>
#include <base/hex.h>

#include <optional>
#include <ostream>
#include <set>

namespace vrel_doc {

namespace {

using automerge::Document;

// The wording check prints for each chunk. "unknown" covers a value outside the three enumerators.
std::string_view describe(automerge::ChunkType type)
{
    switch (type) {
    case automerge::ChunkType::Document:
        return "document";
    case automerge::ChunkType::Change:
        return "change";
    case automerge::ChunkType::Compressed:
        return "compressed change";
    }
    return "unknown";
}

// Prints one head per line in the order heads() returns them.
void print_heads(Document const& doc, std::ostream& out)
{
    for (automerge::ChangeHash const& head : doc.heads())
        out << base::to_hex(head.bytes) << "\n";
}

// Saves the document over `output` once the saved bytes are known to load back to the same
// heads: a rewrite in place must never lose history. The size written, or nothing on failure.
std::optional<std::size_t> save_checked(Document& doc, std::filesystem::path const& output, std::ostream& err)
{
    // Round trip: the bytes are loaded back and their heads compared with the live document's
    // before anything touches the disk.
    std::vector<std::uint8_t> const bytes = doc.save();
    auto const again = Document::load(bytes);
    // A load failure and a change in heads both abort, and the existing output file is left as it
    // was.
    if (!again || again->heads() != doc.heads()) {
        fail(err, output, "the saved document does not load back the same; nothing written");
        return std::nullopt;
    }
    // Only an atomic write is used, so a failed write does not leave a half-written output; its
    // error text goes to fail.
    if (auto written = write_file_atomically(output, bytes); !written) {
        fail(err, output, written.error());
        return std::nullopt;
    }
    // compact uses this size to report how the file shrank or grew.
    return bytes.size();
}

} // namespace

// Writes the one-line failure format shared by every command.
void fail(std::ostream& err, std::filesystem::path const& file, std::string_view problem)
{
    err << "vrel-doc: " << file.string() << ": " << problem << "\n";
}

// Turns read_file's error into a failure line. Callers just return 1 on nullopt.
std::optional<std::vector<std::uint8_t>> read_input(std::filesystem::path const& file, std::ostream& err)
{
    auto bytes = read_file(file);
    if (!bytes) {
        fail(err, file, bytes.error());
        return std::nullopt;
    }
    return std::move(bytes).value();
}

// Requires the whole file to load. The message points the user at check, which reports what a
// partial load could recover.
std::optional<Document> load_input(std::filesystem::path const& file, std::ostream& err)
{
    auto const bytes = read_input(file, err);
    if (!bytes)
        return std::nullopt;
    auto loaded = Document::load(*bytes);
    if (!loaded) {
        fail(err, file,
            "not a whole Automerge file: " + automerge::to_string(loaded.error()) + " (vrel-doc check "
                + file.string() + " shows what is recoverable)");
        return std::nullopt;
    }
    return std::move(loaded).value();
}

int dump(std::filesystem::path const& file, DumpOptions options, std::ostream& out, std::ostream& err)
{
    auto const doc = load_input(file, err);
    if (!doc)
        return 1;
    // Both dumps recurse once per level, and a crafted file can nest deep enough to overflow the
    // stack; no real document comes near this.
    constexpr std::size_t max_depth = 1000;
    // The depth is measured before either form recurses. A depth of 1000 is dumped, and 1001 is
    // refused with exit 1.
    if (automerge::nesting_depth(*doc) > max_depth) {
        fail(err, file, "objects nest more than " + std::to_string(max_depth) + " levels deep; not dumped");
        return 1;
    }
    // The typed form gets a newline appended here, while readable_json already ends with one.
    if (options.form == DumpForm::Typed)
        out << automerge::canonical_json(*doc, options.conflicts) << "\n";
    else
        out << readable_json(*doc, options.conflicts);
    return 0;
}

int heads(std::filesystem::path const& file, std::ostream& out, std::ostream& err)
{
    auto const doc = load_input(file, err);
    if (!doc)
        return 1;
    print_heads(*doc, out);
    return 0;
}

// Reports per chunk and works from raw bytes, so unlike the other commands it still reports on a
// file that does not load whole.
int check(std::filesystem::path const& file, std::ostream& out, std::ostream& err)
{
    auto const bytes = read_input(file, err);
    if (!bytes)
        return 1;
    // Splits the bytes into chunks. valid_bytes is the length of the prefix made of whole chunks.
    automerge::LoadResult const result = automerge::load_chunks(*bytes);
    // A set, so a change that appears in two chunks is counted once.
    std::set<automerge::ChangeHash> distinct;
    for (automerge::LoadedChunk const& chunk : result.chunks) {
        out << "chunk at " << chunk.offset << ": " << describe(chunk.type) << ", " << chunk.size << " bytes, "
            << chunk.changes.size() << (chunk.changes.size() == 1 ? " change\n" : " changes\n");
        for (automerge::DecodedChange const& change : chunk.changes)
            distinct.insert(change.hash);
    }
    out << "valid: " << result.valid_bytes << " of " << bytes->size() << " bytes\n";
    // Empty when load_chunks reported no error.
    std::string const problem = result.error ? automerge::to_string(*result.error) : "";
    switch (result.tail) {
    case automerge::TailState::Complete:
        out << "tail: complete\n";
        break;
    case automerge::TailState::Incomplete:
        // Both tail cases report valid_bytes, the offset where the first chunk that is not whole
        // begins.
        out << "tail: incomplete chunk at byte " << result.valid_bytes << ": " << problem << "\n";
        break;
    case automerge::TailState::Damaged:
        out << "tail: damaged at byte " << result.valid_bytes << ": " << problem << "\n";
        break;
    }
    out << "changes: " << distinct.size() << "\n";

    // What a load of the whole chunks gives: their changes still have to fit together.
    auto const recovered = Document::load(std::span(*bytes).first(result.valid_bytes));
    if (!recovered) {
        out << "load: fails: " << automerge::to_string(recovered.error()) << "\n";
        fail(err, file, "the changes do not load: " + automerge::to_string(recovered.error()));
        return 1;
    }
    out << "heads:";
    for (automerge::ChangeHash const& head : recovered->heads())
        out << " " << base::to_hex(head.bytes);
    out << "\n";
    // Missing dependencies are printed but are not by themselves a reason to exit with 1.
    if (auto const missing = recovered->missing_deps(); !missing.empty())
        out << "missing dependencies: " << missing.size() << " (changes that need them are not applied)\n";
    // The full report is printed first; an incomplete or damaged tail then still exits 1, even
    // when the prefix loads.
    if (result.tail != automerge::TailState::Complete) {
        fail(err, file,
            std::string(result.tail == automerge::TailState::Damaged ? "damaged" : "incomplete") + " at byte "
                + std::to_string(result.valid_bytes) + ": " + problem);
        return 1;
    }
    return 0;
}

// Both inputs must load whole. B's changes go into A's in-memory document, and only OUT is
// written.
int merge(std::filesystem::path const& a, std::filesystem::path const& b, std::filesystem::path const& output,
    std::ostream& out, std::ostream& err)
{
    auto doc = load_input(a, err);
    if (!doc)
        return 1;
    auto const other = load_input(b, err);
    if (!other)
        return 1;
    // A merge failure is reported against B, naming A as the target.
    if (auto merged = doc->merge(*other); !merged) {
        fail(err, b, "does not merge into " + a.string() + ": " + automerge::to_string(merged.error()));
        return 1;
    }
    // OUT is written only after the merge succeeds and the saved bytes pass the round-trip check.
    if (!save_checked(*doc, output, err))
        return 1;
    print_heads(*doc, out);
    return 0;
}

int compact(std::filesystem::path const& file, std::ostream& out, std::ostream& err)
{
    auto const bytes = read_input(file, err);
    if (!bytes)
        return 1;
    // Only a whole file is rewritten: compacting what loads of a damaged one would drop the rest.
    auto doc = Document::load(*bytes);
    if (!doc) {
        fail(err, file,
            "damaged, not compacted: " + automerge::to_string(doc.error()) + " (run vrel-doc check "
                + file.string() + ")");
        return 1;
    }
    // Overwrites the input file itself, which is why save_checked compares heads before writing.
    auto const written = save_checked(*doc, file, err);
    if (!written)
        return 1;
    // Reports the old and new sizes, for example "f: 1200 -> 800 bytes".
    out << file.string() << ": " << bytes->size() << " -> " << *written << " bytes\n";
    return 0;
}

} // namespace vrel_doc
