/*
 * Works out the sidebar's and people panel's content from a Snapshot by linear scans, returning
 * pointers to the snapshot's elements; these stay valid only while its containers are left
 * unchanged. channel_sections is the base: channel_list_rows expands it into drawn rows with voice
 * participants, inbox_groups keeps the text channels of each workspace, and total_unread sums over
 * those groups. The texts are built with std::to_string, and upper-casing goes through GLib.
 */
#include <app/sidebar_model.h>

#include <glib.h>

#include <algorithm>
#include <memory>

namespace chat {

namespace {

struct GFree {
    // Lets GLib-allocated strings be released by std::unique_ptr through g_free.
    void operator()(gchar* p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

Person const* find_person(std::span<Person const> people, std::string_view id)
{
    auto const it = std::find_if(people.begin(), people.end(), [&](Person const& p) { return p.id == id; });
    // The first person with the id, or nullptr when there is none.
    return it == people.end() ? nullptr : &*it;
}

} // namespace

std::string unread_badge_text(std::uint64_t unread) { return std::to_string(unread); }

std::string inbox_badge_text(std::uint64_t unread)
{
    // 99 shows as "99" and 100 as "99+".
    return unread > 99 ? std::string("99+") : std::to_string(unread);
}

std::string_view member_noun(std::size_t count, bool with_agents) noexcept
{
    // Zero takes the plural: "0 people".
    if (with_agents)
        return count == 1 ? "collaborator" : "collaborators";
    return count == 1 ? "person" : "people";
}

bool any_agent(std::span<Person const> members) noexcept
{
    return std::any_of(members.begin(), members.end(), [](Person const& p) { return p.agent; });
}

std::string presence_chip_text(std::span<Person const> members)
{
    auto const online = std::size_t(std::count_if(
        members.begin(), members.end(), [](Person const& p) { return p.status == PersonStatus::Online; }));
    std::string text = std::to_string(online);
    text += ' ';
    // The noun follows the online count, but the agent check looks at all members. One online
    // human among members that include an agent reads "1 collaborator online".
    text += member_noun(online, any_agent(members));
    text += " online";
    return text;
}

std::string_view people_title(std::span<Person const> members) noexcept
{
    return any_agent(members) ? "Collaborators" : "People";
}

std::string people_count_text(std::span<Person const> members, std::string_view workspace_name)
{
    std::string text = std::to_string(members.size());
    text += ' ';
    text += member_noun(members.size(), any_agent(members));
    text += " \u00B7 ";
    text += workspace_name;
    return text;
}

std::string_view status_text(PersonStatus status) noexcept
{
    switch (status) {
    case PersonStatus::Online:
        return "Online";
    case PersonStatus::Idle:
        return "Idle";
    case PersonStatus::Dnd:
        return "Do not disturb";
    case PersonStatus::Offline:
        return "Offline";
    }
    // Reached only for a value outside the four enumerators.
    return "Offline";
}

std::string channel_count_text(std::size_t count) { return std::to_string(count) + " channels"; }

std::string_view participant_glyph(CallParticipant const& participant) noexcept
{
    if (participant.muted)
        return "\U0001F507"; // 🔇
    if (participant.audio_only)
        return "\U0001F3A7"; // 🎧
    return {};
}

float row_drag_offset(float start_x, float current_x) noexcept
{
    float const d = start_x - current_x;
    // A NaN from a broken pointer position must not shift the row anywhere.
    return d > 0 ? d : 0;
}

// Strictly greater, so an offset of exactly 1 shows no backdrop.
bool row_drag_shows_backdrop(float offset) noexcept { return offset > 1; }

std::string upper_cased(std::string_view text)
{
    if (text.empty())
        return {};
    // g_utf8_make_valid turns each invalid byte (a NUL included) into U+FFFD, so strup always
    // gets valid text and never stops early.
    GCharPtr const valid { g_utf8_make_valid(text.data(), gssize(text.size())) };
    GCharPtr const upper { g_utf8_strup(valid.get(), -1) };
    // If strup returns null, the result is an empty string.
    return upper ? std::string(upper.get()) : std::string();
}

std::vector<ChannelSection> channel_sections(Snapshot const& snapshot, std::string_view workspace)
{
    std::vector<ChannelSection> sections;
    // The first section is always the uncategorised one, kept even when it ends up empty.
    sections.push_back({});
    for (Category const& category : snapshot.categories) {
        if (category.workspace == workspace)
            sections.push_back({ &category, {} });
    }
    for (Channel const& channel : snapshot.channels) {
        if (channel.workspace != workspace || channel.archived)
            continue;
        auto const section = std::find_if(sections.begin(), sections.end(), [&](ChannelSection const& s) {
            // A categorised section matches by id; the uncategorised one takes channels with an
            // empty category. With duplicate category ids, the first section wins.
            return s.category ? s.category->id == channel.category : channel.category.empty();
        });
        // A channel naming a category that is gone (or another workspace's) has no place.
        if (section != sections.end())
            section->channels.push_back(&channel);
    }
    return sections;
}

std::size_t listed_channel_count(std::span<ChannelSection const> sections) noexcept
{
    std::size_t count = 0;
    for (ChannelSection const& section : sections)
        count += section.channels.size();
    return count;
}

std::vector<ParticipantLine> participant_lines(Snapshot const& snapshot, std::string_view channel)
{
    std::vector<ParticipantLine> lines;
    auto const roster = std::find_if(snapshot.rosters.begin(), snapshot.rosters.end(),
        [&](auto const& entry) { return entry.first == channel; });
    if (roster == snapshot.rosters.end())
        return lines;
    for (CallParticipant const& participant : roster->second) {
        // Participants without a person record are left out.
        if (Person const* person = find_person(snapshot.people, participant.user))
            lines.push_back({ &participant, person });
    }
    return lines;
}

std::vector<ListRow> channel_list_rows(Snapshot const& snapshot, std::string_view workspace)
{
    std::vector<ListRow> rows;
    for (ChannelSection const& section : channel_sections(snapshot, workspace)) {
        if (section.category) {
            // A collapsed category still gets its heading row; only its channels are skipped.
            rows.push_back({ ListRow::Kind::Heading, section.category, nullptr, {} });
            if (section.category->collapsed)
                continue;
        }
        for (Channel const* channel : section.channels) {
            rows.push_back({ ListRow::Kind::Channel, section.category, channel, {} });
            // Only voice channels are followed by participant rows.
            if (channel->kind != ChannelKind::Voice)
                continue;
            for (ParticipantLine const& line : participant_lines(snapshot, channel->id))
                rows.push_back({ ListRow::Kind::Participant, section.category, channel, line });
        }
    }
    return rows;
}

std::vector<InboxGroup> inbox_groups(Snapshot const& snapshot)
{
    std::vector<InboxGroup> groups;
    groups.reserve(snapshot.workspaces.size());
    for (Workspace const& workspace : snapshot.workspaces) {
        // Every workspace gets a group, even one with no text channels.
        InboxGroup group { &workspace, {} };
        for (ChannelSection const& section : channel_sections(snapshot, workspace.id)) {
            for (Channel const* channel : section.channels) {
                if (channel->kind == ChannelKind::Text)
                    group.conversations.push_back(channel);
            }
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::uint64_t total_unread(Snapshot const& snapshot)
{
    std::uint64_t total = 0;
    // The groups are rebuilt on each call, so the total follows the current snapshot.
    for (InboxGroup const& group : inbox_groups(snapshot)) {
        for (Channel const* channel : group.conversations)
            total += channel->unread;
    }
    return total;
}

Channel const* voice_channel_of(Snapshot const& snapshot, std::string_view person)
{
    for (auto const& roster : snapshot.rosters) {
        bool const in_call = std::any_of(roster.second.begin(), roster.second.end(),
            [&](CallParticipant const& p) { return p.user == person; });
        // Rosters are searched in their order. A roster whose channel id has no channel is skipped
        // and the search goes on, and the channel's kind is not checked.
        if (!in_call)
            continue;
        auto const channel = std::find_if(snapshot.channels.begin(), snapshot.channels.end(),
            [&](Channel const& c) { return c.id == roster.first; });
        if (channel != snapshot.channels.end())
            return &*channel;
    }
    return nullptr;
}

} // namespace chat
