// The sidebar and the people panel drawn into a plain scene: where texts land and which regions
// each state records.
#include <actions/registry.h>
#include <app/chat_app.h>
#include <app/people_panel.h>
#include <app/sidebar.h>

#include <vrel_ui/image_store.h>
#include <vrel_ui/scene.h>
#include <vrel_ui/text.h>
#include <vrel_ui/text_input.h>
#include <vrel_ui/ui_harness.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chat {
namespace {

using vrel_ui::Rect;

// Builds a channel whose name is the id without its first two characters; kind defaults to text so
// most fixtures only pass an unread count.
Channel channel(std::string id, std::string workspace, std::string category, std::uint32_t unread = 0,
    ChannelKind kind = ChannelKind::Text)
{
    Channel c;
    c.id = std::move(id);
    c.workspace = std::move(workspace);
    c.category = std::move(category);
    c.name = c.id.substr(2);
    c.unread = unread;
    c.kind = kind;
    return c;
}

Person person(std::string id, PersonStatus status = PersonStatus::Online, bool agent = false)
{
    // Unlike the model test's builder, the fourth field is 1 here.
    return Person { id, id.substr(2), "", 1, status, agent };
}

// "ws_a": a channel without a category, "Main" with general and a voice huddle (Lena talking,
// the local user muted and audio-only), a collapsed category and an empty one. "ws_b" has one
// conversation.
ChatState fixture()
{
    ChatState state;
    Snapshot& s = state.snapshot;
    // Only two workspaces; the region test adds "ws_c" itself when it needs an empty one.
    s.workspaces = { { "ws_a", "Acme", "A", 1, 0 }, { "ws_b", "Beta", "B", 2, 1 } };
    s.categories = { { "cat_main", "ws_a", "Main", 0, false }, { "cat_folded", "ws_a", "Folded", 1, true },
        { "cat_empty", "ws_a", "Empty", 2, false }, { "cat_b", "ws_b", "Other", 0, false } };
    // "c_general" starts at 150 unread, so both the capped inbox badge and the full row badge
    // appear without changes; "c_beta" adds 2 to the total.
    s.channels = { channel("c_general", "ws_a", "cat_main", 150), channel("c_loose", "ws_a", ""),
        channel("c_huddle", "ws_a", "cat_main", 0, ChannelKind::Voice),
        channel("c_hidden", "ws_a", "cat_folded"), channel("c_beta", "ws_b", "cat_b", 2) };
    s.people = { person("u_lena"), person("u_me") };
    s.rosters = { { "c_huddle",
        { { "u_lena", {}, true, false, false, false, false },
            { "u_me", {}, false, true, false, true, false } } } };
    // Workspace mode on "ws_a" with "c_general" selected; cases switch to the inbox or change the
    // selection on a copy.
    state.selection.workspace = "ws_a";
    state.selection.return_workspace = "ws_a";
    state.selection.channel = "c_general";
    return state;
}

// One frame's drawing objects; the text renderer is shared, since shaping is what costs.
class Frame {
public:
    // Each test case builds a fresh Frame, so scene, hits and rename input never leak between
    // cases; only the text renderer persists.
    explicit Frame(vrel_ui::Theme theme = vrel_ui::Theme::light())
        : m_theme(std::move(theme))
    {
    }

    View view()
    {
        // Positional: the scene, renderer, theme, a scale of 1, a 0, then the hit, image,
        // permission and window state of this frame.
        return View { m_draw, m_scene, text(), m_theme, 1, 0, m_hits, m_images, m_permissions, m_window };
    }
    void draw(ChatState const& state, FrameLayout const& layout)
    {
        View v = view();
        // The scrim is drawn before the sidebar, so its dismiss region is recorded first and the
        // sidebar paints over it.
        draw_scrim(v, state, layout);
        draw_sidebar(v, state, layout, m_rename);
    }

