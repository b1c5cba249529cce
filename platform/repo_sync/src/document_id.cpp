/*
 * Turns 16-byte document ids into base58check text and automerge: URLs and back, and makes new
 * random ids. Encoding appends a checksum to the payload and spells the whole in base58 with
 * leading zero bytes kept as leading '1's. Decoding goes the other way: it checks characters, then
 * length, then the checksum. Each failure returns an IdError whose kind says which check failed
 * and whose reason is one line for a person.
 */
#include <repo_sync/document_id.h>

#include <base/sha256.h>

#include <uuid/uuid.h>

#include <algorithm>
#include <cstring>

namespace repo_sync {
namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr unsigned kBase = 58;

// The value of each ASCII character as a base58 digit, or -1.
constexpr std::array<signed char, 128> kDigitOf = [] {
    std::array<signed char, 128> table {};
    table.fill(-1);
    // Only alphabet characters get a digit; every other ASCII entry keeps -1, and bytes of 128 and
    // above fall outside the table.
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}();

// The longest base58 text of `bytes` bytes: log(256) / log(58) is just under 1.3658.
constexpr std::size_t max_text_length(std::size_t bytes) { return bytes * 1366 / 1000 + 1; }

IdError id_error(IdErrorKind kind, std::string reason) { return IdError { kind, std::move(reason) }; }

// Positions count from 1. Printable ASCII other than space is shown quoted; anything else,
// including space, is shown as two hex digits.
std::string describe_character(std::string_view text, std::size_t at)
{
    auto const byte = static_cast<unsigned char>(text[at]);
    std::string where = "character " + std::to_string(at + 1) + " ";
    if (byte >= 0x21 && byte < 0x7f)
        return where + "('" + std::string(1, static_cast<char>(byte)) + "')";
    static constexpr char kHex[] = "0123456789abcdef";
    return where + "(byte 0x" + kHex[byte >> 4] + kHex[byte & 15] + ")";
}

// The check is the first kChecksumBytes bytes of SHA-256 applied twice.
std::array<std::uint8_t, kChecksumBytes> checksum(std::span<std::uint8_t const> payload)
{
    auto const once = base::sha256(payload);
    auto const twice = base::sha256(once);
    std::array<std::uint8_t, kChecksumBytes> out {};
    std::copy_n(twice.begin(), kChecksumBytes, out.begin());
    return out;
}

} // namespace

std::string base58_encode(std::span<std::uint8_t const> bytes)
{
    // Each leading zero byte becomes one leading alphabet[0] character, because as part of a
    // number it would vanish.
    auto const zeros = static_cast<std::size_t>(
        std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }) - bytes.begin());
    // Little-endian base-58 digits of the number the bytes after the zeros spell.
    std::vector<std::uint8_t> digits;
    digits.reserve(max_text_length(bytes.size()));
    // Each input byte multiplies the number held so far by 256 and adds the byte, carrying through
    // the base-58 digits. For example {0x00, 0x01, 0x00}: one zero, then digits [1], then 256 = 4
    // * 58 + 24 gives digits [24, 4], so the text is '1' followed by kAlphabet[4] and
    // kAlphabet[24].
    for (std::size_t i = zeros; i < bytes.size(); ++i) {
        unsigned carry = bytes[i];
        for (auto& digit : digits) {
            carry += static_cast<unsigned>(digit) << 8;
            digit = static_cast<std::uint8_t>(carry % kBase);
            carry /= kBase;
        }
        for (; carry != 0; carry /= kBase)
            digits.push_back(static_cast<std::uint8_t>(carry % kBase));
    }
    std::string text(zeros, kAlphabet[0]);
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        text.push_back(kAlphabet[*it]);
    return text;
}

