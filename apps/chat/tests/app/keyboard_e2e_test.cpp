// The chat window used with the keyboard alone: Tab and Shift+Tab to a region (the focus read
// from the accessibility dump's "focused" state), Enter to activate it, Shift+F10 for a menu, the
// arrows in the menu and the emoji picker, Escape to close. The same story as the mouse test,
// and the workspace file must hold the same.
#include "window_driver.h"

#include <cmath>

namespace {

using namespace e2e;

// xdotool types only the ASCII part; "Grüße, " is pasted from the test's clipboard with Ctrl+V.
constexpr std::string_view pasted = "Grüße, ";
constexpr std::string_view typed = "hi @Tess Tester, over to you";
constexpr std::string_view typed_edit = "hi @Tess Tester, over to you now";

Expected const story {
    .person = "Tess Tester",
    .sent = std::string(pasted) + std::string(typed),
    .edited = std::string(pasted) + std::string(typed_edit),
    .mention = "@Tess Tester",
    .reaction = "🎉",
    .reply = "on it",
    .channel_name = "keyboard-room",
    .category_name = "Planning",
};

// The arrow key that moves from the focused picker cell toward `target`: rows first.
std::string_view arrow_toward(Json const& focused, Json const& target)
{
    Rect const from = rect_of(focused);
    Rect const to = rect_of(target);
    double const dy = (to.y + to.h / 2) - (from.y + from.h / 2);
    if (std::abs(dy) > from.h / 2)
        return dy > 0 ? "Down" : "Up";
    return (to.x + to.w / 2) > (from.x + from.w / 2) ? "Right" : "Left";
}

TEST_F(WindowUse, KeyboardOnly)
{
    {
        ChatWindow window(m_home, m_server);
        ASSERT_TRUE(window.wait_started());

        std::string message;
        ASSERT_TRUE(send_first_message(window, pasted, typed, story.person, message));

        // The channel row's menu: Shift+F10, Down to "Rename", Enter.
        ASSERT_TRUE(window.tab_to("chat.channel:c_general"));
        ASSERT_TRUE(window.key({ "shift+F10" }));
        Json rename;
        ASSERT_TRUE(window.wait_for_menu_item("the channel menu", "Rename", rename));
        ASSERT_TRUE(window.press_until_focused("Down", id_of(rename), 6));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(window.wait_for("the rename field", [](Json const& d) {
            return find_id(d, "chat.rename") && !find_id_prefix(d, "context-menu:item:");
        }));
        ASSERT_TRUE(
            rename_to(window, story.channel_name, "the channel's new name", "chat.channel:c_general"));

        // "＋ Category" by Enter.
        ASSERT_TRUE(window.tab_to("chat.add-category:ws_home"));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(window.wait_for(
            "the new category's rename field", [](Json const& d) { return find_id(d, "chat.rename"); }));
        ASSERT_TRUE(rename_to(window, story.category_name, "the named category", "chat.category-toggle:"));

        // The message's "☺" by Enter: the picker opens with its first cell focused; the arrows
        // walk to 🎉 and Enter picks it.
        ASSERT_TRUE(window.tab_to("chat.add-reaction:" + message));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(window.wait_for("the emoji picker with its first cell focused", [](Json const& d) {
            Json const* first = find_id_prefix(d, "chat.emoji-choice:");
            return first && is_focused(*first);
        }));
        std::string const choice = "chat.emoji-choice:" + story.reaction;
        for (int step = 0; focused_id(window.dump()) != choice; ++step) {
            ASSERT_LT(step, 40) << "the arrows did not reach " << choice << "\n" << window.diagnostics();
            Json const& d = window.dump();
            Json const* from = find_node(
                d, [](Json const& n) { return id_of(n).starts_with("chat.emoji-choice:") && is_focused(n); });
            Json const* to = find_id(d, choice);
            ASSERT_TRUE(from && to) << "no picker cell has the focus, or no " << choice << "\n"
                                    << window.diagnostics();
            std::string const was = id_of(*from);
            ASSERT_TRUE(window.key({ arrow_toward(*from, *to) }));
            ASSERT_TRUE(window.wait_for("an arrow to move the focus from " + was,
                [&was](Json const& now) { return focused_id(now) != was; }));
            ASSERT_TRUE(focused_id(window.dump()).value_or("").starts_with("chat.emoji-choice:"))
                << "the arrows left the picker\n"
                << window.diagnostics();
        }
        ASSERT_TRUE(window.key({ "Return" }));
        std::string const reaction = "chat.reaction:" + message + ":" + story.reaction;
        ASSERT_TRUE(window.wait_for("the reaction under the message, the picker closed",
            [&](Json const& d) { return find_id(d, reaction) && !find_id_prefix(d, "chat.emoji-choice:"); }));

        // Tab to the composer gives it the keyboard; Up edits the own last message.
        ASSERT_TRUE(window.tab_to("chat.composer"));
        ASSERT_TRUE(edit_last_message(window, typed_edit, story));

        // "💬" by Enter opens the thread with the keyboard in the reply field; Escape closes it.
        ASSERT_TRUE(window.tab_to("chat.open-thread:" + message));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(reply_in_thread(window, message, story.reply));
        ASSERT_TRUE(window.key({ "Escape" }));
        ASSERT_TRUE(window.wait_for("the thread closed", [](Json const& d) {
            return !find_id(d, "chat.thread-composer") && !find_id(d, "chat.close-thread");
        }));

        ASSERT_TRUE(window.close());
    }
    expect_workspace_holds(story);
}

} // namespace
