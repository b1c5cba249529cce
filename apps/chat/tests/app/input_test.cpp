// Writing, menus, the keyboard and the accessibility tree, driven frame by frame as a user would:
// clicks and keys on the regions of the last frame, then what the document holds.
#include <actions/registry.h>
#include <actions/wire.h>
#include <app/chat_app.h>
#include <doc/apply.h>
#include <doc/queries.h>
#include <doc/schema.h>

#include <vrel_ui/ui_harness.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chat {
namespace {

using vrel_ui::Key;

// The demonstration window at 1280 × 800: "design-crit" selected with its thread open, the local
// person "You" (u_me).
class Window {
public:
    // ui is built from app, which is declared first and so already exists. The first frame, after
    // the actions are registered, produces the regions the first click looks up.
    explicit Window(vrel_ui::Size size = { 1280, 800 })
        : ui(app, size)
    {
        register_chat_actions(ui.shot().action_registry_mut());
        ui.frame();
    }

    [[nodiscard]] Document& doc() { return ui.shot().document(); }
    // Drafts are read from the app's private document, never from the shared workspace document.
    [[nodiscard]] Document& drafts() { return app.private_document(); }
    [[nodiscard]] std::vector<Message> messages(std::string_view channel = "c_crit")
    {
        return chat::messages(doc(), channel);
    }
    [[nodiscard]] Message const& last_top_level(std::vector<Message> const& list)
    {
        // Searched from the back, so it returns the newest message without a parent, skipping
        // replies in open threads.
        auto const it = std::find_if(list.rbegin(), list.rend(), [](Message const& m) { return !m.parent; });
        return *it;
    }
    // Fails the test with the id when the last frame drew no such region.
    void click(std::string_view id) { ASSERT_TRUE(ui.click_region(id)) << "no region " << id; }
    void right_click(std::string_view id)
    {
        auto const* region = ui.region(id);
        ASSERT_NE(region, nullptr) << id;
        // Right-clicks the visible part, which can be smaller than the region's full rect when it
        // is clipped.
        ui.right_click(centre(region->visible));
    }
    // Chooses a menu item by its label, through its accessibility node as a screen reader would.
    void choose(std::string_view label)
    {
        auto const items = app.menu().items();
        auto const it = std::find_if(
            items.begin(), items.end(), [&](vrel_ui::ContextMenuItem const& i) { return i.label == label; });
        ASSERT_NE(it, items.end()) << "no menu item " << label;
        // A menu item's position is its accessibility id, "context-menu:item:N", so the label must
        // be turned into an index first.
        auto const index = std::size_t(it - items.begin());
        ASSERT_TRUE(app.perform_semantic_action("context-menu:item:" + std::to_string(index), {}));
        // A frame follows so the state and regions reflect the chosen item.
        ui.frame();
    }
    [[nodiscard]] std::vector<std::string> menu_labels() const
    {
        std::vector<std::string> labels;
        for (auto const& item : app.menu().items())
            labels.push_back(item.label);
        return labels;
    }
    void key(Key key, vrel_ui::Modifiers mods = vrel_ui::ModNone) { ui.press_key(key, mods); }
    static vrel_ui::Point centre(vrel_ui::Rect r) { return { r.x + r.w / 2, r.y + r.h / 2 }; }
    // The accessibility node with this id, searched through the whole tree.
    [[nodiscard]] std::optional<vrel_ui::AccessNode> node(std::string_view id) const
    {
        std::optional<vrel_ui::AccessNode> found;
        // The recursive lambda takes itself as a parameter; the !found check keeps the first match
        // in depth-first order.
        auto walk = [&](auto const& self, vrel_ui::AccessNode const& n) -> void {
            if (n.id == id && !found)
                found = n;
            for (auto const& child : n.children)
                self(self, child);
        };
        for (auto const& root : app.accessibility())
            walk(walk, root);
        return found;
    }
    [[nodiscard]] std::string focused_id() const
    {
        std::string focused;
        auto const roots = app.accessibility();
        // Only the direct children of the first root are checked, and an empty string means none
        // of them has the focus.
        for (auto const& child : roots.at(0).children)
            if (child.focused)
                focused = child.id;
        return focused;
    }

