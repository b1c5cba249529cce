// The interaction layer: every pressable thing is a hit region recorded while drawing, in painting
// order, with the clip and the layer it was drawn in; input between frames is resolved against the
// regions of the last frame. Which thing is hovered, pressed and focused is carried from frame to
// frame by id, so it survives a list that changed under it.
//
//   // draw: record as you paint
//   regions.clear();
//   regions.push_clip(list_rect);
//   regions.add(row_rect, "chat.message:m_1", payload);
//   regions.pop_clip();
//   regions.push_layer(Layer::Popover); ... regions.pop_layer();
//   // between frames
//   if (auto const* clicked = interaction.on_pointer_up(pos)) ...
#pragma once

#include <vrel_ui/geometry.h>
#include <vrel_ui/layer.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrel_ui {

struct HitRegion {
    Rect rect; // as recorded, before clipping
    Rect visible; // the part inside the clip it was recorded under: what the pointer can hit
    std::string id; // the thing's identity: a resource address or a control id
    std::uint32_t payload {}; // the caller's own (an index into its targets)
    Layer layer { Layer::Base };
    bool focusable {}; // reachable with Tab
};

// The regions of one frame.
class HitRegions {
public:
    void clear();

    // Regions recorded until the matching pop are cut to this rect (intersected with any outer
    // clip); a region wholly outside is not recorded at all.
    void push_clip(Rect clip);
    void pop_clip();
    // Regions recorded until the matching pop go to `layer`. A layer starts unclipped, as its
    // drawing does (Scene::begin_layer): a popover opened from inside a scrolled list is not cut
    // by the list. The clips pushed inside it are popped before it is.
    void push_layer(Layer layer);
    void pop_layer();

    // Records a region in painting order; its index, or none when the clip hides it.
    std::optional<std::size_t> add(
        Rect rect, std::string id, std::uint32_t payload = 0, bool focusable = false);

    // The topmost region whose visible part contains `p`.
    [[nodiscard]] HitRegion const* hit(Point p) const;
    [[nodiscard]] std::optional<std::size_t> hit_index(Point p) const;
    // The first region, in recording order, with this id.
    [[nodiscard]] HitRegion const* find(std::string_view id) const;
    [[nodiscard]] std::span<HitRegion const> regions() const noexcept { return m_regions; }
    [[nodiscard]] std::size_t size() const noexcept { return m_regions.size(); }

private:
    std::vector<HitRegion> m_regions;
    std::vector<Rect> m_clips;
    std::vector<Layer> m_layers;
    std::vector<std::size_t> m_layer_clip_base; // per pushed layer: m_clips' size when it began
};

// Hovered, pressed and focused ids, carried between frames.
struct InteractionState {
    std::string hovered;
    std::string pressed; // held since a primary press on it
    std::string focused; // keyboard focus
    friend bool operator==(InteractionState const&, InteractionState const&) = default;
};

// Button behaviour over the regions of the last frame: a press arms the region under the
// pointer, and releasing over the same region clicks it (a release elsewhere cancels).
class Interaction {
public:
    [[nodiscard]] HitRegions& regions() noexcept { return m_regions; }
    [[nodiscard]] HitRegions const& regions() const noexcept { return m_regions; }
    [[nodiscard]] InteractionState const& state() const noexcept { return m_state; }

    // Each returns the region concerned, or null. Pointers stay valid until the next clear().
    HitRegion const* on_pointer_move(Point p);
    HitRegion const* on_pointer_down(Point p);
    HitRegion const* on_pointer_up(Point p); // the clicked region, if the press began on it
    void on_pointer_leave();

    [[nodiscard]] bool is_hovered(std::string_view id) const noexcept { return m_state.hovered == id; }
    [[nodiscard]] bool is_pressed(std::string_view id) const noexcept { return m_state.pressed == id; }
    [[nodiscard]] bool is_focused(std::string_view id) const noexcept { return m_state.focused == id; }

    // Keyboard focus over the focusable regions in recording order, wrapping; from no focus,
    // next lands on the first and previous on the last. The newly focused region, or null.
    HitRegion const* focus_next();
    HitRegion const* focus_previous();
    void set_focus(std::string id) { m_state.focused = std::move(id); }
    void clear_focus() { m_state.focused.clear(); }
    [[nodiscard]] HitRegion const* focused_region() const;

private:
    HitRegions m_regions;
    InteractionState m_state;
};

} // namespace vrel_ui
