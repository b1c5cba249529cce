// The workspace document's building blocks: typed readers that never fail, the ensure operations
// every writer creates containers with, drafts, and the repair of older attachment rows.
//
// Layout of the root map (this file and its .cpp are the only places that spell it out in full):
//   "seeded"     bool      the first content was written
//   "workspaces" map       workspace id -> {name, glyph, color_idx, order}
//   "categories" map       category id  -> {workspace, name, order, collapsed}
//   "channels"   map       channel id   -> {workspace, category, name, topic, kind, order, archived}
//   "users"      map       person id    -> {name, initials, color_idx, status, agent}
//   "messages"   map       channel id   -> list of message maps, in display order
//   "drafts"     map       draft key    -> text (older builds only; see move_legacy_drafts)
//   "voice"      map       channel id   -> person id -> participant map
//   "read"       map       person id    -> channel id -> int (top-level messages seen)
// A message map holds "id", "author", "ts", "parent" ("" for none), "edited", "text" (a text
// object), "reactions" [{emoji, user}], "mentions" [{user, start, len, agent}], "reference" (JSON
// string), "history" [{ts, text}], "attachment" {kind, name, blob, w, h, size}, "work" and
// "pinned".
#pragma once

#include <automerge/document.h>
#include <automerge/view.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chat {

using automerge::Document;
using automerge::ObjectView;
using automerge::ObjId;
using automerge::ValueView;

// Groups the writes made while it lives into one change of an auto-commit document, unless the
// caller already holds a transaction open; committed when it ends.
class OneChange {
public:
    explicit OneChange(Document& doc);
    ~OneChange();
    OneChange(OneChange const&) = delete;
    OneChange& operator=(OneChange const&) = delete;

private:
    Document& m_doc;
    bool m_owns {};
};

// Typed reads of a value that may be missing. Each yields nothing for a missing value or one of
// another kind.
[[nodiscard]] std::optional<std::string_view> as_string(std::optional<ValueView> const& value);
// Int, uint (reinterpreted), counter and timestamp as signed 64-bit; a float truncated toward
// zero and saturated, NaN as 0.
[[nodiscard]] std::optional<std::int64_t> as_int(std::optional<ValueView> const& value);
[[nodiscard]] std::optional<bool> as_bool(std::optional<ValueView> const& value);
// The content of a text object; a string scalar is not text.
[[nodiscard]] std::optional<std::string_view> as_text(std::optional<ValueView> const& value);
// The object when it is of that kind; an empty view otherwise.
[[nodiscard]] ObjectView as_map(std::optional<ValueView> const& value);
[[nodiscard]] ObjectView as_list(std::optional<ValueView> const& value);

// The same under a key of a map view, with the defaults most callers want.
[[nodiscard]] inline std::string_view string_at(ObjectView map, std::string_view key)
{
    return as_string(map.get(key)).value_or(std::string_view {});
}
[[nodiscard]] inline std::int64_t int_at(ObjectView map, std::string_view key)
{
    return as_int(map.get(key)).value_or(0);
}
[[nodiscard]] inline bool bool_at(ObjectView map, std::string_view key)
{
    return as_bool(map.get(key)).value_or(false);
}
[[nodiscard]] inline ObjectView map_at(ObjectView map, std::string_view key) { return as_map(map.get(key)); }
[[nodiscard]] inline ObjectView list_at(ObjectView map, std::string_view key)
{
    return as_list(map.get(key));
}

// A row map under one of the root's tables ("channels", "users", ...): empty when missing.
[[nodiscard]] ObjectView row(Document const& doc, std::string_view table, std::string_view id);

// Stops the program: the document refused to create a container, which a consistent document
// never does. `what` names the container ("put map", "insert msg", ...).
[[noreturn]] void refused(std::string_view what);

// Ensure: the child under `key` when it is an object of that kind, else a new one put there,
// replacing whatever was there.
ObjId ensure_map(Document& doc, ObjId const& parent, std::string_view key);
ObjId ensure_list(Document& doc, ObjId const& parent, std::string_view key);
ObjId ensure_text(Document& doc, ObjId const& parent, std::string_view key);

// Puts whose result the document refuses are dropped: the rest of the write goes on.
void put(Document& doc, ObjId const& map, std::string_view key, automerge::ScalarValue value);
// Puts only when the stored value differs; a missing value counts as `absent_as`.
void put_bool_if_changed(
    Document& doc, ObjId const& map, std::string_view key, bool value, bool absent_as = false);
void put_int_if_changed(Document& doc, ObjId const& map, std::string_view key, std::int64_t value);
void put_string_if_changed(Document& doc, ObjId const& map, std::string_view key, std::string_view value,
    std::string_view absent_as = {});

// A new map at the end of a list; `what` names it for refused().
ObjId append_map(Document& doc, ObjId const& list, std::string_view what);
// Ensures the text object under `key` and turns it into `content` by the smallest splice.
void set_text(Document& doc, ObjId const& map, std::string_view key, std::string_view content);

// Drafts: the unsent composer text of a channel (key: channel id) or of a thread's reply box
// (key: draft_key(channel, root)). They live in the person's private document, whose root holds
// only the "drafts" map, so that nobody else ever sees unsent text; the workspace document of
// older builds has the same map.
[[nodiscard]] std::string draft_key(std::string_view channel, std::string_view thread_root);
[[nodiscard]] std::string draft(Document const& doc, std::string_view key);
void set_draft(Document& doc, std::string_view key, std::string_view text);
void clear_draft(Document& doc, std::string_view key);
// Moves the drafts an older build wrote into `workspace` to `own`: each one `own` has no text for
// is copied, then every entry of the workspace's "drafts" map is deleted in one change. Copies
// before deleting, so a crash in between loses nothing. Returns how many were copied.
std::size_t move_legacy_drafts(Document& workspace, Document& own);

// Attachments written by older builds name their demonstration asset under "path" rather than
// "blob". Moves up to 32 of them (among the first 256 channels and 256 messages) to "blob".
// Returns how many were repaired.
std::size_t repair_attachments(Document& doc);

} // namespace chat
