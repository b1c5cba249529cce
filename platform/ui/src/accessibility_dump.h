// The live accessibility dump: the root widget's tree written to a file after every frame that
// changes it, so automation outside the process can follow focus and regions.
#pragma once

#include <vrel_ui/accessibility.h>

#include <optional>
#include <span>
#include <string>

namespace vrel_ui {

class AccessibilityDump {
public:
    // NOTE: The file is replaced by a rename of PATH.tmp, so PATH's directory must be writable.
    explicit AccessibilityDump(std::string path);
    // The dump VREL_ACCESSIBILITY_DUMP names; nothing when it is unset or empty, so a window
    // without it never builds the tree.
    [[nodiscard]] static std::optional<AccessibilityDump> from_environment();

    // Writes the tree's JSON and a newline when it differs from what was last written. A failed
    // write is tried again on the next update; the problem is returned only for the first
    // failure after a success, so a loop can print it without repeating itself every frame.
    [[nodiscard]] std::optional<std::string> update(std::span<AccessNode const> nodes);

    [[nodiscard]] std::string const& path() const noexcept { return m_path; }

private:
    std::string m_path;
    std::string m_written;
    bool m_failing {};
};

} // namespace vrel_ui
