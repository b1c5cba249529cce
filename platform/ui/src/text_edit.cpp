/*
 * Keeps an editable UTF-8 text with a caret, an anchor and undo and redo stacks, and sanitizes
 * whatever text enters it. Every change of the text passes through adopt_text, which rebuilds the
 * sorted grapheme boundary list that snap, snap_forward, previous_boundary and next_boundary
 * search, so the caret and anchor stay on cluster starts. insert, erase_backward, erase_forward
 * and replace_all all end in replace_range, which first calls record_undo to either open a new
 * undo step or extend the current run of typing or erasing. Caret moves go through set_caret or
 * set_selection, which reset the run so the next edit starts a new step.
 */
#include <base/utf8.h>
#include <vrel_ui/text.h>
#include <vrel_ui/text_edit.h>

#include <glib.h>

#include <algorithm>

namespace vrel_ui {

namespace {

// Long enough for any editing session in a chat field; the oldest steps go first.
constexpr std::size_t undo_limit = 200;
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// length is how many bytes the caller consumes; valid tells a well-formed character from a broken
// one.
struct Sequence {
    std::size_t length {};
    bool valid {};
};

// Measures the UTF-8 sequence at `i`. An invalid one reports its maximal valid prefix (at least
// one byte), so that each broken sequence becomes a single U+FFFD, as browsers decode.
Sequence scan_sequence(std::string_view s, std::size_t i)
{
    base::utf8::Decoded const decoded = base::utf8::decode(s.substr(i));
    return { decoded.length, decoded.status == base::utf8::Status::Valid };
}

// C0 and C1 controls other than tab and LF would draw as boxes or confuse the layout.
bool is_dropped_control(std::string_view sequence)
{
    auto const first = static_cast<unsigned char>(sequence[0]);
    // A one-byte sequence is ASCII, so this drops C0 controls and DEL while keeping tab and LF; CR
    // never gets here because sanitize_editor_text handles it first.
    if (sequence.size() == 1)
        return (first < 0x20 && first != '\t' && first != '\n') || first == 0x7F;
    // C1 controls U+0080 to U+009F encode as 0xC2 followed by 0x80 to 0x9F, so a valid two-byte
    // sequence with lead 0xC2 and a second byte below 0xA0 is one of them.
    return sequence.size() == 2 && first == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// Only the first byte is tested, so only ASCII space, tab and LF count as space here.
bool is_space_text(std::string_view text)
{
    return !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n');
}

} // namespace

// Broken sequences become one replacement_character each, CR and CRLF both become one LF, and
// other dropped controls vanish. Example: "a\r\nb\rc" gives "a\nb\nc".
std::string sanitize_editor_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto const [length, valid] = scan_sequence(text, i);
        std::string_view const sequence = text.substr(i, length);
        // i already points past the CR here, so text[i] is the byte after it; a CR followed by LF
        // adds nothing and lets the LF be copied on the next pass.
        i += length;
        if (!valid)
            out += replacement_character;
        else if (sequence == "\r")
            out += (i < text.size() && text[i] == '\n') ? "" : "\n";
        else if (!is_dropped_control(sequence))
            out += sequence;
    }
    return out;
}

// reset leaves the caret at the end with no selection and empty history.
TextEdit::TextEdit(std::string_view text) { reset(text); }

// Ordered whichever way the selection was made: after extending leftwards the caret is below the
// anchor.
std::optional<ByteRange> TextEdit::selection() const noexcept
{
    if (m_caret == m_anchor)
        return std::nullopt;
    return ByteRange { std::min(m_caret, m_anchor), std::max(m_caret, m_anchor) };
}

std::string_view TextEdit::selected_text() const noexcept
{
    auto const range = selection();
    if (!range)
        return {};
    return std::string_view(m_text).substr(range->first, range->second - range->first);
}

// Rounds down to the boundary at or before byte. m_boundaries always starts with 0, so std::prev
// is valid even for byte 0. Example: boundaries {0, 1, 4, 5} and byte 3 give 1; a byte past the
// text gives its size.
std::size_t TextEdit::snap(std::size_t byte) const noexcept
{
    auto const it = std::upper_bound(m_boundaries.begin(), m_boundaries.end(), byte);
    return *std::prev(it);
}

