// The navigation column at the window's left: the workspace rail, the channel list of the
// selected workspace or the inbox, and the identity bar; and the scrim behind it in narrow windows.
// Drawing only reads the state and records hit regions; what a press does is the event side's.
#pragma once

#include <app/chat_state.h>
#include <app/layout.h>
#include <app/view.h>

#include <vrel_ui/text_input.h>

namespace chat {

// Rail, channel list (or inbox) and identity bar at the layout's sidebar rect. The rename field
// is placed and drawn in the row or heading being renamed.
void draw_sidebar(
    View& view, ChatState const& state, FrameLayout const& layout, vrel_ui::TextInput& rename_field);

// In a narrow window, while the sidebar is on screen: the dimmed content beside it, which
// dismisses the sidebar when pressed. Nothing otherwise.
void draw_scrim(View& view, ChatState const& state, FrameLayout const& layout);

} // namespace chat
