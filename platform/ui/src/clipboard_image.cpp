// Reads the CLIPBOARD selection's picture over a private Xlib connection (ICCCM selections, with
// the INCR protocol for pictures larger than one property).
//
// Xlib reports protocol errors to one handler for the whole process, and its default ends the
// process. XSetErrorHandler would swap that handler for every thread at once, SDL's connection
// included, so this file never calls it. Instead the private connection registers an error hook
// of its own (XAddExtension + XESetError), which Xlib consults before the process-wide handler and
// only for this Display. Xlib consults such hooks only for requests that wait for a reply
// (XGetWindowProperty, XInternAtoms, XGetSelectionOwner), so those are the calls that may fail
// here, and their status is checked. The requests without a reply (XConvertSelection,
// XDeleteProperty, XSelectInput) name only our own window and atoms interned beforehand, which
// cannot fail whatever the clipboard's owner does (XCreateSimpleWindow only when the server runs
// out of memory). The X server itself going away is an I/O error,
// which Xlib reports to its process-wide I/O handler as it does for the window's own connection.
//
// libX11 1.8 initialises its thread support when it is loaded, and this connection is used by the
// one thread that opened it, so concurrent calls share nothing.
#include <vrel_ui/clipboard_image.h>

#include <base/free_with.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace vrel_ui {
namespace {

using Clock = std::chrono::steady_clock;
using DisplayPtr = std::unique_ptr<Display, base::FreeWith<XCloseDisplay>>;
using XDataPtr = std::unique_ptr<unsigned char, base::FreeWith<XFree>>;

enum class Failure : unsigned char { NoImage, TooLarge, NoAnswer };

template <class T> using Read = base::Result<T, Failure>;

// One property read asks for at most this many 32-bit units (256 KiB).
constexpr long kPieceUnits = 64 * 1024;
// A TARGETS list longer than this many bytes (2048 atoms) is not a list anyone sends.
constexpr std::size_t kMaxTargetsBytes = 2048 * sizeof(long);

struct Offer {
    char const* mime;
    char const* extension;
};
// In order of preference: PNG is lossless and what screenshot tools put first.
constexpr std::array<Offer, 5> kOffers { { { "image/png", "png" }, { "image/jpeg", "jpg" },
    { "image/gif", "gif" }, { "image/bmp", "bmp" }, { "image/webp", "webp" } } };

struct Atoms {
    Atom clipboard { None };
    Atom targets { None };
    Atom incr { None };
    Atom property { None }; // where owners put their answers, on our window
    std::array<Atom, kOffers.size()> offers {};
};

// Marks every protocol error on this connection as handled, so the process-wide handler never
// hears of it; the call that caused it returns a failed status instead.
int keep_error_to_this_connection(Display*, xError*, XExtCodes*, int* ret_code)
{
    *ret_code = 0;
    return 1;
}

std::string too_large_reason(std::size_t max_bytes)
{
    constexpr std::size_t kib = 1024;
    constexpr std::size_t mib = kib * kib;
    std::string size;
    if (max_bytes >= mib && max_bytes % mib == 0)
        size = std::to_string(max_bytes / mib) + " MiB";
    else if (max_bytes >= kib && max_bytes % kib == 0)
        size = std::to_string(max_bytes / kib) + " KiB";
    else
        size = std::to_string(max_bytes) + " bytes";
    return "clipboard image exceeds " + size;
}

std::string reason(Failure failure, std::size_t max_bytes)
{
    switch (failure) {
    case Failure::NoImage:
        return kClipboardNoImage;
    case Failure::TooLarge:
        return too_large_reason(max_bytes);
    case Failure::NoAnswer:
        break;
    }
    return kClipboardNoAnswer;
}

std::optional<Atoms> intern_atoms(Display* display)
{
    std::array<char const*, 4 + kOffers.size()> names { "CLIPBOARD", "TARGETS", "INCR",
        "VREL_CLIPBOARD_IMAGE" };
    for (std::size_t i = 0; i < kOffers.size(); ++i)
        names[4 + i] = kOffers[i].mime;
    std::array<Atom, names.size()> atoms {};
    // Xlib takes char** but only reads the names.
    if (!XInternAtoms(display, const_cast<char**>(names.data()), int(names.size()), False, atoms.data()))
        return std::nullopt;
    Atoms out { atoms[0], atoms[1], atoms[2], atoms[3], {} };
    std::copy_n(atoms.begin() + 4, kOffers.size(), out.offers.begin());
    return out;
}

// A property's type and contents; `bytes` holds format-32 items as Xlib hands them, one long each.
struct Property {
    Atom type { None };
    int format { 0 };
    std::vector<std::uint8_t> bytes;
};

// One conversation with the clipboard's owner, over our own connection and window.
class Transfer {
public:
    Transfer(Display* display, Window window, Atoms const& atoms, Clock::time_point deadline)
        : m_display(display)
        , m_window(window)
        , m_atoms(atoms)
        , m_deadline(deadline)
    {
    }

