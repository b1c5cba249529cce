// Driving the real chat window as a person would: a private X server, a fresh home, the program
// started on it, input through xdotool (the XTEST extension, so the window gets the same events a
// keyboard and mouse give), and what the window shows read back from the accessibility tree it
// writes to $VREL_ACCESSIBILITY_DUMP after every frame that changed it.
//
// Nothing here knows a coordinate: every place is a node's rect in the latest dump, moved by the
// window's position on the screen. Every wait is bounded and, when it runs out, says what it was
// waiting for, with the last dump and the program's stderr.
//
// Xlib stays in window_driver.cpp: its macros (None, Status, Bool) would rewrite names in the
// headers of the tests.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace e2e {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Generous: under AddressSanitizer the first frame alone can take seconds.
inline constexpr std::chrono::milliseconds start_limit = 40s;
inline constexpr std::chrono::milliseconds step_limit = 15s;

// ---- Reading the accessibility dump -------------------------------------------------------------

struct Rect {
    double x {}, y {}, w {}, h {};
};

// The first node, depth-first from the root array, that `match` accepts.
[[nodiscard]] Json const* find_node(Json const& tree, std::function<bool(Json const&)> const& match);
[[nodiscard]] Json const* find_id(Json const& tree, std::string_view id);
[[nodiscard]] Json const* find_id_prefix(Json const& tree, std::string_view prefix);
// The first node with the prefix whose label holds `text`.
[[nodiscard]] Json const* find_labelled(Json const& tree, std::string_view id_prefix, std::string_view text);
[[nodiscard]] std::string id_of(Json const& node);
[[nodiscard]] std::string label_of(Json const& node);
[[nodiscard]] Rect rect_of(Json const& node);
[[nodiscard]] bool is_focused(Json const& node);
// Accepts a node with the id and rect of `node`: the same region where it was.
[[nodiscard]] std::function<bool(Json const&)> same_node(Json const& node);
// The id of the keyboard-focused node below the root; an open menu's highlighted item wins over
// the region the menu was opened on.
[[nodiscard]] std::optional<std::string> focused_id(Json const& tree);
// The ids of the focusable nodes below the root, in the dump's (painting) order.
[[nodiscard]] std::vector<std::string> focusable_ids(Json const& tree);
// The ListItem children of the "message-list" node; empty when there is none.
[[nodiscard]] std::vector<Json> message_items(Json const& tree);
// The item labelled `label` in the open context menu; null when there is none.
[[nodiscard]] Json const* find_menu_item(Json const& tree, std::string_view label);

// ---- The world around the window ----------------------------------------------------------------

// X windows go by number here, keeping Xlib out of this header; `display` names a server (":3"),
// or $DISPLAY when empty.
//
// The window named `title`, depth-first from the root; none when there is none or the display
// cannot be opened.
[[nodiscard]] std::optional<unsigned long> find_window(std::string const& display, std::string_view title);
// Sends `window` what a window manager sends for its close button; false when the display cannot
// be opened.
bool press_close_button(std::string const& display, unsigned long window);

// An Xvfb server of its own on a free display number, ended with the object.
class XServer {
public:
    XServer() = default;
    XServer(XServer const&) = delete;
    XServer& operator=(XServer const&) = delete;
    ~XServer();
    // Starts the server; the log goes to `log`. Fails with the reason.
    [[nodiscard]] ::testing::AssertionResult start(fs::path const& log);
    [[nodiscard]] std::string const& display() const noexcept { return m_display; }

private:
    pid_t m_pid {};
    std::string m_display;
};

// Owns the CLIPBOARD selection of a display and hands out UTF-8 text (or a PNG picture) to whoever
// asks (TARGETS, UTF8_STRING and image/png requests), from a thread of its own, so that the window
// can paste text that xdotool cannot type reliably, and screenshots.
class Clipboard {
public:
    explicit Clipboard(std::string display);
    Clipboard(Clipboard const&) = delete;
    Clipboard& operator=(Clipboard const&) = delete;
    ~Clipboard();
    // Takes the selection with this text; fails when the server would not give it.
    [[nodiscard]] ::testing::AssertionResult offer(std::string text);
    // Takes the selection with a picture and no text, as a screenshot tool does.
    [[nodiscard]] ::testing::AssertionResult offer_png(std::string png);
    // How many times the text was handed out.
    [[nodiscard]] int served() const;

private:
    [[nodiscard]] ::testing::AssertionResult take(std::string text, std::string png);
    struct State;
    std::unique_ptr<State> m_state;
};

// A home of its own: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR under one
// temporary folder, with a runtime identity naming the local person.
struct Home {
    fs::path root;
    [[nodiscard]] fs::path data() const { return root / "data"; }
    [[nodiscard]] fs::path config() const { return root / "config"; }
    [[nodiscard]] fs::path runtime() const { return root / "runtime"; }
    [[nodiscard]] fs::path workspace_file() const { return data() / "vrel-chat" / "workspace.automerge"; }
    [[nodiscard]] fs::path dump_file() const { return root / "accessibility.json"; }
    // More variables for the program's environment (its VREL_* are otherwise dropped).
    std::vector<std::pair<std::string, std::string>> env;
};
[[nodiscard]] Home make_home(std::string_view test_name, std::string_view person_name);

// A PNG of width x height pixels all of colour `rgb`: one a test can find again on screen.
[[nodiscard]] std::string solid_png(int width, int height, std::uint32_t rgb);

struct ToolOutput {
    int status { -1 };
    std::string out;
    std::string err;
};
// Runs vrel-doc on its arguments.
[[nodiscard]] ToolOutput vrel_doc(std::vector<std::string> const& args);

// ---- The window ----------------------------------------------------------------------------------

