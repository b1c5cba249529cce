/*
 * Checks base58 and base58check encoding, the text form of document ids and automerge URLs, and
 * fresh id generation. Known vectors and seeded random bytes exercise base58. Vectors written by
 * automerge-repo, read from the committed fixture or from a live run, pin parsing and formatting
 * to what the reference does. Tables of altered text show that each refusal reports an error kind
 * and a reason.
 */
#include <repo_sync/document_id.h>

#include "js_vectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>

using namespace repo_sync;
using repo_sync::testing::from_hex;
using repo_sync::testing::JsVectors;
using repo_sync::testing::of_kind;

namespace {

// Turns hex into a DocumentId. A hex of the wrong length records a failure but still returns. At
// most kDocumentIdBytes bytes are copied, so short or bad hex (from_hex then gives no bytes)
// leaves the rest of the id as default-constructed.
DocumentId id_of_hex(std::string_view hex)
{
    DocumentId id;
    auto const bytes = from_hex(hex);
    EXPECT_EQ(bytes.size(), kDocumentIdBytes) << hex;
    std::copy_n(bytes.begin(), std::min(bytes.size(), kDocumentIdBytes), id.bytes.begin());
    return id;
}

// An id from the reference's vectors, to alter in the tables below.
constexpr std::string_view kOnes = "ffffffffffffffffffffffffffffffff";
// The text of kOnes, which the last check of RefusesBadUrls confirms. The refusal tables derive
// their altered ids from it.
constexpr std::string_view kOnesText = "4ZrjxJnU1LA5xSyrWMNuXTozYEvA";
// Text that parse_automerge_url reads as a default-constructed DocumentId. It is shorter than
// kOnesText because leading zero bytes each become a single '1'.
constexpr std::string_view kZeroText = "11111111111111114Ki9Gx";

} // namespace

// Bitcoin's base58 vectors (checked against the bs58 package automerge-repo uses): the boundaries
// are empty input, leading zero bytes as '1's, and the whole alphabet.
TEST(Base58, EncodesAndDecodesKnownVectors)
{
    struct Case {
        std::string_view hex;
        std::string_view text;
    };
    // Each case pairs a hex payload with its base58 text. The empty case shows that no bytes
    // encode to no characters.
    static constexpr Case kCases[] = {
        { "", "" },
        { "61", "2g" },
        { "626262", "a3gV" },
        { "636363", "aPEr" },
        { "73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2" },
        { "00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L" },
        { "516b6fcd0f", "ABnLTmg" },
        { "bf4f89001e670274dd", "3SEo3LWLoPntC" },
        { "572e4794", "3EFU7m" },
        { "ecac89cad93923c02321", "EJDM8drfXA6uyA" },
        { "10c8511e", "Rt5zm" },
        { "00000000000000000000", "1111111111" },
        { "000111d38e5fc9071ffcd20b4a763cc9ae4f252bb4e48fd66a835e252ada93ff480d6dd43dc62a641155a5",
            "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz" },
    };
    // Each vector is checked both ways: the bytes encode to the text, and the text decodes to the
    // bytes.
    for (Case const& c : kCases) {
        SCOPED_TRACE(c.text);
        auto const bytes = from_hex(c.hex);
        EXPECT_EQ(base58_encode(bytes), c.text);
        // 64 is the most bytes decoding may yield. The longest payload here is 43 bytes, so the
        // bound never decides a case.
        auto const decoded = base58_decode(c.text, 64);
        ASSERT_TRUE(decoded) << decoded.error().reason;
        EXPECT_EQ(*decoded, bytes);
    }
}

// Random bytes with runs of leading zeros come back whole, with the length bound exact.
TEST(Base58, RoundTripsRandomBytes)
{
    // The fixed seed makes every run draw the same bytes, so a failure can be repeated.
    std::mt19937 random(7);
    // Lengths 0 to 40 with 20 rounds each give 820 byte strings.
    for (std::size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint8_t> bytes(length);
            // The count of leading zeros lies in 0..length, so it covers both no zeros and all
            // zeros. Length 0 skips the draw. Bytes after the run are random and may be zero too.
            std::size_t const zeros = length == 0 ? 0 : random() % (length + 1);
            for (std::size_t i = zeros; i < length; ++i)
                bytes[i] = static_cast<std::uint8_t>(random());
            auto const text = base58_encode(bytes);
            // The bound equals the length exactly, so this decode must succeed.
            auto const back = base58_decode(text, length);
            ASSERT_TRUE(back) << text << ": " << back.error().reason;
            EXPECT_EQ(*back, bytes) << text;
            if (length > 0) {
                // One byte less must fail, which shows the bound is compared with the decoded
                // length.
                EXPECT_FALSE(base58_decode(text, length - 1)) << "decoded past its bound: " << text;
            }
            // Decoding with the payload's own length succeeds, so for base58check the bound counts
            // the payload without its check bytes.
            auto const checked = base58check_decode(base58check_encode(bytes), length);
            ASSERT_TRUE(checked) << checked.error().reason;
            EXPECT_EQ(*checked, bytes);
        }
    }
}

