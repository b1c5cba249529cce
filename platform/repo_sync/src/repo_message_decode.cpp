// Messages from frames: first the frame's map is walked once (keys checked, every value passed over
// so that malformed CBOR anywhere is refused), then the keys the message's type needs are read.
#include <repo_sync/repo_message.h>

#include <base/utf8.h>

#include "cbor_reader.h"

#include <cmath>

namespace repo_sync {
namespace {

using cbor::Kind;

// A key of the frame's map and the reader position where its value begins, so a new Reader started
// at value_at reads that value again without walking the map a second time.
struct Entry {
    std::string_view key;
    std::size_t value_at {};
};

// A key or type for an error line: printable ASCII as it is, anything else escaped, cut short.
std::string quoted(std::string_view text)
{
    // At most 40 bytes of the text are shown; longer text gets an ellipsis before the closing
    // quote.
    static constexpr std::size_t kShown = 40;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        // The quote and the backslash are escaped too, so the closing quote can't be faked. For
        // example, a newline byte 0x0a becomes \x0a: 0x0a >> 4 is 0, giving '0', and 0x0a & 15 is
        // 10, giving 'a'.
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            out.push_back(static_cast<char>(byte));
        } else {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    out += text.size() > kShown ? "…\"" : "\"";
    return out;
}

// Reads one map head, then each key, and skips each value after noting where it begins. The reader
// ends just past the map. `what` names the map in every error.
base::Result<std::vector<Entry>> read_entries(cbor::Reader& in, std::string_view what)
{
    auto const head = TRY(in.next());
    if (head.kind != Kind::Map)
        return base::error(
            std::string(what) + " is " + std::string(cbor::kind_name(head.kind)) + ", not a map");
    // A definite map's size is known from its head, so an oversized one is refused before any key
    // is read. Indefinite maps are caught by the check inside the loop.
    if (!head.indefinite && head.number > kMaxKeys)
        return base::error(std::string(what) + " has more than " + std::to_string(kMaxKeys) + " keys");
    std::vector<Entry> entries;
    // A definite map runs head.number times. An indefinite one runs until its Break item.
    for (std::uint64_t i = 0; head.indefinite || i < head.number; ++i) {
        auto const key = TRY(in.next());
        // Break ends only an indefinite map. In a definite map a Break where a key should be falls
        // through to the text check and is refused there.
        if (head.indefinite && key.kind == Kind::Break)
            break;
        // Checked before appending, so the key after kMaxKeys is refused. This is the only limit
        // an indefinite map meets.
        if (entries.size() == kMaxKeys)
            return base::error(std::string(what) + " has more than " + std::to_string(kMaxKeys) + " keys");
        if (key.kind != Kind::Text)
            return base::error("a key in " + std::string(what) + " is "
                + std::string(cbor::kind_name(key.kind)) + ", not text");
        // Duplicate keys are refused, so each name has one entry and find's first match is the
        // only match. The scan is linear, bounded by kMaxKeys.
        for (auto const& entry : entries)
            if (entry.key == key.text())
                return base::error(std::string(what) + " has the key " + quoted(key.text()) + " twice");
        // Taken before the skip, so it points at the value's first byte.
        auto const value_at = in.position();
        // Every value is walked here, nested up to kMaxSkippedDepth, so bad CBOR inside a value no
        // reader asks for still fails the whole map.
        TRY(in.skip(kMaxSkippedDepth));
        entries.push_back({ key.text(), value_at });
    }
    return entries;
}

// The keys of one map, read by name. Errors start with the key's name.
class Fields {
public:
    // The entries must come from read_entries over this same frame, because their offsets mean
    // nothing in any other buffer. m_frame is a span, so the frame's bytes must outlive this
    // object.
    Fields(std::span<std::uint8_t const> frame, std::vector<Entry> entries)
        : m_frame(frame)
        , m_entries(std::move(entries))
    {
    }