    ChatApp app;
    vrel_ui::UiHarness ui;
};

// ---- Writing

TEST(Composer, TypingWritesTheDraftAndEnterSendsWithMentions)
{
    Window w;
    w.click("chat.composer");
    w.ui.type("Thanks @Otto Reed and @otto, see @Ottoman");
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "Thanks @Otto Reed and @otto, see @Ottoman")
        << "every edit is a draft in the document";
    std::size_t const before = w.messages().size();
    w.key(Key::Enter);
    auto const after = w.messages();
    ASSERT_EQ(after.size(), before + 1);
    Message const& sent = w.last_top_level(after);
    EXPECT_EQ(sent.text, "Thanks @Otto Reed and @otto, see @Ottoman");
    EXPECT_EQ(sent.author, "u_me");
    EXPECT_TRUE(sent.id.starts_with("m_"));
    EXPECT_FALSE(sent.parent);
    // "@Otto Reed" is the longest fitting name; "@otto" matches no one by itself; "@Ottoman" is
    // not Otto.
    ASSERT_EQ(sent.mentions.size(), 1u);
    EXPECT_EQ(sent.mentions[0].user, "u_otto");
    // "Thanks " is 7 bytes, so the mention starts at byte 7, and "@Otto Reed" is 10 bytes long.
    EXPECT_EQ(sent.mentions[0].start, 7u);
    EXPECT_EQ(sent.mentions[0].len, 10u);
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "") << "sending clears the draft";
    // Sending leaves the message list following its newest message.
    EXPECT_TRUE(w.app.state().scroll.following());
}

TEST(Composer, ShiftEnterBreaksTheLineAndEnterOnBlankSendsNothing)
{
    Window w;
    w.click("chat.composer");
    std::size_t const before = w.messages().size();
    w.ui.type("   ");
    w.key(Key::Enter);
    // Whitespace-only text counts as blank: nothing is sent and the draft is kept.
    EXPECT_EQ(w.messages().size(), before) << "an all-space draft is not sent";
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "   ") << "and it stays";
    w.ui.type("one");
    // Shift+Enter adds a newline to the draft instead of sending.
    w.key(Key::Enter, vrel_ui::ModShift);
    w.ui.type("two");
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "   one\ntwo");
}

TEST(Composer, ATooLongDraftIsRefusedAndStays)
{
    Window w;
    // One byte more than the 65536 the paste test below allows a kept draft.
    std::string const text(65537, 'a');
    // The draft is written straight to the private document, skipping the paste cut, so it is the
    // send path that must refuse it.
    set_draft(w.drafts(), "c_crit", text);
    w.ui.frame();
    std::size_t const before = w.messages().size();
    w.click("chat.send");
    EXPECT_EQ(w.messages().size(), before);
    EXPECT_EQ(draft(w.drafts(), "c_crit"), text);
    ASSERT_TRUE(w.app.composer_status());
    // The status text must be drawn in the window, not just set.
    EXPECT_TRUE(w.ui.find_text(*w.app.composer_status())) << "the user is told";
}

TEST(Composer, APasteLargerThanAMessageIsCutAtACharacterAndSaysSo)
{
    Window w;
    w.click("chat.composer");
    w.ui.type("é"); // two bytes, so the cut falls inside a character unless it steps back
    std::string big;
    // About 1 MiB of text with multi-byte characters, far beyond one message.
    while (big.size() < (1u << 20))
        big += "line of pasted text with ü and 🎉\n";
    w.ui.shot().clipboard().set_text(big);
    (void)w.ui.send(vrel_ui::KeyDown { Key::Character, U'v', vrel_ui::ModCtrl });
    w.ui.frame();
    std::string const saved = draft(w.drafts(), "c_crit");
    EXPECT_LE(saved.size(), 65536u);
    // The cut lands at most 36 bytes under the limit, so it steps back only to a character
    // boundary, not to a line.
    EXPECT_GT(saved.size(), 65500u);
    EXPECT_TRUE(saved.starts_with("éline of pasted text"));
    ASSERT_TRUE(w.app.composer_status());
    EXPECT_TRUE(w.ui.find_text(*w.app.composer_status()));
    w.key(Key::Enter);
    // The truncated draft still passes the send length check.
    EXPECT_EQ(w.last_top_level(w.messages()).text, saved) << "what was kept can be sent";
}

