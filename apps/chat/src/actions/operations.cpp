/*
 * Turns chat actions into framework dispatches and chat operations into navigation changes.
 * describe_action gives each action a label and a target address. dispatch_chat_action encodes and
 * dispatches the action, merging that description into any caller context, and journals it between
 * the document heads before and after. handle_operation decodes an operation and sends attachment
 * imports to the start_import callback. It runs every other kind through navigate on a copy of the
 * navigation state, so each target is checked against the document's current rows before anything
 * is committed.
 */
#include "actions/operations.h"

#include "actions/address.h"
#include "actions/wire.h"
#include "doc/queries.h"

#include <base/overload.h>

#include <algorithm>

namespace chat {

namespace {

ActionDescription about(std::string label, ResourceKind kind, std::string const& id)
{
    // Message ids are not shown to people, so message targets get the generic label "Message";
    // every other kind shows its id. Example: a channel c_general gives target
    // "chat.channel:c_general" and target label "c_general".
    return ActionDescription { std::move(label), address(kind, id),
        kind == ResourceKind::Message ? "Message" : id };
}

} // namespace

// Every ChatAction alternative must have a case here, or the std::visit overload set fails to
// compile. Reactions and agent work point at their message, and call actions point at the call
// addressed by the channel id.
ActionDescription describe_action(ChatAction const& action)
{
    constexpr auto message = ResourceKind::Message;
    constexpr auto channel = ResourceKind::Channel;
    constexpr auto category = ResourceKind::Category;
    constexpr auto call = ResourceKind::Call;
    return std::visit(
        base::Overload {
            [&](SendMessage const& a) { return about("Send message", message, a.id); },
            [&](EditMessage const& a) { return about("Edit message", message, a.id); },
            [&](DeleteMessage const& a) { return about("Delete message", message, a.id); },
            [&](AddReaction const& a) { return about("Add reaction", message, a.msg); },
            [&](RemoveReaction const& a) { return about("Remove reaction", message, a.msg); },
            [&](PinMessage const& a) {
                return about(a.pinned ? "Pin message" : "Unpin message", message, a.msg);
            },
            [&](SetAgentWork const& a) { return about("Update agent work", message, a.msg); },
            [&](CreateChannel const& a) { return about("Create channel", channel, a.id); },
            [&](RenameChannel const& a) { return about("Rename channel", channel, a.id); },
            [&](DeleteChannel const& a) { return about("Delete channel", channel, a.id); },
            [&](ArchiveChannel const& a) {
                return about(a.archived ? "Archive channel" : "Unarchive channel", channel, a.id);
            },
            [&](ReorderChannel const& a) {
                return about(a.up ? "Move channel up" : "Move channel down", channel, a.id);
            },
            [&](MarkRead const& a) { return about("Mark channel read", channel, a.channel); },
            [&](CreateCategory const& a) { return about("Create category", category, a.id); },
            [&](RenameCategory const& a) { return about("Rename category", category, a.id); },
            [&](DeleteCategory const& a) { return about("Delete category", category, a.id); },
            [&](SetCategoryCollapsed const& a) {
                return about(a.collapsed ? "Collapse category" : "Expand category", category, a.id);
            },
            [&](JoinCall const& a) { return about("Join call", call, a.channel); },
            [&](LeaveCall const& a) { return about("Leave call", call, a.channel); },
            [&](SetCallState const& a) { return about("Update call state", call, a.channel); },
            [&](SetScreenShare const& a) {
                return about(a.sharing ? "Start presenting" : "Stop presenting", call, a.channel);
            },
            [&](SetCallTicket const& a) { return about("Update call connection", call, a.channel); },
        },
        action);
}

// These values are the action's own context; dispatch_chat_action merges a caller's context on top
// of them.
vrel_actions::ActionContext description_context(ActionDescription const& description)
{
    vrel_actions::ActionContext context;
    context.values = {
        { "app_id", std::string(app_id) },
        { "app_name", std::string(app_name) },
        { "label", description.label },
        { "target", description.target },
        { "target_label", description.target_label },
    };
    return context;
}

// The order matters: the marker is taken before dispatch, so the journal entry spans exactly the
// heads the action produced.
bool dispatch_chat_action(ActionHost& host, Document& doc, ChatAction const& action,
    std::optional<vrel_actions::ActionContext> const& caller)
{
    vrel_actions::EncodedAction const encoded = wire::encode_action(action);
    ActionDescription const description = describe_action(action);
    // Prefers a marker the framework already holds for this document; failing that, the current
    // heads mark the "before" point.
    auto marker = vrel_actions::bound_dispatch::typed_action_before(doc);
    if (!marker)
        marker = vrel_actions::bound_dispatch::Marker { doc.heads() };
    vrel_actions::ActionContext const own = description_context(description);
    // With a caller context, the action's own description is enriched by the caller's values;
    // without one, the plain dispatch is used.
    auto const done = caller
        ? vrel_actions::executor::dispatch_by_with_context(
            host.registry, host.transport, doc, encoded, own.enriched_by(*caller))
        : vrel_actions::executor::dispatch_by(host.registry, host.transport, doc, encoded);
    // A failed dispatch leaves no journal entry. Its text goes to host.warnings and the caller
    // learns only false.
    if (!done) {
        host.warnings.push_back("action dispatch failed: " + done.error().to_string());
        return false;
    }
    // Reported only after success, with the heads as they are after the change.
    vrel_actions::bound_dispatch::report_typed_action(
        host.journal, *marker, doc.heads(), description.label, description.target);
    return true;
}

namespace {

using vrel_actions::OperationType;

// Leaving the inbox for the conversation: no thread, nothing revealed, the composer has the
// keyboard, and the list follows the latest message.
void back_to_conversation(Navigation& navigation)
{
    // Each navigation into a conversation resets these fields together, so no stale thread,
    // highlight or scroll request carries over from the previous view.
    navigation.inbox = false;
    navigation.thread.reset();
    navigation.revealed.reset();
    navigation.scroll_to_revealed = false;
    navigation.keyboard = KeyboardTarget::Composer;
    navigation.follow_latest = true;
}

// Returns a pointer into the given vector, valid only while that vector lives.
Channel const* find_channel(std::vector<Channel> const& channels, std::string_view id)
{
    auto const it
        = std::find_if(channels.begin(), channels.end(), [&](Channel const& c) { return c.id == id; });
    return it == channels.end() ? nullptr : &*it;
}

// A person counts as involved when they wrote the message, are mentioned in it, or are among the
// users of any of its reaction groups.
bool involves(Message const& message, std::string_view person)
{
    if (message.author == person)
        return true;
    if (std::any_of(message.mentions.begin(), message.mentions.end(),
            [&](Mention const& m) { return m.user == person; }))
        return true;
    return std::any_of(message.reactions.begin(), message.reactions.end(), [&](ReactionGroup const& g) {
        return std::find(g.users.begin(), g.users.end(), person) != g.users.end();
    });
}

using Outcome = base::Result<OperationOutcome, std::string>;

// A refusal carries only text; handle_operation passes it back unchanged.
Outcome refuse(std::string text) { return base::unexpected(std::move(text)); }

Outcome navigate(ChatOperation const& operation, Document const& doc,
    std::vector<std::string> const& workspace_people, Navigation& navigation)
{
    // Channels are read once and shared by every case. channel_in also requires the channel to
    // belong to the requested workspace, so a stale workspace and channel pair is refused.
    std::vector<Channel> const channels = chat::channels(doc);
    auto const channel_in = [&](std::string_view workspace, std::string_view id) -> Channel const* {
        Channel const* channel = find_channel(channels, id);
        return channel && channel->workspace == workspace ? channel : nullptr;
    };
    return std::visit(
        base::Overload {
            [&](OpenWorkspace const& o) -> Outcome {
                auto const all = workspaces(doc);
                if (std::none_of(
                        all.begin(), all.end(), [&](Workspace const& w) { return w.id == o.workspace; }))
                    return refuse("workspace no longer exists");
                // Opening a workspace selects no channel; the conversation view then has nothing
                // open until a channel is chosen.
                navigation.workspace = o.workspace;
                navigation.channel.reset();
                back_to_conversation(navigation);
                return OperationOutcome::Handled;
            },
            [&](OpenChannel const& o) -> Outcome {
                if (!channel_in(o.workspace, o.channel))
                    return refuse("conversation no longer exists");
                navigation.workspace = o.workspace;
                navigation.channel = o.channel;
                back_to_conversation(navigation);
                return OperationOutcome::Handled;
            },
            [&](OpenCategory const& o) -> Outcome {
                auto const all = categories(doc);
                if (std::none_of(all.begin(), all.end(),
                        [&](Category const& c) { return c.id == o.category && c.workspace == o.workspace; }))
                    return refuse("category no longer exists");
                navigation.workspace = o.workspace;
                Channel const* first = nullptr;
                // Only text channels of this workspace and category are candidates. Example: text
                // channels with orders 3 and 1 and a voice channel with order 0 give the channel
                // with order 1.
                for (Channel const& channel : channels) {
                    if (channel.workspace != o.workspace || channel.category != o.category
                        || channel.kind != ChannelKind::Text)
                        continue;
                    if (!first || channel.order < first->order)
                        first = &channel;
                }
                // A category with no text channel leaves no channel selected rather than keeping
                // the previous one.
                navigation.channel = first ? std::optional<std::string>(first->id) : std::nullopt;
                back_to_conversation(navigation);
                return OperationOutcome::Handled;
            },
            [&](RevealMessage const& o) -> Outcome {
                if (!channel_in(o.workspace, o.channel))
                    return refuse("conversation no longer exists");
                if (!find_message(doc, o.channel, o.message))
                    return refuse("message no longer exists");
                navigation.workspace = o.workspace;
                navigation.channel = o.channel;
                navigation.inbox = false;
                // A reply opens its thread on the root given by parent; an empty parent string is
                // treated like none.
                navigation.thread = o.parent && !o.parent->empty() ? o.parent : std::nullopt;
                navigation.revealed = o.message;
                navigation.scroll_to_revealed = true;
                // The list stops following the latest message and scrolls to the revealed one
                // instead.
                navigation.scroll_offset = 0;
                navigation.follow_latest = false;
                // Only thread reveals move the keyboard and open the right panel. A top-level
                // reveal keeps the current keyboard target and panel.
                if (navigation.thread) {
                    navigation.keyboard = KeyboardTarget::ThreadReply;
                    navigation.right_panel_shown = true;
                }
                return OperationOutcome::Handled;
            },
            [&](OpenPerson const& o) -> Outcome {
                auto const all = people(doc);
                if (std::none_of(all.begin(), all.end(), [&](Person const& p) { return p.id == o.user; }))
                    return refuse("person no longer exists");
                // Only a person outside the selected workspace's people moves the view: it jumps
                // to the first channel, in row order, with a message involving them. When none is
                // found, workspace and channel stay as they were.
                if (std::find(workspace_people.begin(), workspace_people.end(), o.user)
                    == workspace_people.end()) {
                    for (Channel const& channel : channels) {
                        auto const list = messages(doc, channel.id);
                        if (std::any_of(list.begin(), list.end(),
                                [&](Message const& m) { return involves(m, o.user); })) {
                            navigation.workspace = channel.workspace;
                            navigation.channel = channel.id;
                            break;
                        }
                    }
                }
                // These fields are reset one by one rather than through back_to_conversation, so
                // follow_latest and scroll_offset stay as they were. The right panel is forced
                // open to show the person.
                navigation.inbox = false;
                navigation.thread.reset();
                navigation.revealed.reset();
                navigation.scroll_to_revealed = false;
                navigation.keyboard = KeyboardTarget::Composer;
                navigation.right_panel_shown = true;
                return OperationOutcome::Handled;
            },
            [&](ImportAttachment const&) -> Outcome { return OperationOutcome::NotHandled; },
        },
        operation);
}

} // namespace

// The order of checks decides the answer. Foreign kinds are NotHandled, undecodable payloads are
// refused, and imports need an Effect type. Navigation is NotHandled for None, refused for Effect,
// and otherwise applied.
base::Result<OperationOutcome, std::string> handle_operation(OperationType type,
    vrel_actions::EncodedAction const& operation, Document const& doc,
    std::vector<std::string> const& workspace_people, Navigation& navigation, StartImport const& start_import)
{
    if (operation.kind != wire::operation_kind)
        return OperationOutcome::NotHandled;
    // The refusal text is the decoder's error message.
    auto decoded = wire::from_json<ChatOperation>(operation.payload);
    if (!decoded)
        return refuse(decoded.error().message);
    ChatOperation const& op = decoded.value();
    if (auto const* import = std::get_if<ImportAttachment>(&op)) {
        // Imports are checked before the None test, so an import with type None is refused rather
        // than ignored.
        if (type != OperationType::Effect)
            return refuse("attachment import requires an Effect operation");
        if (import->path.empty())
            return refuse("attachment path is empty");
        if (!find_channel(channels(doc), import->channel))
            return refuse("conversation no longer exists");
        // A missing callback counts the same as a declined import.
        if (!start_import || !start_import(import->channel, import->path))
            return refuse("attachment import was not accepted");
        return OperationOutcome::Handled;
    }
    if (type == OperationType::None)
        return OperationOutcome::NotHandled;
    if (type == OperationType::Effect)
        return refuse("Chat navigation requires a View operation");
    // Checks run on a copy, so a refused operation changes nothing.
    Navigation next = navigation;
    // next starts as a full copy, so fields a case does not touch keep their current values when
    // it is committed.
    auto outcome = navigate(op, doc, workspace_people, next);
    // Only a Handled outcome is committed; a refusal or NotHandled leaves the caller's navigation
    // untouched.
    if (outcome && outcome.value() == OperationOutcome::Handled)
        navigation = std::move(next);
    return outcome;
}

} // namespace chat