    // The value's item, or none when the key is absent or undefined (JavaScript's
    // `{ key: undefined }` and `{}` are the same object to the sender).
    [[nodiscard]] base::Result<std::optional<cbor::Item>> find(std::string_view key) const
    {
        for (auto const& entry : m_entries) {
            if (entry.key != key)
                continue;
            // Only the value's first item is read. For an array or a map, that item is the head
            // with its count.
            cbor::Reader in(m_frame, entry.value_at);
            auto const item = TRY(in.next());
            if (item.kind == Kind::Undefined)
                return std::optional<cbor::Item> {};
            return std::optional(item);
        }
        return std::optional<cbor::Item> {};
    }

    [[nodiscard]] base::Result<std::optional<std::string>> optional_text(
        std::string_view key, std::size_t max) const
    {
        auto const item = TRY(find(key));
        // Absent, undefined and null all give none. Any other kind must be text within max bytes
        // and valid UTF-8.
        if (!item || item->kind == Kind::Null)
            return std::optional<std::string> {};
        return std::optional(TRY(text_of(key, *item, max)));
    }

    [[nodiscard]] base::Result<std::string> text(
        std::string_view key, std::size_t max = kMaxIdTextBytes) const
    {
        // Here null is not accepted: it reaches text_of and fails as mistyped.
        auto const item = TRY(required(key));
        return text_of(key, item, max);
    }

    [[nodiscard]] base::Result<std::vector<std::uint8_t>> bytes(std::string_view key) const
    {
        auto const item = TRY(required(key));
        if (item.kind != Kind::Bytes)
            return mistyped(key, item, "a byte string");
        // Copied out of the frame, so the message owns its data after the frame is gone.
        return std::vector<std::uint8_t>(item.bytes.begin(), item.bytes.end());
    }

    [[nodiscard]] base::Result<DocumentId> document_id() const
    {
        // Read as text of at most kMaxIdTextBytes first. The parser's reason is then prefixed with
        // the key.
        auto const text_value = TRY(text("documentId"));
        auto parsed = parse_document_id(text_value);
        if (!parsed)
            return base::error("documentId: " + parsed.error().reason);
        return *parsed;
    }

    // A count: an unsigned integer, or a double holding one (cbor-x writes numbers above 32 bits
    // as doubles).
    [[nodiscard]] base::Result<std::uint64_t> count(std::string_view key) const
    {
        // Below 2^53 every whole number is exact in a double. For example, 5e9 passes all checks
        // and becomes 5000000000. 1.5 fails the floor test. NaN and infinities fail isfinite.
        // Negative values fail the >= 0 test.
        static constexpr double kLargestExact = 9007199254740992.0; // 2^53
        auto const item = TRY(required(key));
        if (item.kind == Kind::Unsigned)
            return item.number;
        if (item.kind == Kind::Float && std::isfinite(item.real) && item.real >= 0
            && item.real <= kLargestExact && std::floor(item.real) == item.real)
            return static_cast<std::uint64_t>(item.real);
        return mistyped(key, item, "a whole number of at least 0");
    }

    [[nodiscard]] base::Result<std::optional<PeerMetadata>> metadata() const
    {
        static constexpr std::string_view kKey = "peerMetadata";
        // Absent, undefined and null mean no metadata. Otherwise the value is read again as a map
        // from its offset, so a non-map fails in read_entries with "peerMetadata is …, not a map".
        auto const item = TRY(find(kKey));
        if (!item || item->kind == Kind::Null)
            return std::optional<PeerMetadata> {};
        // find has just found kKey, so value_at finds it as well.
        cbor::Reader in(m_frame, value_at(kKey));
        Fields const inner(m_frame, TRY(read_entries(in, kKey)));
        auto metadata = inner.metadata_fields();
        // Inner errors get the outer key as a prefix, e.g. "peerMetadata.isEphemeral: text, not a
        // boolean".
        if (!metadata)
            return base::error("peerMetadata." + metadata.error().message);
        return std::optional(std::move(metadata).value());
    }

