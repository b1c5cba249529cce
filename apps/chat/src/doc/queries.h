// The read side: the workspace document turned into records. Every query reads the document
// afresh and never fails; missing or ill-typed data reads as defaults.
#pragma once

#include <doc/model.h>
#include <doc/schema.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// Sorted by order (stable, so equal orders stay in id order).
[[nodiscard]] std::vector<Workspace> workspaces(Document const& doc);
[[nodiscard]] std::vector<Category> categories(Document const& doc);
// Archived ones included; unread is 0.
[[nodiscard]] std::vector<Channel> channels(Document const& doc);
// In ascending id order.
[[nodiscard]] std::vector<Person> people(Document const& doc);
// In stored order.
[[nodiscard]] std::vector<Message> messages(Document const& doc, std::string_view channel);
// Talking participants first, then by person id.
[[nodiscard]] std::vector<CallParticipant> participants(Document const& doc, std::string_view channel);

[[nodiscard]] std::int64_t read_marker(
    Document const& doc, std::string_view channel, std::string_view person);
// Messages of the channel without a parent.
[[nodiscard]] std::uint32_t top_level_count(Document const& doc, std::string_view channel);
// The top-level count less the person's read marker, never below 0.
[[nodiscard]] std::uint32_t unread_count(
    Document const& doc, std::string_view channel, std::string_view person);
// The same from the two numbers; a negative marker (a foreign document's) counts as nothing seen.
[[nodiscard]] std::uint32_t unread_of(std::uint32_t top_level, std::int64_t marker);

// Where a message sits: its channel's list, its index there and its map.
struct MessageSlot {
    ObjId list;
    std::size_t index {};
    ObjId map;
};
// The first map in the channel's list whose "id" is `id`.
[[nodiscard]] std::optional<MessageSlot> find_message(
    Document const& doc, std::string_view channel, std::string_view id);
// Whether any channel holds a message with this id. Each channel's ids are remembered with the
// stamp of its list, so a list that has not changed since is not walked again.
[[nodiscard]] bool message_id_used(Document const& doc, std::string_view id);
// The first message with this id in any channel (channel keys in byte order), read whole.
[[nodiscard]] std::optional<Message> find_message_anywhere(Document const& doc, std::string_view id);
// Tells the remembered ids of a channel's list that `id` was just appended to it: `before` is the
// list's stamp before the append (an empty stamp when the list was made for it).
void note_message_appended(automerge::ObjectStamp before, ObjectView list, std::string_view id);

// One more than the largest order among the (workspace, category) channels, archived included;
// 0 when there is none. The row named `except` is left out, so that creating a channel again
// gives it the order it already has.
[[nodiscard]] std::uint32_t next_channel_order(
    Document const& doc, std::string_view workspace, std::string_view category, std::string_view except = {});
// The same over the workspace's categories.
[[nodiscard]] std::uint32_t next_category_order(
    Document const& doc, std::string_view workspace, std::string_view except = {});

// One message map read into a record (the channel field is `channel`).
[[nodiscard]] Message read_message(ObjectView map, std::string_view channel);

} // namespace chat