// A run of 1 << 20 (1,048,576) 'z' characters with a 20-byte bound must come back as BadLength.
TEST(Base58, RefusesHugeTextWithoutWorkingThroughIt)
{
    std::string const text(1 << 20, 'z');
    auto const decoded = base58_decode(text, 20);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, IdErrorKind::BadLength);
}

namespace {

// Every id and URL automerge-repo wrote reads back as its bytes and is written identically.
void check_reference_ids(JsVectors const& vectors)
{
    // Each "id" vector holds the text in fields[0] and the 16 bytes as hex in fields[1].
    auto const ids = of_kind(vectors, "id");
    // Twenty is a floor that catches a fixture that is missing or cut short.
    ASSERT_GE(ids.size(), 20u) << "fixtures/js_vectors.txt is missing or empty";
    for (auto const& vector : ids) {
        SCOPED_TRACE(vector.fields[0]);
        auto const expected = id_of_hex(vector.fields[1]);
        auto const parsed = parse_document_id(vector.fields[0]);
        ASSERT_TRUE(parsed) << parsed.error().reason;
        EXPECT_EQ(*parsed, expected);
        EXPECT_EQ(format_document_id(expected), vector.fields[0]);
    }
    auto const urls = of_kind(vectors, "url");
    // The script writes one URL per id, so the counts must match. Each "url" vector holds the URL,
    // then the id text.
    ASSERT_EQ(urls.size(), ids.size());
    for (auto const& vector : urls) {
        SCOPED_TRACE(vector.fields[0]);
        auto const parsed = parse_automerge_url(vector.fields[0]);
        ASSERT_TRUE(parsed) << parsed.error().reason;
        EXPECT_EQ(format_document_id(*parsed), vector.fields[1]);
        EXPECT_EQ(format_automerge_url(*parsed), vector.fields[0]);
    }
}

// automerge-repo's own verdict on altered ids (every single-character change, a character dropped
// or added, whitespace, case) agrees with ours.
void check_reference_verdicts(JsVectors const& vectors)
{
    // Each verdict holds "1" for accepted, then the text as hex. The hex lets spaces, newlines,
    // NUL and non-ASCII bytes travel on the space-separated line.
    auto const verdicts = of_kind(vectors, "verdict");
    ASSERT_GE(verdicts.size(), 30u);
    for (auto const& vector : verdicts) {
        auto const bytes = from_hex(vector.fields[1]);
        std::string const text(bytes.begin(), bytes.end());
        // Quotes make leading or trailing whitespace visible in the failure trace.
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(parse_document_id(text).has_value(), vector.fields[0] == "1");
    }
}

} // namespace

TEST(DocumentId, MatchesReferenceIdsAndUrls)
{
    check_reference_ids(repo_sync::testing::fixture_js_vectors());
}

TEST(DocumentId, AgreesWithReferenceOnAlteredIds)
{
    check_reference_verdicts(repo_sync::testing::fixture_js_vectors());
}

// The same against fresh random ids from the reference, when Node and tools/sync-server are here.
TEST(DocumentId, MatchesFreshReferenceIds)
{
    // There are no vectors when VREL_NO_REFERENCE is 1, the tools' node_modules are absent, or the
    // script fails or prints nothing.
    auto const vectors = repo_sync::testing::live_js_vectors();
    if (!vectors)
        GTEST_SKIP() << "tools/sync-server cannot run here (npm ci --prefix tools/sync-server)";
    check_reference_ids(*vectors);
    check_reference_verdicts(*vectors);
}

