// Everything a frame draws from the document, read in one go: the rows, the selected channel's
// messages, the unread counts and the call rosters.
#pragma once

#include <doc/model.h>
#include <doc/schema.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace chat {

struct Snapshot {
    std::vector<Workspace> workspaces;
    std::vector<Category> categories;
    std::vector<Channel> channels; // unread filled in for `local_user`; 0 for the selected channel
    std::vector<Person> people;
    std::vector<Message> messages; // the selected channel's, in display order
    std::vector<std::pair<std::string, std::vector<CallParticipant>>>
        rosters; // voice channel id -> participants
    friend bool operator==(Snapshot const&, Snapshot const&) = default;
};

[[nodiscard]] Snapshot read_snapshot(
    Document const& doc, std::string_view selected_channel, std::string_view local_user);

// Reads the snapshot frame after frame, reading again only what changed: every part is kept with
// the stamps of the document objects it came from (automerge/view.h), and a part whose objects
// all kept their stamps is what a fresh read would give. A message whose map kept its stamp is
// reused as it is. The result always equals read_snapshot of the same document.
class SnapshotReader {
public:
    Snapshot const& read(Document const& doc, std::string_view selected_channel, std::string_view local_user);
    // Forgets everything, so that the next read is a fresh one.
    void clear() { *this = SnapshotReader {}; }

private:
    using Stamp = automerge::ObjectStamp;

    void read_messages(ObjectView list, std::string_view channel);
    [[nodiscard]] std::uint32_t top_level(ObjectView list);

    Snapshot m_snapshot;
    bool m_read {};
    std::string m_selected;
    std::string m_user;
    Stamp m_root;
    Stamp m_workspaces;
    Stamp m_categories;
    Stamp m_channels;
    Stamp m_users;
    Stamp m_messages;
    Stamp m_markers;
    Stamp m_voice;
    Stamp m_list; // the selected channel's
    std::vector<Stamp> m_message_stamps; // one per message of the snapshot
    std::unordered_map<void const*, std::pair<Stamp, std::uint32_t>> m_top_level; // list -> count
};

} // namespace chat
