// Everything a frame draws from the document, read in one go: the rows, the selected channel's
// messages, the unread counts and the call rosters.
#pragma once

#include <doc/model.h>
#include <doc/schema.h>

#include <string>
#include <string_view>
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
};

[[nodiscard]] Snapshot read_snapshot(
    Document const& doc, std::string_view selected_channel, std::string_view local_user);

} // namespace chat
