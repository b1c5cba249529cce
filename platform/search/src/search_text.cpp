// Search text: normalisation, words and trigrams.
//
// Text that is all ASCII, which is most of what a chat holds, never leaves a byte table. Runs
// with other characters go through GLib as a whole (case folding, NFKD, NFC where marks stay),
// so a line of Cyrillic or Greek costs a few calls, not a few per character.
#include "search_text.h"

#include <base/free_with.h>
#include <base/utf8.h>
#include <vrel_ui/search.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>

namespace vrel_ui {

namespace {

// g_free'd memory that GLib hands back.
using GMemoryPtr = std::unique_ptr<void, base::FreeWith<g_free>>;

// Lower-case letters and digits for themselves, upper-case letters lowered, 0 for the rest.
constexpr std::array<char, 128> ascii_fold = [] {
    std::array<char, 128> table {};
    for (char c = '0'; c <= '9'; ++c)
        table[std::size_t(c)] = c;
    for (char c = 'a'; c <= 'z'; ++c)
        table[std::size_t(c)] = c;
    for (char c = 'A'; c <= 'Z'; ++c)
        table[std::size_t(c)] = char(c - 'A' + 'a');
    return table;
}();

constexpr bool is_ascii_word_byte(unsigned char byte) noexcept
{
    return byte < 0x80 && ascii_fold[byte] != 0;
}

// Scripts whose marks are accents or vowel points that searchers leave out. Elsewhere marks
// spell the word (Devanagari vowel signs, Thai tones, kana voicing) and stay.
bool strips_marks(GUnicodeScript script) noexcept
{
    switch (script) {
    case G_UNICODE_SCRIPT_COMMON:
    case G_UNICODE_SCRIPT_INHERITED:
    case G_UNICODE_SCRIPT_UNKNOWN:
    case G_UNICODE_SCRIPT_LATIN:
    case G_UNICODE_SCRIPT_GREEK:
    case G_UNICODE_SCRIPT_CYRILLIC:
    case G_UNICODE_SCRIPT_HEBREW:
    case G_UNICODE_SCRIPT_ARABIC:
        return true;
    default:
        return false;
    }
}

constexpr bool is_conjoining_jamo(gunichar c) noexcept
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// Words separated by single spaces: a separator only becomes a space once a word follows it.
class Words {
public:
    explicit Words(std::string& out)
        : m_out(out)
    {
    }
    void separate() noexcept { m_gap = true; }
    [[nodiscard]] bool gap_pending() const noexcept { return m_gap; }
    void begin_word_part()
    {
        if (m_gap && !m_out.empty())
            m_out += ' ';
        m_gap = false;
    }
    void push(char c)
    {
        begin_word_part();
        m_out += c;
    }
    void push(gunichar c)
    {
        begin_word_part();
        std::array<char, 6> bytes {};
        m_out.append(bytes.data(), std::size_t(g_unichar_to_utf8(c, bytes.data())));
    }
    // Appends text that is already words and single spaces, with its separator state at both ends.
    void append(std::string_view words, bool gap_before, bool gap_after)
    {
        if (words.empty()) {
            m_gap = m_gap || gap_before || gap_after;
            return;
        }
        m_gap = m_gap || gap_before;
        begin_word_part();
        m_out += words;
        m_gap = gap_after;
    }

private:
    std::string& m_out;
    bool m_gap { false };
};

// Normalises a run of text that holds characters beyond ASCII, and ASCII other than letters
// and digits, onto `words`. The character before the run, if any, was an ASCII letter or digit
// or a separator, so a mark at its start sits on Latin or on nothing.
void fold_run(std::string_view run, Words& words)
{
    GMemoryPtr repaired;
    if (!g_utf8_validate_len(run.data(), run.size(), nullptr)) {
        // Each bad byte becomes U+FFFD, a separator below.
        repaired.reset(g_utf8_make_valid(run.data(), gssize(run.size())));
        run = static_cast<char const*>(repaired.get());
    }
    GMemoryPtr const folded { g_utf8_casefold(run.data(), gssize(run.size())) };
    GMemoryPtr const first { g_utf8_normalize(static_cast<char const*>(folded.get()), -1, G_NORMALIZE_ALL) };
    // A compatibility form can decompose to a letter that folds again (the lunate sigma symbol to
    // a final sigma, which folds to sigma): fold and decompose once more, so that normalising is
    // idempotent.
    GMemoryPtr const refolded { first ? g_utf8_casefold(static_cast<char const*>(first.get()), -1)
                                      : nullptr };
    GMemoryPtr const decomposed {
        refolded ? g_utf8_normalize(static_cast<char const*>(refolded.get()), -1, G_NORMALIZE_ALL) : nullptr
    };
    if (!decomposed) {
        words.separate();
        return;
    }
    std::string piece;
    Words piece_words(piece);
    bool leading_gap = false;
    bool recompose = false;
    GUnicodeScript base = G_UNICODE_SCRIPT_LATIN;
    for (char const* p = static_cast<char const*>(decomposed.get()); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (c < 0x80) {
            base = G_UNICODE_SCRIPT_LATIN;
            if (char const lowered = ascii_fold[c]) {
                piece_words.push(lowered);
            } else {
                leading_gap = leading_gap || piece.empty();
                piece_words.separate();
            }
            continue;
        }
        bool keep = false;
        switch (g_unichar_type(c)) {
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
            if (strips_marks(base))
                continue;
            recompose = true;
            piece_words.push(c);
            continue;
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
            // Folding came before decomposition, which can give capitals again (ϒ gives Υ).
            c = g_unichar_tolower(c);
            keep = true;
            break;
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            keep = true;
            break;
        case G_UNICODE_OTHER_SYMBOL: // emoji, and U+FFFD for what was not UTF-8
            keep = c != 0xFFFD;
            break;
        default:
            break;
        }
        if (keep) {
            base = g_unichar_get_script(c);
            recompose = recompose || is_conjoining_jamo(c);
            piece_words.push(c);
        } else {
            // A mark after a separator sits on nothing and goes, as it would at the start of
            // the next normalisation.
            base = G_UNICODE_SCRIPT_COMMON;
            leading_gap = leading_gap || piece.empty();
            piece_words.separate();
        }
    }
    bool const trailing_gap = piece_words.gap_pending();
    if (recompose && !piece.empty()) {
        GMemoryPtr const composed { g_utf8_normalize(
            piece.data(), gssize(piece.size()), G_NORMALIZE_DEFAULT_COMPOSE) };
        if (composed)
            piece = static_cast<char const*>(composed.get());
    }
    words.append(piece, leading_gap, trailing_gap);
}

} // namespace

std::string normalize_search_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    Words words(out);
    std::size_t i = 0;
    while (i < text.size()) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (char const lowered = ascii_fold[byte])
                words.push(lowered);
            else
                words.separate();
            ++i;
            continue;
        }
        // The run reaches the last byte beyond ASCII before the next ASCII letter, digit or NUL;
        // the ASCII between takes the GLib path with the rest, which costs nothing extra.
        std::size_t end = i;
        for (std::size_t j = i; j < text.size(); ++j) {
            auto const b = static_cast<unsigned char>(text[j]);
            if (b >= 0x80)
                end = j + 1;
            else if (b == 0 || is_ascii_word_byte(b))
                break;
        }
        fold_run(text.substr(i, end - i), words);
        i = end;
    }
    return out;
}