TEST(DocumentId, RefusesBadTextWithItsReason)
{
    struct Case {
        std::string_view name;
        std::string text;
        IdErrorKind kind;
    };
    // changed_last differs from the valid id only in its last character, so only the checksum can
    // reject it.
    std::string const ones(kOnesText);
    auto const changed_last = ones.substr(0, ones.size() - 1) + "B";
    // These two are valid base58check encodings of 15 and 17 bytes, so only the payload length is
    // wrong.
    auto const short_id = base58check_encode(from_hex("00112233445566778899aabbccddee"));
    auto const long_id = base58check_encode(from_hex("00112233445566778899aabbccddeeff00"));
    // Sixteen 0xff bytes and then four zero bytes, encoded with no checksum, so the zeros sit
    // where the check bytes go.
    auto const bad_check = base58_encode(from_hex("ffffffffffffffffffffffffffffffff00000000"));
    Case const cases[] = {
        { "empty", "", IdErrorKind::BadLength },
        { "zero digit", "0" + ones.substr(1), IdErrorKind::BadCharacter },
        { "capital O", "O" + ones.substr(1), IdErrorKind::BadCharacter },
        { "capital I", ones.substr(0, 5) + "I" + ones.substr(6), IdErrorKind::BadCharacter },
        { "small l", ones.substr(0, 27) + "l", IdErrorKind::BadCharacter },
        { "leading space", " " + ones, IdErrorKind::BadCharacter },
        { "trailing space", ones + " ", IdErrorKind::BadCharacter },
        { "trailing newline", ones + "\n", IdErrorKind::BadCharacter },
        { "embedded NUL", ones.substr(0, 10) + std::string(1, '\0') + ones.substr(10),
            IdErrorKind::BadCharacter },
        { "non-ASCII", ones.substr(0, 27) + "\xc3\xa9", IdErrorKind::BadCharacter },
        { "last character changed", changed_last, IdErrorKind::BadChecksum },
        { "check bytes zeroed", bad_check, IdErrorKind::BadChecksum },
        { "case swapped", "4zRJXjNu1la5XsYRwmnUxtOZyeVa", IdErrorKind::BadCharacter },
        { "extra leading 1", "1" + ones, IdErrorKind::BadLength },
        { "extra leading 1 on a short id", "1" + std::string(kZeroText), IdErrorKind::BadLength },
        { "extra trailing digit", ones + "2", IdErrorKind::BadLength },
        { "only ones", "1111", IdErrorKind::BadLength },
        { "15-byte payload", short_id, IdErrorKind::BadLength },
        { "17-byte payload", long_id, IdErrorKind::BadLength },
        { "29 characters", std::string(29, 'z'), IdErrorKind::BadLength },
    };
    // Every refusal must report the expected kind and a non-empty reason.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const parsed = parse_document_id(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, c.kind) << parsed.error().reason;
        EXPECT_FALSE(parsed.error().reason.empty());
    }
}

// The "automerge:" prefix is matched exactly, with no trimming and no case folding. A '#' part is
// refused as BadUrl. Anything else after the prefix is judged as an id, so "//" or "?x" gives
// BadCharacter.
TEST(DocumentId, RefusesBadUrls)
{
    struct Case {
        std::string_view name;
        std::string url;
        IdErrorKind kind;
    };
    std::string const ones(kOnesText);
    Case const cases[] = {
        { "no prefix", ones, IdErrorKind::BadUrl },
        { "capitalised scheme", "Automerge:" + ones, IdErrorKind::BadUrl },
        { "leading space", " automerge:" + ones, IdErrorKind::BadUrl },
        { "other scheme", "https://sync.example/" + ones, IdErrorKind::BadUrl },
        { "heads", "automerge:" + ones + "#2g", IdErrorKind::BadUrl },
        { "empty id", "automerge:", IdErrorKind::BadLength },
        { "slashes", "automerge://" + ones, IdErrorKind::BadCharacter },
        { "trailing junk", "automerge:" + ones + "?x", IdErrorKind::BadCharacter },
        { "trailing space", "automerge:" + ones + " ", IdErrorKind::BadCharacter },
        { "bad check", "automerge:" + ones.substr(0, 27) + "B", IdErrorKind::BadChecksum },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const parsed = parse_automerge_url(c.url);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, c.kind) << parsed.error().reason;
    }
    // A short id with leading zero bytes is accepted through a URL and equals the default id.
    auto const zero = parse_automerge_url("automerge:" + std::string(kZeroText));
    ASSERT_TRUE(zero);
    EXPECT_EQ(*zero, DocumentId {});
    EXPECT_EQ(format_document_id(id_of_hex(kOnes)), kOnesText);
}

// Makes 64 ids, checks their UUID marks and their URL round trip, and expects all 64 to differ.
TEST(DocumentId, NewIdsAreVersion4UuidsThatRoundTrip)
{
    std::set<DocumentId> seen;
    for (int i = 0; i < 64; ++i) {
        auto const id = new_document_id();
        // The high nibble of byte 6 is the UUID version, which must be 4.
        EXPECT_EQ(id.bytes[6] >> 4, 4) << "version nibble";
        // The top two bits of byte 8 must be binary 10, the RFC 4122 variant.
        EXPECT_EQ(id.bytes[8] >> 6, 2) << "variant bits";
        auto const text = format_document_id(id);
        // Base58 of 16 bytes runs from 22 characters (the zero id) to 28 (the all-ones id).
        EXPECT_GE(text.size(), 22u);
        EXPECT_LE(text.size(), 28u);
        auto const parsed = parse_automerge_url(format_automerge_url(id));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, id);
        seen.insert(id);
    }
    // std::set drops duplicates, so a size of 64 means no id repeated.
    EXPECT_EQ(seen.size(), 64u);
}
