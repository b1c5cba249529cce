/*
 * Opens the desktop window with SDL and runs the loop that drives the root widget. WindowLoop
 * draws only when an event, a redraw request, a wake event or a running animation asks, and
 * otherwise blocks waiting for events. Each frame syncs the widgets with the document, lays them
 * out at the window size, draws into a Scene and paints it with Cairo into a CPU image that Canvas
 * copies to SDL's window surface. run_window sets up SDL, the window, the persisted document, the
 * actions and the root widget, then hands them to WindowLoop. wake_ui_thread posts a custom event
 * that makes the loop draw again.
 */
#include "window.h"

#include <vrel_ui/action_host.h>

#include "accessibility_dump.h"
#include "c_handles.h"
#include "cairo_scene.h"
#include "sdl_events.h"

#include <SDL.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace vrel_ui::launch {

namespace {

using SdlWindow = std::unique_ptr<SDL_Window, FreeWith<SDL_DestroyWindow>>;
using SdlSurface = std::unique_ptr<SDL_Surface, FreeWith<SDL_FreeSurface>>;

Uint32 wake_event_type()
{
    // Registered once, on first use; SDL_RegisterEvents is thread-safe.
    static Uint32 const type = SDL_RegisterEvents(1);
    return type;
}

// The steady clock does not jump when the wall clock changes; its epoch is arbitrary, so only
// differences between readings mean anything.
double monotonic_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class SdlClipboard final : public Clipboard {
public:
    [[nodiscard]] std::string text() const override
    {
        char* raw = SDL_GetClipboardText();
        // SDL hands back a buffer that must be freed with SDL_free; a null result reads as empty
        // text.
        std::string text = raw ? raw : "";
        SDL_free(raw);
        return text;
    }
    // The view is copied into a std::string because SDL needs a null-terminated string.
    void set_text(std::string_view text) override { SDL_SetClipboardText(std::string(text).c_str()); }
};

class SdlTextInput final : public TextInputHost {
public:
    void start_text_input(Rect caret) override
    {
        // Width and height are raised to at least 1, so a zero-width caret still gives the input
        // method a usable rect.
        SDL_Rect rect { int(caret.x), int(caret.y), std::max(1, int(caret.w)), std::max(1, int(caret.h)) };
        SDL_SetTextInputRect(&rect);
        if (!SDL_IsTextInputActive())
            SDL_StartTextInput();
    }
    void stop_text_input() override
    {
        if (SDL_IsTextInputActive())
            SDL_StopTextInput();
    }
};

// The window's pixels: a Cairo image surface painted each frame and copied to the window's
// own framebuffer, which SDL keeps at the drawable's size (larger than the window on HiDPI
// outputs). Presenting through the framebuffer, not a GPU renderer, keeps the window free of
// OpenGL: Cairo paints on the CPU anyway, and a copy is all the presentation needs.
class Canvas {
public:
    bool resize(int width, int height)
    {
        if (width == m_width && height == m_height && m_surface)
            return true;
        // A size that is unchanged keeps both surfaces. When Cairo fails, m_width and m_height
        // keep their old values, so the next call tries again.
        m_surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        if (cairo_surface_status(m_surface.get()) != CAIRO_STATUS_SUCCESS)
            return false;
        // The SDL surface wraps Cairo's pixel buffer without copying it, using Cairo's stride
        // because rows may be padded; both formats are 32-bit ARGB in native byte order.
        m_pixels.reset(SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(m_surface.get()),
            width, height, 32, cairo_image_surface_get_stride(m_surface.get()), SDL_PIXELFORMAT_ARGB8888));
        m_width = width;
        m_height = height;
        return m_pixels != nullptr;
    }
    void paint(Scene const& scene, double device_scale)
    {
        // The scale maps window points to drawable pixels: a 2560-pixel drawable for a 1280-point
        // window gives 2.0. Nothing is cleared here; the scene's own background fill covers the
        // old frame.
        cairo_surface_set_device_scale(m_surface.get(), device_scale, device_scale);
        CairoPtr cr { cairo_create(m_surface.get()) };
        render_scene(cr.get(), scene, m_shadows);
        cairo_surface_flush(m_surface.get());
    }
    [[nodiscard]] bool present(SDL_Window* window, SDL_Surface* target)
    {
        // Blitting into SDL's framebuffer and then updating the window shows the frame.
        if (SDL_BlitSurface(m_pixels.get(), nullptr, target, nullptr) != 0)
            return false;
        return SDL_UpdateWindowSurface(window) == 0;
    }

private:
    CairoSurfacePtr m_surface;
    SdlSurface m_pixels;
    ShadowCache m_shadows; // blurred shadow images live across frames
    int m_width {}, m_height {};
};

