/*
 * Turns a command line into one of five outcomes (usage text, the scenario list, a screenshot, an
 * accessibility dump or the window) and carries it out by ending the process with an exit code.
 * parse_command_line only classifies the arguments and returns an Invocation; run_or_exit then
 * dispatches it through the callbacks in LaunchConfig and always finishes with std::exit. Without
 * explicit arguments, the list is read from /proc/self/cmdline with the program name dropped. The
 * dark theme is chosen by --theme or VREL_UI_THEME, and the scale comes from VREL_UI_SCALE.
 */
#include <vrel_ui/launch.h>

#include <vrel_ui/accessibility_json.h>

#include "window.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vrel_ui::launch {

namespace {

// Largest accepted side for --size; the --size error message spells out the same 16384, so the two
// change together.
constexpr std::uint32_t max_shot_side = 16384;

std::string usage_text(LaunchConfig const& config)
{
    std::string const& id = config.application_id;
    // The pad is as wide as the id, so the OPTIONS line starts under the option columns of the
    // lines above whatever the program is called.
    std::string const pad(id.size(), ' ');
    return "usage: " + id + "                                 open the window\n" + "       " + id
        + " --screenshot PATH [OPTIONS]     render a scenario into a PNG file\n" + "       " + id
        + " --dump-accessibility [OPTIONS]  print a scenario's accessibility tree as JSON\n" + "       " + id
        + " --list-scenarios                print the scenario names\n" + "       " + pad
        + " OPTIONS: [--scenario NAME] [--size WxH] [--theme light|dark]";
}

// Comma-separated names for error messages; "(none)" when the config lists no scenarios.
std::string joined_scenarios(LaunchConfig const& config)
{
    std::string names;
    for (auto const& name : config.screenshot_scenarios)
        names += (names.empty() ? "" : ", ") + name;
    return names.empty() ? "(none)" : names;
}

std::optional<std::uint32_t> parse_side(std::string_view text)
{
    std::uint32_t value {};
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring `end` to reach the end of the text refuses trailing text such as "800px"; signs,
    // spaces, overflow (an error code), zero and sides above max_shot_side are refused too, so
    // "1280" gives 1280 while "0" or "99999" give nothing.
    if (ec != std::errc {} || end != text.data() + text.size() || value == 0 || value > max_shot_side)
        return std::nullopt;
    return value;
}

std::optional<ScreenshotSize> parse_size(std::string_view text)
{
    // Splits at the first lowercase 'x': "1280x800" gives 1280 and 800, while "1280x800x2" fails
    // because "800x2" has trailing text, and "x800" fails on its empty width.
    auto const x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    auto const w = parse_side(text.substr(0, x));
    auto const h = parse_side(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return ScreenshotSize { *w, *h };
}

// Exit code 2 marks a usage error; help text uses 0.
Usage bad(std::string message) { return Usage { 2, std::move(message) }; }

} // namespace

Invocation parse_command_line(std::vector<std::string> const& args, LaunchConfig const& config)
{
    ScreenshotRequest request;
    bool screenshot = false, dump = false, list = false;
    // One pass, left to right: the first bad argument returns at once, so --help only helps when
    // it comes before any error. A repeated option overwrites its earlier value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& arg = args[i];
        // Takes the next argument as this option's value by advancing i, so the value is never
        // parsed as an argument of its own; "--scenario --help" makes "--help" the scenario name.
        // At the last argument it returns nothing and leaves i alone.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (arg == "--help" || arg == "-h")
            return Usage { 0, usage_text(config) };
        if (arg == "--list-scenarios") {
            list = true;
        } else if (arg == "--screenshot") {
            auto path = value();
            if (!path || path->empty())
                return bad("--screenshot needs an output PATH\n" + usage_text(config));
            request.output = std::move(*path);
            screenshot = true;
        } else if (arg == "--dump-accessibility") {
            dump = true;
        } else if (arg == "--scenario") {
            auto name = value();
            if (!name)
                return bad("--scenario needs a NAME; valid scenarios: " + joined_scenarios(config));
            auto const& names = config.screenshot_scenarios;
            if (std::find(names.begin(), names.end(), *name) == names.end())
                return bad(
                    "unknown scenario \"" + *name + "\"; valid scenarios: " + joined_scenarios(config));
            request.scenario = std::move(*name);
        } else if (arg == "--size") {
            auto text = value();
            auto size = text ? parse_size(*text) : std::nullopt;
            if (!size)
                return bad("bad --size \"" + text.value_or("")
                    + "\"; expected WxH with each side from 1 to 16384, e.g. 1280x800");
            request.size = size;
        } else if (arg == "--theme") {
            auto name = value();
            if (!name || (*name != "light" && *name != "dark"))
                return bad("bad --theme \"" + name.value_or("") + "\"; valid themes: light, dark");
            request.theme = std::move(*name);
        } else {
            return bad("unknown argument \"" + arg + "\"\n" + usage_text(config));
        }
    }
    // Modes are settled only after every argument has been checked: --list-scenarios outranks
    // everything else, even an earlier --screenshot.
    if (list)
        return ListScenarios {};
    if (screenshot && dump)
        return bad("--screenshot and --dump-accessibility go separately\n" + usage_text(config));
    if (screenshot)
        return request;
    // The dump reuses the request as its view, so --scenario, --size and --theme apply to it as to
    // a screenshot; the unused output path stays empty.
    if (dump)
        return DumpAccessibility { std::move(request) };
    // Options with no mode to use them are refused rather than silently ignored.
    if (request.scenario || request.size || request.theme)
        return bad("--scenario, --size and --theme go with --screenshot PATH or --dump-accessibility\n"
            + usage_text(config));
    return RunWindow {};
}

