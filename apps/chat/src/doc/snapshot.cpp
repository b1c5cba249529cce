/*
 * Builds the Snapshot a frame draws, either all at once with read_snapshot or incrementally with
 * SnapshotReader. The reader keeps the stamp of the root and of each top-level table
 * ("workspaces", "categories", "users", "channels", "messages", "read", "voice") and recomputes
 * only the parts whose stamps moved since its last read. read_messages rebuilds the selected
 * channel's messages, reusing each Message whose map kept its stamp. top_level caches, per message
 * list, the count of messages without a parent, which feeds the unread counts of the other
 * channels.
 */
#include "doc/snapshot.h"

#include "doc/queries.h"

#include <algorithm>

namespace chat {

// Every voice channel gets a roster. The selected channel keeps the unread value channels() gave
// it, and every other channel gets a fresh count.
Snapshot read_snapshot(Document const& doc, std::string_view selected_channel, std::string_view local_user)
{
    Snapshot snapshot;
    snapshot.workspaces = workspaces(doc);
    snapshot.categories = categories(doc);
    snapshot.channels = channels(doc);
    snapshot.people = people(doc);
    snapshot.messages = messages(doc, selected_channel);
    for (Channel& channel : snapshot.channels) {
        if (channel.kind == ChannelKind::Voice)
            snapshot.rosters.emplace_back(channel.id, participants(doc, channel.id));
        if (channel.id != selected_channel)
            channel.unread = unread_count(doc, channel.id, local_user);
    }
    return snapshot;
}

} // namespace chat

