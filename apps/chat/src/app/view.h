// What every drawing function of the chat window works with during one draw: the toolkit's
// drawing objects, the interface scale, and the hit regions being recorded.
#pragma once

#include <app/hit_target.h>

#include <vrel_ui/image_store.h>
#include <vrel_ui/interaction.h>
#include <vrel_ui/permissions.h>
#include <vrel_ui/scene.h>
#include <vrel_ui/text.h>
#include <vrel_ui/theme.h>
#include <vrel_ui/widget.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace chat {

// The frame's hit regions with their targets (region i's payload is the index of its target),
// and the hovered, pressed and focused ids the toolkit's interaction layer carries between frames.
class Hits {
public:
    void clear()
    {
        m_interaction.regions().clear();
        m_targets.clear();
    }
    // Records a region over `rect` for `target` in painting order; labelled regions are the
    // ones keyboard focus and accessibility reach.
    void add(vrel_ui::Rect rect, HitTarget target)
    {
        auto id = region_id(target, rect);
        bool const labelled = is_labelled(target);
        if (m_interaction.regions().add(rect, std::move(id), std::uint32_t(m_targets.size()), labelled))
            m_targets.push_back(std::move(target));
    }
    void push_clip(vrel_ui::Rect clip) { m_interaction.regions().push_clip(clip); }
    void pop_clip() { m_interaction.regions().pop_clip(); }
    void push_layer(vrel_ui::Layer layer) { m_interaction.regions().push_layer(layer); }
    void pop_layer() { m_interaction.regions().pop_layer(); }

    [[nodiscard]] vrel_ui::HitRegions const& regions() const noexcept { return m_interaction.regions(); }
    [[nodiscard]] vrel_ui::Interaction& interaction() noexcept { return m_interaction; }
    [[nodiscard]] vrel_ui::Interaction const& interaction() const noexcept { return m_interaction; }
    [[nodiscard]] HitTarget const& target_of(vrel_ui::HitRegion const& region) const
    {
        return m_targets[region.payload];
    }
    [[nodiscard]] HitTarget const* target_at(vrel_ui::Point p) const
    {
        auto const* region = regions().hit(p);
        return region ? &m_targets[region->payload] : nullptr;
    }
    // Whether the pointer rests on the region with this id (as of the last pointer event).
    [[nodiscard]] bool hovered(std::string_view id) const noexcept { return m_interaction.is_hovered(id); }

private:
    vrel_ui::Interaction m_interaction;
    std::vector<HitTarget> m_targets;
};

struct View {
    vrel_ui::DrawContext& draw; // for toolkit widgets that draw themselves
    vrel_ui::Scene& scene;
    vrel_ui::TextRenderer& text;
    vrel_ui::Theme const& theme;
    float s { 1 }; // interface scale
    double now {};
    Hits& hits;
    vrel_ui::ImageStore& images;
    vrel_ui::PermissionContext const& permissions;
    vrel_ui::Rect window; // the app's bounds
};

} // namespace chat
