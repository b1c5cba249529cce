// The context menus: each code's label, icon and weight, which menu a right-clicked region opens
// and the items it offers.
#include <app/menus.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace chat {
namespace {

using enum MenuCode;

// Pins each code's number as well as its text, so moving a code within the enum fails here, not
// just a label change; a value outside the enum must give an empty label and count as not
// destructive.
TEST(Menus, CodesKeepTheirNumbersLabelsAndWeight)
{
    struct Case {
        MenuCode code;
        int number;
        std::string_view label;
        bool destructive;
    };
    // Twelve codes numbered 0 to 11 with no gaps; only the two deletes are marked destructive.
    std::vector<Case> const cases {
        { Rename, 0, "Rename", false },
        { Delete, 1, "Delete", true },
        { MoveUp, 2, "Move up", false },
        { MoveDown, 3, "Move down", false },
        { NewTextChannel, 4, "New text channel", false },
        { NewVoiceChannel, 5, "New voice channel", false },
        { NewCategory, 6, "New category", false },
        { Collapse, 7, "Collapse / expand", false },
        { Archive, 8, "Archive / unarchive", false },
        { EditMessage, 9, "Edit message", false },
        { Pin, 10, "Pin / unpin", false },
        { DeleteMessage, 11, "Delete message", true },
    };
    for (Case const& c : cases) {
        // Names the failing case by its label, since the loop has no other marker.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(int(c.code), c.number);
        EXPECT_EQ(menu_label(c.code), c.label);
        EXPECT_EQ(menu_destructive(c.code), c.destructive);
        // Every code must have a real icon whose glyph is non-empty, so no menu item is drawn
        // without a symbol.
        EXPECT_NE(menu_icon(c.code), vrel_ui::Icon::None);
        EXPECT_FALSE(vrel_ui::icon_glyph(menu_icon(c.code)).empty());
    }
    // 12 is one past the last code (DeleteMessage is 11), the nearest value outside the enum.
    EXPECT_EQ(menu_label(MenuCode(12)), "") << "a code from outside names nothing";
    EXPECT_FALSE(menu_destructive(MenuCode(200)));
}

// Renaming and editing share one icon, the two deletes another, the three creating items a third;
// the rest are told apart.
TEST(Menus, IconsAreSharedByKind)
{
    EXPECT_EQ(menu_icon(Rename), menu_icon(EditMessage));
    EXPECT_EQ(menu_icon(Delete), menu_icon(DeleteMessage));
    EXPECT_EQ(menu_icon(NewTextChannel), menu_icon(NewVoiceChannel));
    EXPECT_EQ(menu_icon(NewTextChannel), menu_icon(NewCategory));
    // Twelve codes minus the shared pairs and triple (one merge for Rename and EditMessage, one
    // for the deletes, two for the three New items) leave 8, so all eight picks here must differ.
    std::set<vrel_ui::Icon> const distinct { menu_icon(Rename), menu_icon(Delete), menu_icon(NewCategory),
        menu_icon(MoveUp), menu_icon(MoveDown), menu_icon(Collapse), menu_icon(Archive), menu_icon(Pin) };
    EXPECT_EQ(distinct.size(), 8u);
}

// A channel in the selected workspace, a category of another workspace, one message.
ChatState fixture()
{
    // ws_a is selected while the only category record, cat_b, belongs to ws_b, so a test can tell
    // a workspace found from the record from one taken from the selection.
    ChatState state;
    state.snapshot.workspaces = { { "ws_a", "Acme", "A", 1, 0 }, { "ws_b", "Beta", "B", 2, 1 } };
    state.snapshot.categories = { { "cat_b", "ws_b", "Other", 0, false } };
    state.selection.workspace = "ws_a";
    return state;
}

// Where the right-click lands decides the menu, and the menu its items, in order.
TEST(Menus, RightClickedRegionPicksTheMenu)
{
    ChatState const state = fixture();
    std::vector<MenuCode> const channel { Delete, Archive, Rename, MoveUp, MoveDown };
    std::vector<MenuCode> const category { NewTextChannel, NewVoiceChannel, Rename, Collapse, Delete };
    std::vector<MenuCode> const message { EditMessage, Pin, DeleteMessage };
    std::vector<MenuCode> const workspace { NewCategory };
    struct Case {
        std::string_view name;
        std::optional<HitTarget> hit;
        MenuTarget want;
        std::vector<MenuCode> codes;
    };
    // A category heading takes its workspace from its record, or from the selection when no record
    // exists; a category's + already carries its workspace; every message control opens the
    // message menu; no hit, and controls tied to no item, open the selected workspace's menu.
    std::vector<Case> const cases {
        { "text channel row", target::Channel { "c_1" }, menu_target::Channel { "c_1" }, channel },
        { "voice channel row", target::VoiceChannel { "c_v" }, menu_target::Channel { "c_v" }, channel },
        { "category heading, its workspace from its record", target::CategoryToggle { "cat_b" },
            menu_target::Category { "ws_b", "cat_b" }, category },
        { "heading of a category not read yet", target::CategoryToggle { "cat_new" },
            menu_target::Category { "ws_a", "cat_new" }, category },
        { "a category's +", target::AddChannel { "ws_b", "cat_b" }, menu_target::Category { "ws_b", "cat_b" },
            category },
        { "message row", target::MessageMenu { "m_1" }, menu_target::Message { "m_1" }, message },
        { "reaction pill", target::Reaction { "m_1", "👍" }, menu_target::Message { "m_1" }, message },
        { "add-reaction", target::AddReaction { "m_1" }, menu_target::Message { "m_1" }, message },
        { "replies row", target::OpenThread { "m_1" }, menu_target::Message { "m_1" }, message },
        { "edited marker", target::EditHistory { "m_1" }, menu_target::Message { "m_1" }, message },
        { "empty sidebar space", std::nullopt, menu_target::Workspace { "ws_a" }, workspace },
        { "the composer", target::FocusMain {}, menu_target::Workspace { "ws_a" }, workspace },
        { "the click-away layer", target::Dismiss {}, menu_target::Workspace { "ws_a" }, workspace },
        { "the inbox button", target::Inbox {}, menu_target::Workspace { "ws_a" }, workspace },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing hit is passed as a null pointer, the empty-sidebar case.
        MenuTarget const got = menu_target_for(c.hit ? &*c.hit : nullptr, state);
        EXPECT_EQ(got, c.want);
        // Compared as vectors, so the items' order counts, not only which ones appear.
        EXPECT_EQ(menu_codes(got), c.codes);
    }
}

TEST(Menus, FillReplacesTheItems)
{
    vrel_ui::ContextMenu menu;
    // An item left from an earlier fill; it must not survive the next one.
    menu.push("Left over");
    std::vector<MenuCode> const codes { EditMessage, Pin, DeleteMessage };
    fill_menu(menu, codes);
    std::vector<vrel_ui::ContextMenuItem> const want {
        { "Edit message", menu_icon(EditMessage), false },
        { "Pin / unpin", menu_icon(Pin), false },
        { "Delete message", menu_icon(DeleteMessage), true },
    };
    // The items are copied into a vector so the whole list, with each item's icon and destructive
    // flag, compares to want at once.
    EXPECT_EQ(std::vector<vrel_ui::ContextMenuItem>(menu.items().begin(), menu.items().end()), want);
    // An empty list must clear the menu rather than leave the last items.
    fill_menu(menu, {});
    EXPECT_TRUE(menu.items().empty());
}

} // namespace
} // namespace chat
