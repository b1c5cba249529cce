/*
 * Turns chat actions into writes on the Automerge document and holds the send rules. apply_action
 * opens one OneChange and dispatches on the action's type to a helper. Each message helper first
 * locates its message with find_message and returns without writing when nothing is found.
 * Messages are built whole by insert_unchecked, which then reports the new id to the id cache in
 * queries, using the list's stamp taken just before the append. The row writers and insert_message
 * open their own OneChange, so create_channel and create_category reach write_channel and
 * write_category while apply_action's change is already open.
 */
#include "doc/apply.h"

#include "actions/wire.h"
#include "doc/agent_work.h"
#include "doc/queries.h"

#include <base/overload.h>

#include <algorithm>
#include <cstdint>

namespace chat {

namespace {

using automerge::root_obj;

// Limits used by the send and attachment checks: id bytes, text bytes (64 KiB), attachment name
// bytes, image and video width and height, and attachment size (32 MiB).
constexpr std::size_t max_id_bytes = 128;
constexpr std::size_t max_text_bytes = 65536;
constexpr std::size_t max_name_bytes = 255;
constexpr std::uint32_t max_side = 16384;
constexpr std::uint64_t max_attachment_bytes = 32 * 1024 * 1024;

// The row map under a root table, both made when missing.
ObjId ensure_row(Document& doc, std::string_view table, std::string_view id)
{
    // The first ensure_map gets the table under the root and the second gets the row keyed by id
    // inside it; an existing row is reused, so repeated writes update the same map.
    return ensure_map(doc, ensure_map(doc, root_obj, table), id);
}

// An id is 1 to 128 bytes, each an ASCII letter, digit, '-' or '_'; for example "m_3f" passes,
// while "" and "a b" fail.
bool valid_id(std::string_view id)
{
    if (id.empty() || id.size() > max_id_bytes)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_';
    });
}