TEST(Composer, InvalidUtf8FromTheInputMethodOrClipboardBecomesValidText)
{
    Window w;
    w.click("chat.composer");
    (void)w.ui.send(vrel_ui::TextEntered { std::string("ok\xff\xfe!") });
    w.ui.frame();
    w.ui.shot().clipboard().set_text(std::string("\xc3(paste"));
    w.key(Key::Character, vrel_ui::ModCtrl);
    (void)w.ui.send(vrel_ui::KeyDown { Key::Character, U'v', vrel_ui::ModCtrl });
    w.ui.frame();
    std::string const saved = draft(w.drafts(), "c_crit");
    EXPECT_TRUE(saved.starts_with("ok")) << saved;
    EXPECT_NE(saved.find("paste"), std::string::npos) << saved;
    // The invalid bytes must not appear in the draft, whether they were replaced or dropped, so
    // what is saved is valid UTF-8.
    EXPECT_EQ(saved.find('\xff'), std::string::npos);
    EXPECT_EQ(saved.find("\xc3("), std::string::npos);
}

TEST(Composer, TheThreadReplyGoesToTheOpenThread)
{
    Window w;
    std::string const root = w.last_top_level(w.messages()).id;
    w.click("chat.open-thread:" + root);
    // Opening a thread moves the keyboard focus to its composer without another click.
    EXPECT_EQ(w.focused_id(), "chat.thread-composer") << "opening a thread gives its field the keyboard";
    w.click("chat.thread-composer");
    w.ui.type("a reply");
    // Thread drafts are keyed by channel and root message, so they stay apart from the channel's
    // own composer draft.
    EXPECT_EQ(draft(w.drafts(), draft_key("c_crit", root)), "a reply");
    w.key(Key::Enter);
    auto const list = w.messages();
    Message const& reply = list.back();
    EXPECT_EQ(reply.text, "a reply");
    ASSERT_TRUE(reply.parent);
    EXPECT_EQ(*reply.parent, root);
}

// ---- Drafts are private

// The workspace document is shared with everyone in it: a keystroke that reached it would show
// another person's unsent text.
TEST(Drafts, TypingWritesOnlyThePrivateDocument)
{
    Window w;
    w.click("chat.composer");
    // The workspace's heads before any typing; an unchanged value afterwards shows that no change
    // reached the shared document.
    auto const heads = w.doc().heads();
    w.ui.type("not for anyone yet");
    w.key(Key::Backspace);
    std::string const root = w.last_top_level(w.messages()).id;
    w.click("chat.open-thread:" + root);
    w.click("chat.thread-composer");
    w.ui.type("nor this");
    EXPECT_EQ(w.doc().heads(), heads) << "the workspace document did not change";
    EXPECT_FALSE(map_at(w.doc().view(), "drafts"));
    // The Backspace removed the final "t".
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "not for anyone ye");
    EXPECT_EQ(draft(w.drafts(), draft_key("c_crit", root)), "nor this");
}

// A workspace file of an older build keeps drafts in its own "drafts" map. The first frame
// moves the local person's into the private document; a workspace joined from others keeps its
// map, which is theirs, out of the composer.
TEST(Drafts, TheFirstFrameMovesAnOlderBuildsDraftsUnlessSwitchedOff)
{
    struct Case {
        std::string_view name;
        bool migrate;
        // The expected private drafts; when migration is off, the older ones stay where they are
        // and the composer starts empty.
        std::string_view composer; // the private drafts after the first frame
        std::string_view reply;
        std::string_view general;
        // Five keys were written to the workspace map: three drafts, the cleared c_random, and the
        // non-text c_voice. Moving empties the map, including the keys that were not copied.
        std::size_t left_in_workspace;
    };
    std::string const reply_key = draft_key("c_crit", "m_concept");
    for (Case const& c : {
             Case { "moved", true, "typed in an older build", "an older reply", "typed in this build", 0 },
             Case { "switched off", false, "", "", "typed in this build", 5 },
         }) {
        SCOPED_TRACE(c.name);
        ChatApp app;
        app.set_migrate_legacy_drafts(c.migrate);
        vrel_ui::UiHarness ui(app, { 1280, 800 });
        register_chat_actions(ui.shot().action_registry_mut());
        Document& workspace = ui.shot().document();
        set_draft(workspace, "c_crit", "typed in an older build");
        set_draft(workspace, reply_key, "an older reply");
        set_draft(workspace, "c_general", "older than this build's");
        // An empty text and a value that is not text are dropped, not copied.
        set_draft(workspace, "c_random", "x");
        clear_draft(workspace, "c_random");
        // A number where a draft string would be, to check that a value of the wrong type is
        // skipped during the move.
        ASSERT_TRUE(workspace.put(ensure_map(workspace, automerge::root_obj, "drafts"), "c_voice", 7.5));
        set_draft(app.private_document(), "c_general", "typed in this build");
        ui.frame();

        EXPECT_EQ(draft(app.private_document(), "c_crit"), c.composer);
        EXPECT_EQ(draft(app.private_document(), reply_key), c.reply);
        // The private document already holds a c_general draft, so the workspace's older one must
        // not overwrite it.
        EXPECT_EQ(draft(app.private_document(), "c_general"), c.general) << "a newer draft wins";
        EXPECT_EQ(draft(app.private_document(), "c_random"), "");
        EXPECT_EQ(draft(app.private_document(), "c_voice"), "");
        EXPECT_EQ(map_at(workspace.view(), "drafts").length(), c.left_in_workspace);
        EXPECT_EQ(ui.find_text("typed in an older build").has_value(), c.migrate) << "the composer shows it";

        // Only the first frame looks: what arrives later belongs to someone else.
        set_draft(workspace, "c_design", "arrived later");
        ui.frame();
        // A draft that appears in the workspace after the first frame is not moved.
        EXPECT_EQ(draft(app.private_document(), "c_design"), "");
    }
}

