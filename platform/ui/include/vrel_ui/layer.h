// The painting layers a frame is stacked in, shared by the scene's commands and the hit regions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrel_ui {

// Painting layers, lowest first. A region in a higher layer is hit before any region below it,
// whatever their recording order; within a layer the region recorded last wins.
enum class Layer : std::uint8_t { Base, Panel, Overlay, Popover, Tooltip };

inline constexpr std::size_t kLayerCount = static_cast<std::size_t>(Layer::Tooltip) + 1;

} // namespace vrel_ui
