/*
 * Serialises accessibility nodes into one compact JSON array, recursively: each node becomes an
 * object holding its role name, its non-empty text fields, a rect whose numbers keep at most two
 * decimals, a states array and a children array. Output is built by appending to one string, and
 * field order is fixed, so equal trees always give equal text.
 */
#include <vrel_ui/accessibility_json.h>

#include <base/json_string.h>

#include <charconv>
#include <cmath>

namespace vrel_ui {

namespace {

// Two decimals at most, trailing zeros dropped: 12, 12.5, 12.25. "-0" reads as 0.
void append_number(std::string& out, float value)
{
    // Infinity and NaN are not valid JSON numbers, so they are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Wide enough for the largest float in fixed notation: 39 digits, a sign and ".00".
    char buffer[64];
    auto const [end, ec]
        = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 2);
    // A failed conversion leaves the view empty, which becomes "0" below. Examples: 12.50 loses
    // its trailing zero to give 12.5; 12.00 becomes "12." and then 12; -0.001 rounds to "-0.00",
    // trims to "-0" and is written as 0.
    std::string_view text(buffer, ec == std::errc {} ? std::size_t(end - buffer) : 0);
    while (text.ends_with('0'))
        text.remove_suffix(1);
    if (text.ends_with('.'))
        text.remove_suffix(1);
    if (text == "-0" || text.empty())
        text = "0";
    out += text;
}

void append_field(std::string& out, std::string_view key, std::string_view text)
{
    // An empty text omits the key altogether, so a reader must treat a missing key as empty.
    if (text.empty())
        return;
    out += ",\"";
    out += key;
    out += "\":";
    base::append_json_string(out, text);
}

void append_states(std::string& out, AccessNode const& node)
{
    out += ",\"states\":[";
    bool first = true;
    auto state = [&](bool on, std::string_view name) {
        if (!on)
            return;
        // `first` decides the comma: focusable and focused together give ["focusable","focused"].
        out += first ? "\"" : ",\"";
        out += name;
        out += '"';
        first = false;
    };
    state(node.focusable, "focusable");
    state(node.focused, "focused");
    // `pressed` is optional: any value makes the node checkable, and only true also adds pressed.
    state(node.pressed == true, "pressed");
    state(node.pressed.has_value(), "checkable");
    state(node.destructive, "destructive");
    out += ']';
}

// Declared ahead because append_node reaches its children through this function.
void append_nodes(std::string& out, std::span<AccessNode const> nodes);

void append_node(std::string& out, AccessNode const& node)
{
    out += "{\"role\":\"";
    out += role_name(node.role);
    out += '"';
    append_field(out, "id", node.id);
    append_field(out, "label", node.label);
    append_field(out, "description", node.description);
    append_field(out, "kind", node.kind);
    out += ",\"rect\":{\"x\":";
    append_number(out, node.rect.x);
    out += ",\"y\":";
    append_number(out, node.rect.y);
    out += ",\"w\":";
    append_number(out, node.rect.w);
    out += ",\"h\":";
    append_number(out, node.rect.h);
    out += '}';
    append_states(out, node);
    out += ",\"children\":";
    append_nodes(out, node.children);
    out += '}';
}

void append_nodes(std::string& out, std::span<AccessNode const> nodes)
{
    out += '[';
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0)
            out += ',';
        append_node(out, nodes[i]);
    }
    out += ']';
}

} // namespace

std::string_view role_name(Role role) noexcept
{
    switch (role) {
    case Role::Window:
        return "window";
    case Role::Group:
        return "group";
    case Role::Button:
        return "button";
    case Role::ToggleButton:
        return "toggle-button";
    case Role::MenuItem:
        return "menu-item";
    case Role::Menu:
        return "menu";
    case Role::TextField:
        return "text-field";
    case Role::Label:
        return "label";
    case Role::List:
        return "list";
    case Role::ListItem:
        return "list-item";
    case Role::Heading:
        return "heading";
    case Role::Image:
        return "image";
    }
    // Reached only for a value outside the listed enumerators.
    return "group";
}

std::string accessibility_json(std::span<AccessNode const> nodes)
{
    std::string out;
    append_nodes(out, nodes);
    return out;
}

} // namespace vrel_ui
