// The launcher: parses the command line, then either opens the window and runs the frame loop
// or hands a screenshot or accessibility-dump request to the application, and ends the process.
#pragma once

#include <base/result.h>
#include <vrel_actions/executor.h>
#include <vrel_ui/accessibility.h>
#include <vrel_ui/geometry.h>
#include <vrel_ui/persist.h>
#include <vrel_ui/theme.h>
#include <vrel_ui/widget.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vrel_ui {

struct ScreenshotSize {
    std::uint32_t width {};
    std::uint32_t height {};
    friend bool operator==(ScreenshotSize, ScreenshotSize) = default;
};

// A request to render one scenario into a PNG file instead of opening a window.
struct ScreenshotRequest {
    std::optional<std::string> output;
    std::optional<std::string> scenario;
    std::optional<ScreenshotSize> size;
    std::optional<std::string> theme; // "light" or "dark"
    friend bool operator==(ScreenshotRequest const&, ScreenshotRequest const&) = default;
};

// The toolkit's side of a running application: what the application registers at start-up.
class App {
public:
    [[nodiscard]] vrel_actions::ActionRegistry& action_registry_mut() noexcept { return m_registry; }
    [[nodiscard]] vrel_actions::ActionRegistry const& action_registry() const noexcept { return m_registry; }

private:
    vrel_actions::ActionRegistry m_registry;
};

using OpenPersisted = std::function<base::Result<std::unique_ptr<PersistedDocument>, PersistError>(
    PersistOptions const& options)>;

struct LaunchConfig {
    std::string application_id;
    std::string title;
    std::vector<std::string> screenshot_scenarios;
    // Builds the root widget of the window.
    std::function<std::unique_ptr<Widget>()> build_root_widget;
    // Renders one screenshot; the error text is printed and the process exits 1.
    std::function<base::Result<void, std::string>(ScreenshotRequest const&)> render_screenshot;
    // The accessibility tree of one scenario, drawn as its screenshot would be (the request has
    // no output); the launcher prints it as JSON. The error text is printed and the process exits 1.
    std::function<base::Result<std::vector<AccessNode>, std::string>(ScreenshotRequest const&)>
        dump_accessibility;
    std::function<Size()> initial_window_size;
    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> may_close;
    // Opens the document the window works on, before the root widget is built. Without it the
    // document lives in memory only. A failure ends the process with its message.
    OpenPersisted open_persisted_state;
    // Registers the application's action decoders, before the root widget is built.
    std::function<void(App&)> register_actions;
};

namespace launch {

// What the command line asks for.
struct RunWindow { };
struct ListScenarios { };
struct Usage {
    int exit_code {}; // 0 for --help, 2 for a bad command line
    std::string message;
};
// --dump-accessibility: the scenario, size and theme of a screenshot, without its output.
struct DumpAccessibility {
    ScreenshotRequest view;
    friend bool operator==(DumpAccessibility const&, DumpAccessibility const&) = default;
};
using Invocation = std::variant<RunWindow, ListScenarios, ScreenshotRequest, DumpAccessibility, Usage>;

// Parses the arguments after the program name. Scenario names are checked against the
// configuration's; sizes must be WxH with both between 1 and 16384. --scenario, --size and
// --theme need --screenshot PATH or --dump-accessibility, and those two exclude each other.
[[nodiscard]] Invocation parse_command_line(std::vector<std::string> const& args, LaunchConfig const& config);

// The theme for a screenshot: dark when the request or VREL_UI_THEME says "dark"; VREL_UI_SCALE
// sets the interface scale, as for the window.
[[nodiscard]] Theme shot_theme(ScreenshotRequest const& request);
// The theme for the window: dark when VREL_UI_THEME is "dark"; VREL_UI_SCALE sets the scale.
[[nodiscard]] Theme window_theme();

// Runs the command line of this process (read from /proc/self/cmdline) and exits. The
// accessibility dump prints its JSON and a newline on stdout and exits 0; a program without the
// callback exits 2.
[[noreturn]] void run_or_exit(LaunchConfig const& config);
[[noreturn]] void run_or_exit(LaunchConfig const& config, std::vector<std::string> const& args);

// Wakes the window's frame loop from any thread, so work finished in the background is drawn
// without the loop having to poll.
void wake_ui_thread() noexcept;

} // namespace launch

} // namespace vrel_ui
