// Every change to the chat document is a ChatAction; every navigation or import request is a
// ChatOperation. Both travel as JSON (wire.h) and are applied in one place each.
#pragma once

#include <doc/model.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace chat {

// Carries everything the new message needs, ids and timestamp included. The registry's post action
// fills id from the context's id source, ts from its clock and mentions from detect_mentions. It
// leaves parent, attachment and reference empty.
struct SendMessage {
    std::string channel;
    std::string id;
    std::string author;
    std::int64_t ts {};
    std::string text;
    std::optional<std::string> parent;
    std::optional<Attachment> attachment;
    // Each mention is a byte span in text that starts at its '@'; detect_mentions produces them
    // against the text as sent.
    std::vector<Mention> mentions;
    std::optional<ResourceRef> reference;
    friend bool operator==(SendMessage const&, SendMessage const&) = default;
};

// Carries only the new text and an edit time; channel and id locate the message. The registry
// fills ts from the context's clock when the edit is run.
struct EditMessage {
    std::string channel;
    std::string id;
    std::string text;
    std::int64_t ts {};
    friend bool operator==(EditMessage const&, EditMessage const&) = default;
};

struct DeleteMessage {
    std::string channel;
    std::string id;
    friend bool operator==(DeleteMessage const&, DeleteMessage const&) = default;
};

// The registry builds reaction actions for the local user only. describe_action targets the
// message named by msg, not a reaction address.
struct AddReaction {
    std::string channel;
    std::string msg;
    std::string emoji;
    std::string user;
    friend bool operator==(AddReaction const&, AddReaction const&) = default;
};

struct RemoveReaction {
    std::string channel;
    std::string msg;
    std::string emoji;
    std::string user;
    friend bool operator==(RemoveReaction const&, RemoveReaction const&) = default;
};

// One action serves both directions: pinned true pins and false unpins. describe_action's label
// follows the flag.
struct PinMessage {
    std::string channel;
    std::string msg;
    bool pinned {};
    friend bool operator==(PinMessage const&, PinMessage const&) = default;
};

// category may be empty: the workspace's New channel action leaves it so and always sends
// ChannelKind::Text.
struct CreateChannel {
    std::string workspace;
    std::string category;
    std::string id;
    std::string name;
    ChannelKind kind { ChannelKind::Text };
    friend bool operator==(CreateChannel const&, CreateChannel const&) = default;
};

struct CreateCategory {
    std::string workspace;
    std::string id;
    std::string name;
    friend bool operator==(CreateCategory const&, CreateCategory const&) = default;
};

struct RenameCategory {
    std::string id;
    std::string name;
    friend bool operator==(RenameCategory const&, RenameCategory const&) = default;
};

struct DeleteCategory {
    std::string id;
    friend bool operator==(DeleteCategory const&, DeleteCategory const&) = default;
};

// collapsed true collapses the category and false expands it. The category resource offers only
// the direction opposite to its current state.
struct SetCategoryCollapsed {
    std::string id;
    bool collapsed {};
    friend bool operator==(SetCategoryCollapsed const&, SetCategoryCollapsed const&) = default;
};

// up picks "Move channel up" in describe_action and false picks "Move channel down".
struct ReorderChannel {
    std::string id;
    bool up {};
    friend bool operator==(ReorderChannel const&, ReorderChannel const&) = default;
};

struct RenameChannel {
    std::string id;
    std::string name;
    friend bool operator==(RenameChannel const&, RenameChannel const&) = default;
};

struct DeleteChannel {
    std::string id;
    friend bool operator==(DeleteChannel const&, DeleteChannel const&) = default;
};

// archived true archives and false unarchives. The channel resource offers whichever one its
// current state allows.
struct ArchiveChannel {
    std::string id;
    bool archived {};
    friend bool operator==(ArchiveChannel const&, ArchiveChannel const&) = default;
};

// count is a message count: the registry's Mark as read fills it with top_level_count for the
// channel, taken when the resource is described.
struct MarkRead {
    std::string channel;
    std::string user;
    std::int64_t count {};
    friend bool operator==(MarkRead const&, MarkRead const&) = default;
};

