// The scroll position of a list anchored at its bottom, as chat message lists are: the latest item
// sits at the bottom of the viewport and stays there while new items arrive, until the user
// scrolls up; then what they look at stays in place instead.
//
//   // each frame, once the content is measured
//   float const content_top = scroll.place(viewport.y, viewport.bottom(), content_height, centre);
//   // between frames
//   scroll.wheel(notches * kWheelNotchPixels);
#pragma once

#include <optional>

namespace vrel_ui {

// Pixels one wheel notch scrolls a list.
inline constexpr float kWheelNotchPixels = 44;

class BottomAnchoredScroll {
public:
    // Places content `content_height` tall in the viewport [top, bottom] and returns the content's
    // top y. Content shorter than the viewport starts at the top. `reveal_centre` is the y of the
    // item to reveal, from the content's top, when request_reveal() asked for one and the item
    // is still there; the request is used up either way. Numbers that are not finite count as 0.
    float place(
        float top, float bottom, float content_height, std::optional<float> reveal_centre = std::nullopt);

    // Moves the content down (positive: towards older items) by `delta` pixels, within the ends
    // the last place() found; a positive change stops following the latest.
    void wheel(float delta);
    // Back to the latest item, following it again.
    void jump_to_latest();
    // Centres an item at the next place(); until then, content growth does not move the view.
    void request_reveal();
    // Starts `offset` pixels up from the latest, not following it unless that is 0 (as restored
    // views and screenshots start).
    void set_offset(float offset);

    // Pixels the content is pushed down from its latest-at-bottom position; 0 is at the latest.
    [[nodiscard]] float offset() const noexcept { return m_offset; }
    [[nodiscard]] bool following() const noexcept { return m_following; }
    [[nodiscard]] bool reveal_pending() const noexcept { return m_reveal_pending; }
    // The content height of the last place().
    [[nodiscard]] float previous_height() const noexcept { return m_previous_height; }

private:
    float m_offset {};
    bool m_following { true };
    float m_previous_height {};
    bool m_reveal_pending {};
    // The largest offset the last place() allowed (the smallest is always 0); none before the first.
    std::optional<float> m_max_offset;
};

} // namespace vrel_ui