    [[nodiscard]] static vrel_ui::TextRenderer& text()
    {
        // A function-local static shared by every Frame in the process; it is created on first use
        // and never reset between cases.
        static vrel_ui::TextRenderer renderer;
        return renderer;
    }
    [[nodiscard]] vrel_ui::Scene const& scene() const { return m_scene; }
    [[nodiscard]] Hits const& hits() const { return m_hits; }
    [[nodiscard]] vrel_ui::Theme const& theme() const { return m_theme; }
    [[nodiscard]] vrel_ui::TextInput const& rename() const { return m_rename; }

    [[nodiscard]] std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        // Region ids in the order they were recorded, which follows drawing order; the region test
        // compares that order exactly.
        for (auto const& region : m_hits.regions().regions())
            out.push_back(region.id);
        return out;
    }
    [[nodiscard]] vrel_ui::HitRegion const* region(std::string_view id) const
    {
        return m_hits.regions().find(id);
    }
    // The rects of every text drawn.
    [[nodiscard]] std::vector<Rect> text_rects() const
    {
        std::vector<Rect> out;
        for (auto const& command : m_scene.commands()) {
            // Only text commands count; fills, rings and discs in the scene are skipped.
            if (auto const* t = std::get_if<vrel_ui::cmd::Text>(&command))
                out.push_back({ t->origin.x, t->origin.y, t->text->size().w, t->text->size().h });
        }
        return out;
    }
    // The strings of every text drawn, in painting order.
    [[nodiscard]] std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (auto const& command : m_scene.commands()) {
            if (auto const* t = std::get_if<vrel_ui::cmd::Text>(&command))
                out.push_back(t->text->text());
        }
        return out;
    }
    [[nodiscard]] bool drew(std::string_view text) const
    {
        auto const all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // The colour of the first text drawn as `text`.
    [[nodiscard]] std::optional<vrel_ui::Color> colour_of(std::string_view text) const
    {
        for (auto const& command : m_scene.commands()) {
            // The first match wins, so a text drawn twice reports the colour of its earliest
            // drawing.
            if (auto const* t = std::get_if<vrel_ui::cmd::Text>(&command); t && t->text->text() == text)
                return t->color;
        }
        return std::nullopt;
    }
    template <class Command, class Pred> [[nodiscard]] std::size_t count(Pred pred) const
    {
        // Counts commands of one variant alternative that pass the predicate, e.g. fills of a
        // given rect and colour.
        return std::size_t(
            std::count_if(m_scene.commands().begin(), m_scene.commands().end(), [&](auto const& c) {
                auto const* command = std::get_if<Command>(&c);
                return command && pred(*command);
            }));
    }

private:
    // Members initialise in declaration order: m_draw, declared after m_scene and m_theme, takes
    // references to both, so it must stay below them.
    vrel_ui::Theme m_theme { vrel_ui::Theme::light() };
    vrel_ui::Scene m_scene;
    Hits m_hits;
    // The image loader finds nothing for any key, so avatars and icons fall back to whatever is
    // drawn without an image.
    vrel_ui::ImageStore m_images { [](std::string const&) { return std::nullopt; } };
    vrel_ui::PermissionContext m_permissions { vrel_ui::PermissionContext::permissive() };
    // A 1280 by 800 window, matching the layouts the tests compute.
    Rect m_window { 0, 0, 1280, 800 };
    vrel_ui::DrawContext m_draw { m_scene, text(), m_theme, 0 };
    vrel_ui::TextInput m_rename { vrel_ui::TextInput::local() };
};

// Neither mode flag is set and the sidebar is shown, giving the sidebar rect every containment
// check uses.
FrameLayout wide_layout(float height = 800)
{
    LayoutInput in;
    in.window = { 0, 0, 1280, height };
    in.modes = Modes { false, false };
    in.sidebar_shown = true;
    return compute_layout(in);
}

bool inside(Rect inner, Rect outer)
{
    // Allows half a pixel of rounding on each edge, so a text ending at 240.3 still counts as
    // inside a rect ending at 240.
    constexpr float slack = 0.5f;
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.right() <= outer.right() + slack
        && inner.bottom() <= outer.bottom() + slack;
}

// 300 characters, far wider than the sidebar, so every truncation and clipping path is exercised.
std::string const long_name(300, 'W');

