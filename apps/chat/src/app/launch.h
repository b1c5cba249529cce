// The process's start: the blob store, then the toolkit launcher with the chat's configuration.
#pragma once

#include <base/result.h>
#include <vrel_ui/launch.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

inline constexpr std::string_view application_id = "app.vrel.chat";

inline constexpr std::array<std::string_view, 21> scenario_names { "narrow", "history", "compact", "starter",
    "people", "thread-narrow", "collaboration", "context", "msgmenu", "attach", "attach-loading",
    "attach-error", "edit", "composer", "call", "share", "floating-call-attached", "floating-call",
    "floating-call-hover", "floating-call-returning", "floating-call-returned" };

// The launch configuration the process hands the launcher.
[[nodiscard]] vrel_ui::LaunchConfig launch_config();

// Renders one scenario of the demonstration content into a PNG file.
[[nodiscard]] base::Result<void, std::string> render_screenshot(vrel_ui::ScreenshotRequest const& request);
// The accessibility tree of one scenario of the demonstration content, after the frame its
// screenshot would show; the request's output is not used.
[[nodiscard]] base::Result<std::vector<vrel_ui::AccessNode>, std::string> dump_accessibility(
    vrel_ui::ScreenshotRequest const& request);

// Installs the process-wide blob store under its default root.
void install_blob_store();

} // namespace chat
