// The attachment picker: the popover above the composer listing the attachment directory's files,
// each a row that shares the file into the selected channel.
#pragma once

#include <app/attach_flow.h>
#include <app/view.h>

#include <vrel_ui/geometry.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// The image store's key for an entry's thumbnail: its path as text.
[[nodiscard]] std::string thumbnail_key(PickerEntry const& entry);
// A status that reports a failure, drawn in the error colour.
[[nodiscard]] bool is_failure_status(std::string_view status);

// Where the popover and its rows go for n entries above the composer's rect.
struct AttachPickerLayout {
    vrel_ui::Rect popover;
    std::vector<vrel_ui::Rect> rows; // the first min(n, row limit) entries
    std::size_t more {}; // entries past the row limit, which the popover cannot reach
};
[[nodiscard]] AttachPickerLayout layout_attach_picker(
    std::size_t n, vrel_ui::Rect composer, vrel_ui::Rect window, float s);

// Draws the open picker over everything but the tooltip; `dir` names the empty directory.
void draw_attach_picker(View& view, AttachState const& state, vrel_ui::Rect composer, std::string_view dir,
    vrel_ui::Point pointer);

} // namespace chat