TEST(Sidebar, TextsAndRegionsStayInsideTheSidebar)
{
    struct Case {
        std::string name;
        void (*change)(ChatState&);
    };
    Case const cases[] {
        { "workspace", [](ChatState&) {} },
        { "inbox", [](ChatState& s) { s.selection.inbox = true; } },
        { "long names",
            [](ChatState& s) {
                s.snapshot.workspaces[0].name = long_name;
                s.snapshot.workspaces[0].glyph = long_name;
                s.snapshot.categories[0].name = long_name;
                for (Channel& c : s.snapshot.channels)
                    c.name = long_name;
                for (Person& p : s.snapshot.people)
                    p.name = long_name;
            } },
        { "long names in the inbox",
            [](ChatState& s) {
                s.selection.inbox = true;
                s.snapshot.workspaces[0].name = long_name;
                for (Channel& c : s.snapshot.channels)
                    c.name = long_name;
            } },
        { "empty names",
            [](ChatState& s) {
                for (Channel& c : s.snapshot.channels)
                    c.name.clear();
                s.snapshot.workspaces[0].name.clear();
            } },
        { "in a call",
            [](ChatState& s) {
                s.call.joined = true;
                s.call.channel = "c_huddle";
                s.call.muted = true;
            } },
        { "huge unread count", [](ChatState& s) { s.snapshot.channels[0].unread = 4'000'000'000u; } },
    };
    FrameLayout const layout = wide_layout();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        c.change(state);
        Frame frame;
        frame.draw(state, layout);
        // At least one text must be drawn, so an empty scene cannot pass the containment loop
        // vacuously.
        auto const rects = frame.text_rects();
        ASSERT_FALSE(rects.empty());
        for (Rect r : rects)
            EXPECT_TRUE(inside(r, layout.sidebar)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        // Regions are checked by their visible part, which may be smaller than the rect a region
        // records.
        for (auto const& region : frame.hits().regions().regions())
            EXPECT_TRUE(inside(region.visible, layout.sidebar)) << region.id;
    }
}

TEST(Sidebar, DrawsTheTextsOfEachState)
{
    auto online = [](ChatState& s) {
        // Two people online, one offline agent and the local user offline give "2 collaborators
        // online", since an agent is a member.
        s.snapshot.people = { person("u_ann"), person("u_bob"), person("u_bot", PersonStatus::Offline, true),
            person("u_me", PersonStatus::Offline) };
    };
    struct Case {
        std::string name;
        std::function<void(ChatState&)> change;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    // With 98 on general plus 2 on beta the inbox total is 100 ("99+") beside a row badge of 98;
    // 97 gives a total of 99. "4 channels" counts loose, general, huddle and the collapsed hidden
    // one.
    Case const cases[] {
        { "100 unread in total", [](ChatState& s) { s.snapshot.channels[0].unread = 98; }, { "99+", "98" },
            {} },
        { "99 unread in total", [](ChatState& s) { s.snapshot.channels[0].unread = 97; }, { "99", "97" },
            { "99+" } },
        { "150 on one row", [](ChatState&) {}, { "99+", "150" }, {} },
        { "only the local user", [](ChatState& s) { s.snapshot.people = { person("u_me") }; },
            { "4 channels" }, { "1 person online" } },
        { "two online people and an agent", online, { "2 collaborators online" }, {} },
        { "an empty category keeps its heading", [](ChatState&) {}, { "EMPTY", "MAIN", "FOLDED", "+" }, {} },
        { "the collapsed category hides its channel", [](ChatState&) {}, { "general", "loose", "huddle" },
            { "hidden" } },
        { "muted and audio-only", [](ChatState&) {}, { "\U0001F507" }, { "\U0001F3A7" } },
        { "not in a call", [](ChatState&) {}, { "Available", "\uFF0B Category" }, { "In voice" } },
        { "in a call",
            [](ChatState& s) {
                s.call.joined = true;
                s.call.channel = "c_huddle";
            },
            { "In voice", "\U0001F3A4", "\U0001F3A7" }, { "Available", "\U0001F515" } },
        { "muted and deafened in a call",
            [](ChatState& s) {
                // Positional, as the case name says: joined, the huddle, muted and deafened.
                // Rosters are cleared so the muted glyph can come only from the call controls, not
                // from a participant row.
                s.call = { true, "c_huddle", true, true };
                s.snapshot.rosters.clear();
            },
            { "\U0001F507", "\U0001F515" }, { "\U0001F3A4", "\U0001F3A7" } },
        { "inbox", [](ChatState& s) { s.selection.inbox = true; },
            { "Inbox", "Conversations across Vrel workspaces", "ACME", "BETA", "general", "hidden", "beta" },
            { "huddle", "\uFF0B Category" } },
    };
    FrameLayout const layout = wide_layout();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        c.change(state);
        Frame frame;
        frame.draw(state, layout);
        for (std::string const& text : c.shown)
            EXPECT_TRUE(frame.drew(text)) << text;
        for (std::string const& text : c.hidden)
            EXPECT_FALSE(frame.drew(text)) << text;
    }
}

// The selected row and the presence chip sit on the lifted accent, which stays pale in the dark
// theme: their texts must still read there.
TEST(Sidebar, TextsOnPaleFillsReadInBothThemes)
{
    FrameLayout const layout = wide_layout();
    for (vrel_ui::Theme const& theme : { vrel_ui::Theme::light(), vrel_ui::Theme::dark_theme() }) {
        SCOPED_TRACE(theme.dark ? "dark" : "light");
        ChatState state = fixture();
        // No unread count on the selected row, so only its name is drawn on the pale fill being
        // checked.
        state.snapshot.channels[0].unread = 0;
        Frame frame(theme);
        frame.draw(state, layout);
        // The fill the selected row and the chip sit on: the accent lifted by 0.72. Its contrast
        // with each text must reach 4.5, the WCAG AA threshold for normal text.
        vrel_ui::Color const fill = vrel_ui::Colors::lift(theme.accent, 0.72f);
        // "2 people online" follows from the fixture: Lena and the local user are both online and
        // neither is an agent.
        for (std::string_view text : { "general", "2 people online" }) {
            auto const colour = frame.colour_of(text);
            ASSERT_TRUE(colour) << text;
            EXPECT_GE(vrel_ui::Colors::contrast_ratio(*colour, fill), 4.5) << text;
        }
    }
}

TEST(Sidebar, RecordsTheRegionsOfEachMode)
{
    struct Case {
        std::string name;
        void (*change)(ChatState&);
        std::vector<std::string> ids;
    };
    // Expected ids are in recording order; with no category name on a channel, "c_loose" comes
    // before the first heading.
    Case const cases[] {
        { "workspace", [](ChatState&) {},
            { "chat.inbox", "chat.current-context", "chat.add-category:ws_a", "chat.channel:c_loose",
                "chat.category-toggle:cat_main", "chat.add-channel:ws_a:cat_main", "chat.channel:c_general",
                "chat.voice-channel:c_huddle", "chat.category-toggle:cat_folded",
                "chat.add-channel:ws_a:cat_folded", "chat.category-toggle:cat_empty",
                "chat.add-channel:ws_a:cat_empty" } },
        { "inbox", [](ChatState& s) { s.selection.inbox = true; },
            { "chat.inbox", "chat.current-context", "chat.channel:c_loose", "chat.channel:c_general",
                "chat.channel:c_hidden", "chat.channel:c_beta" } },
        { "in a call, deafen left of mute",
            [](ChatState& s) {
                s.call.joined = true;
                s.call.channel = "c_huddle";
                // Keeping only "cat_main" ends the list after the huddle, so the call controls
                // come right after it; deafen is recorded before mute.
                s.snapshot.categories.resize(1);
            },
            { "chat.inbox", "chat.current-context", "chat.add-category:ws_a", "chat.channel:c_loose",
                "chat.category-toggle:cat_main", "chat.add-channel:ws_a:cat_main", "chat.channel:c_general",
                "chat.voice-channel:c_huddle", "chat.call-deafen", "chat.call-mute" } },
        { "renaming a channel",
            [](ChatState& s) {
                // The rename field takes the place of the channel's own region, at the same
                // position in the order.
                s.rename = RenameTarget { RenameTarget::Kind::Channel, "c_general" };
                s.snapshot.categories.resize(1);
            },
            { "chat.inbox", "chat.current-context", "chat.add-category:ws_a", "chat.channel:c_loose",
                "chat.category-toggle:cat_main", "chat.add-channel:ws_a:cat_main", "chat.rename",
                "chat.voice-channel:c_huddle" } },
        { "renaming a category",
            [](ChatState& s) {
                // For a category, the rename field comes right after the category toggle and
                // before its add-channel button.
                s.rename = RenameTarget { RenameTarget::Kind::Category, "cat_main" };
                s.snapshot.categories.resize(1);
            },
            { "chat.inbox", "chat.current-context", "chat.add-category:ws_a", "chat.channel:c_loose",
                "chat.category-toggle:cat_main", "chat.rename", "chat.add-channel:ws_a:cat_main",
                "chat.channel:c_general", "chat.voice-channel:c_huddle" } },
        { "a workspace without channels draws just its header",
            [](ChatState& s) {
                s.selection.workspace = "ws_c";
                // Only the id and name are given; the other workspace fields keep their defaults.
                s.snapshot.workspaces.push_back({ "ws_c", "Calm" });
            },
            { "chat.inbox", "chat.current-context", "chat.add-category:ws_c" } },
        { "a missing workspace", [](ChatState& s) { s.selection.workspace = "ws_gone"; },
            { "chat.inbox", "chat.current-context" } },
    };
    FrameLayout const layout = wide_layout();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        c.change(state);
        Frame frame;
        frame.draw(state, layout);
        EXPECT_EQ(frame.ids(), c.ids);
    }
}

TEST(Sidebar, DraggingARowLeftShowsTheDeleteBackdrop)
{
    struct Case {
        std::string name;
        std::string channel;
        float to_x;
        float shift; // how far the row's region moved
        bool backdrop;
    };
    // Every drag starts at x = 200. A one-pixel drag moves nothing, because an offset of exactly 1
    // shows no backdrop; a voice channel does not move at all.
    Case const cases[] {
        { "40 to the left", "c_general", 160, 40, true },
        { "to the right", "c_general", 260, 0, false },
        { "one pixel", "c_general", 199, 0, false },
        { "a voice channel", "c_huddle", 160, 0, false },
    };
    FrameLayout const layout = wide_layout();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        Frame still;
        still.draw(state, layout);
        std::string const id
            = (c.channel == "c_huddle" ? "chat.voice-channel:" : "chat.channel:") + c.channel;
        ASSERT_NE(still.region(id), nullptr);
        Rect const row = still.region(id)->rect;

        // Start and current points share the row's y plus 5, so only the horizontal distance
        // varies.
        state.drag = RowDrag { c.channel, { 200, row.y + 5 }, { c.to_x, row.y + 5 }, 0 };
        Frame dragged;
        dragged.draw(state, layout);
        ASSERT_NE(dragged.region(id), nullptr);
        EXPECT_FLOAT_EQ(dragged.region(id)->rect.x, row.x - c.shift);
        vrel_ui::Color const red = dragged.theme().error;
        std::size_t const backdrops = dragged.count<vrel_ui::cmd::FillRoundRect>(
            [&](auto const& fill) { return fill.rect == row && fill.color == red.with_alpha(red.a * 0.9f); });
        EXPECT_EQ(backdrops, c.backdrop ? 1u : 0u);
    }
}

