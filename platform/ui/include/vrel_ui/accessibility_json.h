// The accessibility tree as JSON, for scripts and tests that read what the window offers
// without a screen reader.
#pragma once

#include <vrel_ui/accessibility.h>

#include <span>
#include <string>
#include <string_view>

namespace vrel_ui {

// The lower-case name of a role, with words joined by "-" ("toggle-button", "list-item").
[[nodiscard]] std::string_view role_name(Role role) noexcept;

// One JSON array, one object per node, on one line:
//   {"role":"button","id":"…","label":"…","description":"…","kind":"…",
//    "rect":{"x":0,"y":0,"w":10.5,"h":20},"states":["focusable",…],"children":[…]}
// "id", "label", "description" and "kind" appear only when non-empty; "states" and "children"
// always, possibly empty. States come in the order focusable, focused, pressed (pressed is
// true), checkable (pressed has a value), destructive. Rect numbers are rounded to at most two
// decimals; a coordinate that is not finite is null. The same nodes always give the same bytes.
[[nodiscard]] std::string accessibility_json(std::span<AccessNode const> nodes);

} // namespace vrel_ui
