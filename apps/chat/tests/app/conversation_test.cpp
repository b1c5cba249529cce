// The conversation drawn into a plain scene: what the message list, the header, the thread panel
// and the edit-history popover paint and which regions they record, frame after frame.
#include <app/conversation.h>
#include <app/mention_style.h>
#include <app/message_text.h>

#include <vrel_ui/image_store.h>
#include <vrel_ui/scene.h>
#include <vrel_ui/text.h>
#include <vrel_ui/text_input.h>
#include <vrel_ui/theme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chat {
namespace {

using vrel_ui::Rect;

// Exercises the conversation drawing functions against a real scene and hit recorder, then
// inspects what they emitted rather than pixels. Each test builds a ChatState, usually from
// fixture() or fill(), and draws one or more frames through a Frame. A Frame clears the scene and
// hit regions between frames, while its cache, edit fields and interaction state carry over.
// Frame::texts() replays the scene's commands to recover each text with the clip it was drawn
// under, and regions() and target_of() expose the recorded hit regions, so assertions compare
// strings, rectangles, colours and region ids. Timestamps are offsets from t0, one hour before
// reference_now.
constexpr std::int64_t t0 = reference_now - 3600;

// Sets only id, author, time and text, and puts every message it makes in c_general, the fixture's
// only channel; tests set parents, mentions, reactions or history on the result afterwards.
Message message(std::string id, std::string author, std::int64_t ts, std::string text)
{
    Message m;
    m.id = std::move(id);
    m.channel = "c_general";
    m.author = std::move(author);
    m.ts = ts;
    m.text = std::move(text);
    return m;
}

// Lena's two groups (300 s, then 301 s apart), a reply in her first message's thread, the local
// user's message mentioning Lena and the local user, and a stranger's edited message with
// reactions, one of them the local user's.
ChatState fixture()
{
    ChatState state;
    Snapshot& s = state.snapshot;
    s.workspaces = { { "ws_a", "Acme", "A", 1, 0 } };
    Channel general;
    general.id = "c_general";
    general.workspace = "ws_a";
    general.name = "general";
    general.topic = "Everything";
    s.channels = { general };
    s.people = { Person { "u_lena", "Lena Moss", "LM", 2 }, Person { "u_me", "You", "XD", 0 } };
    Message reply = message("r_1", "u_me", t0 + 700, "A reply in the thread");
    reply.parent = "m_1";
    Message mentions = message("m_4", "u_me", t0 + 800, "Thanks @Lena Moss and @You");
    // Offsets and lengths are byte positions in the text: "@Lena Moss" starts at 7 and spans 10
    // bytes, and "@You" starts at 22 and spans 4.
    mentions.mentions = { { "u_lena", 7, 10, false }, { "u_me", 22, 4, false } };
    Message stranger = message("m_5", "peer:zz9xq", t0 + 900, "From a stranger");
    // 👍 includes the local user, which the list fills with the selection tint; 🎉 is Lena's alone.
    stranger.reactions = { { "👍", { "u_me", "u_lena" } }, { "🎉", { "u_lena" } } };
    stranger.edited = true;
    // The single history entry is the text before the edit, timed 50 s before the message itself.
    stranger.history = { { "From a strangr", t0 + 850 } };
    // Tests rely on these indices: messages[0] is m_1, [2] is m_3, [4] is m_4 and [5] is the
    // stranger's m_5.
    s.messages = { message("m_1", "u_lena", t0, "Hello there"),
        message("m_2", "u_lena", t0 + 300, "Second within five minutes"),
        message("m_3", "u_lena", t0 + 601, "Third after a gap"), reply, mentions, stranger };
    state.selection.workspace = "ws_a";
    state.selection.channel = "c_general";
    return state;
}

// Many messages, each its own group (ten minutes apart).
void fill(ChatState& state, std::size_t count)
{
    // Replaces every message, including the fixture's reply, so only generated ones remain. Even i
    // is u_me and odd i is u_lena, and the 600 s gaps exceed the 300 s grouping window the fixture
    // shows, so each message heads its own group; m_i's text is "message i".
    state.snapshot.messages.clear();
    for (std::size_t i = 0; i < count; ++i)
        state.snapshot.messages.push_back(message("m_" + std::to_string(i), i % 2 ? "u_lena" : "u_me",
            t0 + std::int64_t(i) * 600, "message " + std::to_string(i)));
}

// One text command as texts() recovered it: its string, its box from the command's origin and
// shaped size, and the clip in force at that point.
struct Drawn {
    std::string text;
    Rect rect;
    std::optional<Rect> clip; // the clips it was drawn under, intersected
};

// One frame's drawing objects; the cache and the fields live on from frame to frame, as the
// root widget's do.
class Frame {
public:
    // Defaults to full permissions and the 1280×800 window that wide() lays out; read-only tests
    // pass their own context.
    explicit Frame(vrel_ui::PermissionContext permissions = vrel_ui::PermissionContext::permissive(),
        Rect window = { 0, 0, 1280, 800 })
        : m_permissions(permissions)
        , m_window(window)
    {
    }

