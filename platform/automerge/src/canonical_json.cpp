// The canonical JSON form of a document, as tools/automerge-ref's dump.mjs writes it.

#include <automerge/canonical_json.h>
#include <base/hex.h>
#include <base/json_string.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace automerge {

// Appends through base::append_json_string, which adds the quotes and escapes; the reserve covers
// the text plus its two quotes, and escapes may grow it further.
std::string json_string(std::string_view text)
{
    // A string keeps its exact bytes, ill-formed UTF-8 included: the dump shows what the file
    // holds, and for valid text it matches the reference's byte for byte.
    std::string out;
    out.reserve(text.size() + 2);
    base::append_json_string(out, text, base::IllFormedUtf8::Copy);
    return out;
}

// A double as ECMAScript's Number.prototype.toString writes it.
std::string es_number(double x)
{
    // NaN and the infinities are not JSON numbers, so they are written as quoted strings.
    if (std::isnan(x))
        return "\"NaN\"";
    if (std::isinf(x))
        return x > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    // Zero is settled here so that the digit path below never sees it; the sign bit keeps negative
    // zero apart as "-0".
    if (x == 0)
        return std::signbit(x) ? "-0" : "0";
    char buffer[64];
    // to_chars in scientific form with no precision gives the shortest digits that read back to
    // the same double, for example 1234.5 as "1.2345e+03". The sign is dropped with fabs and
    // written separately.
    auto const end
        = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific).ptr;
    std::string_view const sci(buffer, static_cast<std::size_t>(end - buffer));
    auto const e_at = sci.find('e');
    std::string digits;
    for (char const c : sci.substr(0, e_at)) {
        if (c != '.')
            digits += c;
    }
    // n is where the decimal point falls after the first digit run, and k is how many digits there
    // are. For 1.2345e+03, digits is "12345", n is 4 and k is 5.
    int const n = std::stoi(std::string(sci.substr(e_at + 1))) + 1;
    int const k = static_cast<int>(digits.size());
    std::string out = x < 0 ? "-" : "";
    // The value is a whole number that needs trailing zeros. For example, 1.5e+03 has digits "15",
    // n = 4 and k = 2, giving "1500".
    if (k <= n && n <= 21)
        return out + digits + std::string(static_cast<std::size_t>(n - k), '0');
    // The point falls inside the digits. For example, 1234.5 has n = 4, giving "1234" + "." + "5".
    if (0 < n && n <= 21)
        return out + digits.substr(0, static_cast<std::size_t>(n)) + "."
            + digits.substr(static_cast<std::size_t>(n));
    // A small magnitude gets leading zeros. For example, 1.5e-03 has n = -2, giving "0." + "00" +
    // "15", which is "0.0015".
    if (-6 < n && n <= 0)
        return out + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    // Everything else is written in exponent form with exponent n - 1. For example, 1e21 has n =
    // 22, too large for the cases above, so it becomes "1e+21".
    out += digits.substr(0, 1);
    if (k > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += n - 1 >= 0 ? "e+" : "e-";
    return out + std::to_string(std::abs(n - 1));
}

// Each scalar becomes a one-key object that names its kind. Doubles go through es_number, so NaN
// becomes {"f64":"NaN"}. Byte arrays and the last remaining alternative are written as hex of
// their bytes.
std::string canonical_scalar(ScalarValue const& value)
{
    return std::visit(
        [](auto const& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>)
                return "{\"null\":true}";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "{\"bool\":true}" : "{\"bool\":false}";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return "{\"int\":" + std::to_string(v) + "}";
            else if constexpr (std::is_same_v<T, std::uint64_t>)
                return "{\"uint\":" + std::to_string(v) + "}";
            else if constexpr (std::is_same_v<T, double>)
                return "{\"f64\":" + es_number(v) + "}";
            else if constexpr (std::is_same_v<T, std::string>)
                return "{\"str\":" + json_string(v) + "}";
            else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
                return "{\"bytes\":\"" + base::to_hex(v) + "\"}";
            else if constexpr (std::is_same_v<T, Counter>)
                return "{\"counter\":" + std::to_string(v.value) + "}";
            else if constexpr (std::is_same_v<T, Timestamp>)
                return "{\"timestamp\":" + std::to_string(v.millis) + "}";
            else
                return "{\"unknown\":\"" + base::to_hex(v.bytes) + "\"}";
        },
        value);
}