    [[nodiscard]] base::Result<std::vector<std::string>> versions() const
    {
        static constexpr std::string_view kKey = "supportedProtocolVersions";
        // Unlike peerMetadata, the list is required, and null fails as not an array.
        auto const item = TRY(required(kKey));
        if (item.kind != Kind::Array)
            return mistyped(kKey, item, "an array");
        cbor::Reader in(m_frame, value_at(kKey));
        auto const head = TRY(in.next());
        std::vector<std::string> versions;
        // The same bound as in read_entries. Each element must be text, so a nested array or map
        // fails in text_of and never needs skipping.
        for (std::uint64_t i = 0; head.indefinite || i < head.number; ++i) {
            auto const version = TRY(in.next());
            if (head.indefinite && version.kind == Kind::Break)
                break;
            // Checked before appending, so element kMaxProtocolVersions + 1 is refused, for
            // definite and indefinite arrays alike.
            if (versions.size() == kMaxProtocolVersions)
                return base::error(std::string(kKey) + ": more than " + std::to_string(kMaxProtocolVersions));
            versions.push_back(TRY(text_of(kKey, version, kMaxIdTextBytes)));
        }
        return versions;
    }

private:
    [[nodiscard]] base::Result<PeerMetadata> metadata_fields() const
    {
        PeerMetadata metadata;
        // storageId may be absent, undefined or null.
        metadata.storage_id = TRY(optional_text("storageId", kMaxIdTextBytes));
        auto const ephemeral = TRY(find("isEphemeral"));
        // isEphemeral, when absent, undefined or null, leaves the field as PeerMetadata sets it.
        if (ephemeral && ephemeral->kind != Kind::Null) {
            if (ephemeral->kind != Kind::Bool)
                return mistyped("isEphemeral", *ephemeral, "a boolean");
            metadata.is_ephemeral = ephemeral->flag;
        }
        return metadata;
    }

    // Called only for a key that find has already found.
    [[nodiscard]] std::size_t value_at(std::string_view key) const
    {
        for (auto const& entry : m_entries)
            if (entry.key == key)
                return entry.value_at;
        VERIFY_NOT_REACHED();
    }

    // Undefined counts as missing because find maps it to none. Null passes through and is refused
    // by the caller's kind check.
    [[nodiscard]] base::Result<cbor::Item> required(std::string_view key) const
    {
        auto const item = TRY(find(key));
        if (!item)
            return base::error(std::string(key) + ": missing");
        return *item;
    }

    // Builds "key: kind, not wanted", e.g. "count: text, not a whole number of at least 0".
    [[nodiscard]] static base::Unexpected<base::Error> mistyped(
        std::string_view key, cbor::Item const& item, std::string_view wanted)
    {
        return base::error(std::string(key) + ": " + std::string(cbor::kind_name(item.kind)) + ", not "
            + std::string(wanted));
    }

    [[nodiscard]] static base::Result<std::string> text_of(
        std::string_view key, cbor::Item const& item, std::size_t max)
    {
        if (item.kind != Kind::Text)
            return mistyped(key, item, "text");
        // The limit counts bytes, before any UTF-8 check. With max 10, an 11-byte string is
        // refused as too long even if it is valid UTF-8.
        if (item.bytes.size() > max)
            return base::error(std::string(key) + ": longer than " + std::to_string(max) + " bytes");
        if (!base::utf8::is_valid(item.text()))
            return base::error(std::string(key) + ": not UTF-8");
        return std::string(item.text());
    }

