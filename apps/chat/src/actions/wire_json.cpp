#include "wire_json.h"

#include <base/json_string.h>
#include <base/utf8.h>

#include <exception>
#include <utility>
#include <vector>

namespace chat::wire {

namespace {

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
    base::append_json_string(out, text, base::IllFormedUtf8::Replace);
}

std::string valid_utf8(std::string_view text)
{
    return base::utf8::make_valid(text, base::utf8::Replace::EachSequence);
}

} // namespace chat::wire