// Targets one message by channel and msg; describe_action reports it as "Update agent work" on
// that message.
struct SetAgentWork {
    std::string channel;
    std::string msg;
    AgentWork work;
    std::optional<std::string> say;
    friend bool operator==(SetAgentWork const&, SetAgentWork const&) = default;
};

struct JoinCall {
    std::string channel;
    std::string user;
    friend bool operator==(JoinCall const&, JoinCall const&) = default;
};

struct LeaveCall {
    std::string channel;
    std::string user;
    friend bool operator==(LeaveCall const&, LeaveCall const&) = default;
};

// All four flags travel together, so changing one resends the others as they stood. The registry's
// toggles always set talking to the opposite of muted.
struct SetCallState {
    std::string channel;
    std::string user;
    bool talking {};
    bool muted {};
    bool deafened {};
    bool audio_only {};
    friend bool operator==(SetCallState const&, SetCallState const&) = default;
};

struct SetScreenShare {
    std::string channel;
    std::string user;
    bool sharing {};
    friend bool operator==(SetScreenShare const&, SetScreenShare const&) = default;
};

struct SetCallTicket {
    std::string channel;
    std::string user;
    std::string ticket;
    friend bool operator==(SetCallTicket const&, SetCallTicket const&) = default;
};

// The variant's index is the action's number in the wire format; keep the order.
using ChatAction = std::variant<SendMessage, EditMessage, DeleteMessage, AddReaction, RemoveReaction,
    PinMessage, CreateChannel, CreateCategory, RenameCategory, DeleteCategory, SetCategoryCollapsed,
    ReorderChannel, RenameChannel, DeleteChannel, ArchiveChannel, MarkRead, SetAgentWork, JoinCall, LeaveCall,
    SetCallState, SetScreenShare, SetCallTicket>;

// navigate refuses it when the workspace row is gone. Otherwise it clears the selected channel and
// returns to the conversation.
struct OpenWorkspace {
    std::string workspace;
    friend bool operator==(OpenWorkspace const&, OpenWorkspace const&) = default;
};

struct OpenChannel {
    std::string workspace;
    std::string channel;
    friend bool operator==(OpenChannel const&, OpenChannel const&) = default;
};

// navigate opens the category's text channel with the lowest order, or selects no channel when the
// category has none.
struct OpenCategory {
    std::string workspace;
    std::string category;
    friend bool operator==(OpenCategory const&, OpenCategory const&) = default;
};

// navigate checks that the channel still sits in workspace and that the message exists. A parent
// that is present but empty counts as none.
struct RevealMessage {
    std::string workspace;
    std::string channel;
    std::string message;
    std::optional<std::string> parent; // the thread root when the message is a reply
    friend bool operator==(RevealMessage const&, RevealMessage const&) = default;
};

// Opens the person in the right panel. The selected workspace and channel change only when the
// person is not among the current workspace's people.
struct OpenPerson {
    std::string user;
    friend bool operator==(OpenPerson const&, OpenPerson const&) = default;
};

// Accepted only as an Effect operation, outside navigation. handle_operation also requires a
// non-empty path and an existing channel.
struct ImportAttachment {
    std::string channel;
    std::string path;
    friend bool operator==(ImportAttachment const&, ImportAttachment const&) = default;
};

using ChatOperation
    = std::variant<OpenWorkspace, OpenChannel, OpenCategory, RevealMessage, OpenPerson, ImportAttachment>;

// Which media of a call are live.
struct RealtimeMediaFacets {
    bool microphone {};
    bool camera {};
    bool screen_share {};
    bool share_audio {};
    friend bool operator==(RealtimeMediaFacets const&, RealtimeMediaFacets const&) = default;
};

// Which live media the user has muted or paused.
struct RealtimeControlIntent {
    bool microphone_muted {};
    bool camera_muted {};
    bool screen_share_paused {};
    bool share_audio_muted {};
    friend bool operator==(RealtimeControlIntent const&, RealtimeControlIntent const&) = default;
};

// What it takes to pick an open call up again: where it is and how its media stood.
struct ChatCallContinuation {
    // The call is located by its channel, just as call addresses in the registry use the channel's
    // id.
    std::string workspace_id;
    std::string channel_id;
    RealtimeMediaFacets media;
    RealtimeControlIntent controls;
    friend bool operator==(ChatCallContinuation const&, ChatCallContinuation const&) = default;
};

} // namespace chat
