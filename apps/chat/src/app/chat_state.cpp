/*
 * Holds the lookups that ChatState makes over its current snapshot. Rows are found by a linear
 * scan by id, and the result is a pointer into the snapshot's vectors. Person names and colours
 * come from the identity helpers, which get the local identity along with the snapshot's people.
 */
#include <app/chat_state.h>

#include <algorithm>

namespace chat {

namespace {

// Returns the first row whose id matches, or nullptr when none does. The pointer refers into the
// snapshot, so it stays valid only until the snapshot's vectors change.
template <class Row> Row const* find_by_id(std::vector<Row> const& rows, std::string_view id)
{
    auto const it = std::find_if(rows.begin(), rows.end(), [&](Row const& row) { return row.id == id; });
    return it == rows.end() ? nullptr : &*it;
}

} // namespace

bool ChatState::is_local(std::string_view person) const { return is_local_person(identity, person); }

std::string ChatState::display_name(std::string_view person) const
{
    return person_display_name(identity, person, snapshot.people);
}

vrel_ui::Color ChatState::colour(std::string_view person) const { return person_colour(identity, person); }

Person const* ChatState::person(std::string_view id) const { return find_by_id(snapshot.people, id); }

Workspace const* ChatState::workspace(std::string_view id) const
{
    return find_by_id(snapshot.workspaces, id);
}

Channel const* ChatState::channel(std::string_view id) const
{
    // An empty id means no channel is selected, so this answers nullptr at once without scanning.
    return id.empty() ? nullptr : find_by_id(snapshot.channels, id);
}

Message const* ChatState::message(std::string_view id) const { return find_by_id(snapshot.messages, id); }

bool ChatState::has_others() const
{
    return std::any_of(
        snapshot.people.begin(), snapshot.people.end(), [&](Person const& p) { return !is_local(p.id); });
}

std::vector<CallParticipant> const* ChatState::roster(std::string_view channel) const
{
    // Rosters are kept as pairs of channel id and participants, scanned in order. The first pair
    // with that channel wins, and nullptr means nobody's roster was recorded for it.
    for (auto const& [id, participants] : snapshot.rosters)
        if (id == channel)
            return &participants;
    return nullptr;
}

} // namespace chat
