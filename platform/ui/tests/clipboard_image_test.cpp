// read_clipboard_image against owners this test plays itself, on a private Xvfb server: each owner
// is a thread with its own connection that owns CLIPBOARD and answers as the case asks.
#include <vrel_ui/clipboard_image.h>
#include <vrel_ui/png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// gtest and the standard library use these names; Xlib defines them as macros.
constexpr auto kXNone = None;
#undef None
#undef Status
#undef Bool

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using vrel_ui::read_clipboard_image;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

Bytes read_fixture(char const* name)
{
    std::ifstream in(std::string(FIXTURES_DIR) + "/image_decode/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A real PNG of noise, which does not compress: about 4 bytes a pixel.
Bytes noise_png(int width, int height)
{
    std::mt19937 random(7);
    Bytes rgba(std::size_t(width) * std::size_t(height) * 4);
    std::generate(rgba.begin(), rgba.end(), [&] { return std::uint8_t(random()); });
    return vrel_ui::encode_png(width, height, rgba).value();
}

// Pseudo-random bytes of an exact size, for the limits.
Bytes sized(std::size_t size)
{
    Bytes bytes(size);
    std::mt19937 random { std::uint32_t(size) };
    std::generate(bytes.begin(), bytes.end(), [&] { return std::uint8_t(random()); });
    return bytes;
}

// ---- the X server ---------------------------------------------------------------------------------

// An Xvfb of this test's own on a free display number, which it picks itself (-displayfd). It
// must not reset when its last client leaves, as it would between two cases, refusing the next.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        m_pid = fork();
        if (m_pid == 0) {
            int const quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
            if (quiet >= 0) {
                dup2(quiet, 1);
                dup2(quiet, 2);
            }
            std::string const fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                "64x64x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        auto const until = Clock::now() + 20s;
        while (m_pid > 0 && Clock::now() < until && !number.ends_with('\n')) {
            pollfd ready { fds[0], POLLIN, 0 };
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        close(fds[0]);
        if (number.size() >= 2 && number.ends_with('\n'))
            m_name = ":" + number.substr(0, number.size() - 1);
    }
    ~XServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XServer(XServer const&) = delete;
    XServer& operator=(XServer const&) = delete;

    // ":N", or empty when Xvfb did not start.
    std::string const& name() const { return m_name; }

private:
    pid_t m_pid { -1 };
    std::string m_name;
};

// Protocol errors that reached Xlib's process-wide handler from a connection other than an
// owner's: the reader must keep its own errors to itself.
std::atomic<int> g_reader_errors_seen { 0 };
std::atomic<Display*> g_owner_displays[8] {};

int count_error(Display* display, XErrorEvent*)
{
    // An owner writing to a reader that already left gets BadWindow; that is the owner's business.
    for (auto const& owner : g_owner_displays) {
        if (owner.load() == display)
            return 0;
    }
    ++g_reader_errors_seen;
    return 0;
}

// ---- the clipboard's owner ------------------------------------------------------------------------

struct Offer {
    std::string target; // "image/png", "UTF8_STRING", ...
    Bytes bytes;
};

struct OwnerSetup {
    std::vector<Offer> offers; // listed in TARGETS in this order
    std::size_t chunk { 64 * kKiB }; // larger answers go through INCR in chunks of this size
    std::optional<unsigned long> incr_hint; // the size INCR announces; the real size when unset
    bool answers { true }; // false: requests are read and ignored
    bool refuses_data { false }; // true: TARGETS is answered, the data is refused
    int stall_after_chunks { -1 }; // INCR stops sending after this many chunks; -1 never
};

class ClipboardOwner {
public:
    ClipboardOwner(std::string display_name, OwnerSetup setup)
        : m_setup(std::move(setup))
    {
        m_display = XOpenDisplay(display_name.c_str());
        if (!m_display)
            return;
        for (auto& slot : g_owner_displays) {
            Display* expected = nullptr;
            if (slot.compare_exchange_strong(expected, m_display))
                break;
        }
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_targets = XInternAtom(m_display, "TARGETS", False);
        m_incr = XInternAtom(m_display, "INCR", False);
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        m_owns = XGetSelectionOwner(m_display, m_clipboard) == m_window;
        XSync(m_display, False);
        m_thread = std::thread([this] { serve(); });
    }
    ~ClipboardOwner()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display) {
            XCloseDisplay(m_display);
            for (auto& slot : g_owner_displays) {
                Display* expected = m_display;
                if (slot.compare_exchange_strong(expected, nullptr))
                    break;
            }
        }
    }
    ClipboardOwner(ClipboardOwner const&) = delete;
    ClipboardOwner& operator=(ClipboardOwner const&) = delete;

    bool owns() const { return m_owns; }
    // INCR chunks with data written so far.
    int chunks_sent() const { return m_chunks_sent; }

private:
    struct Transfer {
        Atom type;
        Bytes const* bytes;
        std::size_t sent { 0 };
        int chunks { 0 };
    };
    using TransferKey = std::pair<Window, Atom>; // the requestor's window and property

    void serve()
    {
        while (!m_stop) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest && m_setup.answers)
                    answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    send_next_chunk({ event.xproperty.window, event.xproperty.atom });
            }
            pollfd ready { ConnectionNumber(m_display), POLLIN, 0 };
            (void)poll(&ready, 1, 20);
        }
    }

    void answer(XSelectionRequestEvent const& request)
    {
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = kXNone;
        Offer const* const offer = find_offer(request.target);
        if (request.target == m_targets) {
            std::vector<long> listed { long(m_targets) };
            for (Offer const& o : m_setup.offers)
                listed.push_back(long(XInternAtom(m_display, o.target.c_str(), False)));
            XChangeProperty(m_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<unsigned char const*>(listed.data()), int(listed.size()));
            reply.property = request.property;
        } else if (offer && !m_setup.refuses_data) {
            if (offer->bytes.size() > m_setup.chunk) {
                // ICCCM: watch the requestor's property before announcing INCR, so no deletion is missed.
                XSelectInput(m_display, request.requestor, PropertyChangeMask);
                long const hint = long(m_setup.incr_hint.value_or(offer->bytes.size()));
                XChangeProperty(m_display, request.requestor, request.property, m_incr, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(&hint), 1);
                m_transfers[{ request.requestor, request.property }]
                    = Transfer { request.target, &offer->bytes };
            } else {
                XChangeProperty(m_display, request.requestor, request.property, request.target, 8,
                    PropModeReplace, offer->bytes.data(), int(offer->bytes.size()));
            }
            reply.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(m_display);
    }

    // The requestor deleted the property: the next chunk, or the empty one that ends the transfer.
    void send_next_chunk(TransferKey const& key)
    {
        auto const found = m_transfers.find(key);
        if (found == m_transfers.end())
            return;
        Transfer& t = found->second;
        if (t.chunks == m_setup.stall_after_chunks)
            return;
        std::size_t const size = std::min(m_setup.chunk, t.bytes->size() - t.sent);
        XChangeProperty(m_display, key.first, key.second, t.type, 8, PropModeReplace,
            t.bytes->data() + t.sent, int(size));
        XFlush(m_display);
        if (size == 0) {
            m_transfers.erase(found);
            return;
        }
        t.sent += size;
        ++t.chunks;
        ++m_chunks_sent;
    }

    Offer const* find_offer(Atom target)
    {
        for (Offer const& o : m_setup.offers) {
            if (XInternAtom(m_display, o.target.c_str(), False) == target)
                return &o;
        }
        return nullptr;
    }

    OwnerSetup m_setup;
    Display* m_display { nullptr };
    Window m_window { 0 };
    Atom m_clipboard { 0 };
    Atom m_targets { 0 };
    Atom m_incr { 0 };
    bool m_owns { false };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_chunks_sent { 0 };
    std::map<TransferKey, Transfer> m_transfers;
    std::thread m_thread;
};