TEST(Sidebar, InboxModeShowsANeutralWorkspaceButtonAndOneMarker)
{
    FrameLayout const layout = wide_layout();
    struct Case {
        std::string name;
        bool inbox;
        std::string selected;
        bool palette_button;
        // Bars 4 wide at or right of the rail's edge, so rail decorations are not counted.
        std::size_t markers; // accent bars 4 wide in the list
    };
    Case const cases[] {
        { "workspace mode", false, "c_general", true, 1 },
        { "inbox, selected channel listed", true, "c_beta", false, 1 },
        { "inbox, nothing selected", true, "", false, 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        state.selection.inbox = c.inbox;
        state.selection.channel = c.selected;
        Frame frame;
        frame.draw(state, layout);
        Rect const button = frame.region("chat.current-context")->rect;
        vrel_ui::Color const palette = frame.theme().palette_color(1);
        // Workspace mode fills the context button with palette colour 1; in the inbox that fill is
        // absent.
        EXPECT_EQ(frame.count<vrel_ui::cmd::FillRoundRect>(
                      [&](auto const& f) { return f.rect == button && f.color == palette; }),
            c.palette_button ? 1u : 0u);
        vrel_ui::Color const accent = frame.theme().accent;
        EXPECT_EQ(frame.count<vrel_ui::cmd::FillRoundRect>([&](auto const& f) {
            return f.color == accent && f.rect.w == 4 && f.rect.x >= layout.sidebar.x + rail_width;
        }),
            c.markers);
    }
}

TEST(Sidebar, PresenceChipOnlyWithOtherMembers)
{
    FrameLayout const layout = wide_layout();
    for (bool others : { false, true }) {
        SCOPED_TRACE(others);
        ChatState state = fixture();
        if (!others)
            state.snapshot.people = { person("u_me") };
        Frame frame;
        frame.draw(state, layout);
        vrel_ui::Color const online = frame.theme().online;
        // The chip's dot is a disc of radius 3 in the online colour; with only the local user
        // there is no chip.
        EXPECT_EQ(frame.count<vrel_ui::cmd::FillDisc>(
                      [&](auto const& d) { return d.radius == 3 && d.color == online; }),
            others ? 1u : 0u);
    }
}

TEST(Sidebar, VoiceParticipantsShowTalkingAndMuted)
{
    FrameLayout const layout = wide_layout();
    ChatState state = fixture();
    Frame frame;
    frame.draw(state, layout);
    // Lena talks unmuted: one ring; the local user is muted and audio-only: "🔇" in the error colour.
    EXPECT_EQ(frame.count<vrel_ui::cmd::StrokeRing>([](auto const& r) { return r.radius == 11.5f; }), 1u);
    vrel_ui::Color const error = frame.theme().error;
    std::size_t errors = 0;
    for (auto const& command : frame.scene().commands()) {
        if (auto const* t = std::get_if<vrel_ui::cmd::Text>(&command))
            errors += t->color == error;
    }
    // Exactly one text uses the error colour: the local user's muted glyph.
    EXPECT_EQ(errors, 1u);

    // A participant without a person record gets no line.
    state.snapshot.people = { person("u_me") };
    Frame without;
    without.draw(state, layout);
    EXPECT_EQ(without.count<vrel_ui::cmd::StrokeRing>([](auto const& r) { return r.radius == 11.5f; }), 0u);
}

TEST(Sidebar, ChannelListIsClippedAboveTheIdentityBar)
{
    ChatState state = fixture();
    // 200 extra uncategorised channels overflow a 600-high sidebar.
    for (int i = 0; i < 200; ++i)
        state.snapshot.channels.push_back(channel("c_extra" + std::to_string(i), "ws_a", ""));
    FrameLayout const layout = wide_layout(600);
    Frame frame;
    frame.draw(state, layout);
    std::size_t rows = 0;
    for (auto const& region : frame.hits().regions().regions()) {
        if (region.id.starts_with("chat.channel:c_extra")) {
            ++rows;
            // The bottom 60 of the sidebar belong to the identity bar; no channel region may be
            // visible there.
            EXPECT_LE(region.visible.bottom(), layout.sidebar.bottom() - 60 + 0.5f) << region.id;
        }
    }
    // Some rows are visible and the rest are clipped, rather than all being laid out or none.
    EXPECT_GT(rows, 5u);
    EXPECT_LT(rows, 20u);
}

TEST(Sidebar, ScrimOnlyBesideANarrowSidebar)
{
    struct Case {
        std::string name;
        bool narrow;
        float eased;
        bool scrim;
    };
    Case const cases[] {
        { "wide", false, 1, false },
        { "narrow, open", true, 1, true },
        { "narrow, half open", true, 0.5f, true },
        { "narrow, closed", true, 0, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutInput in;
        in.window = { 0, 0, 700, 800 };
        // The first flag is the narrow mode; the scrim appears only then, and only while the
        // sidebar is at least partly eased in.
        in.modes = Modes { c.narrow, true };
        in.sidebar_shown = true;
        in.sidebar_eased = c.eased;
        FrameLayout const layout = compute_layout(in);
        ChatState state = fixture();
        Frame frame;
        frame.draw(state, layout);
        auto const regions = frame.hits().regions().regions();
        auto const dismiss = std::find_if(regions.begin(), regions.end(),
            [](auto const& r) { return r.id.starts_with("chat.control:dismiss"); });
        ASSERT_EQ(dismiss != regions.end(), c.scrim);
        if (c.scrim) {
            // The dismiss region spans from the sidebar's right edge to the window's right edge at
            // 700.
            EXPECT_FLOAT_EQ(dismiss->rect.x, layout.sidebar.right());
            EXPECT_FLOAT_EQ(dismiss->rect.right(), 700);
        }
    }
}

TEST(PeoplePanel, RowsThatFitAndTheCloseButton)
{
    struct Case {
        std::string name;
        std::size_t members;
        float height;
    };
    Case const cases[] {
        { "all fit", 3, 800 },
        { "cut at the bottom", 40, 400 },
        { "none fit", 5, 100 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatState state = fixture();
        state.snapshot.people.clear();
        for (std::size_t i = 0; i < c.members; ++i)
            state.snapshot.people.push_back(person("u_" + std::to_string(i) + long_name));
        // 360 wide at x = 920, so the panel ends at the window's right edge of 1280.
        Rect const panel { 920, 0, 360, c.height };
        Frame frame;
        View view = frame.view();
        draw_people_panel(view, state, panel);
        EXPECT_NE(frame.region("chat.toggle-details"), nullptr);
        for (Rect r : frame.text_rects()) {
            EXPECT_TRUE(inside(r, panel)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        }
        std::size_t const avatars
            = frame.count<vrel_ui::cmd::FillDisc>([](auto const& d) { return d.radius == 16; });
        EXPECT_LE(avatars, c.members);
        if (c.height >= 800)
            EXPECT_EQ(avatars, c.members);
        else if (c.height >= 400)
            EXPECT_GT(avatars, 5u);
        else
            EXPECT_EQ(avatars, 0u);
    }
}

// The sidebar inside the whole window, on the demonstration content: its regions are there under
// their ids and no text runs out of it into the conversation.
TEST(SidebarInWindow, DemonstrationWorkspaceAndInbox)
{
    // The app's own demonstration content, whose workspace is "ws_acme".
    ChatApp app;
    vrel_ui::UiHarness ui(app, { 1280, 800 });
    register_chat_actions(ui.shot().action_registry_mut());
    ui.frame();
    for (std::string_view id :
        { "chat.inbox", "chat.current-context", "chat.channel:c_general", "chat.add-category:ws_acme" })
        EXPECT_NE(ui.region(id), nullptr) << id;
    auto no_text_crosses_the_edge = [&] {
        float const edge = app.last_layout().sidebar.right();
        for (vrel_ui::DrawnText const& text : ui.drawn_texts()) {
            auto const visible = text.visible();
            // Only texts that start left of the edge are checked; texts of the conversation pane
            // are ignored.
            if (visible && visible->x < edge) {
                EXPECT_LE(visible->right(), edge + 0.5f) << text.text;
            }
        }
    };
    no_text_crosses_the_edge();

    ASSERT_TRUE(ui.click_region("chat.inbox"));
    EXPECT_TRUE(ui.find_text("Conversations across Vrel workspaces"));
    EXPECT_NE(ui.region("chat.channel:c_general"), nullptr);
    // Inbox mode has no add-category button, while the general channel stays listed.
    EXPECT_EQ(ui.region("chat.add-category:ws_acme"), nullptr);
    no_text_crosses_the_edge();
}

} // namespace
} // namespace chat
