// The conversation switcher (Ctrl+K): a field over the window where typing a few letters of a
// channel's name and pressing Enter opens it, wherever it is. It finds channels through the
// chat's search catalog, so it matches the way search does (words, prefixes, small typos).
#pragma once

#include <app/view.h>
#include <doc/snapshot.h>

#include <vrel_ui/text_input.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

struct JumpResult {
    std::string channel;
    std::string title; // "# general"
    std::string place; // the workspace's name
    friend bool operator==(JumpResult const&, JumpResult const&) = default;
};

struct JumpState {
    vrel_ui::TextInput input { vrel_ui::TextInput::local() };
    std::vector<JumpResult> results;
    std::size_t highlighted {};
};

inline constexpr std::size_t max_jump_results = 8;

// The channels that match `query`, best first; with an empty query, the channels in the order of
// the snapshot. Archived channels are left out: they are not shown anywhere a jump could land.
[[nodiscard]] std::vector<JumpResult> jump_results(Snapshot const& snapshot, std::string_view query);

// The switcher's card, centred near the top of `window`.
[[nodiscard]] vrel_ui::Rect jump_rect(vrel_ui::Rect window, std::size_t results);

// Draws the switcher over everything, with a click-away region behind it and one region per
// result.
void draw_jump(View& view, JumpState& jump);

} // namespace chat