    // Builds a View over this frame's long-lived objects; each drawing method makes a fresh one
    // after next().
    View view()
    {
        return View { m_draw, m_scene, text(), m_theme, 1, 0, m_hits, m_images, m_permissions, m_window };
    }
    // Clears only what a frame emitted, the scene commands and the hit regions, so texts() and
    // regions() describe the latest drawing. The cache, the fields and the hover and focus held by
    // the hits survive into the next frame.
    void next()
    {
        m_scene.clear();
        m_hits.clear();
    }
    // The list and the thread panel receive m_fields, so the edit and reply inputs and the
    // conversation cache persist across calls; the header and the edit history use neither.
    void list(ChatState& state, FrameLayout const& layout)
    {
        next();
        View v = view();
        draw_message_list(v, state, layout, m_fields);
    }
    void header(ChatState const& state, FrameLayout const& layout)
    {
        next();
        View v = view();
        draw_header(v, state, layout);
    }
    void thread(ChatState const& state, Rect panel)
    {
        next();
        View v = view();
        draw_thread_panel(v, state, panel, m_fields);
    }
    void history(ChatState const& state)
    {
        next();
        View v = view();
        draw_edit_history(v, state);
        // The layers are merged after drawing, so texts() reads the popover's commands from the
        // one command list it walks.
        m_scene.merge_layers();
    }

    // One renderer is shared by every Frame and test in the process, so its cache statistics
    // accumulate; callers compare differences, never absolute counts.
    [[nodiscard]] static vrel_ui::TextRenderer& text()
    {
        static vrel_ui::TextRenderer renderer;
        return renderer;
    }
    [[nodiscard]] vrel_ui::Scene const& scene() const { return m_scene; }
    [[nodiscard]] vrel_ui::Theme const& theme() const { return m_theme; }
    [[nodiscard]] ConversationCache const& cache() const { return m_cache; }
    [[nodiscard]] vrel_ui::TextInput& edit() { return m_edit; }

