// The names automerge-repo gives documents: 16 random bytes, written as base58check text
// ("2boPSqoCHeJye4RBNEZFi9jhAJXH") and shared as "automerge:" URLs.
//
// Base58 uses the Bitcoin alphabet (no 0, O, I or l); base58check appends the first 4 bytes of the
// double SHA-256 of the payload before encoding, so a mistyped id is refused rather than naming
// another document. Any 16 bytes make a valid id (automerge-repo accepts ids that are not UUID v4),
// and every id has exactly one text form, so parse and format are inverses.
//
// NOTE: whoever knows a document's id can read and change it on a sync server; treat ids as secrets
// in logs.
#pragma once

#include <base/result.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace repo_sync {

enum class IdErrorKind : unsigned char {
    BadCharacter, // not in the base58 alphabet: 0, O, I, l, spaces, punctuation, non-ASCII
    BadLength, // decodes to the wrong number of bytes, or is longer than any such text
    BadChecksum, // the 4 check bytes do not match the payload
    BadUrl, // not "automerge:" followed by an id and nothing else
};

struct IdError {
    IdErrorKind kind {};
    std::string reason; // one line for a person
    friend bool operator==(IdError const&, IdError const&) = default;
};

inline constexpr std::size_t kDocumentIdBytes = 16;
inline constexpr std::size_t kChecksumBytes = 4;
inline constexpr std::string_view kUrlPrefix = "automerge:";

struct DocumentId {
    std::array<std::uint8_t, kDocumentIdBytes> bytes {};
    friend bool operator==(DocumentId const&, DocumentId const&) = default;
    friend auto operator<=>(DocumentId const&, DocumentId const&) = default;
};

// Base58 text of any bytes; each leading zero byte becomes a leading '1'.
[[nodiscard]] std::string base58_encode(std::span<std::uint8_t const> bytes);
// The bytes of base58 text, refused when they would be more than max_bytes (which bounds the work).
[[nodiscard]] base::Result<std::vector<std::uint8_t>, IdError> base58_decode(
    std::string_view text, std::size_t max_bytes);

// Base58 of the payload followed by its 4 check bytes.
[[nodiscard]] std::string base58check_encode(std::span<std::uint8_t const> payload);
// The payload of base58check text; it must be exactly payload_bytes long.
[[nodiscard]] base::Result<std::vector<std::uint8_t>, IdError> base58check_decode(
    std::string_view text, std::size_t payload_bytes);

// A document id's text: 22 to 28 base58 characters.
[[nodiscard]] std::string format_document_id(DocumentId const& id);
[[nodiscard]] base::Result<DocumentId, IdError> parse_document_id(std::string_view text);

// "automerge:" followed by the id's text. URLs naming heads ("automerge:<id>#<heads>") are refused:
// a workspace is always shared at its latest state.
[[nodiscard]] std::string format_automerge_url(DocumentId const& id);
[[nodiscard]] base::Result<DocumentId, IdError> parse_automerge_url(std::string_view url);

// A fresh id: a random UUID version 4 from libuuid, as automerge-repo makes them.
[[nodiscard]] DocumentId new_document_id();

} // namespace repo_sync