    // The selection converted to `target`, at most `limit` bytes of it; NoImage when refused.
    [[nodiscard]] Read<Property> convert(Atom target, std::size_t limit);

private:
    template <class Match> [[nodiscard]] std::optional<XEvent> wait_for(Match const& match);
    [[nodiscard]] Read<Property> read_property(std::size_t limit);
    [[nodiscard]] Read<Property> read_increments(Property const& announcement, std::size_t limit);

    Display* m_display;
    Window m_window;
    Atoms m_atoms;
    Clock::time_point m_deadline;
};

// The first event `match` accepts, dropping the others; none once the deadline passes. Sleeps in
// poll() on the connection between events.
template <class Match> std::optional<XEvent> Transfer::wait_for(Match const& match)
{
    while (true) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (match(event))
                return event;
        }
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd ready { ConnectionNumber(m_display), POLLIN, 0 };
        int const wait_ms = int(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
        // A hang-up wakes poll() too; the next XPending then hands it to Xlib's I/O handler.
        (void)poll(&ready, 1, wait_ms);
    }
}

// Our property as it stands, read in pieces and left in place; TooLarge as soon as its size is
// known to pass `limit`, before any byte past it is held.
Read<Property> Transfer::read_property(std::size_t limit)
{
    Property out;
    long offset = 0; // in 32-bit units, as the protocol counts it
    while (true) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* raw = nullptr;
        int const status = XGetWindowProperty(m_display, m_window, m_atoms.property, offset, kPieceUnits,
            False, AnyPropertyType, &type, &format, &count, &after, &raw);
        XDataPtr const data(raw);
        // A failed read means the owner changed the property under us.
        if (status != Success)
            return base::unexpected(Failure::NoAnswer);
        if (type == None)
            return out; // no such property
        if (offset == 0) {
            out.type = type;
            out.format = format;
        } else if (type != out.type || format != out.format) {
            return base::unexpected(Failure::NoAnswer);
        }
        std::size_t const wire_bytes = count * std::size_t(format / 8);
        if (out.bytes.size() + wire_bytes + after > limit)
            return base::unexpected(Failure::TooLarge);
        std::size_t const held_bytes = format == 32 ? count * sizeof(long) : wire_bytes;
        if (held_bytes > 0)
            out.bytes.insert(out.bytes.end(), data.get(), data.get() + held_bytes);
        if (after == 0)
            return out;
        if (wire_bytes % 4 != 0 || wire_bytes == 0)
            return base::unexpected(Failure::NoAnswer); // only the last piece may end mid-unit
        offset += long(wire_bytes / 4);
    }
}

Read<Property> Transfer::convert(Atom target, std::size_t limit)
{
    XConvertSelection(m_display, m_atoms.clipboard, target, m_atoms.property, m_window, CurrentTime);
    XFlush(m_display);
    auto const notice = wait_for([&](XEvent const& e) {
        return e.type == SelectionNotify && e.xselection.requestor == m_window
            && e.xselection.selection == m_atoms.clipboard && e.xselection.target == target;
    });
    if (!notice)
        return base::unexpected(Failure::NoAnswer);
    if (notice->xselection.property == None)
        return base::unexpected(Failure::NoImage); // refused, or the owner went away
    auto property = read_property(limit);
    if (property && property.value().type == m_atoms.incr)
        return read_increments(property.value(), limit);
    XDeleteProperty(m_display, m_window, m_atoms.property);
    XFlush(m_display);
    return property;
}