class WindowLoop {
public:
    WindowLoop(
        LaunchConfig const& config, SDL_Window* window, automerge::Document& document, ActionHost& actions)
        : m_config(config)
        , m_window(window)
        , m_document(document)
        , m_actions(actions)
        , m_theme(window_theme())
    {
        // Missing fonts are not fatal: fontconfig falls back to what is installed. Say so once.
        auto const missing = m_text.missing_families();
        if (!missing.empty()) {
            std::string names;
            for (auto const& family : missing)
                names += (names.empty() ? "" : ", ") + family;
            std::fprintf(stderr, "%s: fonts not installed: %s; text is drawn with fallback fonts\n",
                config.application_id.c_str(), names.c_str());
        }
    }

    int run(Widget& root);

private:
    bool frame(Widget& root);
    void dispatch(Widget& root, SDL_Event const& event);
    void dump_accessibility(Widget const& root);

    // Held by reference: run_window's config outlives the loop.
    LaunchConfig const& m_config;
    SDL_Window* m_window;
    automerge::Document& m_document;
    ActionHost& m_actions;
    Theme m_theme;
    TextRenderer m_text;
    Scene m_scene;
    Canvas m_canvas;
    SdlClipboard m_clipboard;
    SdlTextInput m_text_input;
    // Empty when from_environment gives nothing; dump_accessibility then does nothing.
    std::optional<AccessibilityDump> m_accessibility_dump { AccessibilityDump::from_environment() };
    bool m_running { true };
    // Starts true so the first pass through run draws a frame.
    bool m_dirty { true };
};

void WindowLoop::dispatch(Widget& root, SDL_Event const& event)
{
    if (event.type == SDL_QUIT) {
        // SIGINT and SIGTERM arrive here: end without asking.
        m_running = false;
        return;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        // With no may_close callback the window simply closes; otherwise the callback can refuse.
        if (!m_config.may_close || m_config.may_close())
            m_running = false;
        return;
    }
    // Any other event marks the window for redraw, even one translate_sdl_event drops.
    m_dirty = true;
    auto const translated = translate_sdl_event(event);
    // SDL allocates the dropped file name or text for the receiver to free; this happens after
    // translation has read it.
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
        SDL_free(event.drop.file);
    if (!translated)
        return;
    // Widgets get the clipboard, text input host, current time, document and actions through the
    // context.
    EventContext context { m_text, m_theme, m_clipboard, m_text_input, monotonic_seconds(), &m_document,
        &m_actions };
    (void)root.handle_event(*translated, context);
}