// ---- Editing

TEST(Editing, ArrowUpEditsTheOwnLastMessageEnterSavesEscapeCancels)
{
    Window w;
    w.click("chat.composer");
    w.key(Key::Up);
    ASSERT_TRUE(w.app.state().editing);
    std::string const id = *w.app.state().editing;
    Message const* message = w.app.state().message(id);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->author, "u_me");
    EXPECT_FALSE(message->parent);
    // The edit field opens holding the message's current text.
    EXPECT_EQ(w.app.keyboard_field()->text(), message->text);
    EXPECT_TRUE(w.ui.region("chat.message-edit"));

    // Keys go to the edit field, not the composer, while it is open.
    w.key(Key::Backspace);
    w.ui.type("!");
    // Typing while the edit is open leaves the composer draft empty.
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "");
    w.key(Key::Enter);
    EXPECT_FALSE(w.app.state().editing);
    auto const edited = w.app.state().message(id);
    ASSERT_NE(edited, nullptr);
    EXPECT_TRUE(edited->edited);
    EXPECT_TRUE(edited->text.ends_with("!"));

    w.key(Key::Up);
    ASSERT_TRUE(w.app.state().editing);
    w.ui.type(" more");
    w.key(Key::Escape);
    EXPECT_FALSE(w.app.state().editing);
    // Escape ends the edit without writing, so the text is still the one saved above.
    EXPECT_EQ(w.app.state().message(id)->text, edited->text) << "Escape sends nothing";
}

TEST(Editing, AnEmptyEditSendsNothingAndADeletedMessageEndsTheEdit)
{
    Window w;
    w.click("chat.composer");
    w.key(Key::Up);
    ASSERT_TRUE(w.app.state().editing);
    std::string const id = *w.app.state().editing;
    std::string const text = w.app.state().message(id)->text;
    // Ctrl+A then Backspace empties the edit field; saving an empty edit leaves the message text
    // as it was.
    w.key(Key::Character, vrel_ui::ModCtrl); // nothing bound
    (void)w.ui.send(vrel_ui::KeyDown { Key::Character, U'a', vrel_ui::ModCtrl });
    w.key(Key::Backspace);
    w.key(Key::Enter);
    EXPECT_EQ(w.app.state().message(id)->text, text);

    // Another writer deletes the message while it is being edited.
    w.key(Key::Up);
    ASSERT_TRUE(w.app.state().editing);
    // The delete is applied directly to the document, as a change from another writer would be,
    // between two frames.
    apply_action(w.doc(), DeleteMessage { "c_crit", id });
    w.ui.frame();
    // The next frame sees the message is gone, closes the edit, and sets a status to tell the
    // user.
    EXPECT_FALSE(w.app.state().editing);
    EXPECT_TRUE(w.app.composer_status());
    w.key(Key::Enter); // nothing to save; the composer is empty and sends nothing
    EXPECT_EQ(w.app.state().message(id), nullptr);
}

// ---- Pointer