    // Replays the commands while keeping a stack of clips whose bottom entry, nullopt, means
    // unclipped. Each PushClip pushes its rect intersected with the enclosing clip, and a disjoint
    // pair yields an empty Rect rather than nullopt, so text drawn under it still reports a clip.
    // For example, a push of {0,0,100,100} inside {50,50,100,100} records {50,50,50,50} for every
    // text up to the matching pop.
    [[nodiscard]] std::vector<Drawn> texts() const
    {
        std::vector<Drawn> out;
        std::vector<std::optional<Rect>> clips { std::nullopt };
        for (auto const& command : m_scene.commands()) {
            if (auto const* push = std::get_if<vrel_ui::cmd::PushClip>(&command)) {
                std::optional<Rect> const outer = clips.back();
                clips.push_back(
                    outer ? vrel_ui::intersection(*outer, push->rect).value_or(Rect {}) : push->rect);
            } else if (std::holds_alternative<vrel_ui::cmd::PopClip>(command)) {
                clips.pop_back();
            } else if (auto const* t = std::get_if<vrel_ui::cmd::Text>(&command)) {
                Rect const r { t->origin.x, t->origin.y, t->text->size().w, t->text->size().h };
                out.push_back({ t->text->text(), r, clips.back() });
            }
        }
        return out;
    }
    // Returns the first match in drawing order; a text matches only when one command drew exactly
    // that string.
    [[nodiscard]] std::optional<Drawn> find(std::string_view text) const
    {
        for (Drawn const& d : texts())
            if (d.text == text)
                return d;
        return std::nullopt;
    }
    // Counts the commands that drew exactly this string, for labels expected once per group or
    // once per shown button.
    [[nodiscard]] std::size_t count(std::string_view text) const
    {
        auto const all = texts();
        return std::size_t(
            std::count_if(all.begin(), all.end(), [&](Drawn const& d) { return d.text == text; }));
    }
    // Copies the recorded regions in the order the recorder returns them; the edit-history test
    // relies on that order to find the dismiss region first.
    [[nodiscard]] std::vector<vrel_ui::HitRegion> regions() const
    {
        auto const all = m_hits.regions().regions();
        return { all.begin(), all.end() };
    }
    [[nodiscard]] vrel_ui::HitRegion const* region(std::string_view id) const
    {
        return m_hits.regions().find(id);
    }
    [[nodiscard]] HitTarget const& target_of(vrel_ui::HitRegion const& region) const
    {
        return m_hits.target_of(region);
    }
    // Hover and focus as the root widget's input left them before the next frame.
    [[nodiscard]] vrel_ui::Interaction& interaction() { return m_hits.interaction(); }
    // Collects every scene command of one type, such as fills or strokes, so that tests can
    // compare their rects and colours.
    template <class Command> [[nodiscard]] std::vector<Command> all() const
    {
        std::vector<Command> out;
        for (auto const& c : m_scene.commands())
            if (auto const* command = std::get_if<Command>(&c))
                out.push_back(*command);
        return out;
    }

private:
    // A fixed light theme keeps colours such as selected and accent comparable with what was
    // painted.
    vrel_ui::Theme m_theme { vrel_ui::Theme::light() };
    vrel_ui::Scene m_scene;
    Hits m_hits;
    // The loader returns nullopt for every key, so no drawing here depends on image data.
    vrel_ui::ImageStore m_images { [](std::string const&) { return std::nullopt; } };
    vrel_ui::PermissionContext m_permissions;
    Rect m_window;
    // Built from m_scene, text() and m_theme; m_scene and m_theme are declared above it and so are
    // initialised first, which moving this member earlier would break.
    vrel_ui::DrawContext m_draw { m_scene, text(), m_theme, 0 };
    vrel_ui::TextInput m_edit { vrel_ui::TextInput::local() };
    vrel_ui::TextInput m_reply { vrel_ui::TextInput::local() };
    ConversationCache m_cache;
    // Likewise needs m_edit, m_reply and m_cache declared, and so constructed, before it.
    ConversationFields m_fields { m_edit, m_reply, m_cache };
};

// Derives a layout as the app would. modes_for() at scale 1 must yield modes for the width, since
// its result is dereferenced. The sidebar hides in narrow mode, and the right panel's ease is set
// to its end value, so no transition is caught halfway.
FrameLayout layout_for(Rect window, bool right_shown = false, bool thread = false)
{
    LayoutInput in;
    in.window = window;
    in.modes = *modes_for(window.w, 1);
    in.sidebar_shown = !in.modes.narrow;
    in.right_shown = right_shown;
    in.right_eased = right_shown ? 1 : 0;
    in.thread_open = thread;
    return compute_layout(in);
}

FrameLayout wide() { return layout_for({ 0, 0, 1280, 800 }); }

// Tolerance for float rounding in the containment checks.
constexpr float slack = 0.5f;

// Checks horizontal containment only, for texts and regions that may legitimately be cut off above
// or below.
bool within_x(Rect inner, Rect outer)
{
    return inner.x >= outer.x - slack && inner.right() <= outer.right() + slack;
}

bool inside(Rect inner, Rect outer)
{
    return within_x(inner, outer) && inner.y >= outer.y - slack && inner.bottom() <= outer.bottom() + slack;
}

TEST(MessageList, RepliesLiveInTheirThreadOnly)
{
    ChatState state = fixture();
    Frame frame;
    frame.list(state, wide());
    EXPECT_TRUE(frame.find("Hello there"));
    EXPECT_FALSE(frame.find("A reply in the thread"));
    // r_1's parent is m_1, so m_1 gets a one-reply row and an open-thread region, while r_1 is
    // drawn nowhere and has no region.
    EXPECT_TRUE(frame.find("1 reply"));
    EXPECT_TRUE(frame.region("chat.open-thread:m_1"));
    EXPECT_FALSE(frame.region("chat.open-thread:r_1"));
}

TEST(MessageList, GroupsShareOneAuthorLine)
{
    ChatState state = fixture();
    Frame frame;
    frame.list(state, wide());
    // m_1 and m_2 (300 s apart) are one group, m_3 (301 s later) another.
    EXPECT_EQ(frame.count("Lena Moss"), 2u);
    // m_4 is the only message of the local user in the list, because r_1 is a reply.
    EXPECT_EQ(frame.count("You"), 1u);
    // The stranger's peer:zz9xq author is drawn under this label, once.
    EXPECT_EQ(frame.count("Someone (zz9x)"), 1u);
    // Only group heads carry a time, so m_2, in m_1's group, shows none.
    EXPECT_EQ(frame.count(time_label(t0)), 1u);
    EXPECT_EQ(frame.count(time_label(t0 + 300)), 0u);
    EXPECT_EQ(frame.count(time_label(t0 + 601)), 1u);
    EXPECT_TRUE(frame.find("Today"));
    EXPECT_TRUE(frame.find("(edited) · view history"));

    // A message at 86399 s, one second short of a whole day, is expected to read 23:59, so the
    // label does not round up to the next minute.
    state.snapshot.messages = { message("m_late", "u_lena", 86399, "Late") };
    frame.list(state, wide());
    EXPECT_TRUE(frame.find("23:59"));
}

TEST(MessageList, RegionsOfAMessage)
{
    ChatState state = fixture();
    // With m_4 being edited and the field already holding new text, the edit controls take the
    // place of m_4's body.
    state.editing = "m_4";
    Frame frame;
    frame.edit().set_text("Thanks all");
    frame.list(state, wide());
    // Region ids join a kind and a message id, plus the emoji for a reaction pill.
    for (std::string_view id : { "chat.reaction:m_5:👍", "chat.reaction:m_5:🎉", "chat.add-reaction:m_5",
             "chat.edit-history:m_5", "chat.message-edit", "chat.edit-save", "chat.edit-cancel" }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(frame.region(id));
    }
    EXPECT_TRUE(frame.find("Enter to save · Esc to cancel"));
    // The edit field replaces the body it edits.
    EXPECT_FALSE(frame.find("Thanks @Lena Moss and @You"));

    // The local user's own reaction is filled with the selection tint, the others are not.
    auto const fills = frame.all<vrel_ui::cmd::FillRoundRect>();
    // True when some fill has exactly this rect and colour, which ties a reaction pill's paint to
    // its hit region.
    auto const filled_with = [&](Rect rect, vrel_ui::Color colour) {
        return std::any_of(
            fills.begin(), fills.end(), [&](auto const& f) { return f.rect == rect && f.color == colour; });
    };
    EXPECT_TRUE(filled_with(frame.region("chat.reaction:m_5:👍")->rect, frame.theme().selected));
    EXPECT_FALSE(filled_with(frame.region("chat.reaction:m_5:🎉")->rect, frame.theme().selected));
}

// A message without reactions has no "☺" pill and one without replies no replies row: its row
// offers them at its top-right instead, always recorded, painted only on hover or focus.
TEST(MessageList, QuickActionsStandInForMissingPillsAndRepliesRows)
{
    ChatState state = fixture();
    Frame frame;
    frame.list(state, wide());
    // The row's region id carries the message id after this prefix, followed by more after the
    // "@", so rows are matched by prefix and the first match wins.
    auto const row_of = [&](std::string_view message) -> Rect {
        std::string const prefix = "chat.control:chat.message:" + std::string(message) + "@";
        for (vrel_ui::HitRegion const& region : frame.regions())
            if (region.id.starts_with(prefix))
                return region.rect;
        ADD_FAILURE() << "no row for " << message;
        return {};
    };
    // The one region with this id, and whether it sits at the top-right of the message's row.
    auto const at_top_right = [&](std::string const& id, std::string_view message) {
        auto const regions = frame.regions();
        EXPECT_EQ(std::count_if(regions.begin(), regions.end(), [&](auto const& r) { return r.id == id; }), 1)
            << id;
        vrel_ui::HitRegion const* region = frame.region(id);
        if (!region)
            return false;
        EXPECT_TRUE(region->focusable) << id;
        Rect const row = row_of(message);
        // Top-right means the right edge lies between 8 and 80 px in from the row's right edge,
        // and the top lies within 8 px below the row's top.
        return region->rect.right() <= row.right() - 8 && region->rect.right() >= row.right() - 80
            && region->rect.y >= row.y && region->rect.y <= row.y + 8;
    };
    struct Case {
        std::string_view message;
        bool react; // no reactions: "☺" at the top-right
        bool thread; // no replies: "💬" at the top-right
    };
    std::vector<Case> const cases {
        { "m_1", true, false }, // a reply, no reactions
        { "m_3", true, true }, { "m_5", false, true }, // reactions, no reply
    };
    // For m_5 the add-reaction region exists once but sits in its pill, so the uniqueness check
    // passes while at_top_right returns false.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        std::string const id(c.message);
        EXPECT_EQ(at_top_right("chat.add-reaction:" + id, c.message), c.react);
        EXPECT_EQ(at_top_right("chat.open-thread:" + id, c.message), c.thread);
    }
    // Without the pointer or the focus on a row, only m_5's pill shows a "☺".
    EXPECT_EQ(frame.count("☺"), 1u);
    EXPECT_EQ(frame.count("💬"), 0u);

