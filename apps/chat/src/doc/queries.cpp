/*
 * Reads the document into the model's plain records: root tables become vectors sorted by order,
 * and channel lists become Message values. Elements that are not maps are skipped, and missing
 * fields read as empty, zero or false. message_id_used relies on a thread-local cache of each
 * list's ids, keyed by the list object and its stamp, which note_message_appended patches after
 * apply appends a message. The order helpers give the next position that create and move
 * operations write.
 */
#include "doc/queries.h"

#include "actions/wire.h"
#include "doc/agent_work.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace chat {

namespace {

// Keeps the low 32 bits, so out-of-range stored orders wrap: -1 reads as 4294967295, and 2^32 + 5
// reads as 5.
std::uint32_t low32(std::int64_t value) { return static_cast<std::uint32_t>(value); }

// Negative stored values read as 0.
std::uint64_t non_negative(std::int64_t value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// Each key of a root table whose value is a map, in ascending key order.
template <class F> void for_each_row(Document const& doc, std::string_view table, F&& f)
{
    map_at(doc.view(), table).for_each_entry([&](std::string_view id, ValueView value) {
        if (ObjectView const fields = as_map(value))
            f(id, fields);
    });
}

template <class T> void sort_by_order(std::vector<T>& rows)
{
    // The sort is stable, so rows with equal orders keep the ascending-id order that for_each_row
    // produced.
    std::stable_sort(rows.begin(), rows.end(), [](T const& a, T const& b) { return a.order < b.order; });
}

// Any other word, the empty one included, reads as Online.
PersonStatus status_of(std::string_view word)
{
    if (word == "idle")
        return PersonStatus::Idle;
    if (word == "dnd")
        return PersonStatus::Dnd;
    if (word == "offline")
        return PersonStatus::Offline;
    return PersonStatus::Online;
}

// Groups reactions by emoji in order of first appearance, each user once per group, then puts
// the groups with more users first and orders equal counts by emoji bytes.
class ReactionGrouper {
public:
    // While a group has fewer than 16 users, its list is searched directly. From 16 on, a hash set
    // is filled from the list on first use and then checked for each new user. Duplicates return
    // before anything is appended.
    void add(std::string_view emoji, std::string_view user)
    {
        std::size_t const group = group_of(emoji);
        auto& users = m_groups[group].users;
        if (users.size() < small) {
            if (std::find(users.begin(), users.end(), user) != users.end())
                return;
        } else {
            auto& seen = m_seen_users[group];
            // The set is empty only before its first use, since it is filled from at least 16
            // users.
            if (seen.empty())
                seen.insert(users.begin(), users.end());
            if (!seen.insert(std::string(user)).second)
                return;
        }
        users.emplace_back(user);
    }

    // Sorts by user count, highest first, then by emoji bytes: groups "b" with 2 users, "a" with 2
    // and "c" with 5 come out as c, a, b. Moving the groups out leaves the emoji index pointing at
    // old positions, so this is the last call on a grouper.
    std::vector<ReactionGroup> take()
    {
        std::stable_sort(
            m_groups.begin(), m_groups.end(), [](ReactionGroup const& a, ReactionGroup const& b) {
                if (a.users.size() != b.users.size())
                    return a.users.size() > b.users.size();
                return a.emoji < b.emoji;
            });
        return std::move(m_groups);
    }

private:
    // Lists this short are searched; longer ones (a foreign document's) get a hash index.
    static constexpr std::size_t small = 16;

    // With fewer than 16 groups this is a linear scan. From 16 on, the emoji index is built from
    // all existing groups on first use, then kept in step by recording each new group's index just
    // before it is pushed.
    std::size_t group_of(std::string_view emoji)
    {
        if (m_groups.size() < small) {
            for (std::size_t i = 0; i < m_groups.size(); ++i) {
                if (m_groups[i].emoji == emoji)
                    return i;
            }
        } else {
            if (m_by_emoji.empty()) {
                for (std::size_t i = 0; i < m_groups.size(); ++i)
                    m_by_emoji.emplace(m_groups[i].emoji, i);
            }
            if (auto const it = m_by_emoji.find(std::string(emoji)); it != m_by_emoji.end())
                return it->second;
            m_by_emoji.emplace(std::string(emoji), m_groups.size());
        }
        m_groups.push_back(ReactionGroup { std::string(emoji), {} });
        return m_groups.size() - 1;
    }

    std::vector<ReactionGroup> m_groups;
    std::unordered_map<std::string, std::size_t> m_by_emoji;
    std::unordered_map<std::size_t, std::unordered_set<std::string>> m_seen_users;
};

// Skips elements that are not maps or have an empty emoji; an empty user is still added as a
// reactor.
std::vector<ReactionGroup> read_reactions(ObjectView list)
{
    if (!list)
        return {};
    ReactionGrouper grouper;
    list.for_each_element([&](ValueView value) {
        ObjectView const entry = as_map(value);
        if (!entry)
            return;
        std::string_view const emoji = string_at(entry, "emoji");
        if (!emoji.empty())
            grouper.add(emoji, string_at(entry, "user"));
    });
    return grouper.take();
}

// Entries with no user are skipped, and negative start or len values read as 0.
std::vector<Mention> read_mentions(ObjectView list)
{
    std::vector<Mention> mentions;
    list.for_each_element([&](ValueView value) {
        ObjectView const entry = as_map(value);
        std::string_view const user = string_at(entry, "user");
        if (user.empty())
            return;
        mentions.push_back(Mention { std::string(user), non_negative(int_at(entry, "start")),
            non_negative(int_at(entry, "len")), bool_at(entry, "agent") });
    });
    return mentions;
}

// Each map becomes one entry, with a missing text reading as empty and a missing ts as 0.
std::vector<HistoryEntry> read_history(ObjectView list)
{
    std::vector<HistoryEntry> history;
    list.for_each_element([&](ValueView value) {
        if (ObjectView const entry = as_map(value))
            history.push_back(HistoryEntry { std::string(string_at(entry, "text")), int_at(entry, "ts") });
    });
    return history;
}

// Falls back to a "path" key when blob is empty. An unknown or missing kind gives no attachment. w
// and h pass through low32, and size is cast back to unsigned, so values stored by as_stored_int
// come back unchanged.
std::optional<Attachment> read_attachment(ObjectView map)
{
    if (!map)
        return std::nullopt;
    std::string_view blob = string_at(map, "blob");
    if (blob.empty())
        blob = string_at(map, "path");
    std::string_view const kind = string_at(map, "kind");
    std::string name(string_at(map, "name"));
    if (kind == "image")
        return ImageAttachment { std::move(name), std::string(blob), low32(int_at(map, "w")),
            low32(int_at(map, "h")) };
    if (kind == "video") {
        return VideoAttachment { std::move(name), std::string(blob), low32(int_at(map, "w")),
            low32(int_at(map, "h")), static_cast<std::uint64_t>(int_at(map, "size")) };
    }
    if (kind == "file")
        return FileAttachment { std::move(name), std::string(blob),
            static_cast<std::uint64_t>(int_at(map, "size")) };
    return std::nullopt;
}

// A missing, non-string or empty value gives none, and so does JSON that fails to parse as a
// ResourceRef.
std::optional<ResourceRef> read_reference(std::optional<ValueView> const& value)
{
    auto const text = as_string(value);
    if (!text || text->empty())
        return std::nullopt;
    auto parsed = wire::from_json<ResourceRef>(*text);
    return parsed ? std::optional<ResourceRef>(std::move(parsed).value()) : std::nullopt;
}

// Visits every message map of a channel's list, in list order, with its index among the
// visible elements.
template <class F> void for_each_message_map(ObjectView list, F&& f)
{
    // index advances for non-map elements too, so it is the element's position in the list;
    // find_message passes that position on to delete_element.
    std::size_t index = 0;
    list.for_each_element([&](ValueView value) {
        if (ObjectView const map = as_map(value))
            f(map, index);
        ++index;
    });
}

ObjectView channel_list(Document const& doc, std::string_view channel)
{
    return list_at(map_at(doc.view(), "messages"), channel);
}

} // namespace

std::vector<Workspace> workspaces(Document const& doc)
{
    std::vector<Workspace> rows;
    for_each_row(doc, "workspaces", [&](std::string_view id, ObjectView fields) {
        // Missing fields read as empty or zero, and the order goes through low32.
        rows.push_back(Workspace { std::string(id), std::string(string_at(fields, "name")),
            std::string(string_at(fields, "glyph")), int_at(fields, "color_idx"),
            low32(int_at(fields, "order")) });
    });
    sort_by_order(rows);
    return rows;
}

std::vector<Category> categories(Document const& doc)
{
    std::vector<Category> rows;
    for_each_row(doc, "categories", [&](std::string_view id, ObjectView fields) {
        rows.push_back(Category { std::string(id), std::string(string_at(fields, "workspace")),
            std::string(string_at(fields, "name")), low32(int_at(fields, "order")),
            bool_at(fields, "collapsed") });
    });
    sort_by_order(rows);
    return rows;
}

std::vector<Channel> channels(Document const& doc)
{
    std::vector<Channel> rows;
    for_each_row(doc, "channels", [&](std::string_view id, ObjectView fields) {
        // unread is always 0 here; unread_count computes it separately.
        rows.push_back(Channel {
            .id = std::string(id),
            .workspace = std::string(string_at(fields, "workspace")),
            .category = std::string(string_at(fields, "category")),
            .name = std::string(string_at(fields, "name")),
            .topic = std::string(string_at(fields, "topic")),
            .order = low32(int_at(fields, "order")),
            .unread = 0,
            .kind = string_at(fields, "kind") == "voice" ? ChannelKind::Voice : ChannelKind::Text,
            .archived = bool_at(fields, "archived"),
        });
    });
    sort_by_order(rows);
    return rows;
}

std::vector<Person> people(Document const& doc)
{
    std::vector<Person> rows;
    // Not sorted, so the people come out in ascending id order.
    for_each_row(doc, "users", [&](std::string_view id, ObjectView fields) {
        rows.push_back(Person { std::string(id), std::string(string_at(fields, "name")),
            std::string(string_at(fields, "initials")), int_at(fields, "color_idx"),
            status_of(string_at(fields, "status")), bool_at(fields, "agent") });
    });
    return rows;
}

Message read_message(ObjectView map, std::string_view channel)
{
    Message message;
    message.channel = channel;
    // One pass over the keys, which come in byte order, rather than a lookup per field.
    map.for_each_entry([&](std::string_view key, ValueView value) {
        std::optional<ValueView> const v = value;
        // Dispatching on the first byte means each key is compared with at most two names; unknown
        // keys reach default and are ignored.
        switch (key.empty() ? '\0' : key[0]) {
        case 'a':
            if (key == "author")
                message.author = as_string(v).value_or(std::string_view {});
            else if (key == "attachment")
                message.attachment = read_attachment(as_map(v));
            break;
        case 'e':
            if (key == "edited")
                message.edited = as_bool(v).value_or(false);
            break;
        case 'h':
            if (key == "history")
                message.history = read_history(as_list(v));
            break;
        case 'i':
            if (key == "id")
                message.id = as_string(v).value_or(std::string_view {});
            break;
        case 'm':
            if (key == "mentions")
                message.mentions = read_mentions(as_list(v));
            break;
        case 'p':
            // A parent stored as an empty string stays none, so the message counts as top-level.
            if (key == "parent") {
                std::string_view const parent = as_string(v).value_or(std::string_view {});
                if (!parent.empty())
                    message.parent = std::string(parent);
            } else if (key == "pinned") {
                message.pinned = as_bool(v).value_or(false);
            }
            break;
        case 'r':
            if (key == "reactions")
                message.reactions = read_reactions(as_list(v));
            else if (key == "reference")
                message.reference = read_reference(v);
            break;
        case 't':
            if (key == "text")
                message.text = as_text(v).value_or(std::string_view {});
            else if (key == "ts")
                message.ts = as_int(v).value_or(0);
            break;
        case 'w':
            if (key == "work")
                message.work = read_agent_work(v);
            break;
        default:
            break;
        }
    });
    return message;
}

std::vector<Message> messages(Document const& doc, std::string_view channel)
{
    std::vector<Message> rows;
    ObjectView const list = channel_list(doc, channel);
    // The reserve counts every element, including non-map ones that the loop then skips.
    rows.reserve(list.length());
    for_each_message_map(
        list, [&](ObjectView map, std::size_t) { rows.push_back(read_message(map, channel)); });
    return rows;
}

std::vector<CallParticipant> participants(Document const& doc, std::string_view channel)
{
    std::vector<CallParticipant> rows;
    map_at(map_at(doc.view(), "voice"), channel).for_each_entry([&](std::string_view user, ValueView value) {
        ObjectView const fields = as_map(value);
        if (!fields)
            return;
        std::string_view const ticket = string_at(fields, "ticket");
        rows.push_back(CallParticipant {
            .user = std::string(user),
            .ticket = ticket.empty() ? std::nullopt : std::optional<std::string>(ticket),
            .talking = bool_at(fields, "talking"),
            .muted = bool_at(fields, "muted"),
            .deafened = bool_at(fields, "deafened"),
            .audio_only = bool_at(fields, "audio_only"),
            .sharing = bool_at(fields, "sharing"),
        });
    });
    // Keys come in id order already, so a stable partition keeps it within each half.
    std::stable_partition(rows.begin(), rows.end(), [](CallParticipant const& p) { return p.talking; });
    return rows;
}

std::int64_t read_marker(Document const& doc, std::string_view channel, std::string_view person)
{
    return as_int(map_at(map_at(doc.view(), "read"), person).get(channel)).value_or(0);
}

std::uint32_t top_level_count(Document const& doc, std::string_view channel)
{
    std::uint32_t count = 0;
    for_each_message_map(channel_list(doc, channel), [&](ObjectView map, std::size_t) {
        // A missing parent and an empty parent both count as top-level.
        if (string_at(map, "parent").empty())
            ++count;
    });
    return count;
}

// For example, 10 top-level messages with a marker of 7 give 3; a marker of 10 or more gives 0,
// and a negative marker counts as nothing seen.
std::uint32_t unread_of(std::uint32_t top_level, std::int64_t marker)
{
    std::uint64_t const seen = non_negative(marker);
    return seen >= top_level ? 0 : static_cast<std::uint32_t>(top_level - seen);
}

std::uint32_t unread_count(Document const& doc, std::string_view channel, std::string_view person)
{
    return unread_of(top_level_count(doc, channel), read_marker(doc, channel, person));
}

// Returns the first match in list order, with the list, the position and the message map that the
// delete and update writers use.
std::optional<MessageSlot> find_message(Document const& doc, std::string_view channel, std::string_view id)
{
    ObjectView const list = channel_list(doc, channel);
    std::optional<MessageSlot> found;
    for_each_message_map(list, [&](ObjectView map, std::size_t index) {
        if (!found && string_at(map, "id") == id)
            found = MessageSlot { list.id(), index, map.id() };
    });
    return found;
}

namespace {

// The ids of one channel's messages as of one stamp of its list. Entries are keyed by the list
// object; a stamp that differs means the list (or a message in it) changed and it is read again.
struct ListIds {
    automerge::ObjectStamp stamp;
    std::unordered_set<std::string> ids;
};

// Only the UI thread reads the document, but nothing here assumes it: each thread keeps its own.
std::unordered_map<void const*, ListIds>& remembered_ids()
{
    thread_local std::unordered_map<void const*, ListIds> lists;
    return lists;
}

ListIds const& ids_of(ObjectView list)
{
    auto& lists = remembered_ids();
    automerge::ObjectStamp const stamp = list.stamp();
    // A hit needs both the same list object and the same stamp; otherwise the entry for that
    // object is refilled in place.
    if (auto const it = lists.find(stamp.object); it != lists.end() && it->second.stamp == stamp)
        return it->second;
    // Lists of documents long gone would pile up; a full table starts afresh.
    constexpr std::size_t most_lists = 4096;
    if (lists.size() >= most_lists)
        lists.clear();
    ListIds& entry = lists[stamp.object];
    entry.stamp = stamp;
    entry.ids.clear();
    // Every map's id goes in, including an empty one for a message without an id.
    for_each_message_map(list, [&](ObjectView map, std::size_t) { entry.ids.emplace(string_at(map, "id")); });
    return entry;
}

} // namespace

bool message_id_used(Document const& doc, std::string_view id)
{
    bool used = false;
    std::string const key(id);
    // Looks through every channel's list. After the first hit, later lists are no longer checked.
    // An unchanged list costs one set probe, while a changed one is read again in full.
    map_at(doc.view(), "messages").for_each_entry([&](std::string_view, ValueView value) {
        if (ObjectView const list = as_list(value); !used && list)
            used = ids_of(list).ids.contains(key);
    });
    return used;
}

std::optional<Message> find_message_anywhere(Document const& doc, std::string_view id)
{
    std::optional<Message> found;
    // Channels are visited in key order, and the first match wins.
    map_at(doc.view(), "messages").for_each_entry([&](std::string_view channel, ValueView value) {
        if (found)
            return;
        for_each_message_map(as_list(value), [&](ObjectView map, std::size_t) {
            if (!found && string_at(map, "id") == id)
                found = read_message(map, channel);
        });
    });
    return found;
}

void note_message_appended(automerge::ObjectStamp before, ObjectView list, std::string_view id)
{
    auto& lists = remembered_ids();
    auto const it = lists.find(list.stamp().object);
    if (it == lists.end())
        return;
    // The set is patched only when it was current just before the append. A stale cache, or a
    // before stamp with a null object, drops the entry so the next ids_of reads the list again.
    if (it->second.stamp != before || before.object == nullptr) {
        lists.erase(it);
        return;
    }
    it->second.ids.emplace(id);
    // The new stamp must be recorded, or the next ids_of would treat the patched set as stale.
    it->second.stamp = list.stamp();
}

namespace {

// One more than the largest order, 0 for none; an order already at the top stays there.
std::uint32_t after(std::optional<std::uint32_t> largest)
{
    // For example, orders 0, 2 and 5 give 6, no rows give 0, and UINT32_MAX stays UINT32_MAX.
    if (!largest)
        return 0;
    return *largest == std::numeric_limits<std::uint32_t>::max() ? *largest : *largest + 1;
}

} // namespace

std::uint32_t next_channel_order(
    Document const& doc, std::string_view workspace, std::string_view category, std::string_view except)
{
    std::optional<std::uint32_t> largest;
    for_each_row(doc, "channels", [&](std::string_view id, ObjectView fields) {
        // An empty except excludes nothing. Workspace and category must match exactly, with an
        // empty category meaning the uncategorised channels.
        if ((!except.empty() && id == except) || string_at(fields, "workspace") != workspace
            || string_at(fields, "category") != category)
            return;
        std::uint32_t const order = low32(int_at(fields, "order"));
        largest = std::max(largest.value_or(0), order);
    });
    return after(largest);
}

std::uint32_t next_category_order(Document const& doc, std::string_view workspace, std::string_view except)
{
    std::optional<std::uint32_t> largest;
    for_each_row(doc, "categories", [&](std::string_view id, ObjectView fields) {
        if ((!except.empty() && id == except) || string_at(fields, "workspace") != workspace)
            return;
        // Orders pass through low32 before the maximum is taken, so a stored -1 counts as
        // UINT32_MAX and pins the next order there.
        largest = std::max(largest.value_or(0), low32(int_at(fields, "order")));
    });
    return after(largest);
}

} // namespace chat
