// The bottom-anchored scroll position, placed once per frame.
#include <vrel_ui/scroll.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vrel_ui {

namespace {

// Within half a pixel of the latest counts as at it: fractional layouts never land on exactly 0.
constexpr float kFollowSlack = 0.5f;

float finite_or_zero(float value) noexcept { return std::isfinite(value) ? value : 0; }

} // namespace

float BottomAnchoredScroll::place(
    float top, float bottom, float content_height, std::optional<float> reveal_centre)
{
    top = finite_or_zero(top);
    bottom = finite_or_zero(bottom);
    float const height = std::max(finite_or_zero(content_height), 0.f);

    // What the user looks at stays in place when content arrives below it.
    if (!m_following && !m_reveal_pending && m_previous_height > 0)
        m_offset += height - m_previous_height;

    float const base = height > bottom - top ? bottom - height : top;
    float const lowest = std::min(bottom - height, top);

    if (std::exchange(m_reveal_pending, false) && reveal_centre && std::isfinite(*reveal_centre))
        m_offset = (top + bottom) / 2 - base - *reveal_centre;

    float const y = std::clamp(base + m_offset, lowest, top);
    m_offset = y - base;
    m_following = m_offset <= kFollowSlack;
    m_previous_height = height;
    m_max_offset = top - base;
    return y;
}

void BottomAnchoredScroll::wheel(float delta)
{
    if (!std::isfinite(delta))
        return;
    if (delta > 0)
        m_following = false;
    m_offset += delta;
    // Clamped now, not at the next frame: scrolling past an end and straight back moves at once.
    if (m_max_offset)
        m_offset = std::clamp(m_offset, 0.f, *m_max_offset);
}

void BottomAnchoredScroll::jump_to_latest()
{
    m_offset = 0;
    m_following = true;
}

void BottomAnchoredScroll::request_reveal()
{
    m_reveal_pending = true;
    m_offset = 0;
    m_following = false;
}

void BottomAnchoredScroll::set_offset(float offset)
{
    m_offset = std::max(finite_or_zero(offset), 0.f);
    m_following = m_offset <= kFollowSlack;
}

} // namespace vrel_ui