base::Result<std::vector<std::uint8_t>, IdError> base58_decode(std::string_view text, std::size_t max_bytes)
{
    // Characters first: " <id>" is better reported as a stray space than as too long.
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        // After this loop every character has a digit, so the lookups further down cannot meet -1.
        if (byte >= kDigitOf.size() || kDigitOf[byte] < 0)
            return base::unexpected(
                id_error(IdErrorKind::BadCharacter, describe_character(text, i) + " is not base58"));
    }
    // Checked before the quadratic conversion, so a very long text is refused without doing that
    // work.
    if (text.size() > max_text_length(max_bytes))
        return base::unexpected(id_error(IdErrorKind::BadLength,
            "base58 text of " + std::to_string(text.size()) + " characters is longer than "
                + std::to_string(max_bytes) + " bytes can be"));
    auto const zeros = static_cast<std::size_t>(
        std::find_if(text.begin(), text.end(), [](char c) { return c != kAlphabet[0]; }) - text.begin());
    // Little-endian bytes of the number the digits after the leading '1's spell.
    std::vector<std::uint8_t> number;
    for (std::size_t i = zeros; i < text.size(); ++i) {
        // The carry stays below 57 + 255 * 58, well inside an unsigned.
        unsigned carry = static_cast<unsigned>(kDigitOf[static_cast<unsigned char>(text[i])]);
        for (auto& b : number) {
            carry += b * kBase;
            b = static_cast<std::uint8_t>(carry & 0xff);
            carry >>= 8;
        }
        for (; carry != 0; carry >>= 8)
            number.push_back(static_cast<std::uint8_t>(carry & 0xff));
    }
    // The length check above is only an upper bound; this one counts the decoded bytes exactly.
    if (zeros + number.size() > max_bytes)
        return base::unexpected(id_error(IdErrorKind::BadLength,
            "base58 text decodes to more than " + std::to_string(max_bytes) + " bytes"));
    std::vector<std::uint8_t> bytes(zeros, 0);
    bytes.insert(bytes.end(), number.rbegin(), number.rend());
    return bytes;
}

std::string base58check_encode(std::span<std::uint8_t const> payload)
{
    std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    auto const check = checksum(payload);
    bytes.insert(bytes.end(), check.begin(), check.end());
    return base58_encode(bytes);
}

base::Result<std::vector<std::uint8_t>, IdError> base58check_decode(
    std::string_view text, std::size_t payload_bytes)
{
    // base58_decode only caps the size, so a shorter text still decodes and is caught by the exact
    // comparison below.
    auto bytes = TRY(base58_decode(text, payload_bytes + kChecksumBytes));
    if (bytes.size() != payload_bytes + kChecksumBytes)
        return base::unexpected(id_error(IdErrorKind::BadLength,
            "base58check text holds " + std::to_string(bytes.size()) + " bytes, not "
                + std::to_string(payload_bytes + kChecksumBytes)));
    auto const payload = std::span<std::uint8_t const>(bytes).first(payload_bytes);
    auto const expected = checksum(payload);
    if (!std::equal(
            expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(payload_bytes)))
        return base::unexpected(
            id_error(IdErrorKind::BadChecksum, "the check bytes do not match (mistyped?)"));
    // Drops the check bytes once they have matched.
    bytes.resize(payload_bytes);
    return bytes;
}

std::string format_document_id(DocumentId const& id) { return base58check_encode(id.bytes); }

base::Result<DocumentId, IdError> parse_document_id(std::string_view text)
{
    // Without this an empty text would decode to zero bytes and be reported only as holding 0
    // bytes.
    if (text.empty())
        return base::unexpected(id_error(IdErrorKind::BadLength, "the document id is empty"));
    auto const bytes = TRY(base58check_decode(text, kDocumentIdBytes));
    DocumentId id;
    std::copy(bytes.begin(), bytes.end(), id.bytes.begin());
    return id;
}

std::string format_automerge_url(DocumentId const& id)
{
    return std::string(kUrlPrefix) + format_document_id(id);
}

base::Result<DocumentId, IdError> parse_automerge_url(std::string_view url)
{
    if (!url.starts_with(kUrlPrefix))
        return base::unexpected(id_error(IdErrorKind::BadUrl, "an automerge URL starts with \"automerge:\""));
    auto const rest = url.substr(kUrlPrefix.size());
    // Anything after '#' is refused rather than dropped, so a URL naming heads is not silently
    // read as the whole document.
    if (rest.find('#') != std::string_view::npos)
        return base::unexpected(
            id_error(IdErrorKind::BadUrl, "automerge URLs naming heads (\"#...\") are not supported"));
    return parse_document_id(rest);
}

DocumentId new_document_id()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    static_assert(sizeof(uuid) == kDocumentIdBytes);
    DocumentId id;
    // The id is the raw 16 bytes of a random UUID; the static_assert ties kDocumentIdBytes to that
    // size.
    std::memcpy(id.bytes.data(), uuid, sizeof(uuid));
    return id;
}

} // namespace repo_sync
