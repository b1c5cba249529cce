/*
 * Tests accessibility_json, which turns a list of AccessNode trees into a compact JSON array, and
 * role_name. Output is checked in two ways: as exact strings, which pin key order and number
 * formatting, and by parsing it with nlohmann::json, which shows it is valid JSON whose texts read
 * back intact. Tests build nodes with node and serialize a single node with one.
 */
#include <vrel_ui/accessibility_json.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace vrel_ui;

namespace {

// Sets only role, id and label. Every other field keeps its default, which the empty-fields test
// shows serializes as a zero rect, no states and no children.
AccessNode node(Role role, std::string id = {}, std::string label = {})
{
    AccessNode n;
    n.role = role;
    n.id = std::move(id);
    n.label = std::move(label);
    return n;
}

// Wraps one node in a one-element span, so the output holds a single root.
std::string one(AccessNode const& n) { return accessibility_json(std::span(&n, 1)); }

TEST(AccessibilityJson, RoleNames)
{
    struct Case {
        Role role;
        char const* name;
    };
    Case const cases[] = {
        { Role::Window, "window" },
        { Role::Group, "group" },
        { Role::Button, "button" },
        { Role::ToggleButton, "toggle-button" },
        { Role::MenuItem, "menu-item" },
        { Role::Menu, "menu" },
        { Role::TextField, "text-field" },
        { Role::Label, "label" },
        { Role::List, "list" },
        { Role::ListItem, "list-item" },
        { Role::Heading, "heading" },
        { Role::Image, "image" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name is checked both on its own and as the "role" value of a serialized node, so
        // the two cannot drift apart.
        EXPECT_EQ(role_name(c.role), c.name);
        EXPECT_EQ(nlohmann::json::parse(one(node(c.role)))[0]["role"], c.name);
    }
}

TEST(AccessibilityJson, EmptyFieldsAreLeftOutButStatesAndChildrenAlwaysShow)
{
    // An empty list gives "[]". With empty id, label, description and kind those keys are omitted,
    // while rect, states and children still appear; the full node below fixes the key order role,
    // id, label, description, kind, rect, states, children.
    EXPECT_EQ(accessibility_json({}), "[]");
    EXPECT_EQ(one(node(Role::Group)),
        R"([{"role":"group","rect":{"x":0,"y":0,"w":0,"h":0},"states":[],"children":[]}])");

    AccessNode full = node(Role::ListItem, "m_1", "Lena: hi");
    full.description = "sent 10:42";
    full.kind = "message";
    full.rect = { 1, 2, 3, 4 };
    EXPECT_EQ(one(full),
        R"([{"role":"list-item","id":"m_1","label":"Lena: hi","description":"sent 10:42","kind":"message",)"
        R"("rect":{"x":1,"y":2,"w":3,"h":4},"states":[],"children":[]}])");
}

TEST(AccessibilityJson, StatesInTheirFixedOrder)
{
    struct Case {
        char const* name;
        bool focusable, focused;
        std::optional<bool> pressed;
        bool destructive;
        char const* want;
    };
    // pressed is optional. Unset adds nothing, false adds only "checkable", and true adds
    // "pressed" then "checkable"; the "all" row fixes the whole order.
    Case const cases[] = {
        { "none", false, false, std::nullopt, false, R"([])" },
        { "focusable", true, false, std::nullopt, false, R"(["focusable"])" },
        { "focused", true, true, std::nullopt, false, R"(["focusable","focused"])" },
        { "toggle off is checkable only", false, false, false, false, R"(["checkable"])" },
        { "toggle on", false, false, true, false, R"(["pressed","checkable"])" },
        { "destructive", false, false, std::nullopt, true, R"(["destructive"])" },
        { "all", true, true, true, true, R"(["focusable","focused","pressed","checkable","destructive"])" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AccessNode n = node(Role::Button);
        n.focusable = c.focusable;
        n.focused = c.focused;
        n.pressed = c.pressed;
        n.destructive = c.destructive;
        auto const json = one(n);
        auto const at = json.find("\"states\":");
        ASSERT_NE(at, std::string::npos);
        // at + 9 skips the nine characters of "states": and the substring runs to the first ']'
        // after that. For the "focused" row this gives ["focusable","focused"].
        EXPECT_EQ(json.substr(at + 9, json.find(']', at) + 1 - (at + 9)), c.want);
    }
}

TEST(AccessibilityJson, RectNumbersHaveAtMostTwoDecimals)
{
    float const inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        char const* want;
    };
    // Values round to two decimals with no trailing zeros: 0.333333 gives 0.33 and 2.999 gives 3.
    // Both -0.001 and -0 print as plain 0, not -0. Large floats print every integer digit with no
    // exponent, and NaN and both infinities become null so the output stays valid JSON.
    Case const cases[] = {
        { 0.f, "0" },
        { 12.f, "12" },
        { 12.5f, "12.5" },
        { 0.333333f, "0.33" },
        { 2.999f, "3" },
        { 1234.5678f, "1234.57" },
        { -3.456f, "-3.46" },
        { -0.f, "0" },
        { -0.001f, "0" },
        { 16777216.f, "16777216" },
        { 3.0e38f, "300000000549775575777803994281145270272" },
        { std::nanf(""), "null" },
        { inf, "null" },
        { -inf, "null" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.want);
        AccessNode n = node(Role::Image);
        n.rect = { c.value, 0, 0, 0 };
        auto const json = one(n);
        // The pattern includes the comma after the number, so "12" cannot match inside "12.5" and
        // the number's whole text is pinned.
        std::string const want = std::string(R"("rect":{"x":)") + c.want + ",";
        EXPECT_NE(json.find(want), std::string::npos) << json;
        EXPECT_TRUE(nlohmann::json::accept(json)) << json;
    }
}

// Whatever the text holds, the output parses and gives the text back (ill-formed UTF-8 as U+FFFD).
TEST(AccessibilityJson, TextsAreEscapedAndReadBack)
{
    struct Case {
        char const* name;
        std::string text;
        std::string read_back;
    };
    Case const cases[] = {
        { "quote and backslash", R"(say "hi" \ bye)", R"(say "hi" \ bye)" },
        { "controls", std::string("a\nb\tc\x01 d\0e", 11), std::string("a\nb\tc\x01 d\0e", 11) },
        { "non-ASCII as is", "Choose 👍 — ünïcode", "Choose 👍 — ünïcode" },
        { "ill-formed UTF-8", "bad \xff\xfe end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end" },
        { "cut-short sequence", "tail \xF0\x9F", "tail \xEF\xBF\xBD" },
        { "looks like JSON", R"(","states":["focused"],"x":")", R"(","states":["focused"],"x":")" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text goes into id, label, description and kind, so escaping is checked in every
        // text field. The controls case passes an explicit length of 11 so its embedded NUL byte
        // is kept.
        AccessNode n = node(Role::Label, c.text, c.text);
        n.description = c.text;
        n.kind = c.text;
        auto const parsed = nlohmann::json::parse(one(n));
        ASSERT_EQ(parsed.size(), 1u);
        for (char const* key : { "id", "label", "description", "kind" })
            EXPECT_EQ(parsed[0][key].get<std::string>(), c.read_back) << key;
        // Even the text shaped like JSON leaves states empty: it stays inside its string instead
        // of adding keys.
        EXPECT_TRUE(parsed[0]["states"].empty());
    }
}

TEST(AccessibilityJson, NestsChildrenInOrder)
{
    AccessNode menu = node(Role::Menu, "context-menu", "Message");
    menu.children = { node(Role::MenuItem, "context-menu:item:0", "Edit message"),
        node(Role::MenuItem, "context-menu:item:1", "Delete message") };
    menu.children[1].destructive = true;
    AccessNode list = node(Role::List, "message-list", "Messages");
    list.children = { node(Role::ListItem, "m_1", "A: one"), node(Role::ListItem, "m_2", "B: two") };
    AccessNode root = node(Role::Window, "", "Chat");
    // Two roots, the first with three children of which two have children of their own. The
    // collected id list therefore checks depth-first order, with each child followed by its own
    // children.
    root.children = { node(Role::Button, "chat.send", "Send"), list, menu };
    std::vector<AccessNode> const roots { root, node(Role::Heading, "second-root") };

    auto const parsed = nlohmann::json::parse(accessibility_json(roots));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[1]["id"], "second-root");
    auto const& window = parsed[0];
    // The window's id is empty, so its "id" key is left out entirely rather than written as "".
    EXPECT_FALSE(window.contains("id"));
    ASSERT_EQ(window["children"].size(), 3u);
    std::vector<std::string> ids;
    for (auto const& child : window["children"]) {
        ids.push_back(child["id"]);
        for (auto const& grandchild : child["children"]) {
            ids.push_back(grandchild["id"]);
            EXPECT_TRUE(grandchild["children"].empty());
        }
    }
    EXPECT_EQ(ids,
        (std::vector<std::string> { "chat.send", "message-list", "m_1", "m_2", "context-menu",
            "context-menu:item:0", "context-menu:item:1" }));
    // Only the second menu item is destructive, and that is the only state it shows.
    EXPECT_EQ(window["children"][2]["children"][1]["states"], nlohmann::json::array({ "destructive" }));
}

} // namespace
