// One message as the conversation draws it, in the main list or in the thread panel: measuring
// its parts and painting them with their hit regions. Shared by message_list.cpp and
// thread_panel.cpp; not part of the conversation's public interface.
#pragma once

#include <app/chat_state.h>
#include <app/conversation.h>
#include <app/message_layout.h>
#include <app/view.h>

#include <vrel_ui/color.h>
#include <vrel_ui/geometry.h>

#include <string>
#include <string_view>

namespace chat {

// Rich text (a body with mentions) is set tighter than plain text.
inline constexpr float rich_line_height_factor = 0.8928571f;
inline constexpr float body_size = 15;

// Where the item is drawn: the main list has pressable reactions, the edited marker and the
// replies row; the thread panel shows reactions as plain pills.
enum class ItemPlace : unsigned char { List, Thread };

struct ItemPainter {
    View& view;
    ChatState const& state;
    ConversationFields& fields;
    ListMetrics metrics;
    ItemPlace place { ItemPlace::List };
    float text_x {}; // the text column's left edge
    float width {}; // the text column's width
    vrel_ui::Color surface; // what the items are drawn on
    // The part of the window that shows (the list's clip): parts wholly outside it are skipped.
    float visible_top {};
    float visible_bottom {};

    // What measuring found, in the list: guesses replaced by measured heights add up here.
    float refined {};

    // Whether something from `top`, `height` tall, would show.
    [[nodiscard]] bool shows(float top, float height) const noexcept
    {
        return top < visible_bottom && top + height > visible_top;
    }
};

[[nodiscard]] ListMetrics measure_metrics(View& view);

// What an author looks like: the name above their messages, its colour, the avatar's name (empty
// for an unknown author, whose avatar shows "?") and colour.
struct AuthorLook {
    std::string name;
    vrel_ui::Color colour;
    std::string avatar_name;
};
[[nodiscard]] AuthorLook author_look(
    ChatState const& state, vrel_ui::Theme const& theme, std::string_view author);

// Whether a body not measured before may be guessed from its length, for an item far from what
// shows: a channel of thousands of messages opens without shaping them all.
enum class Measure : unsigned char { Exact, MayGuess };

// The heights of a message's parts at the painter's width (cached by message id).
[[nodiscard]] ItemLayout measure_item(ItemPainter& painter, Message const& message, bool first_of_group,
    ReplySummary const* replies, Measure measure = Measure::Exact);

// Paints the item whose box is `row` (the full width of its list) with the layout measured for
// it, and records its regions: the row's context menu first, so the parts inside win.
void draw_item(ItemPainter& painter, Message const& message, ItemLayout const& layout, vrel_ui::Rect row,
    ReplySummary const* replies);

// The author's avatar for a group starting at `group_top`.
void draw_group_avatar(ItemPainter& painter, std::string_view author, float row_left, float group_top);

} // namespace chat