// The rest of an INCR transfer: each deletion of our property asks the owner for the next chunk,
// which arrives as a new value of it; an empty chunk ends the transfer.
Read<Property> Transfer::read_increments(Property const& announcement, std::size_t limit)
{
    // The announcement holds a lower bound of the size, enough to refuse a picture at once.
    if (announcement.format == 32 && announcement.bytes.size() >= sizeof(long)) {
        unsigned long at_least = 0;
        std::memcpy(&at_least, announcement.bytes.data(), sizeof(long));
        if (at_least > limit)
            return base::unexpected(Failure::TooLarge);
    }
    Property whole;
    while (true) {
        XDeleteProperty(m_display, m_window, m_atoms.property);
        XFlush(m_display);
        auto const chunk_ready = wait_for([&](XEvent const& e) {
            return e.type == PropertyNotify && e.xproperty.window == m_window
                && e.xproperty.atom == m_atoms.property && e.xproperty.state == PropertyNewValue;
        });
        if (!chunk_ready)
            return base::unexpected(Failure::NoAnswer);
        auto chunk = read_property(limit - whole.bytes.size());
        if (!chunk)
            return base::unexpected(chunk.error());
        Property& piece = chunk.value();
        if (piece.type == None)
            continue; // deleted again before we read it; wait for the next value
        if (piece.bytes.empty()) {
            XDeleteProperty(m_display, m_window, m_atoms.property);
            XFlush(m_display);
            return whole;
        }
        if (whole.type == None) {
            whole.type = piece.type;
            whole.format = piece.format;
        } else if (piece.format != whole.format) {
            return base::unexpected(Failure::NoAnswer);
        }
        whole.bytes.insert(whole.bytes.end(), piece.bytes.begin(), piece.bytes.end());
    }
}

// The first offer of ours in the owner's TARGETS list; none when it lists no picture.
std::optional<std::size_t> pick_offer(Property const& targets, Atoms const& atoms)
{
    if (targets.format != 32)
        return std::nullopt;
    std::vector<unsigned long> listed(targets.bytes.size() / sizeof(long));
    std::memcpy(listed.data(), targets.bytes.data(), listed.size() * sizeof(long));
    for (std::size_t i = 0; i < atoms.offers.size(); ++i) {
        if (std::find(listed.begin(), listed.end(), atoms.offers[i]) != listed.end())
            return i;
    }
    return std::nullopt;
}

Read<ClipboardImage> read_image(Display* display, Clock::time_point deadline, std::size_t max_bytes)
{
    XExtCodes const* const hook = XAddExtension(display);
    if (!hook)
        return base::unexpected(Failure::NoAnswer);
    XESetError(display, hook->extension, keep_error_to_this_connection);

    auto const atoms = intern_atoms(display);
    if (!atoms)
        return base::unexpected(Failure::NoAnswer);
    if (XGetSelectionOwner(display, atoms->clipboard) == None)
        return base::unexpected(Failure::NoImage);
    // Unmapped and never shown: it only receives the owner's answers. XCloseDisplay destroys it.
    Window const window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);

    Transfer transfer(display, window, *atoms, deadline);
    auto const targets = transfer.convert(atoms->targets, kMaxTargetsBytes);
    if (!targets)
        return base::unexpected(targets.error() == Failure::TooLarge ? Failure::NoImage : targets.error());
    auto const offer = pick_offer(targets.value(), *atoms);
    if (!offer)
        return base::unexpected(Failure::NoImage);
    auto image = transfer.convert(atoms->offers[*offer], max_bytes);
    if (!image)
        return base::unexpected(image.error());
    if (image.value().format != 8 || image.value().bytes.empty())
        return base::unexpected(Failure::NoImage);
    return ClipboardImage { std::move(image.value().bytes), kOffers[*offer].extension };
}

} // namespace

base::Result<ClipboardImage, std::string> read_clipboard_image(
    std::size_t max_bytes, std::chrono::milliseconds timeout)
{
    // Clamped so that the deadline cannot overflow the clock.
    auto const deadline
        = Clock::now() + std::clamp<std::chrono::milliseconds>(timeout, {}, std::chrono::hours(24));
    DisplayPtr const display(XOpenDisplay(nullptr));
    if (!display)
        return base::unexpected(std::string(kClipboardUnavailable));
    auto image = read_image(display.get(), deadline, max_bytes);
    if (!image)
        return base::unexpected(reason(image.error(), max_bytes));
    return std::move(image).value();
}

} // namespace vrel_ui
