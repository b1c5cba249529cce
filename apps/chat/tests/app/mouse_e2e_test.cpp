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

Json const* menu_item(Json const& d, std::string_view label)
{
    return find_node(d, [label](Json const& n) {
        return id_of(n).starts_with("context-menu:item:") && label_of(n) == label;
    });
}

TEST_F(WindowUse, MouseAndKeyboardAsAPersonUsesThem)
{
    {
        ChatWindow window(m_home, m_server);
        ASSERT_TRUE(window.wait_started());

        // The composer has the keyboard from the start.
        ASSERT_TRUE(m_clipboard->offer(std::string(pasted)));
        ASSERT_TRUE(window.key({ "ctrl+v" }));
        ASSERT_TRUE(window.type(typed));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(window.wait_for("the sent message in the list, with its quick actions",
            [](Json const& d) {
                auto const items = message_items(d);
                return items.size() == 1 && label_of(items[0]) == story.person + ": " + story.sent
                    && find_id_prefix(d, "chat.add-reaction:");
            }))
            << "clipboard requests answered: " << m_clipboard->served();
        std::string const message = id_of(*find_id_prefix(window.dump(), "chat.add-reaction:")).substr(18);
        ASSERT_TRUE(message.starts_with("m_")) << message;

        // Right-click "general", "Rename", select all, a new name, Enter.
        Json general;
        ASSERT_TRUE(window.node("chat.channel:c_general", general));
        ASSERT_TRUE(window.click(general, 3));
        ASSERT_TRUE(
            window.wait_for("the channel menu", [](Json const& d) { return menu_item(d, "Rename"); }));
        ASSERT_TRUE(window.click(*menu_item(window.dump(), "Rename")));
        ASSERT_TRUE(
            window.wait_for("the rename field", [](Json const& d) { return find_id(d, "chat.rename"); }));
        ASSERT_TRUE(window.key({ "ctrl+a" }));
        ASSERT_TRUE(window.type(story.channel_name));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(window.wait_for("the channel's new name", [](Json const& d) {
            return !find_id(d, "chat.rename")
                && find_labelled(d, "chat.channel:c_general", story.channel_name);
        }));

        // "＋ Category" makes "New Category" and renames it at once.
        Json add_category;
        ASSERT_TRUE(window.node("chat.add-category:ws_home", add_category));
        ASSERT_TRUE(window.click(add_category));
        ASSERT_TRUE(window.wait_for(
            "the new category's rename field", [](Json const& d) { return find_id(d, "chat.rename"); }));
        ASSERT_TRUE(window.key({ "ctrl+a" }));
        ASSERT_TRUE(window.type(story.category_name));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(window.wait_for("the named category", [](Json const& d) {
            return !find_id(d, "chat.rename")
                && find_labelled(d, "chat.category-toggle:", story.category_name);
        }));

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
        ASSERT_TRUE(window.key({ "Up" }));
        ASSERT_TRUE(
            window.wait_for("the edit field", [](Json const& d) { return find_id(d, "chat.message-edit"); }));
        ASSERT_TRUE(window.key({ "ctrl+a", "ctrl+v" }));
        ASSERT_TRUE(window.type(typed_edit));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(window.wait_for("the edited text in the list", [](Json const& d) {
            auto const items = message_items(d);
            return !find_id(d, "chat.message-edit") && items.size() == 1
                && label_of(items[0]) == story.person + ": " + story.edited;
        }));

        // "💬" opens the thread with the keyboard in the reply field.
        Json open_thread;
        ASSERT_TRUE(window.node("chat.open-thread:" + message, open_thread));
        ASSERT_TRUE(window.click(open_thread));
        ASSERT_TRUE(window.wait_for("the thread's reply field with the keyboard", [](Json const& d) {
            Json const* field = find_id(d, "chat.thread-composer");
            return field && is_focused(*field);
        }));
        // The replies row that replaces "💬" once there is a reply opens the thread too, under the
        // same id: the chip is told from it by its place.
        Json chip;
        ASSERT_TRUE(window.node("chat.open-thread:" + message, chip));
        ASSERT_TRUE(window.type(story.reply));
        ASSERT_TRUE(window.key({ "Return" }));
        ASSERT_TRUE(window.wait_for("the message to have a reply (its \"💬\" replaced by the replies row)",
            [&chip](Json const& d) { return !find_node(d, same_node(chip)); }));

        ASSERT_TRUE(window.close());
    }
    expect_workspace_holds(story);
    if (HasFailure())
        return;
    expect_window_shows(story);
}

} // namespace
