// The write side: every change to the chat is a ChatAction applied here. Applying never fails:
// an action whose target is missing, or that breaks a rule, changes nothing, so actions can be
// replayed or received twice. Apply reads no clock and invents no ids; the action carries them.
#pragma once

#include <actions/chat_action.h>
#include <doc/model.h>
#include <doc/schema.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// Applies the action as one change (inside the caller's transaction when one is open).
void apply_action(Document& doc, ChatAction const& action);

// The send rules: the channel exists, the id is 1-128 bytes of [A-Za-z0-9_-] and unused, the text
// is at most 64 KiB, an attachment is well formed, and a reply's parent in the same channel is
// not itself a reply.
[[nodiscard]] bool valid_send(Document const& doc, SendMessage const& send);

// What insert_message writes; the seeds fill in reactions, history and edited too.
struct NewMessage {
    std::string author;
    std::int64_t ts {};
    std::string text;
    std::optional<std::string> parent;
    std::optional<Attachment> attachment;
    std::vector<Mention> mentions;
    std::optional<ResourceRef> reference;
    std::vector<ReactionGroup> reactions;
    std::vector<HistoryEntry> history;
    bool edited {};
    std::optional<AgentWork> work;
};

// Appends the message to the channel's list, unless some channel already holds the id. No send
// rule is checked.
void insert_message(Document& doc, std::string_view channel, std::string_view id, NewMessage const& message);

// Row writers: each ensures its table and row, then puts every field.
struct ChannelRow {
    std::string id;
    std::string workspace;
    std::string category;
    std::string name;
    std::string topic;
    ChannelKind kind { ChannelKind::Text };
    std::uint32_t order {};
};
void write_channel(Document& doc, ChannelRow const& row);
void write_workspace(Document& doc, Workspace const& row);
// collapsed is written as given.
void write_category(Document& doc, Category const& row);
// Writes name, initials, color_idx and status; "agent" is never written.
void write_person(Document& doc, Person const& row);
// The same fields, each only when it differs from what is stored.
void refresh_person(Document& doc, Person const& row);

} // namespace chat