// Rounds up instead: with {0, 1, 4, 5}, byte 3 gives 4 and byte 4 stays 4.
std::size_t TextEdit::snap_forward(std::size_t byte) const noexcept
{
    auto const it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), byte);
    return it == m_boundaries.end() ? m_text.size() : *it;
}

// Strictly before byte: with {0, 1, 4, 5}, both 4 and 3 give 1, and 0 gives 0.
std::size_t TextEdit::previous_boundary(std::size_t byte) const noexcept
{
    auto const it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), byte);
    return it == m_boundaries.begin() ? 0 : *std::prev(it);
}

// Strictly after byte: with {0, 1, 4, 5}, 1 gives 4, and the text size gives the size.
std::size_t TextEdit::next_boundary(std::size_t byte) const noexcept
{
    auto const it = std::upper_bound(m_boundaries.begin(), m_boundaries.end(), byte);
    return it == m_boundaries.end() ? m_text.size() : *it;
}

// Classifies the grapheme starting at `byte` by its base character; emoji count as Other, so
// word motion passes over them like punctuation.
TextEdit::CharClass TextEdit::class_at(std::size_t byte) const noexcept
{
    gunichar const c = g_utf8_get_char(m_text.data() + byte);
    if (c == '\n')
        return CharClass::Newline;
    if (g_unichar_isspace(c))
        return CharClass::Space;
    // Marks count as Word, so a cluster that begins with a mark still joins the word around it.
    if (g_unichar_isalnum(c) || g_unichar_ismark(c))
        return CharClass::Word;
    return CharClass::Other;
}

// First skips everything that is not a word leftwards, then the word itself. Example: in "foo,
// bar" with the caret at 5, the first loop passes ", " to 3 and the second passes "foo" to 0.
std::size_t TextEdit::word_left(std::size_t byte) const noexcept
{
    while (byte > 0 && class_at(previous_boundary(byte)) != CharClass::Word)
        byte = previous_boundary(byte);
    while (byte > 0 && class_at(previous_boundary(byte)) == CharClass::Word)
        byte = previous_boundary(byte);
    return byte;
}

// Mirror of word_left, ending just after a word: from 0 in "foo, bar" it stops at 3, and from 3 it
// passes ", " then "bar" to 8.
std::size_t TextEdit::word_right(std::size_t byte) const noexcept
{
    while (byte < m_text.size() && class_at(byte) != CharClass::Word)
        byte = next_boundary(byte);
    while (byte < m_text.size() && class_at(byte) == CharClass::Word)
        byte = next_boundary(byte);
    return byte;
}

