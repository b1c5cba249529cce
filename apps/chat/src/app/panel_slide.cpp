/*
 * Eases a side panel's progress towards 1 while it should show and towards 0 while it should not.
 * Whether it shows comes from the override, else from the open choice while the panel is outside
 * its mode. tick remembers the mode, snaps on the first call, and drops the override whenever the
 * mode changes. Each frame it moves the progress by 1 - e^(-14·dt) of the remaining distance, with
 * dt capped at 0.1 s.
 */
#include <app/panel_slide.h>

#include <algorithm>
#include <cmath>

namespace chat {

bool PanelSlide::shown() const noexcept
{
    if (m_override)
        return *m_override;
    return m_open_choice && !m_last_mode.value_or(false);
}

float PanelSlide::eased() const noexcept
{
    float const p = std::clamp(m_progress, 0.f, 1.f);
    return 1 - (1 - p) * (1 - p) * (1 - p);
}

void PanelSlide::snap() noexcept { m_progress = shown() ? 1.f : 0.f; }

bool PanelSlide::tick(bool in_mode, double now) noexcept
{
    if (!m_last_mode) {
        m_last_mode = in_mode;
        m_last_tick = now;
        snap();
        return false;
    }
    if (*m_last_mode != in_mode) {
        m_last_mode = in_mode;
        m_override.reset();
    }
    float const target = shown() ? 1.f : 0.f;
    double const dt = m_last_tick ? std::clamp(now - *m_last_tick, 0.0, 0.1) : 0.0;
    m_last_tick = now;
    m_progress += float(1 - std::exp(-14 * dt)) * (target - m_progress);
    if (std::abs(m_progress - target) < 0.001f) {
        m_progress = target;
        return false;
    }
    return true;
}

} // namespace chat
