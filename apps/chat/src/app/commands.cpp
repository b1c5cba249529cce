// What the window's gestures do to the document: sending, editing, renaming, creating, reacting
// and the context menus' commands. Each change is one dispatched chat action, followed by a
// refresh, so the next frame draws what the document now says.
#include <app/chat_app.h>
#include <sharing.h>

#include <doc/ids.h>
#include <doc/schema.h>

#include <algorithm>

namespace chat {

// send, start_edit, run_menu_command and the call button's expand toggle all check this before
// changing anything.
bool ChatApp::writable() const
{
    // A workspace being joined is written only once it has arrived, so nothing of ours is merged
    // into it first.
    return m_permissions.check(vrel_ui::Access::Write) && !(m_share && m_share->waiting_for_document());
}

// ---- Writing

std::vector<MentionCandidate> ChatApp::mention_candidates() const
{
    // Snapshot people come first and presence peers after them. known() drops any id already
    // listed, so a person in both keeps the snapshot entry and its agent flag. A peer taken only
    // from presence is never an agent.
    std::vector<MentionCandidate> candidates;
    auto const known = [&](std::string_view id) {
        return std::any_of(
            candidates.begin(), candidates.end(), [&](MentionCandidate const& c) { return c.id == id; });
    };
    for (Person const& person : m_state.snapshot.people)
        if (!known(person.id))
            candidates.push_back({ person.id, m_state.display_name(person.id), person.agent });
    for (auto const& [id, peer] : m_presence.peers())
        if (!known(id))
            candidates.push_back({ id, m_state.display_name(id), false });
    // By name, byte by byte; detect_mentions then prefers the longest name, keeping this order
    // among names of one length.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](MentionCandidate const& a, MentionCandidate const& b) { return a.name < b.name; });
    return candidates;
}

void ChatApp::save_draft(vrel_ui::TextInput const& input)
{
    // With no document or no selected channel, nothing is stored and no refresh happens.
    if (!m_document || m_state.selection.channel.empty())
        return;
    // The field is told apart by its address. The reply draft is keyed by channel and thread root,
    // and is saved only while a thread is open. Any other field stores nothing but still triggers
    // a refresh.
    if (&input == &m_reply) {
        if (m_state.selection.thread)
            set_draft(private_document(), draft_key(m_state.selection.channel, *m_state.selection.thread),
                input.text());
    } else if (&input == &m_composer) {
        set_draft(private_document(), m_state.selection.channel, input.text());
    }
    refresh(*m_document);
}

void ChatApp::send()
{
    if (!writable() || !m_document || m_state.selection.channel.empty())
        return;
    // The reply is sent only when a thread is open and its field holds the keyboard. Otherwise the
    // composer is sent, even while a thread is open.
    bool const to_thread = m_state.selection.thread && m_state.selection.thread_keyboard;
    vrel_ui::TextInput& input = to_thread ? m_reply : m_composer;
    std::string const text = input.text();
    // Text that is only whitespace is ignored silently, and the status line is left as it was.
    if (trim(text).empty())
        return;
    // The limit counts bytes, so 65536 bytes is accepted and 65537 is refused. The draft is not
    // cleared, so the text stays for the user to shorten.
    if (text.size() > max_message_bytes) {
        m_status = "Not sent: a message holds at most 64 KiB of text";
        return;
    }
    SendMessage message;
    message.channel = m_state.selection.channel;
    message.id = new_id("m_");
    message.author = local_id();
    message.ts = now_seconds();
    message.text = text;
    if (to_thread)
        message.parent = m_state.selection.thread;
    // Mentions are found against the candidate list as it is at send time, meaning snapshot people
    // plus current presence peers.
    message.mentions = detect_mentions(text, mention_candidates());
    // If the dispatch fails, the draft is kept and the status line says why.
    if (!dispatch(message)) {
        m_status = "Not sent: the workspace did not take the message";
        return;
    }
    m_status.reset();
    // The key is built the same way save_draft builds it, so the entry cleared here is the one
    // that held this field's text.
    std::string const key = to_thread ? draft_key(message.channel, *message.parent) : message.channel;
    clear_draft(private_document(), key);
    // Only a composer send scrolls the message list to its newest message; a thread reply leaves
    // the scroll alone.
    if (!to_thread)
        m_state.scroll.jump_to_latest();
    refresh(*m_document);
}

std::optional<std::string> ChatApp::latest_own_message(bool in_thread) const
{
    auto const& messages = m_state.snapshot.messages;
    // The scan runs from the end of the snapshot's message list, so the last matching entry in
    // list order is returned.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->author != local_id())
            continue;
        // If in_thread is true but no thread is open, two empty optionals compare equal here, so
        // top-level messages match.
        if (in_thread ? it->parent == m_state.selection.thread : !it->parent)
            return it->id;
    }
    return std::nullopt;
}