std::size_t TextEdit::line_start(std::size_t byte) const noexcept
{
    // Searching from byte - 1 ignores an LF sitting right at the caret, which ends this line
    // rather than the one before; a caret just after an LF stays put.
    auto const newline = byte == 0 ? std::string::npos : m_text.rfind('\n', byte - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

std::size_t TextEdit::line_end(std::size_t byte) const noexcept
{
    // Searching from byte itself keeps a caret already on the LF where it is.
    auto const newline = m_text.find('\n', byte);
    return newline == std::string::npos ? m_text.size() : newline;
}

std::size_t TextEdit::motion_target(Motion motion) const noexcept
{
    switch (motion) {
    case Motion::GraphemeLeft:
        return previous_boundary(m_caret);
    case Motion::GraphemeRight:
        return next_boundary(m_caret);
    case Motion::WordLeft:
        return word_left(m_caret);
    case Motion::WordRight:
        return word_right(m_caret);
    case Motion::LineStart:
        return line_start(m_caret);
    case Motion::LineEnd:
        return line_end(m_caret);
    case Motion::TextStart:
        return 0;
    case Motion::TextEnd:
        return m_text.size();
    }
    // Reached only for a value outside the enumerators; the caret stays.
    return m_caret;
}

void TextEdit::adopt_text(std::string text)
{
    m_text = std::move(text);
    // Every text change in this file lands here, so m_boundaries never lags behind m_text.
    m_boundaries = grapheme_boundaries(m_text);
    // The model's searches rely on an ascending list that starts at 0 and ends at the size,
    // whatever the segmenter returns for edge cases such as the empty text.
    std::erase_if(m_boundaries, [&](std::size_t b) { return b > m_text.size(); });
    m_boundaries.push_back(0);
    m_boundaries.push_back(m_text.size());
    std::sort(m_boundaries.begin(), m_boundaries.end());
    // Pushing 0 and the size can duplicate entries the segmenter already gave; this leaves one of
    // each.
    m_boundaries.erase(std::unique(m_boundaries.begin(), m_boundaries.end()), m_boundaries.end());
}

void TextEdit::reset(std::string_view text)
{
    adopt_text(sanitize_editor_text(text));
    m_caret = m_anchor = m_text.size();
    m_undo.clear();
    m_redo.clear();
    // Forgetting the last edit makes the next edit open a new undo step.
    m_last_edit = EditKind::None;
}

// With Extend::No the anchor follows, collapsing any selection; otherwise the anchor stays and the
// selection grows or shrinks.
void TextEdit::set_caret(std::size_t byte, Extend extend)
{
    m_caret = snap(byte);
    if (extend == Extend::No)
        m_anchor = m_caret;
    m_last_edit = EditKind::None;
}

void TextEdit::set_selection(std::size_t anchor, std::size_t caret)
{
    m_anchor = snap(anchor);
    m_caret = snap(caret);
    m_last_edit = EditKind::None;
}

void TextEdit::move(Motion motion, Extend extend)
{
    auto const range = selection();
    // With a selection, unextended left or right collapses it to its near edge rather than
    // stepping from the caret: selection 2..6 and GraphemeLeft put the caret at 2.
    if (range && extend == Extend::No
        && (motion == Motion::GraphemeLeft || motion == Motion::GraphemeRight)) {
        set_caret(motion == Motion::GraphemeLeft ? range->first : range->second, Extend::No);
        return;
    }
    set_caret(motion_target(motion), extend);
}

void TextEdit::select_all() { set_selection(0, m_text.size()); }

void TextEdit::select_word_at(std::size_t byte)
{
    std::size_t at = snap(byte);
    // A click past the end of a line lands on its "\n" (or the text end): take the word before.
    if ((at == m_text.size() || class_at(at) == CharClass::Newline) && at > 0
        && class_at(previous_boundary(at)) != CharClass::Newline)
        at = previous_boundary(at);
    // An empty line or empty text has nothing to select, so only the caret moves.
    if (at == m_text.size() || class_at(at) == CharClass::Newline) {
        set_caret(at, Extend::No);
        return;
    }
    CharClass const kind = class_at(at);
    // Takes the longest run of graphemes sharing the class at `at`, so spaces and punctuation runs
    // are selectable too. Example: in "foo  bar", byte 4 selects the two spaces, 3..5.
    std::size_t start = at, end = next_boundary(at);
    while (start > 0 && class_at(previous_boundary(start)) == kind)
        start = previous_boundary(start);
    while (end < m_text.size() && class_at(end) == kind)
        end = next_boundary(end);
    set_selection(start, end);
}

void TextEdit::select_line_at(std::size_t byte)
{
    std::size_t const at = snap(byte);
    // The line's LF stays outside the selection.
    set_selection(line_start(at), line_end(at));
}

void TextEdit::record_undo(EditKind kind, std::string_view inserted)
{
    // A run continues only for the same kind of edit, never Other, at the caret the previous edit
    // left, and with no selection to replace.
    bool const same_run
        = kind == m_last_edit && kind != EditKind::Other && m_caret == m_last_edit_caret && !selection();
    // A space typed after a word starts a new step, so undo takes back one word at a time.
    bool const word_break = kind == EditKind::Typing && is_space_text(inserted)
        && !is_space_text(std::string_view(m_text).substr(previous_boundary(m_caret)));
    // The snapshot holds the state before this edit, so undoing a run returns to where it began.
    // Example: typing "hi there" makes two steps, "hi" and " there"; a second space after a space
    // adds none.
    if (!same_run || word_break) {
        m_undo.push_back({ m_text, m_caret, m_anchor });
        if (m_undo.size() > undo_limit)
            m_undo.erase(m_undo.begin());
    }
    // Any new edit makes the redo history meaningless.
    m_redo.clear();
}

void TextEdit::replace_range(ByteRange range, std::string_view with, EditKind kind)
{
    // Must come before m_text is moved out, since the snapshot and the word-break test read the
    // current text and caret.
    record_undo(kind, with);
    std::string text = std::move(m_text);
    text.replace(range.first, range.second - range.first, with);
    adopt_text(std::move(text));
    // Inserted text can merge with the grapheme after it (a base letter before a combining
    // mark), so the caret goes to the end of the merged cluster.
    m_caret = m_anchor = snap_forward(range.first + with.size());
    m_last_edit = kind;
    // record_undo compares the next edit's caret with this to decide whether the run continues.
    m_last_edit_caret = m_caret;
}

bool TextEdit::insert(std::string_view text, InsertKind kind)
{
    std::string const clean = sanitize_editor_text(text);
    // A selection is replaced; without one the text goes in at the caret.
    auto const range = selection().value_or(ByteRange { m_caret, m_caret });
    // Only an empty text erases the selection; a stray control key must not.
    if (clean.empty() && (!text.empty() || range.first == range.second))
        return false;
    // Only typed text can merge into a run; pasted or programmatic text is always its own undo
    // step.
    replace_range(range, clean, kind == InsertKind::Typed ? EditKind::Typing : EditKind::Other);
    return true;
}

bool TextEdit::erase_backward(EraseUnit unit)
{
    // A selection is removed whole, whatever the unit asked for.
    if (auto const range = selection()) {
        replace_range(*range, {}, EditKind::Other);
        return true;
    }
    if (m_caret == 0)
        return false;
    bool const grapheme = unit == EraseUnit::Grapheme;
    std::size_t const from = grapheme ? previous_boundary(m_caret) : word_left(m_caret);
    // Repeated single-grapheme erases merge into one undo step; each word erase is its own step.
    replace_range({ from, m_caret }, {}, grapheme ? EditKind::EraseBackward : EditKind::Other);
    return true;
}

bool TextEdit::erase_forward(EraseUnit unit)
{
    if (auto const range = selection()) {
        replace_range(*range, {}, EditKind::Other);
        return true;
    }
    if (m_caret == m_text.size())
        return false;
    bool const grapheme = unit == EraseUnit::Grapheme;
    std::size_t const to = grapheme ? next_boundary(m_caret) : word_right(m_caret);
    replace_range({ m_caret, to }, {}, grapheme ? EditKind::EraseForward : EditKind::Other);
    return true;
}

bool TextEdit::replace_all(std::string_view text)
{
    std::string const clean = sanitize_editor_text(text);
    // Returns false and records no undo step when the sanitized text equals the current text.
    // Otherwise the caret lands at the end of the new text.
    if (clean == m_text)
        return false;
    replace_range({ 0, m_text.size() }, clean, EditKind::Other);
    return true;
}

void TextEdit::restore(Snapshot snapshot)
{
    // The snapshot's caret and anchor are then snapped against the restored text's boundaries.
    adopt_text(std::move(snapshot.text));
    m_caret = snap(snapshot.caret);
    m_anchor = snap(snapshot.anchor);
    // An edit after undo or redo starts a fresh undo step.
    m_last_edit = EditKind::None;
}

bool TextEdit::undo()
{
    if (m_undo.empty())
        return false;
    // The current state goes onto the redo stack first, so redo can come back to it.
    m_redo.push_back({ m_text, m_caret, m_anchor });
    Snapshot previous = std::move(m_undo.back());
    m_undo.pop_back();
    restore(std::move(previous));
    return true;
}

bool TextEdit::redo()
{
    if (m_redo.empty())
        return false;
    // Mirror of undo: the current state becomes undoable again before moving forward.
    m_undo.push_back({ m_text, m_caret, m_anchor });
    Snapshot next = std::move(m_redo.back());
    m_redo.pop_back();
    restore(std::move(next));
    return true;
}

} // namespace vrel_ui