namespace chat {

namespace {

// The stamp of the named table under the root, as map_at finds it.
automerge::ObjectStamp stamp_of(ObjectView root, std::string_view table)
{
    return map_at(root, table).stamp();
}

} // namespace

Snapshot const& SnapshotReader::read(
    Document const& doc, std::string_view selected_channel, std::string_view local_user)
{
    ObjectView const root = doc.view();
    // False on the first read and whenever the channel or user differs; only with a matching root
    // stamp too is the kept snapshot returned untouched.
    bool const same_view = m_read && m_selected == selected_channel && m_user == local_user;
    if (same_view && root.stamp() == m_root)
        return m_snapshot;

    // Always stores the new stamp and reports a change on the first read, so every table is read
    // once before the stamps are trusted.
    auto const changed = [&](Stamp& kept, Stamp now) {
        bool const differs = !m_read || kept != now;
        kept = now;
        return differs;
    };
    if (changed(m_workspaces, stamp_of(root, "workspaces")))
        m_snapshot.workspaces = workspaces(doc);
    if (changed(m_categories, stamp_of(root, "categories")))
        m_snapshot.categories = categories(doc);
    if (changed(m_users, stamp_of(root, "users")))
        m_snapshot.people = people(doc);
    // Evaluated before the branches so each kept stamp is updated exactly once, even when an
    // earlier flag already forces the work.
    bool const channels_changed = changed(m_channels, stamp_of(root, "channels"));
    bool const messages_changed = changed(m_messages, stamp_of(root, "messages"));
    bool const markers_changed = changed(m_markers, stamp_of(root, "read"));
    bool const voice_changed = changed(m_voice, stamp_of(root, "voice"));

    ObjectView const all_messages = map_at(root, "messages");
    ObjectView const list = list_at(all_messages, selected_channel);
    // read_messages still sees the previous m_selected here, since it is only updated at the end
    // of read, so it can tell a changed channel from a changed list.
    if (!same_view || list.stamp() != m_list) {
        read_messages(list, selected_channel);
        m_list = list.stamp();
        // The selected channel's unread count comes from the messages just read, not another walk.
        if (list) {
            auto const top = std::count_if(m_snapshot.messages.begin(), m_snapshot.messages.end(),
                [](Message const& m) { return !m.parent; });
            // Stored under the list object with its stamp, so top_level hits this entry instead of
            // walking the list again.
            m_top_level[m_list.object] = { m_list, static_cast<std::uint32_t>(top) };
        }
    }

    if (channels_changed || messages_changed || markers_changed || !same_view) {
        if (channels_changed)
            m_snapshot.channels = channels(doc);
        // The local user's read markers; a channel with no marker passes 0 to unread_of.
        ObjectView const markers = map_at(map_at(root, "read"), local_user);
        for (Channel& channel : m_snapshot.channels) {
            if (channel.id == selected_channel) {
                channel.unread = 0;
                continue;
            }
            channel.unread = unread_of(
                top_level(list_at(all_messages, channel.id)), as_int(markers.get(channel.id)).value_or(0));
        }
    }
    // Rosters are rebuilt whole and in channel order whenever channels or calls changed.
    if (channels_changed || voice_changed) {
        m_snapshot.rosters.clear();
        for (Channel const& channel : m_snapshot.channels) {
            if (channel.kind == ChannelKind::Voice)
                m_snapshot.rosters.emplace_back(channel.id, participants(doc, channel.id));
        }
    }

    // Recorded last, after every comparison above has used the previous values.
    m_read = true;
    m_selected = selected_channel;
    m_user = local_user;
    m_root = root.stamp();
    return m_snapshot;
}

void SnapshotReader::read_messages(ObjectView list, std::string_view channel)
{
    // Moved out so unchanged messages can be moved back instead of copied.
    std::vector<Message> previous = std::move(m_snapshot.messages);
    std::vector<Stamp> previous_stamps = std::move(m_message_stamps);
    bool const same_channel = m_read && m_selected == channel;
    m_snapshot.messages.clear();
    m_message_stamps.clear();
    m_snapshot.messages.reserve(list.length());
    m_message_stamps.reserve(m_snapshot.messages.capacity());

    // Messages mostly stay where they were; when one was inserted or removed before them, they
    // are found by their map instead.
    std::unordered_map<void const*, std::size_t> by_object;
    std::size_t next = 0; // where the previous read's message at this place would be
    list.for_each_element([&](ValueView value) {
        ObjectView const map = as_map(value);
        if (!map)
            return;
        Stamp const stamp = map.stamp();
        // Where this map stood in the previous read, if it was there.
        std::optional<std::size_t> was;
        // Elements keep their order, so once the previous read's are all passed, the rest are new.
        if (same_channel && next < previous_stamps.size()) {
            // The cheap check is the next position; the object map is built only on the first
            // mismatch and then serves the rest of the walk.
            if (previous_stamps[next].object == stamp.object) {
                was = next;
            } else {
                if (by_object.empty()) {
                    for (std::size_t i = 0; i < previous_stamps.size(); ++i)
                        by_object.emplace(previous_stamps[i].object, i);
                }
                if (auto const it = by_object.find(stamp.object); it != by_object.end())
                    was = it->second;
            }
        }
        // Later elements are looked for just past the one found.
        if (was)
            next = *was + 1;
        // Reuse needs the whole stamp to match, object and revision; a map that was edited is read
        // again.
        if (was && previous_stamps[*was] == stamp) {
            m_snapshot.messages.push_back(std::move(previous[*was]));
            // Taken: a second element can never match it.
            previous_stamps[*was].revision = 0;
        } else {
            m_snapshot.messages.push_back(read_message(map, channel));
        }
        m_message_stamps.push_back(stamp);
    });
}

std::uint32_t SnapshotReader::top_level(ObjectView list)
{
    if (!list)
        return 0;
    Stamp const stamp = list.stamp();
    // Entries of deleted channels' lists are dropped now and then.
    constexpr std::size_t most_lists = 4096;
    // Past 4096 lists the whole cache is dropped and counts are rebuilt on demand.
    if (m_top_level.size() >= most_lists)
        m_top_level.clear();
    auto& entry = m_top_level[stamp.object];
    // A hit only when the list's stamp is unchanged; otherwise its elements are counted again.
    if (entry.first == stamp)
        return entry.second;
    std::uint32_t count = 0;
    list.for_each_element([&](ValueView value) {
        ObjectView const map = as_map(value);
        // A message with an empty or missing "parent" is top-level; replies are not counted.
        if (map && string_at(map, "parent").empty())
            ++count;
    });
    entry = { stamp, count };
    return count;
}

} // namespace chat
