// The eased open and close state of a side panel: it follows the window's width mode unless the
// user chose otherwise, and slides rather than jumps.
#pragma once

#include <optional>

namespace chat {

class PanelSlide {
public:
    [[nodiscard]] static PanelSlide open() noexcept { return PanelSlide(true); }
    [[nodiscard]] static PanelSlide closed() noexcept { return PanelSlide(false); }

    // Feeds the panel its width mode (narrow for the sidebar, compact for the right panel) and
    // moves it towards its target; true while it is still moving. The first call snaps.
    bool tick(bool in_mode, double now) noexcept;

    // Whether the panel is meant to be shown: the override, else the open choice outside its mode.
    [[nodiscard]] bool shown() const noexcept;
    // 1 - (1 - p)^3 with p clamped to 0..1.
    [[nodiscard]] float eased() const noexcept;
    [[nodiscard]] float progress() const noexcept { return m_progress; }

    // A click on the panel's toggle: show it if hidden, hide it if shown.
    void toggle() noexcept { m_override = !shown(); }
    void set_override(std::optional<bool> value) noexcept { m_override = value; }
    [[nodiscard]] std::optional<bool> override_value() const noexcept { return m_override; }
    void set_open_choice(bool open) noexcept { m_open_choice = open; }
    // Puts the panel at its target at once (screenshots, first frames).
    void snap() noexcept;

private:
    explicit PanelSlide(bool open) noexcept
        : m_progress(open ? 1.f : 0.f)
        , m_open_choice(open)
    {
    }

    std::optional<double> m_last_tick;
    float m_progress {};
    bool m_open_choice {};
    std::optional<bool> m_override;
    std::optional<bool> m_last_mode;
};

} // namespace chat