TEST(Pointer, ChannelRowDragDeletesOpensOrDoesNothing)
{
    struct Case {
        float dx;
        bool deleted;
        bool opened;
    };
    // The drag starts 4 in from the row's right edge. A leftward drag of 88 deletes the row while
    // 87 does not, and a short drag or a rightward one opens the channel instead.
    for (Case const c : { Case { -87, false, false }, Case { -88, true, false }, Case { -5, false, true },
             Case { 120, false, true } }) {
        Window w;
        auto const* row = w.ui.region("chat.channel:c_random");
        ASSERT_NE(row, nullptr);
        vrel_ui::Point const start { row->visible.right() - 4, row->visible.y + row->visible.h / 2 };
        (void)w.ui.send(vrel_ui::PointerDown { start, vrel_ui::PointerButton::Primary });
        (void)w.ui.send(vrel_ui::PointerMove { { start.x + c.dx, start.y } });
        (void)w.ui.send(vrel_ui::PointerUp { { start.x + c.dx, start.y }, vrel_ui::PointerButton::Primary });
        w.ui.frame();
        auto const all = channels(w.doc());
        bool const exists
            = std::any_of(all.begin(), all.end(), [](Channel const& ch) { return ch.id == "c_random"; });
        // Each case uses a fresh window, so a deletion in one case does not affect the next.
        EXPECT_EQ(!exists, c.deleted) << c.dx;
        EXPECT_EQ(w.app.state().selection.channel == "c_random", c.opened) << c.dx;
    }
}

// ---- Menus

TEST(Menus, EachTargetOffersItsItemsAndRenameRenames)
{
    Window w;
    w.right_click("chat.channel:c_frontend");
    EXPECT_EQ(w.menu_labels(),
        (std::vector<std::string> { "Delete", "Archive / unarchive", "Rename", "Move up", "Move down" }));
    w.choose("Rename");
    ASSERT_TRUE(w.app.state().rename);
    // The rename field opens holding the current name, without the "#".
    EXPECT_EQ(w.app.keyboard_field()->text(), "frontend");
    EXPECT_TRUE(w.ui.region("chat.rename"));
    // Keys reach the rename field even with another popup around.
    (void)w.ui.send(vrel_ui::KeyDown { Key::Character, U'a', vrel_ui::ModCtrl });
    w.ui.type("web");
    w.key(Key::Enter);
    EXPECT_FALSE(w.app.state().rename);
    auto const all = channels(w.doc());
    auto const it
        = std::find_if(all.begin(), all.end(), [](Channel const& ch) { return ch.id == "c_frontend"; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->name, "web");

    w.right_click("chat.category-toggle:cat_acme_main");
    EXPECT_EQ(w.menu_labels(),
        (std::vector<std::string> {
            "New text channel", "New voice channel", "Rename", "Collapse / expand", "Delete" }));
    // Escape closes the menu without choosing an item.
    w.key(Key::Escape);
    EXPECT_FALSE(w.app.menu().is_open());

    // Empty sidebar space: only a new category.
    vrel_ui::Rect const sidebar = w.app.last_layout().sidebar;
    // 90 above the sidebar's bottom, in the middle, is taken as a point with no row under it.
    w.ui.right_click({ sidebar.x + sidebar.w / 2, sidebar.bottom() - 90 });
    EXPECT_EQ(w.menu_labels(), (std::vector<std::string> { "New category" }));
    w.choose("New category");
    ASSERT_TRUE(w.app.state().rename);
    // A new category opens a rename with a default name, which is replaced the same way as above.
    EXPECT_EQ(w.app.keyboard_field()->text(), "New Category");
    (void)w.ui.send(vrel_ui::KeyDown { Key::Character, U'a', vrel_ui::ModCtrl });
    w.ui.type("Projects");
    w.key(Key::Enter);
    auto const cats = categories(w.doc());
    EXPECT_TRUE(
        std::any_of(cats.begin(), cats.end(), [](Category const& c) { return c.name == "Projects"; }));
}

TEST(Menus, AMenuOpenedNearTheWindowsEdgeStaysInside)
{
    Window w;
    // Opened 5 from the bottom-right corner, where a menu placed at the pointer would overflow; it
    // must be moved to fit inside 1280 × 800.
    w.ui.right_click({ 1275, 795 });
    ASSERT_TRUE(w.app.menu().is_open());
    vrel_ui::Rect const menu = w.app.menu().rect();
    EXPECT_GE(menu.x, 0);
    EXPECT_GE(menu.y, 0);
    EXPECT_LE(menu.right(), 1280);
    EXPECT_LE(menu.bottom(), 800);
}

TEST(Menus, AChannelDeletedByAnotherWriterWhileItsMenuIsOpen)
{
    Window w;
    w.right_click("chat.channel:c_random");
    ASSERT_TRUE(w.app.menu().is_open());
    apply_action(w.doc(), DeleteChannel { "c_random" });
    w.ui.frame();
    // The menu still lists Rename from before the delete, but choosing it must not start a rename
    // of a channel that no longer exists.
    w.choose("Rename");
    EXPECT_FALSE(w.app.state().rename);
    EXPECT_TRUE(w.app.composer_status()) << "the user is told the channel went";
}

TEST(Menus, MessageMenuPinsAndDeletes)
{
    Window w;
    auto const list = w.messages();
    Message const& target = w.last_top_level(list);
    // Message row regions are control ids with a suffix after "@", so they are found by prefix.
    std::string const row_prefix = "chat.control:chat.message:" + target.id + "@";
    vrel_ui::HitRegion const* row = nullptr;
    for (auto const& region : w.ui.regions()->regions())
        if (region.id.starts_with(row_prefix))
            row = &region;
    ASSERT_NE(row, nullptr);
    w.ui.right_click(Window::centre(row->visible));
    EXPECT_EQ(
        w.menu_labels(), (std::vector<std::string> { "Edit message", "Pin / unpin", "Delete message" }));
    w.choose("Pin / unpin");
    EXPECT_TRUE(w.app.state().message(target.id)->pinned);
    // The same row is used again, which works because pinning did not move or remove it.
    w.ui.right_click(Window::centre(row->visible));
    w.choose("Delete message");
    EXPECT_EQ(w.app.state().message(target.id), nullptr);
}

// ---- Emoji picker

TEST(EmojiPicker, ReactingTwiceRemovesTheReactionAndComposerModeInserts)
{
    Window w;
    std::string const id = w.last_top_level(w.messages()).id;
    w.click("chat.add-reaction:" + id);
    EXPECT_TRUE(w.ui.find_text("Add reaction"));
    w.click("chat.emoji-choice:🚀");
    // Choosing an emoji closes the picker, and the same choice made a second time removes the
    // reaction.
    EXPECT_FALSE(w.app.state().emoji) << "picking closes the picker";
    auto mine = [&] {
        // True only when u_me is among the users of the 🚀 group on this message.
        for (auto const& group : w.app.state().message(id)->reactions)
            if (group.emoji == "🚀")
                return std::find(group.users.begin(), group.users.end(), "u_me") != group.users.end();
        return false;
    };
    EXPECT_TRUE(mine());
    w.click("chat.add-reaction:" + id);
    w.click("chat.emoji-choice:🚀");
    EXPECT_FALSE(mine());

    w.click("chat.composer");
    w.ui.type("hi ");
    w.click("chat.composer-emoji");
    EXPECT_TRUE(w.ui.find_text("Emoji"));
    w.click("chat.emoji-choice:🎉");
    // In composer mode the choice is added to the draft at the end of the existing text, not sent.
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "hi 🎉");
}

