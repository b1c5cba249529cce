// What the sidebar and the people panel show, worked out from the snapshot without drawing: the
// rows of the channel list and the inbox, and the short texts of badges, chips and counts.
#pragma once

#include <doc/model.h>
#include <doc/snapshot.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// The text of an unread badge: the count as it is; the inbox's own badge caps it at "99+".
[[nodiscard]] std::string unread_badge_text(std::uint64_t unread);
[[nodiscard]] std::string inbox_badge_text(std::uint64_t unread);

// "person" / "people" by count, or "collaborator" / "collaborators" when agents are among them.
[[nodiscard]] std::string_view member_noun(std::size_t count, bool with_agents) noexcept;
[[nodiscard]] bool any_agent(std::span<Person const> members) noexcept;
// The presence chip: the members whose status is online, the noun and " online".
[[nodiscard]] std::string presence_chip_text(std::span<Person const> members);
// The people panel's title and count line (the count, the noun, " · " and the workspace name).
[[nodiscard]] std::string_view people_title(std::span<Person const> members) noexcept;
[[nodiscard]] std::string people_count_text(std::span<Person const> members, std::string_view workspace_name);
// A member's status as the people panel words it.
[[nodiscard]] std::string_view status_text(PersonStatus status) noexcept;
[[nodiscard]] std::string channel_count_text(std::size_t count);

// The glyph beside a call participant: muted wins over audio-only; none when neither.
[[nodiscard]] std::string_view participant_glyph(CallParticipant const& participant) noexcept;

// How far a channel row being dragged left is drawn shifted: the leftward distance, never
// negative; the delete backdrop shows only once it passes 1.
[[nodiscard]] float row_drag_offset(float start_x, float current_x) noexcept;
[[nodiscard]] bool row_drag_shows_backdrop(float offset) noexcept;

// Text upper-cased character by character for headings; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string upper_cased(std::string_view text);

// The channels a workspace lists, in list order: those without a category first, then those of
// each of its categories in category order. Archived channels and channels whose category is not
// one of the workspace's are never listed. A collapsed category's channels are included here.
struct ChannelSection {
    Category const* category {}; // none: the channels without a category
    std::vector<Channel const*> channels;
};
[[nodiscard]] std::vector<ChannelSection> channel_sections(
    Snapshot const& snapshot, std::string_view workspace);
[[nodiscard]] std::size_t listed_channel_count(std::span<ChannelSection const> sections) noexcept;

// A call participant with the person record it is shown with.
struct ParticipantLine {
    CallParticipant const* participant {};
    Person const* person {};
};
// The participants of a voice channel's call that have a person record among `people`, in roster
// order.
[[nodiscard]] std::vector<ParticipantLine> participant_lines(
    Snapshot const& snapshot, std::string_view channel);

// The channel list of a workspace row by row, as drawn: the uncategorised channels, then per
// category its heading and, unless collapsed, its channels; a voice channel is followed by its
// participant lines.
struct ListRow {
    enum class Kind : std::uint8_t { Heading, Channel, Participant };
    Kind kind { Kind::Channel };
    Category const* category {}; // Heading
    Channel const* channel {}; // Channel, and the voice channel of a Participant
    ParticipantLine participant; // Participant
};
[[nodiscard]] std::vector<ListRow> channel_list_rows(Snapshot const& snapshot, std::string_view workspace);

// The inbox: one group per workspace in workspace order, each with the workspace's text channels
// in the order its channel list shows them, collapsed categories included. Voice channels are
// places to meet, not conversations, so the inbox leaves them out.
struct InboxGroup {
    Workspace const* workspace {};
    std::vector<Channel const*> conversations;
};
[[nodiscard]] std::vector<InboxGroup> inbox_groups(Snapshot const& snapshot);
// The unread messages of every conversation the inbox lists: what its badge counts. Channels the
// inbox cannot reach (archived, voice, of a missing workspace or category) are left out, so the
// badge never counts messages the user has no way to open from it.
[[nodiscard]] std::uint64_t total_unread(Snapshot const& snapshot);

// The voice channel whose call the person is in, when any roster lists them.
[[nodiscard]] Channel const* voice_channel_of(Snapshot const& snapshot, std::string_view person);

} // namespace chat