    // The pointer on a row, or on one of its buttons, shows that row's buttons.
    Rect const m_3 = row_of("m_3");
    (void)frame.interaction().on_pointer_move({ m_3.x + 40, m_3.y + m_3.h / 2 });
    // The hover set by the move applies in this draw: m_3's quick ☺ and 💬 join m_5's pill, giving
    // two ☺ and one 💬.
    frame.list(state, wide());
    EXPECT_EQ(frame.count("☺"), 2u);
    EXPECT_EQ(frame.count("💬"), 1u);
    (void)frame.interaction().on_pointer_move(frame.region("chat.open-thread:m_2")->visible.center());
    // The pointer now rests on m_2's own open-thread button, found through its visible rect from
    // the previous frame; the one 💬 drawn must start at or right of that button's left edge.
    frame.list(state, wide());
    EXPECT_EQ(frame.count("💬"), 1u);
    EXPECT_TRUE(frame.find("💬")->rect.x >= frame.region("chat.open-thread:m_2")->rect.x);

    // Keyboard focus on one button shows both, the focused one ringed.
    frame.interaction().on_pointer_leave();
    // With the pointer gone, focus alone still reveals both of m_4's buttons.
    frame.interaction().set_focus("chat.add-reaction:m_4");
    frame.list(state, wide());
    EXPECT_EQ(frame.count("☺"), 2u);
    EXPECT_EQ(frame.count("💬"), 1u);
    Rect const focused = frame.region("chat.add-reaction:m_4")->rect;
    auto const strokes = frame.all<vrel_ui::cmd::StrokeRoundRect>();
    // The focus ring is an accent stroke whose rect encloses the focused button, within the slack.
    EXPECT_TRUE(std::any_of(strokes.begin(), strokes.end(),
        [&](auto const& s) { return s.color == frame.theme().accent && inside(focused, s.rect); }));
}