bool WindowLoop::frame(Widget& root)
{
    int width {}, height {};
    // Layout works in window points; drawing later scales them to the drawable's pixels.
    SDL_GetWindowSize(m_window, &width, &height);
    // The framebuffer has the drawable's size: more pixels than the window on HiDPI outputs.
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target) {
        std::fprintf(stderr, "%s: cannot draw into the window (%s)\n", m_config.application_id.c_str(),
            SDL_GetError());
        return false;
    }
    int const drawable_w = target->w, drawable_h = target->h;
    // A zero-sized window or surface draws nothing this time but is not an error; false is kept
    // for failures that end the loop.
    if (width <= 0 || height <= 0 || drawable_w <= 0 || drawable_h <= 0)
        return true;
    double const now = monotonic_seconds();
    SyncContext sync { now, &m_document, &m_actions };
    root.sync(sync);
    auto laid_out = resolve_layout(root.build_layout(), Rect { 0, 0, float(width), float(height) });
    if (!laid_out) {
        std::fprintf(stderr, "%s: %s\n", m_config.application_id.c_str(), to_string(laid_out.error()));
        return false;
    }
    root.apply_layout(*laid_out);
    m_scene.clear();
    // Filling the whole window first matters because the canvas keeps the previous frame's pixels.
    m_scene.fill_rect({ 0, 0, float(width), float(height) }, m_theme.background);
    DrawContext draw { m_scene, m_text, m_theme, now };
    root.draw(draw);
    m_scene.merge_layers();
    // Called every frame, but reallocates only when the drawable size changes.
    if (!m_canvas.resize(drawable_w, drawable_h)) {
        std::fprintf(stderr, "%s: cannot allocate a %dx%d window surface\n", m_config.application_id.c_str(),
            drawable_w, drawable_h);
        return false;
    }
    m_canvas.paint(m_scene, double(drawable_w) / width);
    if (!m_canvas.present(m_window, target)) {
        std::fprintf(
            stderr, "%s: cannot show the frame (%s)\n", m_config.application_id.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

void WindowLoop::dump_accessibility(Widget const& root)
{
    if (!m_accessibility_dump)
        return;
    // Errors from the dump are reported but never stop the loop.
    if (auto const failure = m_accessibility_dump->update(root.accessibility()))
        std::fprintf(stderr, "%s: %s\n", m_config.application_id.c_str(), failure->c_str());
}

int WindowLoop::run(Widget& root)
{
    // When this variable is set, run returns 0 right after the first frame is drawn.
    bool const exit_after_first_frame = std::getenv("VREL_UI_EXIT_AFTER_FIRST_FRAME") != nullptr;
    bool animating = false;
    while (m_running) {
        // A frame is drawn after events, on a widget's redraw request, after a wake event, or on
        // every pass while an animation runs.
        if (m_dirty || animating || root.take_redraw_request()) {
            m_dirty = false;
            if (!frame(root))
                return 1;
            dump_accessibility(root);
            if (exit_after_first_frame)
                return 0;
            // Asked after each frame, so an animation stops waking the loop once the widgets
            // report it finished.
            animating = root.needs_animation_frame();
        }
        SDL_Event event;
        // Block while nothing moves: an idle window takes no CPU. Animations wake every 16 ms.
        int const got = animating ? SDL_WaitEventTimeout(&event, 16) : SDL_WaitEvent(&event);
        if (!got)
            continue;
        // All queued events are handled before the next frame, so a burst of pointer motion costs
        // one frame; quitting stops the draining at once.
        do {
            // A wake event only forces a redraw and never reaches the widgets.
            if (event.type == wake_event_type())
                m_dirty = true;
            else
                dispatch(root, event);
        } while (m_running && SDL_PollEvent(&event));
    }
    return 0;
}

} // namespace

void wake_ui_thread() noexcept
{
    // Before SDL's event system is initialised, or after it has shut down, waking does nothing.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event event {};
    event.type = wake_event_type();
    SDL_PushEvent(&event);
}

int run_window(LaunchConfig const& config)
{
    auto const& name = config.application_id;
    // With quitting on last-window close disabled, closing arrives only as a window close event,
    // which passes through may_close.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, config.title.c_str());
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr,
            "%s: no display available (%s); use --screenshot PATH to render without a window\n", name.c_str(),
            SDL_GetError());
        return 1;
    }
    // Declared before the window, so it is destroyed after it: the window goes first, SDL_Quit
    // last.
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } const quit;
    // 1280 x 800 points when the config gives no size.
    Size const size = config.initial_window_size ? config.initial_window_size() : Size { 1280, 800 };
    SdlWindow window { SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        int(size.w), int(size.h), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI) };
    if (!window) {
        std::fprintf(stderr, "%s: cannot open a window (%s)\n", name.c_str(), SDL_GetError());
        return 1;
    }
    // X11 has a shared-memory framebuffer of its own; asking for it keeps OpenGL (and the
    // driver libraries it drags in) out of a window that Cairo paints on the CPU. Wayland has
    // no such path in SDL, which then presents through its own renderer.
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11")
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    PersistOptions options;
    options.application_id = name;
    // Captures name by reference; it refers into config, which outlives every use here.
    options.report = [&name](std::string_view line) {
        std::fprintf(stderr, "%s: %.*s\n", name.c_str(), int(line.size()), line.data());
    };
    auto persisted
        = config.open_persisted_state ? config.open_persisted_state(options) : persist::open(options);
    if (!persisted) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), persisted.error().message.c_str());
        return 1;
    }
    App app;
    if (config.register_actions)
        config.register_actions(app);
    DocumentActionHost actions(app.action_registry(), (*persisted)->document(), name);
    // Stays 1 unless the loop runs and returns its own code.
    int code = 1;
    {
        // The root widget goes before the document it points into; the document is then closed,
        // which writes what is not on disk yet.
        std::unique_ptr<Widget> root = config.build_root_widget ? config.build_root_widget() : nullptr;
        if (!root) {
            std::fprintf(stderr, "%s: no root widget to show\n", name.c_str());
            return 1;
        }
        // The loop holds references to the document and actions, both declared outside this block,
        // so they outlive it.
        WindowLoop loop(config, window.get(), (*persisted)->document(), actions);
        code = loop.run(*root);
    }
    return code;
}

} // namespace vrel_ui::launch