void ChatApp::start_edit(std::string const& id)
{
    Message const* message = m_state.message(id);
    // A missing message, another person's message or a read-only window leaves the state
    // untouched.
    if (!writable() || !message || message->author != local_id())
        return;
    m_state.editing = id;
    m_edit_loaded.reset(); // the refresh loads the text, caret at the end
    m_open_menu.reset();
    m_menu.close();
    m_state.emoji.reset();
    m_state.history.reset();
    m_keyboard_released = false;
    // Clearing focus and resetting m_keyboard_released lets field_with_keyboard hand the keyboard
    // to the edit field.
    m_hits.interaction().clear_focus();
    if (m_document)
        refresh(*m_document);
}

void ChatApp::save_edit()
{
    if (!m_state.editing)
        return;
    // The id and text are copied first because end_edit clears both the editing id and the field.
    std::string const id = *m_state.editing;
    std::string const text = m_edit.text();
    end_edit();
    // An edit emptied to whitespace cancels the edit; it does not delete the message.
    if (trim(text).empty())
        return;
    Message const* message = m_state.message(id);
    // Covers a message that was removed from the document while it was being edited.
    if (!message) {
        m_status = "Not saved: the message was deleted";
        return;
    }
    if (text.size() > max_message_bytes) {
        m_status = "Not saved: a message holds at most 64 KiB of text";
        return;
    }
    // If the text is unchanged, nothing is dispatched, so the message's edit time is not touched.
    if (text != message->text)
        dispatch(EditMessage { message->channel, id, text, now_seconds() });
}

void ChatApp::end_edit()
{
    m_state.editing.reset();
    m_edit.set_text({});
    m_edit_loaded.reset();
}

// ---- Renaming and creating

void ChatApp::start_rename(RenameTarget target)
{
    std::string name;
    if (target.kind == RenameTarget::Kind::Channel) {
        Channel const* channel = m_state.channel(target.id);
        // An unknown channel or category id returns before any rename state is set.
        if (!channel)
            return;
        name = channel->name;
    } else {
        auto const& categories = m_state.snapshot.categories;
        auto const it = std::find_if(
            categories.begin(), categories.end(), [&](Category const& c) { return c.id == target.id; });
        if (it == categories.end())
            return;
        name = it->name;
    }
    m_state.rename = std::move(target);
    m_rename.set_text(name);
    // Places the caret at the end of the loaded name.
    m_rename.set_cursor_pos(m_rename.text().size());
    m_keyboard_released = false;
    m_hits.interaction().clear_focus();
}

void ChatApp::commit_rename()
{
    if (!m_state.rename)
        return;
    RenameTarget const target = *m_state.rename;
    // The name is trimmed before it is checked and stored, so "  ops " is saved as "ops".
    std::string const name(trim(m_rename.text()));
    end_rename();
    // An empty name would leave a row nobody can point at by name; keep the old one.
    if (name.empty())
        return;
    if (target.kind == RenameTarget::Kind::Channel)
        dispatch(RenameChannel { target.id, name });
    else
        dispatch(RenameCategory { target.id, name });
}

void ChatApp::end_rename()
{
    m_state.rename.reset();
    m_rename.set_text({});
}