TEST(MessageList, MentionsOfTheLocalUserAreChips)
{
    ChatState state = fixture();
    Frame frame;
    frame.list(state, wide());
    // The chip fill is derived from the local user's colour against the theme background; exactly
    // one fill matches it, the one for "@You".
    Rgb8 const person = to_rgb8(state.colour("u_me"));
    vrel_ui::Color const chip = from_rgb8(chip_colours(person, to_rgb8(frame.theme().background)).chip_fill);
    auto const fills = frame.all<vrel_ui::cmd::FillRoundRect>();
    EXPECT_EQ(std::count_if(fills.begin(), fills.end(), [&](auto const& f) { return f.color == chip; }), 1);
    EXPECT_TRUE(frame.find("Thanks @Lena Moss and @You"));

    // Offsets past the text, inside a character or wrapping around draw the text plainly.
    Message& m = state.snapshot.messages[4];
    m.text = "Grüße @You";
    // In "Grüße @You" the ü takes bytes 2 and 3, so offset 3 falls inside a character; 7 plus 40
    // runs past the 12-byte text; and 8 plus ~0 wraps the unsigned sum. No chip is drawn for any
    // of them, and the text is still drawn whole.
    m.mentions = { { "u_me", 3, 4, false }, { "u_me", 7, 40, false }, { "u_me", 8, ~0ull, false } };
    frame.list(state, wide());
    EXPECT_TRUE(frame.find("Grüße @You"));
    auto const after = frame.all<vrel_ui::cmd::FillRoundRect>();
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [&](auto const& f) { return f.color == chip; }), 0);
}

// The list is drawn inside its clip, and nothing it draws reaches out of its rect sideways or
// lies wholly above or below it.
TEST(MessageList, DrawsInsideTheListRect)
{
    struct Case {
        std::string name;
        Rect window;
        void (*change)(ChatState&);
    };
    // Each case only mutates the fixture; the checks after it are the same for every case.
    std::vector<Case> const cases {
        { "the fixture", { 0, 0, 1280, 800 }, [](ChatState&) {} },
        { "a narrow window", { 0, 0, 420, 640 }, [](ChatState&) {} },
        { "long names and an unbroken word", { 0, 0, 1280, 800 },
            [](ChatState& s) {
                // people[0] is Lena, messages[0] is m_1 and messages[5] is the stranger's m_5; the
                // 5000 W's form one word with no break point.
                s.snapshot.people[0].name = std::string(300, 'L');
                s.snapshot.messages[0].text = std::string(5000, 'W');
                s.snapshot.messages[5].author = "peer:" + std::string(300, 'x');
            } },
        { "a 64 KiB message", { 0, 0, 1280, 800 },
            [](ChatState& s) {
                std::string text;
                // Repeats a 44-byte phrase until the text reaches at least 64 KiB.
                while (text.size() < 65536)
                    text += "the quick brown fox jumps over the lazy dog ";
                s.snapshot.messages[2].text = text;
            } },
        { "300 reactions", { 0, 0, 1280, 800 },
            [](ChatState& s) {
                auto& reactions = s.snapshot.messages[5].reactions;
                // Encodes 300 consecutive code points starting at 0x1F300 as four-byte UTF-8, each
                // becoming a distinct reaction from Lena.
                for (char32_t c = 0x1F300; c < 0x1F300 + 300; ++c) {
                    char bytes[5] = { char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                        char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F)), 0 };
                    reactions.push_back({ bytes, { "u_lena" } });
                }
            } },
        { "scrolled up", { 0, 0, 1280, 800 },
            [](ChatState& s) {
                fill(s, 80);
                // Eighty ten-minute messages, scrolled 400 px away from the latest.
                s.scroll.set_offset(400);
            } },
        { "editing", { 0, 0, 1280, 800 }, [](ChatState& s) { s.editing = "m_2"; } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        c.change(state);
        FrameLayout const layout = layout_for(c.window);
        Frame frame;
        frame.list(state, layout);
        auto const texts = frame.texts();
        ASSERT_FALSE(texts.empty());
        for (Drawn const& d : texts) {
            SCOPED_TRACE(d.text.substr(0, 40));
            // Every text must be drawn under some clip, and that clip must lie within the list.
            // Each text must also stay within the list sideways and overlap it vertically, since
            // rows cut at the top or bottom edge are allowed.
            ASSERT_TRUE(d.clip);
            EXPECT_TRUE(inside(*d.clip, layout.list));
            EXPECT_TRUE(within_x(d.rect, layout.list)) << d.rect.x << " " << d.rect.w;
            EXPECT_TRUE(vrel_ui::intersection(d.rect, layout.list)) << d.rect.y << " " << d.rect.h;
        }
        for (vrel_ui::HitRegion const& region : frame.regions()) {
            SCOPED_TRACE(region.id);
            // A region's visible part must stay inside the list, while its full rect may extend
            // above or below it.
            EXPECT_TRUE(inside(region.visible, layout.list));
            EXPECT_TRUE(within_x(region.rect, layout.list));
        }
    }
}

TEST(MessageList, ReactionsWrapOntoRows)
{
    ChatState state = fixture();
    // messages[5] is m_5; 300 text-named reactions on top of its two force the pills across
    // several rows.
    auto& reactions = state.snapshot.messages[5].reactions;
    for (int i = 0; i < 300; ++i)
        reactions.push_back({ "r" + std::to_string(i), { "u_lena" } });
    Frame frame;
    frame.list(state, wide());
    // The distinct y values of the pills give the row count, and the add-reaction button must sit
    // on or below the last row.
    std::vector<float> rows;
    for (vrel_ui::HitRegion const& region : frame.regions())
        if (region.id.starts_with("chat.reaction:m_5:"))
            rows.push_back(region.rect.y);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    EXPECT_GT(rows.size(), 3u);
    vrel_ui::HitRegion const* add = frame.region("chat.add-reaction:m_5");
    ASSERT_TRUE(add);
    EXPECT_GE(add->rect.y, rows.back());
}