// One run of vrel-chat on a home and a display, driven through xdotool. Destroying it kills a
// program that is still running.
class ChatWindow {
public:
    ChatWindow(Home const& home, XServer const& server);
    ChatWindow(ChatWindow const&) = delete;
    ChatWindow& operator=(ChatWindow const&) = delete;
    ~ChatWindow();

    // Waits until the window is on screen, has input focus and its dump shows the channel list.
    [[nodiscard]] ::testing::AssertionResult wait_started();
    // Polls the dump until `ready` accepts it; `what` names the awaited state in the failure.
    [[nodiscard]] ::testing::AssertionResult wait_for(std::string_view what,
        std::function<bool(Json const&)> const& ready, std::chrono::milliseconds limit = step_limit);
    // The latest dump that parsed (re-read now).
    [[nodiscard]] Json const& dump();
    // The node with this id in a fresh dump; fails naming it.
    [[nodiscard]] ::testing::AssertionResult node(std::string_view id, Json& found);
    // Polls the dump until the open context menu, named `what` in the failure, has the item
    // labelled `label`.
    [[nodiscard]] ::testing::AssertionResult wait_for_menu_item(
        std::string_view what, std::string_view label, Json& found);

    // The mouse: over the centre of a node's rect, then a click of `button` (1 left, 3 right).
    [[nodiscard]] ::testing::AssertionResult hover(Json const& node);
    [[nodiscard]] ::testing::AssertionResult click(Json const& node, int button = 1);
    // The keyboard: ASCII text, and key chords in xdotool's names ("ctrl+a", "Return").
    [[nodiscard]] ::testing::AssertionResult type(std::string_view ascii);
    [[nodiscard]] ::testing::AssertionResult key(std::initializer_list<std::string_view> chords);

    // Tab (or Shift+Tab, whichever way is shorter) until the node with `id` has keyboard focus;
    // bounded by the number of focusable nodes.
    [[nodiscard]] ::testing::AssertionResult tab_to(std::string const& id);
    // Presses `chord` until the node with `id` is focused, at most `limit` times.
    [[nodiscard]] ::testing::AssertionResult press_until_focused(
        std::string_view chord, std::string const& id, int limit);

    // A file manager's drop of `file` onto the middle of the window: the XDND protocol from a
    // window of the test's own, the file offered as a "text/uri-list". Succeeds once the window
    // said it has finished with the drop.
    [[nodiscard]] ::testing::AssertionResult drop(fs::path const& file);
    // How many pixels of the window inside `rect` (window coordinates) have this colour, give or
    // take `tolerance` per channel; none when the screen cannot be read.
    [[nodiscard]] std::optional<int> count_colour(Rect rect, std::uint32_t rgb, int tolerance = 8);

    // What the window manager sends for the close button; then the program must end with 0.
    [[nodiscard]] ::testing::AssertionResult close();

    // The last dump and the program's stderr, for a failure message.
    [[nodiscard]] std::string diagnostics() const;

private:
    [[nodiscard]] ::testing::AssertionResult xdotool(std::vector<std::string> args);
    [[nodiscard]] ::testing::AssertionResult failure(std::string_view what) const;
    bool read_dump();
    [[nodiscard]] std::optional<std::pair<int, int>> window_origin();

    Home m_home;
    std::string m_display;
    pid_t m_pid {};
    std::optional<int> m_status;
    unsigned long m_window {};
    Json m_dump;
    std::string m_dump_text;
    fs::path m_stderr;
};

// ---- The fixture and what the tests expect to find --------------------------------------------------

// What a run of the window wrote, in the person's words.
struct Expected {
    std::string person; // the identity's display name
    std::string sent; // the message as sent
    std::string edited; // its text after the edit
    std::string mention; // "@" and the person's name, in both texts at the same byte offset
    std::string reaction;
    std::string reply;
    std::string channel_name; // "general" renamed
    std::string category_name; // the new category
};

// Each test gets its own X server, home and clipboard; the home is kept when the test failed.
class WindowUse : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // vrel-doc's view of the workspace file must hold everything in `expected`.
    void expect_workspace_holds(Expected const& expected);
    // A window started again on the same data shows it.
    void expect_window_shows(Expected const& expected);

    // The first message of a started window, whose composer has the keyboard: `pasted` through
    // the clipboard with Ctrl+V (xdotool types only ASCII), then `typed`, sent with Return. Waits
    // until the list shows it as `person`'s, with its quick actions, and sets `message` to its id.
    [[nodiscard]] ::testing::AssertionResult send_first_message(ChatWindow& window, std::string_view pasted,
        std::string_view typed, std::string_view person, std::string& message);
    // With a rename field holding the keyboard: its text replaced by `name`, Return, and a wait
    // (named `what`) until the field is gone and the row whose id starts with `id_prefix` shows
    // the name.
    [[nodiscard]] ::testing::AssertionResult rename_to(
        ChatWindow& window, std::string_view name, std::string_view what, std::string_view id_prefix);
    // With the composer holding the keyboard and the clipboard still offering the pasted text:
    // Up opens the own last message for editing, whose text is replaced by the clipboard's and
    // `typed`, sent with Return. Waits until the list shows it as `expected.edited`.
    [[nodiscard]] ::testing::AssertionResult edit_last_message(
        ChatWindow& window, std::string_view typed, Expected const& expected);
    // With the thread of `message` opening: waits for its reply field to have the keyboard, sends
    // `reply` there and waits until the message's "💬" has made way for the replies row.
    [[nodiscard]] ::testing::AssertionResult reply_in_thread(
        ChatWindow& window, std::string const& message, std::string_view reply);

    Home m_home;
    XServer m_server;
    std::unique_ptr<Clipboard> m_clipboard;
};

} // namespace e2e
