// The parts of a message item under its text: the edit field with its buttons, the reaction
// pills and the replies row. Internal to the conversation's drawing.
#pragma once

#include <app/message_item.h>

namespace chat {

inline constexpr float edit_button_height = 24;

// The room of the message's reactions row at the painter's width, 0 without reactions.
[[nodiscard]] float measure_reactions(ItemPainter& painter, Message const& message);

// The edit field in place of the body (its text `layout.body` tall), then the hint and the Save
// and Cancel buttons under it.
void draw_edit_block(ItemPainter& painter, ItemLayout const& layout, float top);
// The pills from `top` (the gap above them included).
void draw_reactions(ItemPainter& painter, Message const& message, float top);
// The row whose top is `top`: repliers' avatars, the count, the latest reply's time.
void draw_replies_row(ItemPainter& painter, Message const& message, ReplySummary const& replies, float top);

} // namespace chat
