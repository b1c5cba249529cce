// Hit regions and the button behaviour over them.
#include <vrel_ui/interaction.h>

#include <base/verify.h>

#include <utility>

namespace vrel_ui {

// ---- HitRegions ----

void HitRegions::clear()
{
    m_regions.clear();
    m_clips.clear();
    m_layers.clear();
    m_layer_clip_base.clear();
}

void HitRegions::push_clip(Rect clip)
{
    std::size_t const base = m_layer_clip_base.empty() ? 0 : m_layer_clip_base.back();
    if (m_clips.size() > base) {
        // Nothing shows through a clip that misses its outer clip; an empty rect keeps it so.
        clip = intersection(clip, m_clips.back()).value_or(Rect {});
    }
    m_clips.push_back(clip);
}

void HitRegions::pop_clip()
{
    std::size_t const base = m_layer_clip_base.empty() ? 0 : m_layer_clip_base.back();
    VERIFY(m_clips.size() > base);
    m_clips.pop_back();
}

void HitRegions::push_layer(Layer layer)
{
    m_layers.push_back(layer);
    m_layer_clip_base.push_back(m_clips.size());
}

void HitRegions::pop_layer()
{
    VERIFY(!m_layers.empty());
    VERIFY(m_clips.size() == m_layer_clip_base.back());
    m_layers.pop_back();
    m_layer_clip_base.pop_back();
}

std::optional<std::size_t> HitRegions::add(Rect rect, std::string id, std::uint32_t payload, bool focusable)
{
    std::size_t const base = m_layer_clip_base.empty() ? 0 : m_layer_clip_base.back();
    std::optional<Rect> visible;
    if (m_clips.size() > base)
        visible = intersection(rect, m_clips.back());
    else if (rect.w > 0 && rect.h > 0) // also false for NaN extents
        visible = rect;
    if (!visible)
        return std::nullopt;
    Layer const layer = m_layers.empty() ? Layer::Base : m_layers.back();
    m_regions.push_back(HitRegion { rect, *visible, std::move(id), payload, layer, focusable });
    return m_regions.size() - 1;
}

std::optional<std::size_t> HitRegions::hit_index(Point p) const
{
    std::optional<std::size_t> best;
    // Walking back, the first region found in a layer is the last recorded there; only a higher
    // layer can take its place.
    for (std::size_t i = m_regions.size(); i-- > 0;) {
        HitRegion const& region = m_regions[i];
        if (best && region.layer <= m_regions[*best].layer)
            continue;
        if (region.visible.contains(p)) {
            best = i;
            if (region.layer == Layer::Tooltip)
                break;
        }
    }
    return best;
}

HitRegion const* HitRegions::hit(Point p) const
{
    std::optional<std::size_t> const index = hit_index(p);
    return index ? &m_regions[*index] : nullptr;
}

HitRegion const* HitRegions::find(std::string_view id) const
{
    for (HitRegion const& region : m_regions) {
        if (region.id == id)
            return &region;
    }
    return nullptr;
}

// ---- Interaction ----

HitRegion const* Interaction::on_pointer_move(Point p)
{
    HitRegion const* const over = m_regions.hit(p);
    m_state.hovered = over ? over->id : std::string();
    return over;
}

HitRegion const* Interaction::on_pointer_down(Point p)
{
    HitRegion const* const over = on_pointer_move(p);
    m_state.pressed = over ? over->id : std::string();
    return over;
}

HitRegion const* Interaction::on_pointer_up(Point p)
{
    HitRegion const* const over = on_pointer_move(p);
    std::string const pressed = std::exchange(m_state.pressed, std::string());
    // Ids, not indices: the press may have been a few frames ago, on regions since recorded anew.
    if (!over || pressed.empty() || over->id != pressed)
        return nullptr;
    return over;
}

void Interaction::on_pointer_leave()
{
    // The press stays armed: the release still arrives (the pointer is grabbed while a button is
    // down) and cancels it unless it comes back over the same region.
    m_state.hovered.clear();
}

namespace {

// The focusable region `step` (+1 or -1) away from the focused one in recording order, wrapping.
// Regions sharing the focused id are stepped over, so a control recorded twice cannot hold Tab
// in place.
HitRegion const* step_focus(std::span<HitRegion const> regions, std::string_view focused, int step)
{
    std::size_t const n = regions.size();
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < n && !focused.empty(); ++i) {
        if (regions[i].focusable && regions[i].id == focused) {
            at = i;
            break;
        }
    }
    // From nothing (or from a region that is gone), forward lands on the first and backward on
    // the last: start just outside the end it walks in from.
    std::size_t const start = at ? *at : step > 0 ? n - 1 : 0;
    for (std::size_t k = 1; k <= n; ++k) {
        std::size_t const i = step > 0 ? (start + k) % n : (start + n - k) % n;
        if (regions[i].focusable && regions[i].id != focused)
            return &regions[i];
    }
    return at ? &regions[*at] : nullptr;
}

} // namespace

HitRegion const* Interaction::focus_next()
{
    HitRegion const* const next = step_focus(m_regions.regions(), m_state.focused, +1);
    if (next)
        m_state.focused = next->id;
    return next;
}

HitRegion const* Interaction::focus_previous()
{
    HitRegion const* const previous = step_focus(m_regions.regions(), m_state.focused, -1);
    if (previous)
        m_state.focused = previous->id;
    return previous;
}

HitRegion const* Interaction::focused_region() const
{
    if (m_state.focused.empty())
        return nullptr;
    return m_regions.find(m_state.focused);
}

} // namespace vrel_ui