    std::span<std::uint8_t const> m_frame;
    std::vector<Entry> m_entries;
};

// Sync and request carry the same four keys; M picks which alternative is built. Keys are read in
// order, so the first bad key is the one the error names.
template <class M> base::Result<RepoMessage> read_sync_like(Fields const& fields)
{
    M message;
    // The TRY in each step means later keys are not looked at once one fails.
    message.sender_id = TRY(fields.text("senderId"));
    message.target_id = TRY(fields.text("targetId"));
    message.document_id = TRY(fields.document_id());
    message.data = TRY(fields.bytes("data"));
    return RepoMessage(std::move(message));
}

// peerMetadata is optional, while senderId and supportedProtocolVersions are required.
base::Result<RepoMessage> read_join(Fields const& fields)
{
    JoinMessage message;
    message.sender_id = TRY(fields.text("senderId"));
    message.peer_metadata = TRY(fields.metadata());
    message.supported_protocol_versions = TRY(fields.versions());
    return RepoMessage(std::move(message));
}

base::Result<RepoMessage> read_peer(Fields const& fields)
{
    PeerMessage message;
    message.sender_id = TRY(fields.text("senderId"));
    message.peer_metadata = TRY(fields.metadata());
    message.selected_protocol_version = TRY(fields.text("selectedProtocolVersion"));
    message.target_id = TRY(fields.text("targetId"));
    return RepoMessage(std::move(message));
}

base::Result<RepoMessage> read_doc_unavailable(Fields const& fields)
{
    DocUnavailableMessage message;
    message.sender_id = TRY(fields.text("senderId"));
    message.target_id = TRY(fields.text("targetId"));
    message.document_id = TRY(fields.document_id());
    return RepoMessage(std::move(message));
}

base::Result<RepoMessage> read_ephemeral(Fields const& fields)
{
    EphemeralMessage message;
    message.sender_id = TRY(fields.text("senderId"));
    message.target_id = TRY(fields.text("targetId"));
    message.count = TRY(fields.count("count"));
    message.session_id = TRY(fields.text("sessionId"));
    message.document_id = TRY(fields.document_id());
    message.data = TRY(fields.bytes("data"));
    return RepoMessage(std::move(message));
}

base::Result<RepoMessage> read_error(Fields const& fields)
{
    ErrorMessage message;
    // senderId and targetId are optional here and become empty strings when absent, undefined or
    // null. Only the message itself is required, with its own larger cap.
    message.sender_id = TRY(fields.optional_text("senderId", kMaxIdTextBytes)).value_or("");
    message.message = TRY(fields.text("message", kMaxErrorTextBytes));
    message.target_id = TRY(fields.optional_text("targetId", kMaxIdTextBytes)).value_or("");
    return RepoMessage(std::move(message));
}

// type is empty when the error came before the frame's type was known.
DecodeError malformed(std::string reason, std::string type = {})
{
    return DecodeError { DecodeErrorKind::Malformed, std::move(reason), std::move(type) };
}

} // namespace

// Checks the size, walks the map, requires nothing after it, reads "type", and passes the fields
// to that type's reader.
base::Result<RepoMessage, DecodeError> decode(std::span<std::uint8_t const> frame)
{
    // Checked before any parsing, so no reading work is spent on an oversized frame.
    if (frame.size() > kMaxFrameBytes)
        return base::unexpected(
            malformed("a frame of " + std::to_string(frame.size()) + " bytes is over the limit"));
    cbor::Reader in(frame);
    auto entries = read_entries(in, "the frame");
    if (!entries)
        return base::unexpected(malformed(entries.error().message));
    // A frame is exactly one map. Trailing bytes are reported by count.
    if (!in.at_end())
        return base::unexpected(malformed(std::to_string(in.remaining()) + " bytes after the message"));
    Fields const fields(frame, std::move(entries).value());
    // A missing, non-text, overlong or non-UTF-8 type is Malformed, not UnknownType.
    auto const type = fields.text("type");
    if (!type)
        return base::unexpected(malformed(type.error().message));

    using Reader = base::Result<RepoMessage> (*)(Fields const&);
    // These names must match type_name's table in the encoder, or encoded messages would decode as
    // unknown.
    static constexpr std::pair<std::string_view, Reader> kReaders[] = {
        { "join", read_join },
        { "peer", read_peer },
        { "sync", read_sync_like<SyncMessage> },
        { "request", read_sync_like<RequestMessage> },
        { "doc-unavailable", read_doc_unavailable },
        { "ephemeral", read_ephemeral },
        { "error", read_error },
    };
    for (auto const& [name, read] : kReaders) {
        if (*type != name)
            continue;
        auto message = read(fields);
        // The reader's error gets the type as a prefix, e.g. "sync: data: missing". The type is
        // also carried in the error.
        if (!message)
            return base::unexpected(malformed(*type + ": " + message.error().message, *type));
        return std::move(message).value();
    }
    // Kept separate from Malformed so callers can tell a well-formed frame of an unknown type from
    // a broken one. The type is quoted, so odd bytes are escaped.
    return base::unexpected(
        DecodeError { DecodeErrorKind::UnknownType, "unknown message type " + quoted(*type), *type });
}

} // namespace repo_sync