// Only the exact value "dark" selects it; unset or any other value means light.
static bool env_says_dark()
{
    char const* value = std::getenv("VREL_UI_THEME");
    return value && std::string_view(value) == "dark";
}

// VREL_UI_SCALE, when it is a number from 0.5 to 4.
static std::optional<float> env_scale()
{
    char const* scale = std::getenv("VREL_UI_SCALE");
    if (!scale)
        return std::nullopt;
    float value {};
    auto const end = scale + std::char_traits<char>::length(scale);
    // A NaN fails both comparisons and is refused; a value that does not parse or lies outside 0.5
    // to 4 leaves the theme's own scale.
    if (std::from_chars(scale, end, value).ec == std::errc {} && value >= 0.5f && value <= 4.f)
        return value;
    return std::nullopt;
}

Theme shot_theme(ScreenshotRequest const& request)
{
    // An explicit --theme overrides VREL_UI_THEME; the scale still comes from the environment
    // either way.
    bool const dark = request.theme ? *request.theme == "dark" : env_says_dark();
    Theme theme = dark ? Theme::dark_theme() : Theme::light();
    theme.scale = env_scale().value_or(theme.scale);
    return theme;
}

Theme window_theme()
{
    Theme theme = env_says_dark() ? Theme::dark_theme() : Theme::light();
    theme.scale = env_scale().value_or(theme.scale);
    return theme;
}

static std::vector<std::string> own_arguments()
{
    // The file holds each argument followed by a NUL byte; if it cannot be read, the text is
    // empty, no arguments result and the window is opened.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string const all { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        // An empty argument between two NULs is kept as an empty string, so it still reaches the
        // parser and is reported as unknown.
        args.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

// The exit code of --dump-accessibility.
static int print_accessibility(LaunchConfig const& config, ScreenshotRequest const& view)
{
    char const* name = config.application_id.c_str();
    // Exit code 2 when the program has no dump callback, 1 when the dump or the write to stdout
    // fails, 0 otherwise.
    if (!config.dump_accessibility) {
        std::fprintf(stderr, "%s: this program has no accessibility dump\n", name);
        return 2;
    }
    auto const nodes = config.dump_accessibility(view);
    if (!nodes) {
        std::fprintf(stderr, "%s: accessibility dump failed: %s\n", name, nodes.error().c_str());
        return 1;
    }
    std::string const json = accessibility_json(*nodes) + "\n";
    // The flush is checked too, so an error held in the stdout buffer is reported here and not
    // lost at exit.
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write the accessibility dump to stdout\n", name);
        return 1;
    }
    return 0;
}

void run_or_exit(LaunchConfig const& config) { run_or_exit(config, own_arguments()); }

void run_or_exit(LaunchConfig const& config, std::vector<std::string> const& args)
{
    Invocation const command = parse_command_line(args, config);
    if (auto const* usage = std::get_if<Usage>(&command)) {
        // Help text goes to stdout with code 0; usage errors go to stderr with code 2.
        std::fprintf(usage->exit_code == 0 ? stdout : stderr, "%s\n", usage->message.c_str());
        std::exit(usage->exit_code);
    }
    if (std::holds_alternative<ListScenarios>(command)) {
        for (auto const& name : config.screenshot_scenarios)
            std::printf("%s\n", name.c_str());
        std::exit(0);
    }
    if (auto const* request = std::get_if<ScreenshotRequest>(&command)) {
        if (!config.render_screenshot) {
            std::fprintf(stderr, "%s: this program has no screenshot mode\n", config.application_id.c_str());
            std::exit(2);
        }
        auto const result = config.render_screenshot(*request);
        if (!result) {
            std::fprintf(
                stderr, "%s: screenshot failed: %s\n", config.application_id.c_str(), result.error().c_str());
            std::exit(1);
        }
        std::fflush(stdout);
        std::exit(0);
    }
    if (auto const* dump = std::get_if<DumpAccessibility>(&command))
        std::exit(print_accessibility(config, dump->view));
    // Only RunWindow is left here; run_window's result becomes the exit code.
    std::exit(run_window(config));
}

} // namespace vrel_ui::launch