std::vector<std::string> index_tokens(std::string_view normalized)
{
    std::vector<std::string> tokens;
    std::unordered_set<std::string_view> seen;
    search::for_each_word(normalized, [&](std::string_view word) {
        if (seen.insert(word).second)
            tokens.emplace_back(word);
    });
    return tokens;
}

std::vector<std::string> index_grams(std::string_view normalized)
{
    std::vector<std::string> grams;
    std::unordered_set<std::uint64_t> seen;
    std::u32string code_points;
    std::vector<std::uint64_t> keys;
    search::for_each_word(normalized, [&](std::string_view word) {
        search::decode(word, code_points);
        search::word_grams(code_points, keys);
        for (std::uint64_t const key : keys) {
            if (seen.insert(key).second)
                grams.push_back(search::gram_text(key));
        }
    });
    return grams;
}

namespace search {

void decode(std::string_view word, std::u32string& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < word.size()) {
        auto const byte = static_cast<unsigned char>(word[i]);
        if (byte < 0x80) {
            out += char32_t(byte);
            ++i;
            continue;
        }
        base::utf8::Decoded const decoded = base::utf8::decode(word.substr(i));
        if (decoded.status != base::utf8::Status::Valid) {
            ++i;
            continue;
        }
        out += decoded.code_point;
        i += decoded.length;
    }
}

void word_grams(std::u32string_view word, std::vector<std::uint64_t>& out)
{
    // Past this many characters a word is a pasted blob, not something anyone types again.
    constexpr std::size_t max_gram_chars = 64;
    out.clear();
    word = word.substr(0, max_gram_chars);
    if (word.size() < 2)
        return;
    out.push_back(gram_key(U' ', word[0], word[1]));
    for (std::size_t i = 0; i + 2 < word.size(); ++i) {
        std::uint64_t const key = gram_key(word[i], word[i + 1], word[i + 2]);
        if (std::find(out.begin(), out.end(), key) == out.end())
            out.push_back(key);
    }
}

std::string gram_text(std::uint64_t key)
{
    std::string text;
    for (int shift : { 42, 21, 0 }) {
        std::array<char, 6> bytes {};
        auto const c = gunichar((key >> shift) & 0x1FFFFF);
        text.append(bytes.data(), std::size_t(g_unichar_to_utf8(c, bytes.data())));
    }
    return text;
}

} // namespace search

} // namespace vrel_ui
