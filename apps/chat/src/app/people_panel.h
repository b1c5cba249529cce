// The right panel's content while no thread is open: the members of the selected workspace.
#pragma once

#include <app/chat_state.h>
#include <app/view.h>

namespace chat {

// The panel in `panel`: title and close button, the count line and one row per member, as many
// as fit (the panel does not scroll).
void draw_people_panel(View& view, ChatState const& state, vrel_ui::Rect panel);

} // namespace chat