// No C0 control, DEL, or C1 control (U+0080-U+009F, which UTF-8 writes as C2 80-C2 9F).
bool has_control_character(std::string_view text)
{
    // The scan works on bytes, not code points: a 0xC2 followed by 0x85 is flagged, but a lone
    // 0xC2 as the last byte has no following byte and is not.
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size()) {
            auto const next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// True only for exactly 64 hexadecimal characters in either case; any other string, such as one
// with a scheme prefix, fails.
bool is_content_hash(std::string_view blob)
{
    return blob.size() == 64 && std::all_of(blob.begin(), blob.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Checks the name (1 to 255 bytes, no control characters) and the blob, then applies per-kind
// rules. An image needs both sides in 1..16384. A video's sides may run from 0 to 16384, and it
// also needs a size of 1 byte to 32 MiB. A file needs only that size.
bool valid_attachment(Attachment const& attachment)
{
    std::string const& name = attachment_name(attachment);
    if (name.empty() || name.size() > max_name_bytes || has_control_character(name))
        return false;
    if (!is_content_hash(attachment_blob(attachment)))
        return false;
    auto const side_ok = [](std::uint32_t side) { return side >= 1 && side <= max_side; };
    auto const size_ok = [](std::uint64_t size) { return size >= 1 && size <= max_attachment_bytes; };
    return std::visit(
        [&](auto const& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, ImageAttachment>)
                return side_ok(a.w) && side_ok(a.h);
            else if constexpr (std::is_same_v<T, VideoAttachment>)
                return a.w <= max_side && a.h <= max_side && size_ok(a.size);
            else
                return size_ok(a.size);
        },
        attachment);
}

// Converts to the signed integer the document stores; values above INT64_MAX wrap modulo 2^64.
// read_attachment casts back to unsigned, so sizes come back bit for bit, while read_mentions'
// non_negative turns such a wrapped start or len into 0.
std::int64_t as_stored_int(std::uint64_t value) { return static_cast<std::int64_t>(value); }

// One map per (emoji, user) pair; grouping by emoji happens only on read, in read_reactions.
void append_reaction(Document& doc, ObjId const& reactions, std::string_view emoji, std::string_view user)
{
    ObjId const entry = append_map(doc, reactions, "rxentry");
    put(doc, entry, "emoji", std::string(emoji));
    put(doc, entry, "user", std::string(user));
}

// Entries are appended, so the list runs oldest first, in the order Message.history is read back.
void append_history(Document& doc, ObjId const& history, HistoryEntry const& entry, std::string_view what)
{
    ObjId const record = append_map(doc, history, what);
    put(doc, record, "ts", entry.ts);
    put(doc, record, "text", entry.text);
}

// Puts a new, empty list at key, replacing any value the key held; a failed put goes to refused
// with `what` as its label.
ObjId put_list(Document& doc, ObjId const& map, std::string_view key, std::string_view what)
{
    auto made = doc.put_object(map, key, automerge::ObjType::List);
    if (!made)
        refused(what);
    return std::move(made).value();
}

// Writes kind, name and blob for every kind, plus w and h for images and videos and size for
// videos and files. These are the keys read_attachment reads back.
void write_attachment(Document& doc, ObjId const& message, Attachment const& attachment)
{
    auto made = doc.put_object(message, "attachment", automerge::ObjType::Map);
    if (!made)
        refused("att");
    ObjId const map = std::move(made).value();
    std::visit(
        [&](auto const& a) {
            using T = std::decay_t<decltype(a)>;
            std::string_view const kind = std::is_same_v<T, ImageAttachment> ? "image"
                : std::is_same_v<T, VideoAttachment>                         ? "video"
                                                                             : "file";
            put(doc, map, "kind", std::string(kind));
            put(doc, map, "name", a.name);
            put(doc, map, "blob", a.blob);
            if constexpr (!std::is_same_v<T, FileAttachment>) {
                put(doc, map, "w", std::int64_t { a.w });
                put(doc, map, "h", std::int64_t { a.h });
            }
            if constexpr (!std::is_same_v<T, ImageAttachment>)
                put(doc, map, "size", as_stored_int(a.size));
        },
        attachment);
}

// Writes a new message at the end of the channel's list; the caller has checked the id is unused.
void insert_unchecked(Document& doc, std::string_view channel, std::string_view id, NewMessage const& message)
{
    ObjId const all = ensure_map(doc, root_obj, "messages");
    ObjId const list = ensure_list(doc, all, channel);
    // The stamp from before the append lets note_message_appended patch the cached id set rather
    // than drop it; the cache is kept only when its stamp still equals this one.
    automerge::ObjectStamp const before = doc.view(list).stamp();
    ObjId const map = append_map(doc, list, "insert msg");
    put(doc, map, "id", std::string(id));
    put(doc, map, "author", message.author);
    put(doc, map, "ts", message.ts);
    // No parent is stored as an empty string, which read_message and top_level_count treat as a
    // top-level message.
    put(doc, map, "parent", message.parent.value_or(std::string {}));
    put(doc, map, "edited", message.edited);

    // The text is a Text object rather than a string, so edits and set_agent_work can splice into
    // it; an empty text skips the splice and leaves the object empty.
    auto text = doc.put_object(map, "text", automerge::ObjType::Text);
    if (!text)
        refused("text");
    if (!message.text.empty())
        (void)doc.splice_text(text.value(), 0, 0, message.text);

    // Each group expands to one entry per user, groups in the order given.
    ObjId const reactions = put_list(doc, map, "reactions", "rx");
    for (ReactionGroup const& group : message.reactions) {
        for (std::string const& user : group.users)
            append_reaction(doc, reactions, group.emoji, user);
    }

    ObjId const mentions = put_list(doc, map, "mentions", "mentions");
    for (Mention const& mention : message.mentions) {
        ObjId const entry = append_map(doc, mentions, "mention");
        put(doc, entry, "user", mention.user);
        put(doc, entry, "start", as_stored_int(mention.start));
        put(doc, entry, "len", as_stored_int(mention.len));
        put(doc, entry, "agent", mention.is_agent);
    }

    // The reference is stored as a JSON string, which read_reference parses back with
    // wire::from_json.
    if (message.reference)
        put(doc, map, "reference", wire::to_json(*message.reference));
    if (message.work)
        write_agent_work(doc, map, *message.work);

    ObjId const history = put_list(doc, map, "history", "hist");
    for (HistoryEntry const& entry : message.history)
        append_history(doc, history, entry, "hrec");

    if (message.attachment)
        write_attachment(doc, map, *message.attachment);
    // Runs after all of the message's writes, so the stamp it records is the list's final one.
    // Called any earlier, it would record a stamp that the later writes move past, and ids_of
    // would reread the whole list.
    note_message_appended(before, doc.view(list), id);
}

bool row_exists(Document const& doc, std::string_view table, std::string_view id)
{
    return static_cast<bool>(row(doc, table, id));
}

// Puts `key` on a row when the row exists; a missing row makes it a no-op.
void put_in_row(Document& doc, std::string_view table, std::string_view id, std::string_view key,
    automerge::ScalarValue value)
{
    if (ObjectView const fields = row(doc, table, id))
        put(doc, fields.id(), key, std::move(value));
}

// A participant is a map keyed by user under voice/<channel>, and every level is created when
// missing. So SetCallState, SetScreenShare and SetCallTicket create a participant even without a
// JoinCall.
ObjId participant(Document& doc, std::string_view channel, std::string_view user)
{
    return ensure_map(doc, ensure_row(doc, "voice", channel), user);
}

void send(Document& doc, SendMessage const& a)
{
    if (!valid_send(doc, a))
        return;
    // Only the fields a SendMessage carries are filled in; reactions, history and work start empty
    // and edited starts false.
    insert_unchecked(doc, a.channel, a.id,
        NewMessage {
            .author = a.author,
            .ts = a.ts,
            .text = a.text,
            .parent = a.parent,
            .attachment = a.attachment,
            .mentions = a.mentions,
            .reference = a.reference,
        });
}

// Equal text returns before any write, so a replayed edit adds no second history entry. Otherwise
// the old text goes into history stamped with the edit's ts, then the text is replaced and edited
// is set.
void edit(Document& doc, EditMessage const& a)
{
    auto const slot = find_message(doc, a.channel, a.id);
    if (!slot)
        return;
    // A message without a readable text object counts as empty, so its first edit records an empty
    // history entry.
    std::string const old_text(as_text(doc.view(slot->map).get("text")).value_or(std::string_view {}));
    if (old_text == a.text)
        return;
    // ensure_list keeps an existing history list, so entries accumulate across edits.
    ObjId const history = ensure_list(doc, slot->map, "history");
    append_history(doc, history, HistoryEntry { old_text, a.ts }, "hrec");
    set_text(doc, slot->map, "text", a.text);
    put(doc, slot->map, "edited", true);
}

// Adds nothing when the same (emoji, user) pair is already stored, so a repeated add leaves the
// list unchanged.
void add_reaction(Document& doc, AddReaction const& a)
{
    auto const slot = find_message(doc, a.channel, a.msg);
    if (!slot)
        return;
    ObjId const reactions = ensure_list(doc, slot->map, "reactions");
    bool present = false;
    doc.view(reactions).for_each_element([&](ValueView value) {
        ObjectView const entry = as_map(value);
        // Once present is true, the short-circuit skips comparing the remaining entries.
        present = present
            || (string_at(entry, "emoji") == a.emoji && string_at(entry, "user") == a.user && entry);
    });
    if (!present)
        append_reaction(doc, reactions, a.emoji, a.user);
}

// Deletes only the first entry matching both emoji and user. index advances for every element,
// maps or not, so it is the position delete_element expects.
void remove_reaction(Document& doc, RemoveReaction const& a)
{
    auto const slot = find_message(doc, a.channel, a.msg);
    if (!slot)
        return;
    ObjectView const reactions = list_at(doc.view(slot->map), "reactions");
    std::optional<std::size_t> found;
    std::size_t index = 0;
    reactions.for_each_element([&](ValueView value) {
        ObjectView const entry = as_map(value);
        if (!found && entry && string_at(entry, "emoji") == a.emoji && string_at(entry, "user") == a.user)
            found = index;
        ++index;
    });
    if (found)
        (void)doc.delete_element(reactions.id(), *found);
}

void create_channel(Document& doc, CreateChannel const& a)
{
    // The order comes from next_channel_order with the channel's own id excluded, so re-creating
    // an existing channel puts it after its siblings rather than at its old order; the topic
    // starts empty.
    write_channel(doc,
        ChannelRow { a.id, a.workspace, a.category, a.name, {}, a.kind,
            next_channel_order(doc, a.workspace, a.category, a.id) });
}

void create_category(Document& doc, CreateCategory const& a)
{
    // A new category goes after the workspace's others and starts expanded.
    write_category(
        doc, Category { a.id, a.workspace, a.name, next_category_order(doc, a.workspace, a.id), false });
}

void delete_category(Document& doc, DeleteCategory const& a)
{
    // Matches on category id alone, so channels from any workspace holding that category id are
    // moved.
    std::vector<std::string> moving;
    for (Channel const& channel : channels(doc)) {
        if (channel.category == a.id)
            moving.push_back(channel.id);
    }
    for (std::string const& id : moving) {
        // Each move reads the channels again, so the moved ones take consecutive orders after
        // the workspace's channels without a category.
        ObjectView const fields = row(doc, "channels", id);
        if (!fields)
            continue;
        // For example, if the workspace's uncategorised channels hold orders 0 and 1, the first
        // moved channel gets 2 and the next gets 3.
        std::uint32_t const order = next_channel_order(doc, string_at(fields, "workspace"), {}, id);
        ObjId const map = fields.id();
        put(doc, map, "category", std::string {});
        put(doc, map, "order", std::int64_t { order });
    }
    // The category row is removed only after its channels are moved; when the categories table is
    // missing, no delete happens.
    if (ObjectView const table = map_at(doc.view(), "categories"))
        (void)doc.delete_key(table.id(), a.id);
}

void reorder_channel(Document& doc, ReorderChannel const& a)
{
    // Swaps the order values of the channel and its neighbour among channels sharing its workspace
    // and category, sorted by order and then by id. For example, with a(0), b(3) and c(5), moving
    // b down gives b the order 5 and c the order 3.
    std::vector<Channel> const all = channels(doc);
    auto const self = std::find_if(all.begin(), all.end(), [&](Channel const& c) { return c.id == a.id; });
    if (self == all.end())
        return;
    std::vector<Channel> siblings;
    std::copy_if(all.begin(), all.end(), std::back_inserter(siblings),
        [&](Channel const& c) { return c.workspace == self->workspace && c.category == self->category; });
    std::sort(siblings.begin(), siblings.end(), [](Channel const& x, Channel const& y) {
        return x.order != y.order ? x.order < y.order : x.id < y.id;
    });
    // Always found, since the channel itself meets the sibling filter.
    auto const at = static_cast<std::size_t>(
        std::find_if(siblings.begin(), siblings.end(), [&](Channel const& c) { return c.id == a.id; })
        - siblings.begin());
    std::size_t neighbour = 0;
    // At either end of the siblings there is no neighbour, and nothing is written.
    if (a.up) {
        if (at == 0)
            return;
        neighbour = at - 1;
    } else {
        neighbour = at + 1;
        if (neighbour >= siblings.size())
            return;
    }
    Channel const& mine = siblings[at];
    Channel const& theirs = siblings[neighbour];
    // Both puts use values copied before either write, so the second put still sees the first
    // channel's old order.
    if (ObjectView const fields = row(doc, "channels", mine.id)) {
        ObjId const map = fields.id();
        put(doc, map, "order", std::int64_t { theirs.order });
    }
    if (ObjectView const fields = row(doc, "channels", theirs.id)) {
        ObjId const map = fields.id();
        put(doc, map, "order", std::int64_t { mine.order });
    }
}

void delete_channel(Document& doc, DeleteChannel const& a)
{
    // The row, the message list, the voice map and the drafts entry all share the channel id as
    // their key; a table that doesn't exist is skipped. Read markers under read/<user> are left in
    // place.
    for (std::string_view table : { "channels", "messages", "voice", "drafts" }) {
        if (ObjectView const map = map_at(doc.view(), table))
            (void)doc.delete_key(map.id(), a.id);
    }
}

void mark_read(Document& doc, MarkRead const& a)
{
    // The marker is a count of top-level messages, which unread_of subtracts from the channel's
    // count. The person's row is created even when the count is unchanged.
    ObjId const person = ensure_row(doc, "read", a.user);
    // A missing marker reads as 0, so marking 0 writes no value.
    if (as_int(doc.view(person).get(a.channel)).value_or(0) != a.count)
        put(doc, person, a.channel, a.count);
}

void set_agent_work(Document& doc, SetAgentWork const& a)
{
    auto const slot = find_message(doc, a.channel, a.msg);
    if (!slot)
        return;
    // Rewrites the work only when the stored work differs, cannot be read, or is not a map. Then a
    // non-empty say fills in the message text, but only when that text is an empty Text object, so
    // say never overwrites existing text.
    auto const stored = read_agent_work(doc.view(slot->map).get("work"));
    // A work map always exists once written, so an equal report leaves the document alone.
    bool const is_map = static_cast<bool>(map_at(doc.view(slot->map), "work"));
    if (!(stored && is_map && *stored == a.work))
        write_agent_work(doc, slot->map, a.work);
    if (!a.say || a.say->empty())
        return;
    auto const text = doc.view(slot->map).get("text");
    // Skips the splice when the text key is missing, is not text, or already holds characters.
    if (auto const content = as_text(text); content && content->empty())
        (void)doc.splice_text(text->object().id(), 0, 0, *a.say);
}

void join_call(Document& doc, JoinCall const& a)
{
    // participant creates the map before the check. A map that already has a talking key counts as
    // joined and keeps its flags; otherwise all five flags start false and any ticket is left as
    // it was.
    ObjId const map = participant(doc, a.channel, a.user);
    if (doc.view(map).get("talking"))
        return;
    for (std::string_view key : { "talking", "muted", "deafened", "audio_only", "sharing" })
        put(doc, map, key, false);
}

void leave_call(Document& doc, LeaveCall const& a)
{
    // The nested lookup writes nothing when either the voice table or the channel's call map is
    // missing.
    if (ObjectView const call = map_at(map_at(doc.view(), "voice"), a.channel))
        (void)doc.delete_key(call.id(), a.user);
}

void set_call_state(Document& doc, SetCallState const& a)
{
    // sharing and ticket are left alone; they are set only by SetScreenShare and SetCallTicket.
    ObjId const map = participant(doc, a.channel, a.user);
    put(doc, map, "talking", a.talking);
    put(doc, map, "muted", a.muted);
    put(doc, map, "deafened", a.deafened);
    put(doc, map, "audio_only", a.audio_only);
}

} // namespace

bool valid_send(Document const& doc, SendMessage const& send)
{
    // The checks run from cheap to costly, ending with message_id_used, which looks through every
    // channel.
    if (!row_exists(doc, "channels", send.channel))
        return false;
    if (!valid_id(send.id) || send.text.size() > max_text_bytes)
        return false;
    if (send.attachment && !valid_attachment(*send.attachment))
        return false;
    // A parent that isn't found in this channel passes; only a found parent with its own non-empty
    // parent fails the send.
    if (send.parent && !send.parent->empty()) {
        if (auto const parent = find_message(doc, send.channel, *send.parent)) {
            if (!string_at(doc.view(parent->map), "parent").empty())
                return false;
        }
    }
    return !message_id_used(doc, send.id);
}

// Looks for the id across every channel, then writes inside one change. The channel's list is
// created if missing, and no channel row is required.
void insert_message(Document& doc, std::string_view channel, std::string_view id, NewMessage const& message)
{
    if (message_id_used(doc, id))
        return;
    OneChange change(doc);
    insert_unchecked(doc, channel, id, message);
}

void write_channel(Document& doc, ChannelRow const& r)
{
    OneChange change(doc);
    ObjId const map = ensure_row(doc, "channels", r.id);
    put(doc, map, "workspace", r.workspace);
    put(doc, map, "category", r.category);
    put(doc, map, "name", r.name);
    put(doc, map, "topic", r.topic);
    // The kind is stored as "voice" or "text", the words channels() reads back; archived is not
    // written, so rewriting a row keeps it.
    put(doc, map, "kind", std::string(r.kind == ChannelKind::Voice ? "voice" : "text"));
    put(doc, map, "order", std::int64_t { r.order });
    if (r.kind == ChannelKind::Voice) {
        // Voice channels also get an empty voice/<id> map, the one participants() reads.
        ensure_row(doc, "voice", r.id);
    }
}

void write_workspace(Document& doc, Workspace const& r)
{
    OneChange change(doc);
    ObjId const map = ensure_row(doc, "workspaces", r.id);
    put(doc, map, "name", r.name);
    put(doc, map, "glyph", r.glyph);
    // Every put replaces what the row held; there is no comparison with the stored values.
    put(doc, map, "color_idx", r.color_idx);
    put(doc, map, "order", std::int64_t { r.order });
}

void write_category(Document& doc, Category const& r)
{
    OneChange change(doc);
    ObjId const map = ensure_row(doc, "categories", r.id);
    put(doc, map, "workspace", r.workspace);
    put(doc, map, "name", r.name);
    put(doc, map, "order", std::int64_t { r.order });
    put(doc, map, "collapsed", r.collapsed);
}

namespace {

// Online and any value outside the enum fall to "online"; each word maps back to its status
// through status_of in queries.
std::string status_word(PersonStatus status)
{
    switch (status) {
    case PersonStatus::Idle:
        return "idle";
    case PersonStatus::Dnd:
        return "dnd";
    case PersonStatus::Offline:
        return "offline";
    case PersonStatus::Online:
        break;
    }
    return "online";
}

} // namespace

void write_person(Document& doc, Person const& r)
{
    OneChange change(doc);
    ObjId const map = ensure_row(doc, "users", r.id);
    put(doc, map, "name", r.name);
    put(doc, map, "initials", r.initials);
    put(doc, map, "color_idx", r.color_idx);
    put(doc, map, "status", status_word(r.status));
}

void refresh_person(Document& doc, Person const& r)
{
    // Runs every frame: when nothing differs, nothing is written and no change is made.
    ObjectView const stored = row(doc, "users", r.id);
    // A missing row, or any field missing, of another type or different, falls through to the
    // writes; a missing value compares unequal to every string or number.
    if (stored && as_string(stored.get("name")) == r.name && as_string(stored.get("initials")) == r.initials
        && as_int(stored.get("color_idx")) == r.color_idx
        && as_string(stored.get("status")) == status_word(r.status))
        return;
    OneChange change(doc);
    ObjId const map = ensure_row(doc, "users", r.id);
    // The if-changed puts write only the fields that differ.
    put_string_if_changed(doc, map, "name", r.name);
    put_string_if_changed(doc, map, "initials", r.initials);
    put_int_if_changed(doc, map, "color_idx", r.color_idx);
    put_string_if_changed(doc, map, "status", status_word(r.status));
}

void apply_action(Document& doc, ChatAction const& action)
{
    OneChange change(doc);
    std::visit(base::Overload {
                   [&](SendMessage const& a) { send(doc, a); },
                   [&](EditMessage const& a) { edit(doc, a); },
                   [&](DeleteMessage const& a) {
                       // Deletes by the position find_message just found; only this element goes,
                       // and replies keep their parent id.
                       if (auto const slot = find_message(doc, a.channel, a.id))
                           (void)doc.delete_element(slot->list, slot->index);
                   },
                   [&](AddReaction const& a) { add_reaction(doc, a); },
                   [&](RemoveReaction const& a) { remove_reaction(doc, a); },
                   [&](PinMessage const& a) {
                       if (auto const slot = find_message(doc, a.channel, a.msg))
                           put_bool_if_changed(doc, slot->map, "pinned", a.pinned);
                   },
                   [&](CreateChannel const& a) { create_channel(doc, a); },
                   [&](CreateCategory const& a) { create_category(doc, a); },
                   [&](RenameCategory const& a) { put_in_row(doc, "categories", a.id, "name", a.name); },
                   [&](DeleteCategory const& a) { delete_category(doc, a); },
                   [&](SetCategoryCollapsed const& a) {
                       put_in_row(doc, "categories", a.id, "collapsed", a.collapsed);
                   },
                   [&](ReorderChannel const& a) { reorder_channel(doc, a); },
                   [&](RenameChannel const& a) { put_in_row(doc, "channels", a.id, "name", a.name); },
                   [&](DeleteChannel const& a) { delete_channel(doc, a); },
                   [&](ArchiveChannel const& a) {
                       if (ObjectView const fields = row(doc, "channels", a.id))
                           put_bool_if_changed(doc, fields.id(), "archived", a.archived);
                   },
                   [&](MarkRead const& a) { mark_read(doc, a); },
                   [&](SetAgentWork const& a) { set_agent_work(doc, a); },
                   [&](JoinCall const& a) { join_call(doc, a); },
                   [&](LeaveCall const& a) { leave_call(doc, a); },
                   [&](SetCallState const& a) { set_call_state(doc, a); },
                   [&](SetScreenShare const& a) {
                       // Creates the participant when missing, then writes sharing only if it
                       // changed.
                       put_bool_if_changed(doc, participant(doc, a.channel, a.user), "sharing", a.sharing);
                   },
                   [&](SetCallTicket const& a) {
                       put_string_if_changed(doc, participant(doc, a.channel, a.user), "ticket", a.ticket);
                   },
               },
        action);
}

} // namespace chat