TEST(MessageList, EmptyChannelSaysWhetherItMayBeWritten)
{
    struct Case {
        std::string_view name;
        vrel_ui::PermissionContext permissions;
        std::string_view want;
    };
    Case const cases[] {
        { "writable", vrel_ui::PermissionContext::permissive(),
            "This is the start of #general. Write the first message to begin." },
        { "read only", vrel_ui::PermissionContext::read_only(), "There are no messages in #general yet." },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        // A reply whose root is gone is no message of the main list either.
        Message orphan = message("r_9", "u_me", t0, "orphan");
        orphan.parent = "m_gone";
        // The only message is a reply to a root that does not exist, so the main list is empty and
        // shows the empty state, worded by permission.
        state.snapshot.messages = { orphan };
        Frame frame(c.permissions);
        frame.list(state, wide());
        EXPECT_TRUE(frame.find(c.want));
        EXPECT_TRUE(frame.find("#general"));
        EXPECT_TRUE(frame.find("Today"));
        EXPECT_FALSE(frame.find("orphan"));
    }
}

// Returns the y of the first text drawn exactly as given, or records a failure and returns -1 when
// there is none.
float text_y(Frame const& frame, std::string_view text)
{
    auto const found = frame.find(text);
    EXPECT_TRUE(found) << text;
    return found ? found->rect.y : -1;
}

TEST(MessageList, ScrolledUpStaysPutWhenMessagesArrive)
{
    ChatState state = fixture();
    // With 60 messages 600 s apart, the first frame follows the latest and records no jump button.
    fill(state, 60);
    FrameLayout const layout = wide();
    Frame frame;
    frame.list(state, layout);
    EXPECT_FALSE(frame.region("chat.jump-to-latest"));

    // Once scrolled 300 px away from the latest, the list offers the jump button.
    state.scroll.set_offset(300);
    frame.list(state, layout);
    float const before = text_y(frame, "message 50");
    EXPECT_TRUE(frame.region("chat.jump-to-latest"));
    EXPECT_TRUE(frame.find("↓ Jump to latest"));

    // The new message comes 600 s after m_59, at t0 + 36000, so it forms its own group.
    state.snapshot.messages.push_back(message("m_new", "u_lena", t0 + 60 * 600, "a new one"));
    frame.list(state, layout);
    // An arrival while scrolled up must not shift the rows in view, and the new message stays
    // below them, undrawn.
    EXPECT_FLOAT_EQ(text_y(frame, "message 50"), before);
    EXPECT_FALSE(frame.find("a new one"));
}

TEST(MessageList, AtTheBottomANewMessageComesIntoView)
{
    ChatState state = fixture();
    fill(state, 60);
    FrameLayout const layout = wide();
    Frame frame;
    frame.list(state, layout);
    // The list was drawn once at the bottom first, so it is following when m_new arrives.
    state.snapshot.messages.push_back(message("m_new", "u_lena", t0 + 60 * 600, "a new one"));
    frame.list(state, layout);
    auto const found = frame.find("a new one");
    ASSERT_TRUE(found);
    EXPECT_TRUE(inside(found->rect, layout.list));
    // After bringing the new message into view, the list is still following and records no jump
    // button.
    EXPECT_TRUE(state.scroll.following());
    EXPECT_FALSE(frame.region("chat.jump-to-latest"));
}

TEST(MessageList, RevealCentresTheMessageOrClamps)
{
    struct Case {
        std::string_view name;
        std::string_view message;
        bool centred;
    };
    // m_0 and m_59 lie at the two ends, where scrolling clamps and leaves them more than 50 px
    // from the middle.
    Case const cases[] {
        { "in the middle", "m_30", true },
        { "the first cannot come down to the middle", "m_0", false },
        { "the last cannot go up to the middle", "m_59", false },
    };
    FrameLayout const layout = wide();
    // The centre of the list rect, which a revealed message should reach when it can.
    float const middle = layout.list.y + layout.list.h / 2;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        fill(state, 60);
        Frame frame;
        frame.list(state, layout);
        // Both the target and the request are set; after the frame draws, the request must have
        // been consumed.
        state.reveal = std::string(c.message);
        state.scroll.request_reveal();
        frame.list(state, layout);
        // The revealed message is found by its highlight fill, the accent lifted by 0.45.
        vrel_ui::Color const highlight = vrel_ui::Colors::lift(frame.theme().accent, 0.45f);
        auto const fills = frame.all<vrel_ui::cmd::FillRoundRect>();
        auto const it
            = std::find_if(fills.begin(), fills.end(), [&](auto const& f) { return f.color == highlight; });
        ASSERT_NE(it, fills.end());
        float const centre = it->rect.y + it->rect.h / 2;
        if (c.centred)
            EXPECT_NEAR(centre, middle, 0.5f);
        else
            EXPECT_GT(std::abs(centre - middle), 50);
        // Clamped or not, the highlighted row must overlap the list.
        EXPECT_TRUE(vrel_ui::intersection(it->rect, layout.list));
        EXPECT_FALSE(state.scroll.reveal_pending());
    }
}

