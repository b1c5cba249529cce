#include "doc/snapshot.h"

#include "doc/queries.h"

namespace chat {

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
