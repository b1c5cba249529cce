// What assistive technology and automation see of the window: one node per labelled region, the
// message list and the heading; the semantic actions on them; and the operations other programs
// route to the window (navigation, attachment import).
#include <app/chat_app.h>

#include <actions/address.h>
#include <actions/operations.h>
#include <base/overload.h>

#include <algorithm>

namespace chat {

namespace {

// Returns an empty string when nothing is unread, so labels end cleanly; 3 unread gives ", 3
// unread".
std::string unread_suffix(std::uint32_t unread)
{
    return unread > 0 ? ", " + std::to_string(unread) + " unread" : std::string();
}

// Sums the unread counts of every channel in the snapshot, counting archived channels as zero, so
// the Inbox and current-context labels leave out archived conversations.
std::uint32_t total_unread(ChatState const& state)
{
    std::uint32_t total = 0;
    for (Channel const& channel : state.snapshot.channels)
        total += channel.archived ? 0 : channel.unread;
    return total;
}

// An id with no matching workspace, including an empty one, falls back to the generic name rather
// than leaving the label blank.
std::string workspace_name(ChatState const& state, std::string_view id)
{
    Workspace const* workspace = state.workspace(id);
    return workspace ? workspace->name : std::string("Vrel workspace");
}

// A channel id that is not in the state is labelled with the id itself, so the row still gets a
// node.
std::string channel_row_label(ChatState const& state, std::string_view id)
{
    Channel const* channel = state.channel(id);
    if (!channel)
        return std::string(id);
    std::string label = channel_heading(*channel) + unread_suffix(channel->unread);
    // The inbox lists conversations from several workspaces, so each row there also says which
    // workspace it comes from.
    if (state.selection.inbox)
        label += ", from " + workspace_name(state, channel->workspace);
    return label;
}

// The text-field check comes first so a field target is never reported as a button; any target not
// matched below falls through to Button.
vrel_ui::Role role_of(HitTarget const& target)
{
    if (is_text_field_target(target))
        return vrel_ui::Role::TextField;
    if (std::holds_alternative<target::Channel>(target)
        || std::holds_alternative<target::VoiceChannel>(target))
        return vrel_ui::Role::ListItem;
    if (std::holds_alternative<target::ShareStatus>(target))
        return vrel_ui::Role::Label;
    if (std::holds_alternative<target::CallMute>(target) || std::holds_alternative<target::CallDeafen>(target)
        || std::holds_alternative<target::CallAudioOnly>(target)
        || std::holds_alternative<target::CallShareScreen>(target)
        || std::holds_alternative<target::CallExpand>(target))
        return vrel_ui::Role::ToggleButton;
    return vrel_ui::Role::Button;
}

} // namespace

// Voice channels get a speaker emoji and the rest a hash, e.g. a text channel named general reads
// "# general".
std::string channel_heading(Channel const& channel)
{
    return std::string(channel.kind == ChannelKind::Voice ? "🔊" : "#") + " " + channel.name;
}

// A label of nullopt means the region gets no accessibility node at all; the tree builder skips
// it. Labels read the live state, so toggles and reactions name what pressing them would do next.
std::optional<std::string> region_label(HitTarget const& hit, ChatState const& state)
{
    using namespace target;
    using Label = std::optional<std::string>;
    return std::visit(
        base::Overload {
            [&](Inbox const&) -> Label { return "Inbox" + unread_suffix(total_unread(state)); },
            [&](CurrentContext const&) -> Label {
                return workspace_name(state, state.selection.return_workspace)
                    + unread_suffix(total_unread(state));
            },
            [&](target::Channel const& t) -> Label { return channel_row_label(state, t.id); },
            [&](VoiceChannel const& t) -> Label { return channel_row_label(state, t.id); },
            [&](CategoryToggle const& t) -> Label {
                // The toggle names the opposite of the category's current state: a collapsed
                // category reads "Expand <name>".
                for (Category const& category : state.snapshot.categories)
                    if (category.id == t.id)
                        return std::string(category.collapsed ? "Expand " : "Collapse ") + category.name;
                // Used when the toggle's category is no longer in the snapshot.
                return "Collapse";
            },
            [](AddChannel const&) -> Label { return "Add channel"; },
            [](AddCategory const&) -> Label { return "Add category"; },
            [](FocusRename const&) -> Label { return "Rename field"; },
            [&](Reaction const& t) -> Label {
                // The reaction is "mine" when any user in the group for that emoji is local; the
                // label then offers removal instead of adding. A message that cannot be found
                // counts as not mine.
                Message const* message = state.message(t.message);
                bool mine = false;
                if (message)
                    for (ReactionGroup const& group : message->reactions)
                        if (group.emoji == t.emoji)
                            mine = std::any_of(group.users.begin(), group.users.end(),
                                [&](std::string const& user) { return state.is_local(user); });
                return std::string(mine ? "Remove " : "Add ") + t.emoji + " reaction";
            },
            [](target::AddReaction const&) -> Label { return "Add reaction"; },
            [](OpenThread const&) -> Label { return "Open message thread"; },
            [](EditHistory const&) -> Label { return "Show edit history"; },
            [](MessageMenu const&) -> Label { return std::nullopt; },
            [](EditSave const&) -> Label { return "Save message edit"; },
            [](EditCancel const&) -> Label { return "Cancel message edit"; },
            [](FocusEdit const&) -> Label { return "Edit message"; },
            [](EmojiChoice const& t) -> Label { return "Choose " + t.emoji; },
            [](FocusMain const&) -> Label { return "Message composer"; },
            [](FocusThread const&) -> Label { return "Thread reply composer"; },
            [](Send const&) -> Label { return "Send message"; },
            [](JumpToLatest const&) -> Label { return "Jump to latest message"; },
            [](ComposerEmoji const&) -> Label { return "Insert emoji"; },
            [](Attach const&) -> Label { return "Attach a workspace file"; },
            [](AttachPick const& t) -> Label {
                // Only the last path component is spoken, e.g. "docs/plan.txt" gives "Attach
                // plan.txt"; a path with no slash is used whole.
                auto const slash = t.path.find_last_of('/');
                return "Attach " + (slash == std::string::npos ? t.path : t.path.substr(slash + 1));
            },
            [](StartCall const&) -> Label { return "Start or open call"; },
            [](CloseThread const&) -> Label { return "Close thread"; },
            [](CallDragHandle const&) -> Label { return std::nullopt; },
            [](CallParticipantsToggle const&) -> Label { return "Show call participants"; },
            [](CallMute const&) -> Label { return "Mute microphone"; },
            [](CallDeafen const&) -> Label { return "Deafen call audio"; },
            [](CallAudioOnly const&) -> Label { return "Turn camera off"; },
            [](CallShareScreen const&) -> Label { return "Share screen"; },
            [](CallExpand const&) -> Label { return "Expand or restore call"; },
            [](CallLeave const&) -> Label { return "Leave call"; },
            [](ToggleLeftFlap const&) -> Label { return "Show conversation navigation"; },
            [](ToggleRightFlap const&) -> Label { return "Show people or thread"; },
            [](Dismiss const&) -> Label { return std::nullopt; },
            [&](JumpTo const& t) -> Label {
                // Falls back to the raw channel id when the target channel is not in the state.
                chat::Channel const* channel = state.channel(t.channel);
                return "Open " + (channel ? channel_heading(*channel) : t.channel);
            },
            [&](ShareStatus const&) -> Label { return state.share ? state.share->status : std::string(); },
            [](CopyInvite const&) -> Label { return "Copy invite link"; },
        },
        hit);
}

// ---- The tree

std::vector<vrel_ui::AccessNode> ChatApp::accessibility() const
{
    // The root window node; every other node below is pushed as one of its direct children.
    vrel_ui::AccessNode root;
    root.id = "chat";
    root.role = vrel_ui::Role::Window;
    root.label = "Chat";
    root.description = m_state.selection.inbox ? "Inbox: conversations across Vrel workspaces"
                                               : "Channels in the current Vrel workspace";
    root.rect = m_app_bounds;

    // The jump field, when open, is the first child and is always reported as focused.
    if (m_jump) {
        vrel_ui::AccessNode field
            = m_jump->input.accessibility_node("chat.jump-field", "Jump to a conversation");
        field.focused = true;
        root.children.push_back(std::move(field));
    }
    // Fetched once so each region's focus can be tested against the same interaction state.
    auto const& interaction = m_hits.interaction();
    vrel_ui::TextInput const* const keyboard = keyboard_field();
    // Holds views into region ids. A region whose label is nullopt is not recorded, so a later
    // region with the same id may still be named.
    std::vector<std::string_view> named; // one node per id: an emoji shown in two sets is one choice
    for (vrel_ui::HitRegion const& region : m_hits.regions().regions()) {
        HitTarget const& target = m_hits.target_of(region);
        if (std::find(named.begin(), named.end(), region.id) != named.end())
            continue;
        auto label = region_label(target, m_state);
        if (!label)
            continue;
        named.push_back(region.id);
        vrel_ui::AccessNode node;
        node.id = region.id;
        node.role = role_of(target);
        node.label = std::move(*label);
        node.rect = region.visible;
        node.focusable = true;
        // A text field counts as focused only when no region holds interaction focus and the
        // keyboard field is the one this target opens. Interaction focus on a region takes
        // precedence.
        bool const field_focused = keyboard && interaction.state().focused.empty()
            && ((keyboard == &m_composer && std::holds_alternative<target::FocusMain>(target))
                || (keyboard == &m_reply && std::holds_alternative<target::FocusThread>(target))
                || (keyboard == &m_rename && std::holds_alternative<target::FocusRename>(target))
                || (keyboard == &m_edit && std::holds_alternative<target::FocusEdit>(target)));
        // Combines region focus with text-field keyboard focus.
        node.focused = interaction.is_focused(region.id) || field_focused;
        // Toggle buttons report their pressed state from the matching call flag; other roles leave
        // pressed unset.
        if (std::holds_alternative<target::CallMute>(target))
            node.pressed = m_state.call.muted;
        else if (std::holds_alternative<target::CallDeafen>(target))
            node.pressed = m_state.call.deafened;
        else if (std::holds_alternative<target::CallAudioOnly>(target))
            node.pressed = m_state.call.audio_only;
        else if (std::holds_alternative<target::CallShareScreen>(target))
            node.pressed = m_state.call.sharing;
        else if (std::holds_alternative<target::CallExpand>(target))
            node.pressed = m_state.call.expanded;
        // The share status and invite nodes describe themselves with the share's detail and URL,
        // but only while a share exists.
        if (m_state.share && std::holds_alternative<target::ShareStatus>(target))
            node.description = m_state.share->detail;
        else if (m_state.share && std::holds_alternative<target::CopyInvite>(target))
            node.description = m_state.share->url;
        root.children.push_back(std::move(node));
    }

    // The message list is always present, even with no messages, and sits after the region nodes.
    vrel_ui::AccessNode list;
    list.id = "message-list";
    list.role = vrel_ui::Role::List;
    list.label = "Messages";
    list.rect = m_layout.list;
    // Messages with a parent are thread replies and are left out, so the list mirrors the
    // top-level conversation.
    for (Message const& message : m_state.snapshot.messages) {
        if (message.parent)
            continue;
        vrel_ui::AccessNode item;
        item.id = address(ResourceKind::Message, message.id);
        item.role = vrel_ui::Role::ListItem;
        Person const* author = m_state.person(message.author);
        // The author's display name is used when the person is known or is the local user; anyone
        // else reads as "Unknown person".
        item.label = (author || m_state.is_local(message.author) ? m_state.display_name(message.author)
                                                                 : std::string("Unknown person"))
            + ": " + message.text;
        // A shared file is named too: a message of a file alone would read as nothing.
        if (message.attachment)
            item.label += (message.text.empty() ? "Attachment " : ", attachment ")
                + attachment_name(*message.attachment);
        item.kind = "message";
        // The row's rect, where the row is drawn this frame.
        std::string const row_prefix = region_id(target::MessageMenu { message.id }, {});
        std::string_view const row_id = std::string_view(row_prefix).substr(0, row_prefix.find('@'));
        for (vrel_ui::HitRegion const& region : m_hits.regions().regions())
            if (std::string_view(region.id).starts_with(row_id)
                && std::string_view(region.id).substr(row_id.size()).starts_with("@")) {
                item.rect = region.visible;
                break;
            }
        list.children.push_back(std::move(item));
    }
    root.children.push_back(std::move(list));

    // The heading is always added; with no selected channel its label stays empty.
    vrel_ui::AccessNode heading;
    heading.id = "conversation-heading";
    heading.role = vrel_ui::Role::Heading;
    if (Channel const* channel = m_state.selected_channel())
        heading.label = channel_heading(*channel);
    heading.rect = m_layout.header;
    root.children.push_back(std::move(heading));

    // Context-menu nodes are appended last.
    for (auto& node : m_menu.accessibility())
        root.children.push_back(std::move(node));
    return { std::move(root) };
}

// The path is a single index into this frame's hit regions; anything else, or an index past the
// end, has no rect. The full rect is returned, not the visible part.
std::optional<vrel_ui::Rect> ChatApp::synthetic_accessibility_rect(std::span<std::size_t const> path) const
{
    auto const regions = m_hits.regions().regions();
    if (path.size() != 1 || path[0] >= regions.size())
        return std::nullopt;
    return regions[path[0]].rect;
}

// Same path rule as the rect lookup. Focusing a non-text region releases the keyboard so keys go
// to the focused region rather than a field.
bool ChatApp::focus_synthetic_accessibility(std::span<std::size_t const> path)
{
    auto const regions = m_hits.regions().regions();
    if (path.size() != 1 || path[0] >= regions.size())
        return false;
    m_hits.interaction().set_focus(regions[path[0]].id);
    m_keyboard_released = !is_text_field_target(m_hits.target_of(regions[path[0]]));
    update_field_focus(nullptr);
    return true;
}

bool ChatApp::perform_semantic_action(std::string_view node_id, vrel_ui::SemanticRequest const& request)
{
    // Menu item ids are resolved by the menu to an index into the open menu's command codes; a
    // missing menu or an index past its codes fails the action.
    if (node_id.starts_with("context-menu:item:")) {
        auto const chosen = m_menu.perform_semantic_action(node_id);
        if (!chosen || !m_open_menu || *chosen >= m_open_menu->codes.size())
            return false;
        run_menu_command(m_open_menu->codes[*chosen]);
        m_redraw_requested = true;
        return true;
    }
    vrel_ui::HitRegion const* region = m_hits.regions().find(node_id);
    if (!region)
        return false;
    // The target is taken by value before any handler runs, so it stays usable even if a handler
    // rebuilds the hit regions.
    HitTarget const target = m_hits.target_of(*region);
    // Activation presses at the centre of the visible part of the region, as a pointer press there
    // would.
    vrel_ui::Point const centre { region->visible.x + region->visible.w / 2,
        region->visible.y + region->visible.h / 2 };
    bool done = false;
    if (request.action == vrel_ui::SemanticAction::Activate) {
        // Channel rows are opened directly; every other target goes through the ordinary press
        // handler.
        if (auto const* channel = std::get_if<target::Channel>(&target))
            open_channel(channel->id);
        else
            on_press(target, centre);
        done = true;
    } else if (request.action == vrel_ui::SemanticAction::Focus) {
        m_hits.interaction().set_focus(region->id);
        // Focusing either composer also moves which composer keyboard input goes to.
        if (std::holds_alternative<target::FocusMain>(target))
            m_state.selection.thread_keyboard = false;
        else if (std::holds_alternative<target::FocusThread>(target))
            m_state.selection.thread_keyboard = true;
        m_keyboard_released = !is_text_field_target(target);
        done = true;
    } else if (is_text_field_target(target)) {
        // Maps the field target to its input; any text field that is not the composer, reply or
        // rename field is the edit field.
        vrel_ui::TextInput* input = std::holds_alternative<target::FocusMain>(target) ? &m_composer
            : std::holds_alternative<target::FocusThread>(target)                     ? &m_reply
            : std::holds_alternative<target::FocusRename>(target)                     ? &m_rename
                                                                                      : &m_edit;
        done = input->perform_action(request);
        // An edit that changed the text saves the draft at once.
        if (done && input->take_dirty())
            save_draft(*input);
    }
    update_field_focus(nullptr);
    // Keeps a redraw already requested by a handler even when this action did nothing.
    m_redraw_requested = m_redraw_requested || done;
    return done;
}

// ---- Operations routed to the window

base::Result<void> ChatApp::handle_operation(
    vrel_actions::EncodedAction const& operation, vrel_actions::OperationType type)
{
    // Operations need a document to act on; without one every operation is refused.
    if (!m_document)
        return base::error("the window has no workspace open");
    auto& selection = m_state.selection;
    // The current selection is copied into a Navigation that the operation handler may change;
    // `before` is kept to detect whether it did.
    Navigation navigation;
    navigation.workspace = selection.workspace;
    if (!selection.channel.empty())
        navigation.channel = selection.channel;
    navigation.inbox = selection.inbox;
    navigation.thread = selection.thread;
    navigation.revealed = m_state.reveal;
    navigation.scroll_offset = m_state.scroll.offset();
    navigation.follow_latest = m_state.scroll.following();
    navigation.keyboard = selection.thread_keyboard ? KeyboardTarget::ThreadReply : KeyboardTarget::Composer;
    navigation.right_panel_shown = m_state.right.shown();
    Navigation const before = navigation;

    // The handler receives only the ids of the snapshot's people.
    std::vector<std::string> people;
    for (Person const& person : m_state.snapshot.people)
        people.push_back(person.id);
    // Imports are started through the window, so the handler can begin one without knowing about
    // ChatApp.
    StartImport const import = [this](std::string_view channel, std::string_view path) {
        return start_import(std::string(channel), std::string(path));
    };
    auto const outcome = chat::handle_operation(type, operation, *m_document, people, navigation, import);
    if (!outcome)
        return base::error(outcome.error());
    // A well-formed operation that no handler claims is still reported to the caller as an error.
    if (*outcome == OperationOutcome::NotHandled)
        return base::error("no handler for operations of kind " + operation.kind);
    // When navigation is unchanged the window state, focus and edit are left alone and nothing is
    // refreshed.
    if (navigation == before)
        return {};

    selection.workspace = navigation.workspace;
    // Reads the old inbox flag, which is assigned below: the return workspace is kept only while
    // staying in the inbox, so leaving it later returns to the workspace shown before.
    if (!selection.inbox || !navigation.inbox)
        selection.return_workspace = navigation.workspace;
    selection.channel = navigation.channel.value_or(std::string());
    selection.inbox = navigation.inbox;
    selection.thread = navigation.thread;
    selection.thread_keyboard = navigation.keyboard == KeyboardTarget::ThreadReply;
    m_state.reveal = navigation.revealed;
    // The offset is applied first; following the latest message then overrides it.
    m_state.scroll.set_offset(float(navigation.scroll_offset));
    if (navigation.follow_latest)
        m_state.scroll.jump_to_latest();
    if (navigation.scroll_to_revealed)
        m_state.scroll.request_reveal();
    // Only a panel newly shown forces the override on; a handler hiding the panel clears nothing
    // here.
    if (navigation.right_panel_shown && !before.right_panel_shown)
        m_state.right.set_override(true);
    // After navigating, the keyboard is reclaimed, region focus and any message edit are dropped,
    // and the view is rebuilt from the document before field focus is recomputed.
    m_keyboard_released = false;
    m_hits.interaction().clear_focus();
    end_edit();
    refresh(*m_document);
    update_field_focus(nullptr);
    m_redraw_requested = true;
    return {};
}

} // namespace chat