void ChatApp::create_channel(std::string const& workspace, std::string const& category, ChannelKind kind)
{
    // A new channel gets a placeholder name: "new-channel" for text, "New Voice" for voice. The
    // rename field opens on it only if the create dispatch succeeded.
    std::string const id = new_id("c_");
    bool const text = kind == ChannelKind::Text;
    if (dispatch(CreateChannel { workspace, category, id, text ? "new-channel" : "New Voice", kind }))
        start_rename({ RenameTarget::Kind::Channel, id });
}

void ChatApp::create_category(std::string const& workspace)
{
    // Works like create_channel: the placeholder "New Category" is opened for renaming only after
    // a successful create.
    std::string const id = new_id("cat_");
    if (dispatch(CreateCategory { workspace, id, "New Category" }))
        start_rename({ RenameTarget::Kind::Category, id });
}

// ---- Reactions and the emoji picker

void ChatApp::toggle_reaction(std::string const& id, std::string const& emoji)
{
    Message const* message = m_state.message(id);
    if (!message)
        return;
    // The reaction counts as mine when the group for this emoji lists the local id; the toggle
    // then removes it, and otherwise adds it.
    bool const mine
        = std::any_of(message->reactions.begin(), message->reactions.end(), [&](ReactionGroup const& group) {
              return group.emoji == emoji
                  && std::find(group.users.begin(), group.users.end(), local_id()) != group.users.end();
          });
    if (mine)
        dispatch(RemoveReaction { message->channel, id, emoji, local_id() });
    else
        dispatch(AddReaction { message->channel, id, emoji, local_id() });
}

void ChatApp::pick_emoji(std::string const& emoji)
{
    if (!m_state.emoji)
        return;
    // The picker is copied before it is reset, because its message and anchor are still needed
    // below.
    EmojiPicker const picker = *m_state.emoji;
    m_state.emoji.reset();
    m_hits.interaction().clear_focus();
    m_keyboard_released = false;
    if (picker.message) {
        toggle_reaction(*picker.message, emoji);
        return;
    }
    // In composer mode the emoji goes into the field that has the keyboard. It falls back to the
    // composer when no field has the keyboard or the rename field does.
    vrel_ui::TextInput* input = field(field_with_keyboard());
    if (!input || input == &m_rename)
        input = &m_composer;
    input->insert_at_cursor(emoji);
    (void)input->take_dirty();
    save_draft(*input);
}

// ---- Menus

void ChatApp::run_menu_command(MenuCode code)
{
    if (!m_open_menu)
        return;
    MenuTarget const target = m_open_menu->target;
    // The menu's target is dropped before the permission check, so a read-only window still closes
    // the menu without acting.
    m_open_menu.reset();
    if (!writable())
        return;
    auto& selection = m_state.selection;
    if (auto const* channel_target = std::get_if<menu_target::Channel>(&target)) {
        Channel const* channel = m_state.channel(channel_target->id);
        if (!channel) {
            m_status = "That channel no longer exists";
            return;
        }
        std::string const id = channel->id;
        switch (code) {
        case MenuCode::Rename:
            start_rename({ RenameTarget::Kind::Channel, id });
            break;
        case MenuCode::Delete:
            if (dispatch(DeleteChannel { id }) && selection.channel == id)
                selection.channel.clear();
            break;
        case MenuCode::MoveUp:
        case MenuCode::MoveDown:
            // The flag is true for moving up and false for moving down.
            dispatch(ReorderChannel { id, code == MenuCode::MoveUp });
            break;
        case MenuCode::Archive: {
            // This toggles the archived state. Only archiving the selected channel clears the
            // selection; unarchiving leaves it as it is.
            bool const archived = !channel->archived;
            if (dispatch(ArchiveChannel { id, archived }) && archived && selection.channel == id)
                selection.channel.clear();
            break;
        }
        default:
            break;
        }
    } else if (auto const* category_target = std::get_if<menu_target::Category>(&target)) {
        auto const& categories = m_state.snapshot.categories;
        auto const it = std::find_if(categories.begin(), categories.end(),
            [&](Category const& c) { return c.id == category_target->id; });
        if (it == categories.end()) {
            m_status = "That category no longer exists";
            return;
        }
        // The category is copied by value before the commands run.
        Category const category = *it;
        switch (code) {
        case MenuCode::NewTextChannel:
            create_channel(category.workspace, category.id, ChannelKind::Text);
            break;
        case MenuCode::NewVoiceChannel:
            create_channel(category.workspace, category.id, ChannelKind::Voice);
            break;
        case MenuCode::Rename:
            start_rename({ RenameTarget::Kind::Category, category.id });
            break;
        case MenuCode::Collapse:
            dispatch(SetCategoryCollapsed { category.id, !category.collapsed });
            break;
        case MenuCode::Delete:
            dispatch(DeleteCategory { category.id });
            break;
        default:
            break;
        }
    } else if (auto const* message_target = std::get_if<menu_target::Message>(&target)) {
        Message const* message = m_state.message(message_target->id);
        if (!message) {
            m_status = "That message no longer exists";
            return;
        }
        switch (code) {
        case MenuCode::EditMessage:
            start_edit(message->id);
            break;
        case MenuCode::Pin:
            dispatch(PinMessage { message->channel, message->id, !message->pinned });
            break;
        case MenuCode::DeleteMessage:
            dispatch(DeleteMessage { selection.channel, message->id });
            break;
        default:
            break;
        }
    } else if (auto const* workspace_target = std::get_if<menu_target::Workspace>(&target)) {
        // A workspace menu acts only on NewCategory, and only for a workspace the snapshot still
        // has.
        if (code == MenuCode::NewCategory && m_state.workspace(workspace_target->id))
            create_category(workspace_target->id);
    }
    // Every path that reaches the end refreshes. The early returns for a missing target or a
    // read-only window do not.
    if (m_document)
        refresh(*m_document);
}

