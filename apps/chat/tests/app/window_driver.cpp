/*
 * Drives a chat program end to end under a private X server: it starts Xvfb, launches the program
 * with its own home and environment, and steers it with xdotool, XDND drops and a clipboard-owner
 * thread. The program writes an accessibility dump as a JSON tree. The helpers search that tree by
 * id, label, state and rect, and ChatWindow polls it until a predicate holds, the process ends or
 * a time limit passes. WindowUse sets up a home, server and clipboard for each test, chains
 * multi-step actions with in_order, and checks the saved workspace through a separate command-line
 * tool. A ChatWindow needs wait_started before any input, since that step finds the window and
 * gives it the keyboard.
 */
#include "window_driver.h"

#include <vrel_ui/png.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros (None, Status, Bool) would rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Status
#undef Bool

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// ---- Processes ------------------------------------------------------------------------------------

// This process's environment with `drop` removed (exact names, or prefixes ending in '*') and
// `set` added.
std::vector<std::string> environment(
    std::vector<std::string> const& drop, std::vector<std::pair<std::string, std::string>> const& set)
{
    // An entry's name is the text before its first '='. A pattern such as "XDG_*" drops every name
    // starting with "XDG_", while "HOME" drops only that exact name.
    auto const dropped = [&drop](std::string_view entry) {
        std::string_view const name = entry.substr(0, entry.find('='));
        return std::any_of(drop.begin(), drop.end(), [name](std::string const& d) {
            return d.ends_with('*') ? name.starts_with(std::string_view(d).substr(0, d.size() - 1))
                                    : name == d;
        });
    };
    std::vector<std::string> env;
    // environ is a null-terminated array, so the walk stops at the first null pointer.
    for (char** e = environ; *e; ++e) {
        if (!dropped(*e))
            env.emplace_back(*e);
    }
    // Each added variable first erases any entry of the same name, so a value in `set` wins even
    // when `drop` did not remove it. A later pair in `set` replaces an earlier one with the same
    // name.
    for (auto const& entry : set) {
        std::string const prefix = entry.first + "=";
        std::erase_if(env, [&prefix](std::string const& e) { return e.starts_with(prefix); });
        env.push_back(prefix + entry.second);
    }
    return env;
}

// Returns pointers into the buffers of `strings`, ended by a null pointer as exec wants. They stay
// valid only while `strings` lives and is not resized.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    // The terminating null pointer that tells exec where argv and envp end.
    out.push_back(nullptr);
    return out;
}

