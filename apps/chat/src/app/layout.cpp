/*
 * Derives the chat window's regions from a LayoutInput with no state of its own. modes_for picks
 * narrow and compact from the scaled width. The content edges, and from them the header, composer
 * and list, are computed first, then the sliding sidebar and right panel, which overlay the
 * content in narrow and compact modes.
 */
#include <app/layout.h>

#include <algorithm>

namespace chat {

std::optional<Modes> modes_for(float width, float s) noexcept
{
    float const logical = width / std::max(s, 1.f);
    // The negated test also rejects NaN. Scales below 1 count as 1, and 1600 at scale 2 gives 800:
    // not narrow (800 ≥ 760) but compact (800 < 1040).
    if (!(logical >= 1))
        return std::nullopt;
    return Modes { logical < narrow_below, logical < compact_below };
}

float composer_wrap_width(float content_left, float content_right) noexcept
{
    return std::max(content_right - content_left - 48, 40.f);
}

float composer_height(float text_height, float s) noexcept
{
    // Grows one pixel per pixel of text beyond 19·s; at s = 1, text 60 high gives 76 + 41 = 117,
    // and the result is clamped to 76..200.
    return std::clamp(76 * s + std::max(0.f, text_height - 19 * s), 76 * s, 200 * s);
}

float content_left_of(LayoutInput const& in) noexcept
{
    return !in.modes.narrow && in.sidebar_shown ? in.window.x + sidebar_width : in.window.x;
}

float content_right_of(LayoutInput const& in) noexcept
{
    return !in.modes.compact && in.right_shown ? in.window.right() - right_panel_width : in.window.right();
}

FrameLayout compute_layout(LayoutInput const& in) noexcept
{
    using vrel_ui::Rect;
    FrameLayout out;
    out.window = in.window;
    out.s = in.s;
    out.modes = in.modes;
    float const x0 = in.window.x, y0 = in.window.y, x1 = in.window.right(), y1 = in.window.bottom();
    float const s = in.s;
    out.content_left = content_left_of(in);
    out.content_right = content_right_of(in);

    // In narrow mode the sidebar slides over the content: eased 0 puts it fully off-screen at x0 −
    // 316, and 0.5 at x0 − 158.
    out.sidebar_x = in.modes.narrow ? x0 - sidebar_width * (1 - in.sidebar_eased) : x0;
    out.sidebar = Rect { out.sidebar_x, y0, sidebar_width, y1 - y0 };
    out.sidebar_visible = in.modes.narrow ? in.sidebar_eased > 0 : in.sidebar_shown;

    out.header = Rect::from_edges(out.content_left, y0, out.content_right, y0 + 60 * s);
    float const h = composer_height(in.composer_text_height, s);
    out.composer = Rect::from_edges(out.content_left + 14, y1 - 12 - h, out.content_right - 14, y1 - 12);
    out.list = Rect::from_edges(out.content_left, out.header.bottom(), out.content_right, out.composer.y - 6);

    if (!in.modes.compact) {
        if (in.right_shown)
            out.right_panel = Rect::from_edges(x1 - right_panel_width, y0, x1, y1);
    } else if (in.thread_open && in.right_shown) {
        // A thread needs the room of the whole window to be read in a compact one.
        out.right_panel = in.window;
    } else if (in.right_eased > 0) {
        float const left = x1 - right_panel_width * in.right_eased;
        out.right_panel = Rect::from_edges(left, y0, left + right_panel_width, y1);
    }

    bool const thread_covers = in.modes.compact && in.thread_open && in.right_shown;
    out.toggle_present = !thread_covers && (in.modes.narrow || !in.sidebar_shown);
    float const header_middle = out.header.y + out.header.h / 2;
    out.toggle = Rect { out.content_left + 12, header_middle - 16, 32, 32 };
    // 54 clears the toggle, which spans 12 to 44 from content_left.
    out.header_inset = out.toggle_present ? 54 : 18;
    return out;
}

} // namespace chat