// Counter, "@", then the actor's bytes in hex; counter 3 with actor bytes {0xab} gives "3@ab".
std::string op_id_text(ExId const& id) { return std::to_string(id.counter) + "@" + base::to_hex(id.actor); }

namespace {

// Declared ahead because canonical_value and canonical_object call each other for nested objects.
std::string canonical_object(Document const& doc, ObjId const& obj, Conflicts conflicts);

std::string canonical_value(Document const& doc, Value const& value, Conflicts conflicts)
{
    if (auto const* obj = as_object(value))
        return canonical_object(doc, obj->id, conflicts);
    return canonical_scalar(std::get<ScalarValue>(value));
}

std::string canonical_slot(Document const& doc, std::vector<Conflict> const& all, Conflicts conflicts)
{
    // With one value, or in Winner mode, only all.back() is written, as the plain value.
    if (all.size() == 1 || conflicts == Conflicts::Winner)
        return canonical_value(doc, all.back().value, conflicts);
    // Ordering is by string, not by counter, so "10@aa" comes before "9@aa".
    std::map<std::string, std::string> by_id; // sorted as strings, as the reference sorts them
    for (Conflict const& c : all)
        by_id.emplace(op_id_text(c.id), canonical_value(doc, c.value, conflicts));
    std::string out = "{\"_conflicts\":{";
    for (auto const& [id, value] : by_id)
        out += json_string(id) + ":" + value + ",";
    // Overwrites the comma left after the last entry with the brace that closes _conflicts; the
    // returned "}" closes the outer object.
    out.back() = '}';
    return out + "}";
}

std::string canonical_object(Document const& doc, ObjId const& obj, Conflicts conflicts)
{
    // Text is read whole and List goes index by index; any other type is walked by key as a map or
    // table.
    auto const type = doc.object_type(obj);
    if (type == ObjType::Text)
        return "{\"_text\":" + json_string(doc.text(obj)) + "}";
    if (type == ObjType::List) {
        std::string out = "{\"_list\":[";
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about `"," + string`.
        for (std::size_t i = 0; i < doc.length(obj); ++i) {
            if (i > 0)
                out += ',';
            out += canonical_slot(doc, doc.get_all(obj, i), conflicts);
        }
        return out + "]}";
    }
    // Maps and tables share the key walk and differ only in their tag; keys appear in the order
    // doc.keys returns them.
    std::string out = type == ObjType::Table ? "{\"_table\":{" : "{\"_map\":{";
    bool first = true;
    for (std::string const& key : doc.keys(obj)) {
        if (!first)
            out += ',';
        out += json_string(key);
        out += ':';
        out += canonical_slot(doc, doc.get_all(obj, key), conflicts);
        first = false;
    }
    return out + "}}";
}

} // namespace

std::string canonical_json(Document const& doc, Conflicts conflicts)
{
    // Produces {"heads":[...],"doc":...}, with each head as quoted hex in doc.heads() order.
    std::string out = "{\"heads\":[";
    bool first = true;
    for (ChangeHash const& head : doc.heads()) {
        out += first ? "\"" : ",\"";
        out += base::to_hex(head.bytes);
        out += '"';
        first = false;
    }
    return out + "],\"doc\":" + canonical_object(doc, root_obj, conflicts) + "}";
}

// Walks depth first with an explicit stack rather than recursion. The root counts as 1 and each
// nested object as one more, so a map in a list in the root gives 3. Every conflicting value is
// followed, not only the winner, and text objects are leaves.
std::size_t nesting_depth(Document const& doc)
{
    std::size_t deepest = 0;
    std::vector<std::pair<ObjId, std::size_t>> pending { { root_obj, 1 } };
    auto visit = [&](std::vector<Conflict> const& all, std::size_t depth) {
        for (Conflict const& c : all) {
            if (auto const* obj = as_object(c.value))
                pending.emplace_back(obj->id, depth + 1);
        }
    };
    while (!pending.empty()) {
        auto const [obj, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        auto const type = doc.object_type(obj);
        if (type == ObjType::Text)
            continue;
        if (type == ObjType::List) {
            for (std::size_t i = 0; i < doc.length(obj); ++i)
                visit(doc.get_all(obj, i), depth);
        } else {
            for (std::string const& key : doc.keys(obj))
                visit(doc.get_all(obj, key), depth);
        }
    }
    return deepest;
}

} // namespace automerge