// Starts `program` (searched on PATH when it has no slash) with stdout and stderr going to the
// files; -1 when fork failed.
pid_t spawn(std::string program, std::vector<std::string> args, std::vector<std::string> env,
    fs::path const& out, fs::path const& err)
{
    // argv[0] is the program name itself, as the started program expects.
    args.insert(args.begin(), program);
    // Both arrays are built before fork, so the child only uses ready data between fork and exec.
    auto argv = pointers(args);
    auto envp = pointers(env);
    // fork gives 0 in the child and the child's pid in the parent; -1 on failure is passed back
    // unchanged.
    pid_t const pid = fork();
    if (pid == 0) {
        // stdout is truncated but stderr is appended, so when both name the same file, as
        // XServer::start does, the second open does not wipe the first. O_CLOEXEC closes these raw
        // descriptors at exec; the dup2 copies on 0 to 2 do not carry that flag and stay open.
        int const o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        int const in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Exit code 126 means the redirections could not be set up and 127 means exec failed. The
        // parent sees these only as ordinary exit statuses.
        if (o < 0 || e < 0 || in < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(126);
        execvpe(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// The exit status once `pid` ended within `limit`; killed and none after that.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit)
{
    // One deadline for the whole wait, however many polls it takes.
    auto const until = Clock::now() + limit;
    while (true) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs.
        pid_t const got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return status;
        // A waitpid error, such as a pid already reaped or not a child of this process, gives no
        // status instead of looping until the deadline.
        if (got < 0)
            return std::nullopt;
        if (Clock::now() >= until) {
            // Past the deadline the child is killed and then reaped with a blocking wait, so it
            // does not stay a zombie.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// A file that cannot be opened yields an empty string.
std::string read_text(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the last `keep` bytes behind an ellipsis marker. A 30,000-byte text with keep 24,000 loses
// its first 6,000 bytes.
std::string tail(std::string text, std::size_t keep)
{
    if (text.size() > keep)
        text = "[…]" + text.substr(text.size() - keep);
    return text;
}

fs::path scratch_file(std::string_view stem)
{
    // The counter is atomic, so concurrent callers get distinct names. Together with the pid, this
    // keeps files of parallel test processes apart.
    static std::atomic<int> counter;
    return fs::temp_directory_path()
        / ("vrel-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-"
            + std::string(stem));
}

ToolOutput run_tool(std::string const& program, std::vector<std::string> const& args,
    std::vector<std::string> env, std::chrono::milliseconds limit)
{
    fs::path const out = scratch_file("out");
    fs::path const err = scratch_file("err");
    ToolOutput result;
    // If fork fails, pid is -1 and result.status keeps ToolOutput's default.
    pid_t const pid = spawn(program, args, std::move(env), out, err);
    if (pid > 0) {
        // A normal exit gives its exit code; death by signal gives 128 plus the signal number, so
        // SIGSEGV (11) gives 139. A timed-out tool is killed and leaves the status at its default.
        if (auto const status = wait_exit(pid, limit))
            result.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }
    // Both files are read even after a kill, so whatever the tool wrote before then is kept.
    result.out = read_text(out);
    result.err = read_text(err);
    // Removal errors are ignored; a leftover temp file does not fail the run.
    std::error_code ignored;
    fs::remove(out, ignored);
    fs::remove(err, ignored);
    return result;
}

// Turns a raw waitpid status into readable text for failure messages.
std::string describe_status(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// ---- X ------------------------------------------------------------------------------------------

struct DisplayCloser {
    // unique_ptr calls this only for a non-null Display, so a failed open is never closed.
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// XOpenDisplay returns null on failure, which leaves the pointer empty; every caller checks it.
DisplayPtr open_display(std::string const& name) { return DisplayPtr(XOpenDisplay(name.c_str())); }

// The window named `title`, depth-first from `from`.
std::optional<Window> find_window_below(Display* display, Window from, std::string_view title)
{
    char* name = nullptr;
    // XFetchName reads the window's name. A window without one is not matched, but its children
    // are still searched.
    if (XFetchName(display, from, &name) && name) {
        bool const match = title == name;
        XFree(name);
        if (match)
            return from;
    }
    Window root {}, parent {};
    Window* children = nullptr;
    unsigned count = 0;
    // If the tree cannot be queried, this subtree is given up as holding no match.
    if (!XQueryTree(display, from, &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    // Depth-first in the order XQueryTree lists the children; the search stops at the first match.
    for (unsigned i = 0; i < count && !found; ++i)
        found = find_window_below(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// ---- The dump -----------------------------------------------------------------------------------

Json const* find_in(Json const& nodes, std::function<bool(Json const&)> const& match)
{
    // Pre-order search: each node is tested before its children. The pointer returned points into
    // `nodes` and is valid only while that Json lives unchanged.
    if (!nodes.is_array())
        return nullptr;
    for (Json const& node : nodes) {
        if (!node.is_object())
            continue;
        if (match(node))
            return &node;
        // Only a "children" member is descended into; entries that are not objects are skipped,
        // along with their contents.
        if (auto const children = node.find("children"); children != node.end()) {
            if (Json const* found = find_in(*children, match))
                return found;
        }
    }
    return nullptr;
}

// Visits nodes in the same pre-order as find_in, but visits every node instead of stopping.
void collect(Json const& nodes, std::function<void(Json const&)> const& visit)
{
    if (!nodes.is_array())
        return;
    for (Json const& node : nodes) {
        if (!node.is_object())
            continue;
        visit(node);
        if (auto const children = node.find("children"); children != node.end())
            collect(*children, visit);
    }
}

// The nodes below the root window node.
Json const& below_root(Json const& tree)
{
    // A static empty array lets a malformed tree still be answered by reference.
    static Json const empty = Json::array();
    // The dump is taken as an array whose first element is the root window node. Any other shape
    // gives no nodes, and the root itself is never part of the result.
    if (!tree.is_array() || tree.empty() || !tree[0].is_object() || !tree[0].contains("children"))
        return empty;
    return tree[0]["children"];
}

} // namespace

// Searches the whole tree, root included, unlike below_root.
Json const* find_node(Json const& tree, std::function<bool(Json const&)> const& match)
{
    return find_in(tree, match);
}

Json const* find_id(Json const& tree, std::string_view id)
{
    // Exact id match.
    return find_in(tree, [id](Json const& n) { return id_of(n) == id; });
}

Json const* find_id_prefix(Json const& tree, std::string_view prefix)
{
    return find_in(tree, [prefix](Json const& n) { return id_of(n).starts_with(prefix); });
}

// The id must start with `id_prefix` and the label must contain `text` anywhere.
Json const* find_labelled(Json const& tree, std::string_view id_prefix, std::string_view text)
{
    return find_in(tree, [&](Json const& n) {
        return id_of(n).starts_with(id_prefix) && label_of(n).find(text) != std::string::npos;
    });
}

// A node without "id", or a value that is not an object, gives the empty string.
std::string id_of(Json const& node) { return node.is_object() ? node.value("id", std::string()) : ""; }

std::string label_of(Json const& node) { return node.is_object() ? node.value("label", std::string()) : ""; }

// A node without a "rect" object gives a default-constructed Rect.
Rect rect_of(Json const& node)
{
    Rect r;
    if (!node.is_object() || !node.contains("rect") || !node["rect"].is_object())
        return r;
    // A coordinate that is not finite is written as null; it reads as 0 and fails as an empty rect.
    auto const number = [&node](char const* name) {
        // A missing coordinate is read from a null Json and so counts as 0, like a null one.
        Json const& v = node["rect"].contains(name) ? node["rect"][name] : Json();
        return v.is_number() ? v.get<double>() : 0.0;
    };
    r.x = number("x");
    r.y = number("y");
    r.w = number("w");
    r.h = number("h");
    return r;
}

namespace {

// A node lacking a "states" array has no state; otherwise any entry equal to `state` counts.
bool has_state(Json const& node, std::string_view state)
{
    if (!node.is_object() || !node.contains("states") || !node["states"].is_array())
        return false;
    auto const& states = node["states"];
    return std::any_of(states.begin(), states.end(), [state](Json const& s) { return s == state; });
}

} // namespace

bool is_focused(Json const& node) { return has_state(node, "focused"); }

std::function<bool(Json const&)> same_node(Json const& node)
{
    return [id = id_of(node), r = rect_of(node)](Json const& n) {
        Rect const o = rect_of(n);
        auto const near = [](double a, double b) { return std::abs(a - b) < 0.5; };
        return id_of(n) == id && near(o.x, r.x) && near(o.y, r.y) && near(o.w, r.w) && near(o.h, r.h);
    };
}

// A focused context-menu item wins over any other focused node. Within each kind, value_or keeps
// the first one met in pre-order.
std::optional<std::string> focused_id(Json const& tree)
{
    std::optional<std::string> region;
    std::optional<std::string> menu_item;
    collect(below_root(tree), [&](Json const& n) {
        if (!is_focused(n))
            return;
        if (id_of(n).starts_with("context-menu:item:"))
            menu_item = menu_item.value_or(id_of(n));
        else
            region = region.value_or(id_of(n));
    });
    // With no focused node at all, the result is empty.
    return menu_item ? menu_item : region;
}

// A node counts as focusable if it has the "focusable" state or a true "focusable" field. The
// pre-order of the result is what tab_to takes as Tab order.
std::vector<std::string> focusable_ids(Json const& tree)
{
    std::vector<std::string> ids;
    collect(below_root(tree), [&ids](Json const& n) {
        if (has_state(n, "focusable") || n.value("focusable", false))
            ids.push_back(id_of(n));
    });
    return ids;
}

// Copies only the direct children of the first "message-list" node, not deeper descendants. The
// result is empty when there is no list.
std::vector<Json> message_items(Json const& tree)
{
    std::vector<Json> items;
    if (Json const* list = find_id(tree, "message-list"); list && list->contains("children")) {
        for (Json const& child : (*list)["children"])
            items.push_back(child);
    }
    return items;
}

// Unlike find_labelled, the label must match exactly.
Json const* find_menu_item(Json const& tree, std::string_view label)
{
    return find_in(tree, [label](Json const& n) {
        return id_of(n).starts_with("context-menu:item:") && label_of(n) == label;
    });
}

// ---- X windows ------------------------------------------------------------------------------------

std::optional<unsigned long> find_window(std::string const& display, std::string_view title)
{
    // Opens a new connection for this one search and closes it on return; the window id is handed
    // back as a plain number.
    auto const d = open_display(display);
    if (!d)
        return std::nullopt;
    return find_window_below(d.get(), DefaultRootWindow(d.get()), title);
}

// Sends the WM_DELETE_WINDOW protocol message that a window manager sends for a close button. True
// means the message was sent, not that the window obeyed.
bool press_close_button(std::string const& display, unsigned long window)
{
    auto const d = open_display(display);
    if (!d)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // message_type must be WM_PROTOCOLS; data.l[0] names the protocol being used.
    event.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window.
    XSendEvent(d.get(), window, False, NoEventMask, &event);
    // XSync waits until the server has the event, before the connection closes at return.
    XSync(d.get(), False);
    return true;
}

// ---- XServer --------------------------------------------------------------------------------------

XServer::~XServer()
{
    // SIGTERM first gives the server a clean exit; wait_exit kills it with SIGKILL if it is still
    // running after 5 s.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        (void)wait_exit(m_pid, 5s); // killed when it does not end by then
    }
}

::testing::AssertionResult XServer::start(fs::path const& log)
{
    // Xvfb reports its chosen display number through this pipe, so no number has to be picked in
    // advance.
    int fds[2];
    if (pipe(fds) != 0)
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    // The read end is close-on-exec, so neither Xvfb nor later children inherit it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The write end stays open across exec (no O_CLOEXEC): Xvfb writes its display number to it.
    std::vector<std::string> args { "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
        "-nolisten", "tcp", "-noreset" };
    // Both streams go to the log; spawn truncates it for stdout and appends for stderr.
    m_pid = spawn("Xvfb", std::move(args), environment({}, {}), log, log);
    // The parent's copy of the write end is closed, so if Xvfb exits without writing, read returns
    // 0 and the loop ends.
    close(fds[1]);
    std::string number;
    auto const until = Clock::now() + 20s;
    // Reads one byte at a time until a newline, for up to 20 s. Each poll waits at most 100 ms, so
    // the deadline is checked often.
    while (Clock::now() < until && !number.ends_with('\n')) {
        pollfd p { fds[0], POLLIN, 0 };
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        // End of file or a read error stops reading; the check below then reports the failure.
        if (read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(fds[0]);
    // At least one digit before the newline is needed: "1\n" gives display ":1".
    if (!number.ends_with('\n') || number.size() < 2)
        return ::testing::AssertionFailure() << "Xvfb did not start; its log:\n" << read_text(log);
    m_display = ":" + number.substr(0, number.size() - 1);
    return ::testing::AssertionSuccess();
}

// ---- Clipboard -------------------------------------------------------------------------------------

struct Clipboard::State {
    // Shared by the Clipboard and its thread under `mutex`, except for the atomics. The thread
    // holds a raw pointer to this State, so the destructor joins the thread before m_state is
    // freed.
    std::string display_name;
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    std::string png; // a picture offered as "image/png" instead of text, when not empty
    bool take {}; // the thread is asked to take the selection
    std::optional<bool> taken; // its answer
    // Counts the requests answered with data, not TARGETS queries; it is read without the mutex.
    std::atomic<int> served { 0 };
    // Checked at the top of each round of the thread's loop.
    std::atomic<bool> stop { false };
    std::thread thread;

    void run();
    void answer(
        Display* display, XSelectionRequestEvent const& request, Atom targets, Atom utf8, Atom png_type);
};

// The thread opens its own X connection. If that fails, it answers taken = false at once, so
// take() does not wait its full 10 s.
void Clipboard::State::run()
{
    DisplayPtr const display = open_display(display_name);
    if (!display) {
        std::lock_guard lock(mutex);
        taken = false;
        changed.notify_all();
        return;
    }
    Display* d = display.get();
    // A 1x1 window that is never mapped; it only serves as the selection owner.
    Window const window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom const clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom const targets = XInternAtom(d, "TARGETS", False);
    Atom const utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom const png_type = XInternAtom(d, "image/png", False);
    // Each round handles a pending take request under the mutex, answers every queued event, then
    // sleeps 5 ms. A request is therefore seen within about one round.
    while (!stop) {
        {
            std::lock_guard lock(mutex);
            if (take) {
                XSetSelectionOwner(d, clipboard, window, CurrentTime);
                // Ownership is confirmed by reading the owner back, since XSetSelectionOwner
                // reports no failure itself.
                taken = XGetSelectionOwner(d, clipboard) == window;
                take = false;
                changed.notify_all();
            }
        }
        // XPending flushes the output and counts queued events, so all queued requests are
        // answered before the sleep.
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            // Only selection requests get an answer; other events are dropped.
            if (event.type == SelectionRequest)
                answer(d, event.xselectionrequest, targets, utf8, png_type);
        }
        std::this_thread::sleep_for(5ms);
    }
    XDestroyWindow(d, window);
}

namespace {

// The answer to a selection request, a refusal until a property is set.
XSelectionEvent reply_to(XSelectionRequestEvent const& request)
{
    // A property of 0 in SelectionNotify tells the requestor its conversion was refused.
    XSelectionEvent reply {};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = 0;
    return reply;
}

// Where a request wants its answer; clients from before ICCCM 2 name no property, and the target
// is used instead.
Atom property_for(XSelectionRequestEvent const& request)
{
    // The requestor's window property is where XChangeProperty writes the data.
    return request.property != 0 ? request.property : request.target;
}

} // namespace

void Clipboard::State::answer(
    Display* d, XSelectionRequestEvent const& request, Atom targets, Atom utf8, Atom png_type)
{
    // The contents are copied under the lock, so the X calls below run without holding the mutex
    // while take() may change them.
    std::string copy_text, copy_png;
    {
        std::lock_guard lock(mutex);
        copy_text = text;
        copy_png = png;
    }
    XSelectionEvent reply = reply_to(request);
    Atom const property = property_for(request);
    if (request.target == targets) {
        // TARGETS offers exactly two atoms: TARGETS itself and either UTF8_STRING or image/png,
        // never both. A non-empty picture therefore hides the text.
        Atom const offered[] = { targets, copy_png.empty() ? utf8 : png_type };
        // Format 32 for an atom list, with 2 items.
        XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<unsigned char const*>(offered), 2);
        reply.property = property;
    } else if (request.target == utf8 && copy_png.empty()) {
        XChangeProperty(d, request.requestor, property, utf8, 8, PropModeReplace,
            reinterpret_cast<unsigned char const*>(copy_text.data()), int(copy_text.size()));
        reply.property = property;
        ++served;
    } else if (request.target == png_type && !copy_png.empty()) {
        XChangeProperty(d, request.requestor, property, png_type, 8, PropModeReplace,
            reinterpret_cast<unsigned char const*>(copy_png.data()), int(copy_png.size()));
        reply.property = property;
        ++served;
    }
    // A reply is sent for every request, with property 0 for unsupported targets, so no requestor
    // is left waiting.
    XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
}

// The thread starts at once and keeps running until the destructor.
Clipboard::Clipboard(std::string display)
    : m_state(std::make_unique<State>())
{
    m_state->display_name = std::move(display);
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

Clipboard::~Clipboard()
{
    // The thread notices `stop` after its current round of at most about 5 ms, then destroys its
    // window and connection before join returns.
    m_state->stop = true;
    m_state->thread.join();
}

::testing::AssertionResult Clipboard::offer(std::string text) { return take(std::move(text), {}); }

::testing::AssertionResult Clipboard::offer_png(std::string png) { return take({}, std::move(png)); }

::testing::AssertionResult Clipboard::take(std::string text, std::string png)
{
    // The new content and the request are set under the mutex. `taken` is cleared so the wait sees
    // only the answer to this request. wait_for releases the lock while waiting, so the thread can
    // act.
    std::unique_lock lock(m_state->mutex);
    m_state->text = std::move(text);
    m_state->png = std::move(png);
    m_state->take = true;
    m_state->taken.reset();
    if (!m_state->changed.wait_for(lock, 10s, [this] { return m_state->taken.has_value(); }))
        return ::testing::AssertionFailure() << "the clipboard thread did not answer";
    // False when the thread's display did not open, or when another owner still held CLIPBOARD
    // after the call.
    if (!*m_state->taken)
        return ::testing::AssertionFailure() << "the X server did not give the CLIPBOARD selection";
    return ::testing::AssertionSuccess();
}

int Clipboard::served() const { return m_state->served; }

// ---- Home and tools ---------------------------------------------------------------------------------

Home make_home(std::string_view test_name, std::string_view person_name)
{
    // Named by pid and test name. A leftover directory with the same name is removed first, so
    // each run starts empty.
    Home home { fs::temp_directory_path()
        / ("vrel-chat-use-" + std::to_string(getpid()) + "-" + std::string(test_name)) };
    fs::remove_all(home.root);
    fs::create_directories(home.data());
    fs::create_directories(home.config() / "vrel");
    fs::create_directories(home.runtime());
    // The runtime directory is made owner-only, replacing whatever other permission bits it had.
    fs::permissions(home.runtime(), fs::perms::owner_all, fs::perm_options::replace);
    // Written with the given person name; the stream is flushed and closed when it goes out of
    // scope at return.
    std::ofstream identity(home.config() / "vrel" / "identity");
    identity << "# Who I am in Vrel.\n"
             << "name = " << person_name << "\n"
             << "key = 5e5e5e5e00112233445566778899aabbccddeeff00112233445566778899aabb\n";
    return home;
}

ToolOutput vrel_doc(std::vector<std::string> const& args)
{
    // Runs the doc tool with this process's whole environment and a 60 s limit.
    return run_tool(VREL_DOC_PATH, args, environment({}, {}), 60s);
}

// ---- ChatWindow ---------------------------------------------------------------------------------------

ChatWindow::ChatWindow(Home const& home, XServer const& server)
    : m_home(home)
    , m_display(server.display())
    , m_stderr(home.root / ("vrel-chat-stderr-" + std::to_string(Clock::now().time_since_epoch().count())))
{
    // Removes the previous window's dump in the same home, so read_dump cannot pick up a stale
    // one.
    std::error_code ignored;
    fs::remove(home.dump_file(), ignored);
    // Nothing of the caller's desktop reaches the program: no other display, session bus, data
    // directory, theme or video driver.
    auto extra = home.env;
    // home.env comes first. Because environment() lets later pairs win, the fixed values below
    // override any home.env entry of the same name.
    extra.insert(extra.end(),
        {
            { "DISPLAY", m_display },
            { "HOME", home.root.string() },
            { "XDG_DATA_HOME", home.data().string() },
            { "XDG_CONFIG_HOME", home.config().string() },
            { "XDG_RUNTIME_DIR", home.runtime().string() },
            { "VREL_UI_SCALE", "1" },
            { "VREL_ACCESSIBILITY_DUMP", home.dump_file().string() },
            { "SDL_VIDEODRIVER", "x11" },
            { "SDL_AUDIODRIVER", "dummy" },
        });
    // Each dropped name or prefix is either set again from `extra` or left out entirely.
    auto env = environment(
        { "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_*", "VREL_*", "SDL_*" },
        extra);
    // stdout goes to one file per home, truncated at each launch; stderr goes to the per-window
    // file named above.
    m_pid = spawn(VREL_CHAT_PATH, {}, std::move(env), home.root / "vrel-chat-stdout", m_stderr);
}

ChatWindow::~ChatWindow()
{
    // Kills and reaps only a process whose end has not been seen yet; m_status is set once it was
    // reaped elsewhere.
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

// On any failure the previous m_dump stays in place, so callers keep the last good tree.
bool ChatWindow::read_dump()
{
    std::string text = read_text(m_home.dump_file());
    if (text.empty())
        return false;
    // The window may be writing it right now: a dump that does not parse is read again later.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return false;
    m_dump = std::move(parsed);
    // The raw text is kept too; diagnostics() uses its emptiness to tell whether any dump was ever
    // read.
    m_dump_text = std::move(text);
    return true;
}

// Returns the newest good dump, which may be an older one, or empty before the first read.
Json const& ChatWindow::dump()
{
    (void)read_dump();
    return m_dump;
}

::testing::AssertionResult ChatWindow::failure(std::string_view what) const
{
    return ::testing::AssertionFailure() << what << "\n" << diagnostics();
}

std::string ChatWindow::diagnostics() const
{
    // The dump is re-serialised with one-space indents; then the last 24,000 bytes of it and the
    // last 8,000 of stderr are kept.
    std::string const dump = m_dump_text.empty() ? std::string("(none yet)") : m_dump.dump(1);
    return "--- last accessibility dump:\n" + tail(dump, 24'000) + "\n--- vrel-chat stderr:\n"
        + tail(read_text(m_stderr), 8'000);
}

::testing::AssertionResult ChatWindow::wait_for(
    std::string_view what, std::function<bool(Json const&)> const& ready, std::chrono::milliseconds limit)
{
    // The dump is checked before the exit, so a predicate that became true just as the program
    // ended still succeeds.
    auto const until = Clock::now() + limit;
    while (true) {
        if (read_dump() && ready(m_dump))
            return ::testing::AssertionSuccess();
        if (!m_status) {
            int status = 0;
            // Reaping here records the status, so the destructor and close() do not wait on the
            // pid again.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
                return failure("vrel-chat ended (" + describe_status(status)
                    + ") while waiting for: " + std::string(what));
            }
        }
        if (Clock::now() >= until)
            return failure(
                "timed out after " + std::to_string(limit.count()) + " ms waiting for: " + std::string(what));
        // Polls every 40 ms.
        std::this_thread::sleep_for(40ms);
    }
}

::testing::AssertionResult ChatWindow::wait_for_menu_item(
    std::string_view what, std::string_view label, Json& found)
{
    // `found` receives a copy of the item, which stays usable after later dumps replace m_dump.
    return wait_for(what, [&](Json const& d) {
        Json const* item = find_menu_item(d, label);
        if (item)
            found = *item;
        return item != nullptr;
    });
}

::testing::AssertionResult ChatWindow::node(std::string_view id, Json& found)
{
    // Reads the dump once, without waiting.
    if (Json const* n = find_id(dump(), id)) {
        found = *n;
        return ::testing::AssertionSuccess();
    }
    return failure("no node \"" + std::string(id) + "\" in the dump");
}

::testing::AssertionResult ChatWindow::wait_started()
{
    // Two phases: wait until the window exists, then wait until its first frame is in the dump.
    // Each phase gets its own start_limit.
    auto const until = Clock::now() + start_limit;
    while (!m_window) {
        // The window is looked for by its exact title anywhere in the display's tree.
        if (auto const w = find_window(m_display, "Vrel Chat")) {
            m_window = *w;
            break;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            return failure("vrel-chat ended (" + describe_status(status) + ") before showing its window");
        }
        if (Clock::now() >= until)
            return failure("no window \"Vrel Chat\" appeared");
        std::this_thread::sleep_for(50ms);
    }
    // The channel list and composer nodes stand for a fully drawn first frame.
    auto const drawn = wait_for(
        "the first frame's channel list and composer",
        [](Json const& d) { return find_id(d, "chat.channel:c_general") && find_id(d, "chat.composer"); },
        start_limit);
    if (!drawn)
        return drawn;
    // There is no window manager to give the window the keyboard when it maps.
    return xdotool({ "windowfocus", "--sync", std::to_string(m_window) });
}

// The window's top-left corner in root coordinates, over a new connection. XTranslateCoordinates
// fails when the two windows are on different screens.
std::optional<std::pair<int, int>> ChatWindow::window_origin()
{
    auto const display = open_display(m_display);
    if (!display || !m_window)
        return std::nullopt;
    int x = 0, y = 0;
    Window child {};
    if (!XTranslateCoordinates(
            display.get(), m_window, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child))
        return std::nullopt;
    return std::pair { x, y };
}

namespace {

// A path as a file URI: every byte but the unreserved ones and "/" percent-encoded.
std::string file_uri(fs::path const& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char const c : path.native()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            // High nibble first, then low nibble.
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

} // namespace

::testing::AssertionResult ChatWindow::drop(fs::path const& file)
{
    // Acts as an XDND drag source towards the chat window, with a private window that owns
    // XdndSelection.
    auto const display = open_display(m_display);
    auto const origin = window_origin();
    if (!display || !m_window || !origin)
        return failure("no window to drop onto");
    Display* d = display.get();
    Window const source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    auto atom = [&](char const* name) { return XInternAtom(d, name, False); };
    Atom const selection = atom("XdndSelection"), uri_list = atom("text/uri-list");
    Atom const enter = atom("XdndEnter"), position = atom("XdndPosition"), status = atom("XdndStatus");
    Atom const drop_message = atom("XdndDrop"), finished = atom("XdndFinished"), leave = atom("XdndLeave");
    XSetSelectionOwner(d, selection, source, CurrentTime);
    // In every message, data.l[0] names the source window, as XDND requires.
    auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
        XClientMessageEvent message {};
        message.type = ClientMessage;
        message.display = d;
        message.window = m_window;
        message.message_type = type;
        message.format = 32;
        message.data.l[0] = long(source);
        message.data.l[1] = l1;
        message.data.l[2] = l2;
        message.data.l[3] = l3;
        message.data.l[4] = l4;
        XSendEvent(d, m_window, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
        XFlush(d);
    };
    XWindowAttributes attributes {};
    XGetWindowAttributes(d, m_window, &attributes);
    // The drop point is the window's centre in root coordinates: origin (10, 20) with a size of
    // 800x600 gives (410, 320).
    long const x = origin->first + attributes.width / 2, y = origin->second + attributes.height / 2;
    // XdndEnter carries protocol version 5 in the high byte of l[1]; l[2] names the one offered
    // type.
    send(enter, 5L << 24, long(uri_list), 0, 0);
    // XdndPosition packs root x into the high 16 bits of l[2] and y into the low 16; l[3] is the
    // time and l[4] the action.
    send(position, 0, (x << 16) | y, CurrentTime, long(atom("XdndActionCopy")));

    // text/uri-list lines end in CRLF.
    std::string const uris = file_uri(file) + "\r\n";
    bool dropped = false, served = false;
    auto const until = Clock::now() + step_limit;
    while (Clock::now() < until) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            // Only the first XdndStatus decides; once the drop is sent, later status messages are
            // ignored.
            if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
                // Bit 0 of l[1] says whether the target accepts the drop.
                if (!(event.xclient.data.l[1] & 1)) {
                    send(leave, 0, 0, 0, 0);
                    XDestroyWindow(d, source);
                    return failure("the window refused the drop");
                }
                send(drop_message, 0, CurrentTime, 0, 0);
                dropped = true;
            } else if (event.type == SelectionRequest) {
                XSelectionRequestEvent const& request = event.xselectionrequest;
                XSelectionEvent reply = reply_to(request);
                Atom const property = property_for(request);
                if (request.target == uri_list) {
                    XChangeProperty(d, request.requestor, property, uri_list, 8, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(uris.data()), int(uris.size()));
                    reply.property = property;
                    served = true;
                }
                XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(d);
            } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
                XDestroyWindow(d, source);
                if (!served)
                    return failure("the window finished the drop without asking for the file");
                return ::testing::AssertionSuccess();
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    // Reached after step_limit; the message tells a drag that was never answered from a drop that
    // never finished.
    XDestroyWindow(d, source);
    return failure(dropped ? "the window never finished the drop" : "the window never answered the drag");
}

// `rect` is in window coordinates. A pixel counts when each of its three channels is within
// `tolerance`. With tolerance 8 and target 0x3366cc, pixel 0x3a60d0 differs by 7, 6 and 4, so it
// counts.
std::optional<int> ChatWindow::count_colour(Rect rect, std::uint32_t rgb, int tolerance)
{
    auto const display = open_display(m_display);
    if (!display || !m_window || rect.w < 1 || rect.h < 1)
        return std::nullopt;
    // XGetImage returns null on failure, for instance a rect reaching outside the window.
    XImage* image = XGetImage(display.get(), m_window, int(rect.x), int(rect.y), unsigned(rect.w),
        unsigned(rect.h), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    auto const near = [&](unsigned long a, unsigned long b) {
        // Only the low byte of each value is compared.
        return std::abs(int(a & 0xff) - int(b & 0xff)) <= tolerance;
    };
    int count = 0;
    for (int j = 0; j < image->height; ++j)
        for (int i = 0; i < image->width; ++i) {
            unsigned long const p = XGetPixel(image, i, j);
            // Shifting by 16, 8 and 0 brings the red, green and blue bytes down to the low byte in
            // turn.
            if (near(p >> 16, rgb >> 16) && near(p >> 8, rgb >> 8) && near(p, rgb))
                ++count;
        }
    XDestroyImage(image);
    return count;
}

::testing::AssertionResult ChatWindow::xdotool(std::vector<std::string> args)
{
    // Only DISPLAY is replaced; the rest of this process's environment reaches xdotool. The limit
    // is 30 s.
    auto const ran = run_tool("xdotool", args, environment({ "DISPLAY" }, { { "DISPLAY", m_display } }), 30s);
    if (ran.status == 0)
        return ::testing::AssertionSuccess();
    std::string line = "xdotool";
    for (auto const& a : args)
        line += " " + a;
    // The failure spells out the whole command and its status, to make it easy to repeat by hand.
    return failure(line + " failed (" + std::to_string(ran.status) + "): " + ran.err);
}

::testing::AssertionResult ChatWindow::hover(Json const& node)
{
    // Aims at the centre of the node's rect in root coordinates. Origin x 10 with rect x 100 and w
    // 41 gives 100 + 20.5 = 120.5, which lround makes 121, so the pointer goes to 131.
    auto const origin = window_origin();
    if (!origin)
        return failure("the window's position is unknown");
    Rect const r = rect_of(node);
    if (r.w <= 0 || r.h <= 0)
        return failure("node \"" + id_of(node) + "\" has an empty rect");
    int const x = origin->first + int(std::lround(r.x + r.w / 2));
    int const y = origin->second + int(std::lround(r.y + r.h / 2));
    // --sync waits until the pointer has actually arrived.
    return xdotool({ "mousemove", "--sync", std::to_string(x), std::to_string(y) });
}

::testing::AssertionResult ChatWindow::click(Json const& node, int button)
{
    // The pointer is moved first, so the click lands on the node.
    auto const moved = hover(node);
    if (!moved)
        return moved;
    return xdotool({ "click", std::to_string(button) });
}

::testing::AssertionResult ChatWindow::type(std::string_view ascii)
{
    // SDL under Xvfb takes what xdotool types from the keymap; other characters would need a
    // remapped key and are pasted from the Clipboard instead.
    for (unsigned char c : ascii) {
        // Only bytes from space (0x20) to tilde (0x7e) pass.
        if (c < 0x20 || c > 0x7e)
            return ::testing::AssertionFailure() << "type() is for printable ASCII; paste the rest";
    }
    // 40 ms between keystrokes.
    return xdotool({ "type", "--delay", "40", std::string(ascii) });
}

::testing::AssertionResult ChatWindow::key(std::initializer_list<std::string_view> chords)
{
    // The chords are pressed in turn, 60 ms apart.
    std::vector<std::string> args { "key", "--delay", "60" };
    for (auto chord : chords)
        args.emplace_back(chord);
    return xdotool(std::move(args));
}

::testing::AssertionResult ChatWindow::press_until_focused(
    std::string_view chord, std::string const& id, int limit)
{
    // Focus is checked before each press. After `limit` presses, one last check runs (i == limit)
    // before giving up.
    for (int i = 0; i <= limit; ++i) {
        auto const now = focused_id(dump());
        if (now == id)
            return ::testing::AssertionSuccess();
        if (i == limit)
            break;
        auto const pressed = key({ chord });
        if (!pressed)
            return pressed;
        // After each press, it waits for the focus to change, so the next press does not race the
        // window. A press that leaves focus where it was fails here by timeout.
        auto const moved = wait_for(std::string(chord) + " to move the keyboard focus from "
                + now.value_or("nothing") + " (on the way to " + id + ")",
            [&now](Json const& d) { return focused_id(d) != now; });
        if (!moved)
            return moved;
    }
    // Reached only when focus kept moving but never reached `id` within `limit` presses.
    return failure(std::string(chord) + " " + std::to_string(limit) + " times did not focus " + id);
}

::testing::AssertionResult ChatWindow::tab_to(std::string const& id)
{
    // Chooses Tab or Shift+Tab by the shorter distance through the pre-order focus list.
    auto const ids = focusable_ids(dump());
    auto const target = std::find(ids.begin(), ids.end(), id);
    if (target == ids.end())
        return failure("\"" + id + "\" is not a focusable node");
    auto const now = focused_id(m_dump);
    auto const current = now ? std::find(ids.begin(), ids.end(), *now) : ids.end();
    auto const n = std::ptrdiff_t(ids.size());
    // Tab from nothing starts at the first node; Shift+Tab only pays off when it is shorter.
    bool backwards = false;
    if (current != ids.end()) {
        // Forward distance modulo n. With n = 10, current at 8 and target at 2: (2 − 8) % 10 is
        // −6, +10 gives 4, so forward is 4 and backward is 6, and Tab is used.
        std::ptrdiff_t const forward = ((target - current) % n + n) % n;
        // Goes backwards only when strictly shorter.
        backwards = n - forward < forward;
    }
    // A limit of the list size plus 2 leaves room for a full lap and a little slack.
    return press_until_focused(backwards ? "shift+Tab" : "Tab", id, int(ids.size()) + 2);
}

::testing::AssertionResult ChatWindow::close()
{
    // Needs the window found by wait_started.
    if (!m_window || !press_close_button(m_display, m_window))
        return failure("cannot reach the window to close it");
    // Checked after sending, so a program already gone is reported as such instead of as a
    // timeout.
    if (m_status)
        return failure("vrel-chat had already ended (" + describe_status(*m_status) + ")");
    // wait_exit kills the program and reaps it when 30 s pass.
    m_status = wait_exit(m_pid, 30s);
    if (!m_status)
        return failure("vrel-chat did not end within 30 s of the close button; killed");
    // Only a normal exit with code 0 passes.
    if (!WIFEXITED(*m_status) || WEXITSTATUS(*m_status) != 0)
        return failure("vrel-chat ended with " + describe_status(*m_status));
    return ::testing::AssertionSuccess();
}

// ---- WindowUse -------------------------------------------------------------------------------------------

namespace {

// An empty PATH entry gives a relative path, which access checks against the current directory.
bool on_path(std::string_view program)
{
    char const* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        auto const colon = rest.find(':');
        fs::path const candidate = fs::path(rest.substr(0, colon)) / program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        // After the last entry, rest becomes empty and the loop ends.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

} // namespace

void WindowUse::SetUp()
{
    // A missing tool skips the test; GTEST_SKIP also returns from SetUp.
    for (std::string_view const tool : { "Xvfb", "xdotool" }) {
        if (!on_path(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/dev installs it)";
    }
    // The home directory is named after the running test.
    m_home = make_home(::testing::UnitTest::GetInstance()->current_test_info()->name(), "Tess Tester");
    // A failed ASSERT ends SetUp here, so no clipboard is created.
    ASSERT_TRUE(m_server.start(m_home.root / "xvfb.log"));
    m_clipboard = std::make_unique<Clipboard>(m_server.display());
}

void WindowUse::TearDown()
{
    // The clipboard thread is joined here, while the X server it talks to is still running.
    m_clipboard.reset();
    // An empty root means SetUp stopped before make_home.
    if (m_home.root.empty())
        return;
    // A failed test keeps its home, with logs and workspace, for inspection.
    if (HasFailure())
        std::fprintf(stderr, "kept the test's home for a look: %s\n", m_home.root.c_str());
    else
        fs::remove_all(m_home.root);
}

// Checks the saved workspace through three queries of the doc tool: users, messages of c_general,
// and channels.
void WindowUse::expect_workspace_holds(Expected const& e)
{
    std::string const file = m_home.workspace_file().string();
    // In a void function, ASSERT returns early on failure.
    ASSERT_TRUE(fs::exists(file)) << file;

    // The local person, by the name the identity file gives.
    auto const dumped = vrel_doc({ "dump", file });
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    Json const doc = Json::parse(dumped.out, nullptr, false);
    ASSERT_TRUE(doc.is_object() && doc.contains("users")) << dumped.out;
    std::string me;
    // The local person's id is found by name; if several share the name, the last one wins.
    for (auto const& [id, person] : doc["users"].items()) {
        if (person.is_object() && person.value("name", std::string()) == e.person)
            me = id;
    }
    ASSERT_FALSE(me.empty()) << "no person named " << e.person << " in " << doc["users"].dump();

    auto const listed = vrel_doc({ "messages", file, "c_general" });
    ASSERT_EQ(listed.status, 0) << listed.err;
    Json const messages = Json::parse(listed.out, nullptr, false);
    ASSERT_TRUE(messages.is_array()) << listed.out;
    // Exactly two messages, the root first and the reply second, in the order the tool lists them.
    ASSERT_EQ(messages.size(), 2u) << "the message and its reply:\n" << listed.out;
    Json const& root = messages[0];
    Json const& reply = messages[1];
    SCOPED_TRACE(listed.out);

    EXPECT_TRUE(root.value("id", std::string()).starts_with("m_"));
    EXPECT_EQ(root["author"], me);
    EXPECT_EQ(root["parent"], nullptr);
    EXPECT_EQ(root["text"], e.edited);
    EXPECT_EQ(root["edited"], true);
    // One history entry, holding the text as first sent.
    ASSERT_EQ(root["history"].size(), 1u);
    EXPECT_EQ(root["history"][0]["text"], e.sent);

    // The mention counts bytes: the text before it is not ASCII, so characters would differ.
    auto const at = e.sent.find(e.mention);
    // If the sent text has one two-byte character and a space before the mention, `at` is 3, not
    // 2.
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(root["mentions"].size(), 1u);
    Json const& mention = root["mentions"][0];
    EXPECT_EQ(mention["user"], me);
    EXPECT_EQ(mention["start"], at);
    EXPECT_EQ(mention["len"], e.mention.size());
    EXPECT_EQ(mention["is_agent"], false);
    // The edit must keep the mention at the same byte offset.
    EXPECT_EQ(e.edited.substr(at, e.mention.size()), e.mention) << "the edit keeps the mention's bytes";

    ASSERT_EQ(root["reactions"].size(), 1u);
    EXPECT_EQ(root["reactions"][0]["emoji"], e.reaction);
    // The only user on the reaction is the local person.
    EXPECT_EQ(root["reactions"][0]["users"], Json::array({ me }));

    EXPECT_EQ(reply["parent"], root["id"]);
    EXPECT_EQ(reply["author"], me);
    EXPECT_EQ(reply["text"], e.reply);
    EXPECT_EQ(reply["mentions"], Json::array());

    auto const rows = vrel_doc({ "channels", file });
    ASSERT_EQ(rows.status, 0) << rows.err;
    Json const listing = Json::parse(rows.out, nullptr, false);
    ASSERT_TRUE(listing.is_object()) << rows.out;
    SCOPED_TRACE(rows.out);
    Json const* general = nullptr;
    // If several channels have id c_general, the last one is used.
    for (Json const& c : listing["channels"]) {
        if (c["id"] == "c_general")
            general = &c;
    }
    ASSERT_TRUE(general);
    EXPECT_EQ((*general)["name"], e.channel_name);
    EXPECT_EQ((*general)["archived"], false);
    std::vector<std::string> names;
    for (Json const& c : listing["categories"]) {
        if (c["workspace"] == "ws_home")
            names.push_back(c["name"]);
    }
    // Categories of workspace ws_home in listing order, with the new category after the two
    // others.
    EXPECT_EQ(names, (std::vector<std::string> { "Channels", "Voice", e.category_name }));
}

void WindowUse::expect_window_shows(Expected const& e)
{
    // A fresh window that must show what the workspace file holds.
    ChatWindow window(m_home, m_server);
    ASSERT_TRUE(window.wait_started());
    ASSERT_TRUE(window.wait_for(
        "the renamed channel, the new category and the edited message with its reaction",
        [&e](Json const& d) {
            // The list must hold a single item: the edited message under the person's name.
            auto const items = message_items(d);
            return find_labelled(d, "chat.channel:c_general", e.channel_name)
                && find_labelled(d, "chat.category-toggle:", e.category_name) && items.size() == 1
                && label_of(items[0]) == e.person + ": " + e.edited && find_node(d, [&e](Json const& n) {
                       return id_of(n).starts_with("chat.reaction:") && id_of(n).ends_with(":" + e.reaction);
                   });
        }));
    ASSERT_TRUE(window.close());
}

namespace {

using Step = std::function<::testing::AssertionResult()>;

// Runs `steps` in order up to the first that fails, whose result it is.
::testing::AssertionResult in_order(std::initializer_list<Step> steps)
{
    // Steps after the first failure are never called.
    for (Step const& step : steps) {
        if (auto result = step(); !result)
            return result;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

::testing::AssertionResult WindowUse::send_first_message(ChatWindow& window, std::string_view pasted,
    std::string_view typed, std::string_view person, std::string& message)
{
    // The expected item label is the person's name, a colon, then the pasted and typed text
    // joined.
    std::string const label = std::string(person) + ": " + std::string(pasted) + std::string(typed);
    std::string_view const add_reaction = "chat.add-reaction:";
    std::string chip;
    // The pasted part goes through the clipboard and Ctrl+V; the rest is typed.
    auto sent = in_order({
        [&] { return m_clipboard->offer(std::string(pasted)); },
        [&] { return window.key({ "ctrl+v" }); },
        [&] { return window.type(typed); },
        [&] { return window.key({ "Return" }); },
        [&] {
            return window.wait_for(
                "the sent message in the list, with its quick actions", [&](Json const& d) {
                    auto const items = message_items(d);
                    Json const* found = find_id_prefix(d, add_reaction);
                    // The chip id is recorded on each check, so after success it holds the value
                    // from the check that passed.
                    chip = found ? id_of(*found) : "";
                    return items.size() == 1 && label_of(items[0]) == label && found;
                });
        },
    });
    if (!sent)
        return sent << "\nclipboard requests answered: " << m_clipboard->served();
    // The message id is what follows the "chat.add-reaction:" prefix: "chat.add-reaction:m_abc"
    // gives "m_abc".
    message = chip.substr(add_reaction.size());
    if (!message.starts_with("m_"))
        return ::testing::AssertionFailure() << "the message's id is \"" << message << "\"";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult WindowUse::rename_to(
    ChatWindow& window, std::string_view name, std::string_view what, std::string_view id_prefix)
{
    // Ctrl+A selects the current name, so the typed name replaces it.
    return in_order({
        [&] { return window.key({ "ctrl+a" }); },
        [&] { return window.type(name); },
        [&] { return window.key({ "Return" }); },
        [&] {
            return window.wait_for(what, [&](Json const& d) {
                // Done when the rename field is gone and a node with the id prefix shows the new
                // name.
                return !find_id(d, "chat.rename") && find_labelled(d, id_prefix, name);
            });
        },
    });
}

::testing::AssertionResult WindowUse::edit_last_message(
    ChatWindow& window, std::string_view typed, Expected const& expected)
{
    std::string const label = expected.person + ": " + expected.edited;
    return in_order({
        [&] { return window.key({ "Up" }); },
        [&] {
            return window.wait_for(
                "the edit field", [](Json const& d) { return find_id(d, "chat.message-edit"); });
        },
        [&] {
            // Replaces the whole text with whatever the clipboard offers at that moment.
            return window.key({ "ctrl+a", "ctrl+v" });
        },
        [&] { return window.type(typed); },
        [&] { return window.key({ "Return" }); },
        [&] {
            return window.wait_for("the edited text in the list", [&label](Json const& d) {
                auto const items = message_items(d);
                // Done when the edit field is gone and the single item shows the edited label.
                return !find_id(d, "chat.message-edit") && items.size() == 1 && label_of(items[0]) == label;
            });
        },
    });
}

::testing::AssertionResult WindowUse::reply_in_thread(
    ChatWindow& window, std::string const& message, std::string_view reply)
{
    // The replies row that replaces "💬" once there is a reply opens the thread too, under the
    // same id: the chip is told from it by its place.
    Json chip;
    // Waits for the thread's reply field to have the keyboard before typing.
    return in_order({
        [&] {
            return window.wait_for("the thread's reply field with the keyboard", [](Json const& d) {
                Json const* field = find_id(d, "chat.thread-composer");
                return field && is_focused(*field);
            });
        },
        [&] { return window.node("chat.open-thread:" + message, chip); },
        [&] { return window.type(reply); },
        [&] { return window.key({ "Return" }); },
        [&] {
            // Done when no node with the chip's id and rect remains.
            return window.wait_for("the message to have a reply (its \"💬\" replaced by the replies row)",
                [&chip](Json const& d) { return !find_node(d, same_node(chip)); });
        },
    });
}

// Width × height opaque pixels of one colour, as RGBA bytes. A failed encode gives an empty
// string, and a zero width or height gives no pixels at all.
std::string solid_png(int width, int height, std::uint32_t rgb)
{
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), { std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 255 });
    auto const png = vrel_ui::encode_png(width, height, rgba);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

} // namespace e2e