// ---- the fixture ----------------------------------------------------------------------------------

class ClipboardImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (char const* display = std::getenv("DISPLAY"))
            s_outer_display = display;
        s_server = new XServer();
        if (!s_server->name().empty())
            setenv("DISPLAY", s_server->name().c_str(), 1);
        XSetErrorHandler(count_error);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        if (s_outer_display)
            setenv("DISPLAY", s_outer_display->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    void SetUp() override
    {
        ASSERT_FALSE(s_server->name().empty()) << "Xvfb did not start (is it installed?)";
        g_reader_errors_seen = 0;
    }
    void TearDown() override
    {
        EXPECT_EQ(g_reader_errors_seen.load(), 0) << "the reader's X errors reached the process-wide handler";
    }

    static std::string const& display() { return s_server->name(); }

    static inline XServer* s_server { nullptr };
    static inline std::optional<std::string> s_outer_display;
};

// ---- cases ----------------------------------------------------------------------------------------

struct ReadCase {
    char const* name;
    OwnerSetup owner;
    std::size_t max_bytes { vrel_ui::kClipboardImageMaxBytes };
    Bytes want_bytes; // with want_extension, when the read succeeds
    char const* want_extension { nullptr };
    char const* want_error { nullptr };
    int max_chunks_sent { -1 }; // the reader stopped asking by then; -1 unchecked
};