// ---- Keyboard

TEST(Keyboard, TabWalksTheLabelledRegionsAndEnterActivates)
{
    Window w;
    EXPECT_EQ(w.focused_id(), "chat.composer") << "the composer has the keyboard at start";
    w.key(Key::Tab);
    // Tab with no focus moves to the first child of the accessibility root.
    EXPECT_EQ(w.focused_id(), w.app.accessibility().at(0).children.front().id)
        << "Tab from nothing: the first";
    // Escape clears the focus, so the next Shift+Tab again starts from nothing.
    w.key(Key::Escape);
    w.key(Key::Tab, vrel_ui::ModShift);
    std::string last;
    auto const roots = w.app.accessibility();
    for (auto const& child : roots.at(0).children)
        if (child.focusable)
            last = child.id;
    EXPECT_EQ(w.focused_id(), last) << "Shift+Tab from nothing: the last";

    // Walk to a channel row and open it with Enter.
    w.key(Key::Escape);
    // Bounded to 200 steps so a region that is never reached fails the ASSERT instead of looping
    // forever.
    for (int i = 0; i < 200 && w.focused_id() != "chat.channel:c_random"; ++i)
        w.key(Key::Tab);
    ASSERT_EQ(w.focused_id(), "chat.channel:c_random");
    w.key(Key::Enter);
    EXPECT_EQ(w.app.state().selection.channel, "c_random");

    // Shift+F10 opens the focused row's menu; the menu takes the arrows and Enter.
    for (int i = 0; i < 200 && w.focused_id() != "chat.channel:c_general"; ++i)
        w.key(Key::Tab);
    // Shift+F10 opens the context menu of the focused row, as a right-click would.
    w.key(Key::F10, vrel_ui::ModShift);
    ASSERT_TRUE(w.app.menu().is_open());
    EXPECT_EQ(w.menu_labels().front(), "Delete");
    w.key(Key::Down);
    w.key(Key::Down);
    w.key(Key::Down);
    w.key(Key::Enter);
    // Three Downs ending on the third item mean the first Down selects item 0.
    ASSERT_TRUE(w.app.state().rename) << "the third item is Rename";
    EXPECT_EQ(w.app.keyboard_field()->text(), "general");
    w.key(Key::Escape);
    EXPECT_FALSE(w.app.state().rename);
}