TEST(MessageList, ManyMessagesAreShapedOnlyNearTheView)
{
    ChatState state = fixture();
    // Ten thousand messages, each heading its own group.
    fill(state, 10'000);
    FrameLayout const layout = wide();
    Frame frame;
    // Misses are taken as a difference because the renderer and its statistics are shared.
    auto const before = Frame::text().cache_stats().misses;
    frame.list(state, layout);
    // Fewer than 400 new shapings and fewer than 200 drawn texts show that only rows near the view
    // are shaped, while the cache still holds an entry for every message.
    EXPECT_LT(Frame::text().cache_stats().misses - before, 400u);
    EXPECT_LT(frame.texts().size(), 200u);
    EXPECT_GE(frame.cache().size(), 10'000u);
    // Since the list follows the latest message, the last one is in view.
    EXPECT_TRUE(frame.find("message 9999"));

    auto const misses = Frame::text().cache_stats().misses;
    frame.list(state, layout);
    // A second identical frame reuses almost every shaped text, adding fewer than 5 misses.
    EXPECT_LT(Frame::text().cache_stats().misses - misses, 5u);
}

// Messages of many lengths, so that the guesses for the ones far up are off: scrolling up by
// the wheel moves every message that stays in view by exactly what the wheel asked, however the
// guesses above are corrected on the way.
TEST(MessageList, WheelMovesTheViewByItsDeltaWhileGuessesAreMeasured)
{
    ChatState state = fixture();
    state.snapshot.messages.clear();
    // Message i gets (i*37) % 90 words, which are wide, narrow or plain according to i % 3, with a
    // newline wherever (i + w) % 41 is 0. For example, i = 0 gets no words and i = 1 gets 37
    // narrow ones, so heights vary and the early guesses come out wrong.
    for (std::size_t i = 0; i < 3000; ++i) {
        std::string text = "message " + std::to_string(i) + ":";
        for (std::size_t w = 0; w < (i * 37) % 90; ++w)
            text += (i + w) % 41 == 0 ? "\n" : i % 3 == 0 ? " WWWWWWWW" : i % 3 == 1 ? " iiiiiiii" : " word";
        state.snapshot.messages.push_back(
            message("m_" + std::to_string(i), "u_lena", t0 + std::int64_t(i) * 600, text));
    }
    FrameLayout const layout = wide();
    Frame frame;
    frame.list(state, layout);
    // Maps each drawn text beginning "message " to its y, keyed by the whole drawn string.
    auto const positions = [&] {
        std::map<std::string, float> out;
        for (Drawn const& d : frame.texts())
            if (d.text.starts_with("message "))
                out[d.text] = d.rect.y;
        return out;
    };
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        auto const before = positions();
        // wheel(400) moves the content 400 px down, so every message seen in both frames must be
        // 400 px lower, within half a pixel.
        state.scroll.wheel(400);
        frame.list(state, layout);
        auto const after = positions();
        std::size_t common = 0;
        for (auto const& [text, y] : after) {
            auto const it = before.find(text);
            if (it == before.end())
                continue;
            ++common;
            EXPECT_NEAR(y, it->second + 400, 0.5f) << text.substr(0, 16);
        }
        // At least one message must stay in view across each step; without it the loop above would
        // check nothing.
        EXPECT_GT(common, 0u);
    }
}

TEST(Header, NamesCutToTheRoomBeforeTheButtons)
{
    struct Case {
        std::string name;
        void (*change)(ChatState&);
        std::vector<std::string> want;
        std::vector<std::string> absent;
    };
    // "alone" removes Lena and leaves only the local user, so there is no call button and the
    // count reads 1. With no workspace left, the inbox shows a generic workspace name, and a
    // 400-character channel name leaves no room for the topic.
    std::vector<Case> const cases {
        { "a channel with others", [](ChatState&) {}, { "#", "general", "Everything", "📹 Call", "👥 2" }, {} },
        { "alone", [](ChatState& s) { s.snapshot.people.erase(s.snapshot.people.begin()); }, { "👥 1" },
            { "📹 Call" } },
        { "in a call", [](ChatState& s) { s.call.joined = true; }, { "● In call" }, { "📹 Call" } },
        { "voice", [](ChatState& s) { s.snapshot.channels[0].kind = ChannelKind::Voice; }, { "🔊" }, {} },
        { "inbox", [](ChatState& s) { s.selection.inbox = true; }, { "Acme · Everything" }, {} },
        { "inbox without a topic",
            [](ChatState& s) {
                s.selection.inbox = true;
                s.snapshot.channels[0].topic.clear();
            },
            { "From Acme" }, {} },
        { "inbox, workspace gone",
            [](ChatState& s) {
                s.selection.inbox = true;
                s.snapshot.workspaces.clear();
            },
            { "Vrel workspace · Everything" }, {} },
        { "a name that fills the header",
            [](ChatState& s) { s.snapshot.channels[0].name = std::string(400, 'n'); }, {}, { "Everything" } },
    };
    FrameLayout const layout = wide();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        c.change(state);
        Frame frame;
        frame.header(state, layout);
        for (std::string const& text : c.want)
            EXPECT_TRUE(frame.find(text)) << text;
        for (std::string const& text : c.absent)
            EXPECT_FALSE(frame.find(text)) << text;
        // In every case, each text must fit the header, the call region must exist exactly when
        // either call label is drawn, and the details toggle must be recorded.
        for (Drawn const& d : frame.texts())
            EXPECT_TRUE(inside(d.rect, layout.header)) << d.text.substr(0, 20);
        EXPECT_EQ(
            bool(frame.region("chat.start-call")), bool(frame.find("📹 Call") || frame.find("● In call")));
        EXPECT_TRUE(frame.region("chat.toggle-details"));
    }
}

