#include "wire_json.h"

#include <exception>
#include <utility>
#include <vector>

namespace chat::wire {

namespace {

// The length of the UTF-8 sequence that starts `text` (whose first byte is not ASCII) and whether
// it is well formed. An ill-formed one is as long as its maximal subpart: the longest start of a
// well-formed sequence, or the one byte that cannot start any. One U+FFFD stands for it.
struct Sequence {
    std::size_t length {};
    bool valid {};
};

Sequence utf8_sequence(std::string_view text)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(0);
    std::size_t trail = 0;
    // The range of the second byte; the ones after it are always 80..BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0)
            low = 0x90; // no overlong forms
        else if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return { 1, false };
    }
    for (std::size_t i = 1; i <= trail; ++i) {
        if (i >= text.size())
            return { i, false };
        unsigned char const b = byte(i);
        if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
            return { i, false };
    }
    return { trail + 1, true };
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

// Builds the tree the typed readers walk, refusing what nlohmann's own DOM parser would accept
// silently: a repeated key (it keeps the last) and unbounded nesting.
class TreeBuilder {
public:
    explicit TreeBuilder(Json& root)
        : m_root(root)
    {
    }

    [[nodiscard]] std::string const& error() const { return m_error; }

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool value) { return put(value) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return put(value) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value) != nullptr; }
    // Kept as a float: the readers turn it into a type error that names the field.
    bool number_float(Json::number_float_t value, Json::string_t const&) { return put(value) != nullptr; }
    bool string(Json::string_t& value) { return put(std::move(value)) != nullptr; }
    bool binary(Json::binary_t&) { return fail("malformed JSON: binary value"); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name)
    {
        auto& object = m_open.back()->get_ref<Json::object_t&>();
        auto const [slot, inserted] = object.try_emplace(name);
        if (!inserted)
            return fail("duplicate field `" + name + "`");
        m_slot = &slot->second;
        return true;
    }

    bool parse_error(std::size_t, std::string const&, Json::exception const& error)
    {
        // what() is "[json.exception.parse_error.101] parse error at line 1, column 4: ...", and
        // may quote the offending input, which need not be UTF-8.
        std::string_view what = error.what();
        if (auto const end = what.find("] "); what.starts_with('[') && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        return fail("malformed JSON: " + valid_utf8(what));
    }

private:
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    bool open(Json::value_t type)
    {
        if (m_open.size() >= max_json_depth)
            return fail("malformed JSON: nested deeper than " + std::to_string(max_json_depth) + " levels");
        Json* const container = put(type);
        m_open.push_back(container);
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    // Stores a value where the parser is: the root, the next element of the open array or the
    // value of the key just read. Only the innermost open container grows, so the pointers to
    // the open ones stay valid.
    template <class V> Json* put(V&& value)
    {
        if (m_open.empty()) {
            m_root = Json(std::forward<V>(value));
            return &m_root;
        }
        Json& parent = *m_open.back();
        if (parent.is_array()) {
            auto& array = parent.get_ref<Json::array_t&>();
            array.emplace_back(std::forward<V>(value));
            return &array.back();
        }
        *m_slot = Json(std::forward<V>(value));
        return m_slot;
    }

    Json& m_root;
    std::vector<Json*> m_open;
    Json* m_slot {};
    std::string m_error;
};

} // namespace

base::Result<Json> parse_json(std::string_view text)
{
    Json root;
    TreeBuilder builder(root);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
    } catch (std::exception const& e) {
        return base::error("malformed JSON: " + valid_utf8(e.what()));
    }
    if (!parsed)
        return base::error(builder.error().empty() ? std::string("malformed JSON") : builder.error());
    return root;
}

void append_json_string(std::string& out, std::string_view text)
{
    out += '"';
    std::size_t plain = 0; // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            auto const sequence = utf8_sequence(text.substr(i));
            if (sequence.valid) {
                i += sequence.length;
                continue;
            }
            out.append(text, plain, i - plain);
            out += replacement_character;
            i += sequence.length;
            plain = i;
            continue;
        }
        out.append(text, plain, i - plain);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex_digit(c >> 4);
            out += hex_digit(c);
            break;
        }
        ++i;
        plain = i;
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

std::string valid_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        auto const sequence = utf8_sequence(text.substr(i));
        if (sequence.valid)
            out.append(text, i, sequence.length);
        else
            out += replacement_character;
        i += sequence.length;
    }
    return out;
}

} // namespace chat::wire