TEST(Keyboard, EscapeClosesTheTopmostOnly)
{
    Window w;
    ASSERT_TRUE(w.app.state().selection.thread);
    w.click("chat.composer-emoji");
    ASSERT_TRUE(w.app.state().emoji);
    // Opening the picker moves the focus to its first cell, 👍; Right moves it to 🎉, the next cell.
    EXPECT_EQ(w.focused_id(), "chat.emoji-choice:👍") << "the picker takes the focus";
    w.key(Key::Right);
    EXPECT_EQ(w.focused_id(), "chat.emoji-choice:🎉");
    w.ui.type("x");
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "") << "typing does not reach the composer under the picker";
    w.key(Key::Escape);
    EXPECT_FALSE(w.app.state().emoji);
    // Each Escape closes only the topmost open thing: first the picker, then the thread.
    EXPECT_TRUE(w.app.state().selection.thread) << "the thread stays open";
    w.key(Key::Escape);
    EXPECT_FALSE(w.app.state().selection.thread);
}

TEST(Keyboard, CtrlKJumpsToAChannelByName)
{
    Window w;
    (void)w.ui.send(vrel_ui::KeyDown { Key::Character, U'k', vrel_ui::ModCtrl });
    w.ui.frame();
    ASSERT_TRUE(w.node("chat.jump-field"));
    // With an empty query every channel is listed.
    EXPECT_TRUE(w.node("chat.jump:c_general")) << "an empty query lists the channels";
    w.ui.type("rand");
    EXPECT_TRUE(w.node("chat.jump:c_random"));
    EXPECT_FALSE(w.node("chat.jump:c_general"));
    w.key(Key::Enter);
    EXPECT_EQ(w.app.state().selection.channel, "c_random");
    EXPECT_FALSE(w.node("chat.jump-field")) << "the switcher closes";
    // The switcher's text is not saved as a draft for any channel.
    EXPECT_EQ(draft(w.drafts(), "c_random"), "") << "the query is not a draft";

    (void)w.ui.send(vrel_ui::KeyDown { Key::Character, U'k', vrel_ui::ModCtrl });
    w.ui.frame();
    w.ui.type("no such thing at all");
    w.key(Key::Enter);
    // Enter with no match leaves the selection as it was.
    EXPECT_EQ(w.app.state().selection.channel, "c_random") << "nothing matches: nothing opens";
    w.key(Key::Escape);
    EXPECT_FALSE(w.node("chat.jump-field"));
}

// ---- Accessibility

TEST(Accessibility, TheTreeNamesRegionsMessagesAndTheHeading)
{
    Window w;
    auto const roots = w.app.accessibility();
    ASSERT_EQ(roots.size(), 1u);
    auto const& root = roots[0];
    EXPECT_EQ(root.label, "Chat");
    EXPECT_EQ(root.description, "Channels in the current Vrel workspace");
    auto const send = w.node("chat.send");
    ASSERT_TRUE(send);
    EXPECT_EQ(send->label, "Send message");
    EXPECT_TRUE(send->focusable);
    auto const channel = w.node("chat.channel:c_general");
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->label.starts_with("# general")) << channel->label;
    auto const list = w.node("message-list");
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->children.empty());
    for (auto const& item : list->children) {
        EXPECT_EQ(item.kind, "message");
        EXPECT_NE(item.label.find(": "), std::string::npos);
    }
    auto const heading = w.node("conversation-heading");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->label, "# design-crit");
    for (auto const& child : root.children)
        EXPECT_FALSE(child.id.starts_with("chat.control:")) << "unlabelled regions have no node";

    w.right_click("chat.channel:c_general");
    EXPECT_TRUE(w.node("context-menu:item:0"));

    // Semantic text actions reach the field and its draft.
    w.key(Key::Escape);
    // A screen reader's SetText goes through the composer like typing does and ends in the private
    // draft.
    vrel_ui::SemanticRequest set { vrel_ui::SemanticAction::SetText, "from a screen reader" };
    ASSERT_TRUE(w.app.perform_semantic_action("chat.composer", set));
    EXPECT_EQ(draft(w.drafts(), "c_crit"), "from a screen reader");
    ASSERT_TRUE(w.app.perform_semantic_action("chat.send", {}));
    EXPECT_EQ(w.last_top_level(w.messages()).text, "from a screen reader");
}