TEST(ThreadPanel, RootRepliesAndTheReplyField)
{
    ChatState state = fixture();
    state.selection.thread = "m_1";
    // The panel fills the right 360 px of a 1280-wide window.
    Rect const panel { 920, 0, 360, 800 };
    Frame frame;
    frame.thread(state, panel);
    for (std::string_view text :
        { "Thread", "#general", "Hello there", "1 reply", "A reply in the thread" }) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(frame.find(text));
    }
    // The root is drawn above its reply.
    EXPECT_LT(text_y(frame, "Hello there"), text_y(frame, "A reply in the thread"));
    EXPECT_TRUE(frame.region("chat.close-thread"));
    EXPECT_TRUE(frame.region("chat.thread-composer"));
    // Every text must stay within the panel sideways.
    for (Drawn const& d : frame.texts())
        EXPECT_TRUE(within_x(d.rect, panel)) << d.text;
}

// A reply is edited in the thread panel, where it lives; the root in the main list only.
TEST(ThreadPanel, RepliesAreEditedInPlace)
{
    ChatState state = fixture();
    state.selection.thread = "m_1";
    Rect const panel { 920, 0, 360, 800 };
    Frame frame;
    // The edit text is set before drawing, so the field shows it and r_1's body is replaced.
    frame.edit().set_text("A better reply");
    state.editing = "r_1";
    frame.thread(state, panel);
    EXPECT_TRUE(frame.region("chat.message-edit"));
    EXPECT_TRUE(frame.region("chat.edit-save"));
    EXPECT_FALSE(frame.find("A reply in the thread"));

    // Editing the root m_1 puts no field in the panel, and its body stays drawn.
    state.editing = "m_1";
    frame.thread(state, panel);
    EXPECT_FALSE(frame.region("chat.message-edit"));
    EXPECT_TRUE(frame.find("Hello there"));
}

TEST(ThreadPanel, ReactionsCannotBePressedAndViewOnlyHasNoField)
{
    ChatState state = fixture();
    Message reply = message("r_2", "u_lena", t0 + 1000, "Nice");
    reply.parent = "m_5";
    Message second = message("r_3", "u_me", t0 + 1100, "Indeed");
    second.parent = "m_5";
    state.snapshot.messages.push_back(reply);
    state.snapshot.messages.push_back(second);
    state.selection.thread = "m_5";
    // With read-only permissions the panel shows the lock notice instead of a composer and records
    // no reaction or add-reaction regions, while the 👍 pill still shows its count of 2.
    Frame frame(vrel_ui::PermissionContext::read_only());
    frame.thread(state, { 920, 0, 360, 800 });
    EXPECT_TRUE(frame.find("👍 2"));
    EXPECT_TRUE(frame.find("2 replies"));
    EXPECT_TRUE(frame.find("🔒 View-only access to this workspace"));
    EXPECT_FALSE(frame.region("chat.thread-composer"));
    for (vrel_ui::HitRegion const& region : frame.regions()) {
        EXPECT_FALSE(region.id.starts_with("chat.reaction:")) << region.id;
        EXPECT_FALSE(region.id.starts_with("chat.add-reaction:")) << region.id;
    }
}

TEST(EditHistory, NewestFirstOverADismissRegion)
{
    ChatState state = fixture();
    // A second, newer entry is appended after the one at t0 + 850, so the history is stored oldest
    // first.
    state.snapshot.messages[5].history.push_back({ "From a strnger", t0 + 870 });
    // Opens the popover for m_5 at a point near the window's bottom-right corner.
    state.history = HistoryPopover { "m_5", { 1200, 700 } };
    Rect const window { 0, 0, 1280, 800 };
    Frame frame;
    frame.history(state);
    auto const regions = frame.regions();
    ASSERT_FALSE(regions.empty());
    // The first recorded region targets Dismiss and spans the whole window.
    EXPECT_TRUE(std::holds_alternative<target::Dismiss>(frame.target_of(regions.front())));
    EXPECT_EQ(regions.front().rect, window);

    std::vector<std::string> texts;
    for (Drawn const& d : frame.texts()) {
        texts.push_back(d.text);
        // Even with the popover near the corner, every text stays inside the window.
        EXPECT_TRUE(inside(d.rect, window)) << d.text;
    }
    // Expected order: the title, then the current text labelled Now with the message's time, then
    // each earlier text newest first, each under its own edit time.
    std::vector<std::string> const want { "Edit history", "Now · " + time_label(t0 + 900), "From a stranger",
        "Edited · " + time_label(t0 + 870), "From a strnger", "Edited · " + time_label(t0 + 850),
        "From a strangr" };
    EXPECT_EQ(texts, want);

    // For a message that does not exist the popover records nothing, not even the dismiss region.
    state.history->message = "m_gone";
    frame.history(state);
    EXPECT_TRUE(frame.regions().empty());
}

} // namespace
} // namespace chat