std::vector<ReadCase> read_cases()
{
    constexpr auto all = vrel_ui::kClipboardImageMaxBytes;
    Bytes const png = read_fixture("tiny.png");
    Bytes const jpeg = read_fixture("tiny.jpeg");
    Bytes const gif = read_fixture("tiny.gif");
    Bytes const webp = read_fixture("tiny.webp");
    Bytes const big_png = noise_png(1024, 768); // 3 MiB, through INCR
    Bytes const one_mib = sized(kMiB);
    Bytes const over_one_mib = sized(kMiB + 1);
    Bytes const four_mib = sized(4 * kMiB);
    std::vector<ReadCase> cases;
    cases.push_back({ "small PNG", { { { "image/png", png } } }, all, png, "png" });
    cases.push_back(
        { "3 MiB PNG in 64 KiB INCR chunks", { { { "image/png", big_png } } }, all, big_png, "png" });
    cases.push_back({ "JPEG only", { { { "image/jpeg", jpeg } } }, all, jpeg, "jpg" });
    cases.push_back(
        { "GIF after text", { { { "UTF8_STRING", sized(5) }, { "image/gif", gif } } }, all, gif, "gif" });
    cases.push_back({ "WebP only", { { { "image/webp", webp } } }, all, webp, "webp" });
    cases.push_back({ "PNG preferred to JPEG listed first",
        { { { "image/jpeg", jpeg }, { "image/png", png } } }, all, png, "png" });
    cases.push_back(
        { "text only", { { { "UTF8_STRING", sized(40) } } }, all, {}, nullptr, vrel_ui::kClipboardNoImage });
    cases.push_back({ "an unknown image type only", { { { "image/x-tga", png } } }, all, {}, nullptr,
        vrel_ui::kClipboardNoImage });
    cases.push_back({ "PNG listed but refused", { { { "image/png", png } }, 64 * kKiB, {}, true, true }, all,
        {}, nullptr, vrel_ui::kClipboardNoImage });
    cases.push_back(
        { "exactly the limit, through INCR", { { { "image/png", one_mib } } }, kMiB, one_mib, "png" });
    cases.push_back(
        { "one byte over the limit in one property", { { { "image/png", over_one_mib } }, 2 * kMiB }, kMiB,
            {}, nullptr, "clipboard image exceeds 1 MiB" });
    cases.push_back({ "over the limit, INCR announcing the size", { { { "image/png", four_mib } } }, kMiB, {},
        nullptr, "clipboard image exceeds 1 MiB", 0 });
    // The announced size is only a lower bound: the reader counts what arrives and stops asking.
    cases.push_back(
        { "over the limit, INCR announcing nothing", { { { "image/png", four_mib } }, 64 * kKiB, 0 }, kMiB,
            {}, nullptr, "clipboard image exceeds 1 MiB", 17 });
    return cases;
}

TEST_F(ClipboardImageTest, ReadsWhatTheOwnerServes)
{
    for (ReadCase const& c : read_cases()) {
        SCOPED_TRACE(c.name);
        ClipboardOwner const owner(display(), c.owner);
        ASSERT_TRUE(owner.owns());
        auto const got = read_clipboard_image(c.max_bytes, 10s);
        if (c.want_error) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.want_error);
        } else {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(got.value().extension, c.want_extension);
            EXPECT_TRUE(got.value().bytes == c.want_bytes)
                << "got " << got.value().bytes.size() << " bytes, want " << c.want_bytes.size();
        }
        if (c.max_chunks_sent >= 0) {
            EXPECT_LE(owner.chunks_sent(), c.max_chunks_sent);
        }
    }
}

TEST_F(ClipboardImageTest, NoOwnerMeansNoImage)
{
    auto const got = read_clipboard_image(vrel_ui::kClipboardImageMaxBytes, 5s);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), vrel_ui::kClipboardNoImage);
}

TEST_F(ClipboardImageTest, NoDisplayMeansUnavailable)
{
    unsetenv("DISPLAY");
    auto const got = read_clipboard_image(vrel_ui::kClipboardImageMaxBytes, 5s);
    setenv("DISPLAY", display().c_str(), 1);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), vrel_ui::kClipboardUnavailable);
}

// The deadline covers the whole read: a silent owner and one that stalls mid-INCR both end the
// call at about the timeout, neither sooner nor much later.
TEST_F(ClipboardImageTest, SilentOwnersEndTheReadAtTheTimeout)
{
    OwnerSetup silent { { { "image/png", sized(100) } } };
    silent.answers = false;
    OwnerSetup stalling { { { "image/png", sized(4 * kMiB) } } };
    stalling.stall_after_chunks = 1;
    for (OwnerSetup const& setup : { silent, stalling }) {
        SCOPED_TRACE(setup.answers ? "stalls in INCR" : "never answers");
        ClipboardOwner const owner(display(), setup);
        ASSERT_TRUE(owner.owns());
        auto const start = Clock::now();
        auto const got = read_clipboard_image(vrel_ui::kClipboardImageMaxBytes, 400ms);
        auto const took = Clock::now() - start;
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), vrel_ui::kClipboardNoAnswer);
        EXPECT_GE(took, 390ms);
        EXPECT_LT(took, 2000ms);
    }
}

// Each call has its own connection and window, so readers on several threads do not see each
// other's answers.
TEST_F(ClipboardImageTest, ReadersOnSeveralThreadsEachGetTheWholeImage)
{
    Bytes const image = sized(600 * kKiB); // 10 INCR chunks each
    ClipboardOwner const owner(display(), { { { "image/png", image } } });
    ASSERT_TRUE(owner.owns());
    std::vector<std::optional<Bytes>> got(4);
    std::vector<std::thread> readers;
    for (auto& slot : got) {
        readers.emplace_back([&slot] {
            auto read = read_clipboard_image(vrel_ui::kClipboardImageMaxBytes, 10s);
            if (read)
                slot = std::move(read).value().bytes;
        });
    }
    for (auto& reader : readers)
        reader.join();
    for (auto const& bytes : got) {
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(*bytes == image);
    }
}

} // namespace