// ---- Anything a user might do, in any order

// Random presses on the frame's own regions, keys, text (some of it not UTF-8), wheel turns and
// menu choices: whatever is open at the time (a rename, an edit, a menu, the picker, the switcher),
// the window keeps drawing and the document still reads back.
TEST(Robustness, RandomInputNeverBreaksTheWindowOrTheDocument)
{
    Window w;
    // Fixed seed, so every run follows the same sequence of inputs and a failing step can be
    // replayed.
    std::uint64_t seed = 0x9e3779b97f4a7c15ull;
    // xorshift step; a bound of 0 returns 0 instead of taking a remainder by zero.
    auto next = [&](std::uint64_t bound) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return bound ? seed % bound : 0;
    };
    Key const keys[] = { Key::Enter, Key::Escape, Key::Tab, Key::Backspace, Key::Delete, Key::Left,
        Key::Right, Key::Up, Key::Down, Key::Space, Key::Home, Key::End, Key::F10, Key::ContextMenu };
    std::string const texts[] = { "hi @You ", "\xff\xc3(", "🎉", "\n", "   ", std::string(300, 'x') };
    for (int step = 0; step < 600; ++step) {
        auto const* regions = w.ui.regions();
        // Six outcomes: 0 and 1 click a region, 2 presses a key, 3 types text, 4 sends Ctrl+K or
        // Ctrl+A, and the rest turn the wheel.
        switch (next(6)) {
        case 0:
        case 1:
            if (regions && regions->size() > 0) {
                // Picks from the last frame's own regions, so presses land on whatever is
                // currently drawn, including popups.
                auto const& region = regions->regions()[next(regions->size())];
                vrel_ui::Point const p = Window::centre(region.visible);
                if (next(5) == 0)
                    w.ui.right_click(p);
                else
                    w.ui.click(p);
            }
            break;
        case 2: {
            // Shift one time in four, otherwise Ctrl one time in six, otherwise no modifier.
            vrel_ui::Modifiers const mods
                = next(4) == 0 ? vrel_ui::ModShift : (next(6) == 0 ? vrel_ui::ModCtrl : vrel_ui::ModNone);
            w.key(keys[next(std::size(keys))], mods);
            break;
        }
        case 3:
            w.ui.type(texts[next(std::size(texts))]);
            break;
        case 4:
            (void)w.ui.send(vrel_ui::KeyDown { Key::Character, next(2) ? U'k' : U'a', vrel_ui::ModCtrl });
            w.ui.frame();
            break;
        default:
            // Wheel steps from −3 to 3.
            w.ui.wheel(float(int(next(7)) - 3));
            break;
        }
        // Checked after every step so a failure names the first step that broke drawing.
        ASSERT_TRUE(w.ui.check_not_blank()) << "step " << step;
    }
    // The document must still read back: a workspace is listed and the message query runs.
    EXPECT_FALSE(workspaces(w.doc()).empty());
    (void)w.messages();
}

// ---- Operations

TEST(Operations, NavigationMovesTheWindowAndRefusalsSayWhy)
{
    Window w;
    auto run = [&](ChatOperation const& operation, vrel_actions::OperationType type) {
        // Operations are encoded to their wire form and decoded by the app, the same path an
        // external request takes.
        return w.app.handle_operation(wire::encode_operation(operation), type);
    };
    auto const opened = run(OpenChannel { "ws_acme", "c_random" }, vrel_actions::OperationType::View);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(w.app.state().selection.channel, "c_random");
    EXPECT_FALSE(w.app.state().selection.thread);

    auto const refused = run(OpenChannel { "ws_acme", "c_gone" }, vrel_actions::OperationType::View);
    ASSERT_FALSE(refused);
    // A refused operation carries a reason and leaves the selection on the channel opened before.
    EXPECT_EQ(refused.error().message, "conversation no longer exists");
    EXPECT_EQ(w.app.state().selection.channel, "c_random");
}

} // namespace
} // namespace chat
