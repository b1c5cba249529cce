// The chat window used with the mouse and the keyboard as a person uses them: a real vrel-chat
// under its own X server, driven by xdotool, read back from its accessibility dump; then the
// workspace file, read by vrel-doc, must hold everything that was done, and a second start must
// show it again.
#include "window_driver.h"

namespace {

using namespace e2e;

// xdotool types only the ASCII part; "Grüße, " is pasted from the test's clipboard, so that the
// mention sits behind multi-byte characters and its offset must be counted in bytes.
constexpr std::string_view pasted = "Grüße, ";
constexpr std::string_view typed = "hello @Tess Tester, welcome";
constexpr std::string_view typed_edit = "hello @Tess Tester, welcome aboard";

Expected const story {
    .person = "Tess Tester",
    .sent = std::string(pasted) + std::string(typed),
    .edited = std::string(pasted) + std::string(typed_edit),
    .mention = "@Tess Tester",
    .reaction = "🎉",
    .reply = "glad to be here",
    .channel_name = "team-room",
    .category_name = "Design Reviews",
};

TEST_F(WindowUse, MouseAndKeyboardAsAPersonUsesThem)
{
    {
        ChatWindow window(m_home, m_server);
        ASSERT_TRUE(window.wait_started());

        std::string message;
        ASSERT_TRUE(send_first_message(window, pasted, typed, story.person, message));

        // Right-click "general", "Rename", select all, a new name, Enter.
        Json general;
        ASSERT_TRUE(window.node("chat.channel:c_general", general));
        ASSERT_TRUE(window.click(general, 3));
        Json rename;
        ASSERT_TRUE(window.wait_for_menu_item("the channel menu", "Rename", rename));
        ASSERT_TRUE(window.click(rename));
        ASSERT_TRUE(
            window.wait_for("the rename field", [](Json const& d) { return find_id(d, "chat.rename"); }));
        ASSERT_TRUE(
            rename_to(window, story.channel_name, "the channel's new name", "chat.channel:c_general"));

        // "＋ Category" makes "New Category" and renames it at once.
        Json add_category;
        ASSERT_TRUE(window.node("chat.add-category:ws_home", add_category));
        ASSERT_TRUE(window.click(add_category));
        ASSERT_TRUE(window.wait_for(
            "the new category's rename field", [](Json const& d) { return find_id(d, "chat.rename"); }));
        ASSERT_TRUE(rename_to(window, story.category_name, "the named category", "chat.category-toggle:"));

        // Over the message, its "☺", then 🎉 in the picker.
        ASSERT_TRUE(window.hover(message_items(window.dump()).at(0)));
        Json add_reaction;
        ASSERT_TRUE(window.node("chat.add-reaction:" + message, add_reaction));
        ASSERT_TRUE(window.click(add_reaction));
        std::string const choice = "chat.emoji-choice:" + story.reaction;
        ASSERT_TRUE(window.wait_for("the emoji picker", [&](Json const& d) { return find_id(d, choice); }));
        Json emoji;
        ASSERT_TRUE(window.node(choice, emoji));
        ASSERT_TRUE(window.click(emoji));
        std::string const reaction = "chat.reaction:" + message + ":" + story.reaction;
        ASSERT_TRUE(window.wait_for("the reaction under the message, the picker closed",
            [&](Json const& d) { return find_id(d, reaction) && !find_id_prefix(d, "chat.emoji-choice:"); }));

        // Back in the composer, Up edits the own last message.
        Json composer;
        ASSERT_TRUE(window.node("chat.composer", composer));
        ASSERT_TRUE(window.click(composer));
        ASSERT_TRUE(edit_last_message(window, typed_edit, story));

        // "💬" opens the thread with the keyboard in the reply field.
        Json open_thread;
        ASSERT_TRUE(window.node("chat.open-thread:" + message, open_thread));
        ASSERT_TRUE(window.click(open_thread));
        ASSERT_TRUE(reply_in_thread(window, message, story.reply));

        ASSERT_TRUE(window.close());
    }
    expect_workspace_holds(story);
    if (HasFailure())
        return;
    expect_window_shows(story);
}

} // namespace