// ---- Calls

void ChatApp::join_call(std::string const& channel)
{
    // An unknown channel is ignored.
    if (!m_state.channel(channel))
        return;
    // Joining another channel first leaves the current call. Joining the same channel again does
    // not leave.
    if (m_state.call.joined && m_state.call.channel != channel)
        dispatch(LeaveCall { m_state.call.channel, local_id() });
    if (dispatch(JoinCall { channel, local_id() })) {
        // The local call state is rebuilt only after a successful join, which resets muted,
        // deafened, sharing and expanded.
        m_state.call = LocalCall {};
        m_state.call.joined = true;
        m_state.call.channel = channel;
    }
}

void ChatApp::start_call()
{
    // While in a call, this button toggles the expanded view instead of leaving the call. A
    // read-only window does nothing.
    if (m_state.call.joined) {
        if (writable()) {
            m_state.call.expanded = !m_state.call.expanded;
            m_redraw_requested = true;
        }
        return;
    }
    auto const& channels = m_state.snapshot.channels;
    std::vector<Channel const*> voice;
    for (Channel const& c : channels)
        if (c.workspace == m_state.selection.workspace && c.kind == ChannelKind::Voice)
            voice.push_back(&c);
    // Row order: by category as the sidebar shows them, then by order.
    auto const category_order = [&](std::string const& id) -> std::uint32_t {
        // An uncategorised channel ranks 0, a known category ranks its order plus one, and an
        // unknown category ranks last. For example, a category with order 0 ranks 1, so an
        // uncategorised channel comes before it.
        if (id.empty())
            return 0;
        for (Category const& k : m_state.snapshot.categories)
            if (k.id == id)
                return k.order + 1;
        return UINT32_MAX;
    };
    // Sorts by category rank, then by order within the category. The stable sort keeps the
    // snapshot's order for ties.
    std::stable_sort(voice.begin(), voice.end(), [&](Channel const* a, Channel const* b) {
        return std::pair(category_order(a->category), a->order)
            < std::pair(category_order(b->category), b->order);
    });
    if (!voice.empty()) {
        join_call(voice.front()->id);
        return;
    }
    // If the workspace has no voice channel, an uncategorised one named "Voice" is created and
    // joined, but only if the create succeeded.
    std::string const id = new_id("c_");
    if (dispatch(CreateChannel { m_state.selection.workspace, "", id, "Voice", ChannelKind::Voice }))
        join_call(id);
}

} // namespace chat
