// The root widget frame by frame in a headless frame: what sync does to the document and the
// selection, and that hostile documents draw without harm.
#include <actions/registry.h>
#include <app/chat_app.h>
#include <app/launch.h>
#include <data_dir.h>
#include <doc/apply.h>
#include <doc/queries.h>
#include <doc/schema.h>
#include <doc/seed.h>

#include <vrel_ui/shot_frame.h>
#include <vrel_ui/ui_harness.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

namespace chat {
namespace {

// A root widget in a headless 1280 × 800 frame whose document the test prepares first.
class AppFrame {
public:
    // The prepare callback runs on the frame's document after the chat actions are registered and
    // before any sync, so the first frame already sees whatever rows a test wrote; with no
    // callback, the first frame ends with a seeded document, as the first test checks.
    explicit AppFrame(std::function<void(Document&)> const& prepare = {}, vrel_ui::Size size = { 1280, 800 })
        : frame(size, vrel_ui::Theme::light())
    {
        register_chat_actions(frame.action_registry_mut());
        if (prepare)
            prepare(frame.document());
    }
    // Each frame runs sync, layout and draw in that order, then moves the clock on by one sixtieth
    // of a second. A failed layout ASSERT only returns from this helper, so the remaining frames
    // are skipped but the calling test carries on.
    void run(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            frame.sync(app, now);
            ASSERT_TRUE(frame.layout(app).has_value());
            frame.draw(app);
            now += 1.0 / 60;
        }
    }
    // Counts the action copies the frame's transport holds; tests compare the count before and
    // after frames to tell whether a sync dispatched anything new.
    [[nodiscard]] std::size_t dispatched() const { return frame.actions().transport().copies().size(); }

    ChatApp app;
    vrel_ui::ShotFrame frame;
    // Starts at zero and is passed to every sync and handle_event, so time in these tests moves
    // only through run().
    double now {};
};

TEST(ChatApp, BaseStateSeedsTheDemonstrationAndMarksTheChannelRead)
{
    AppFrame f;
    f.run();
    EXPECT_TRUE(is_seeded(f.frame.document()));
    // With the default document, one frame selects workspace ws_acme and channel c_crit, and opens
    // the thread rooted at m_concept.
    auto const& state = f.app.state();
    EXPECT_EQ(state.selection.workspace, "ws_acme");
    EXPECT_EQ(state.selection.channel, "c_crit");
    ASSERT_TRUE(state.selection.thread);
    EXPECT_EQ(*state.selection.thread, "m_concept");

    // While the view follows the latest message, the user's read marker is raised to the channel's
    // count of top-level messages.
    auto const top_level = top_level_count(f.frame.document(), "c_crit");
    EXPECT_EQ(read_marker(f.frame.document(), "c_crit", "u_me"), top_level)
        << "following the latest marks read";
    // Once the marker already equals the count, three more frames must add no dispatched actions,
    // so marking read is not repeated on every frame.
    std::size_t const after_first = f.dispatched();
    f.run(3);
    EXPECT_EQ(f.dispatched(), after_first) << "a count at the marker dispatches nothing";
}

TEST(ChatApp, AMissingWorkspaceSelectsTheFirstAndItsFirstChannel)
{
    // The starter seed leaves the default workspace absent, so sync falls back to the first listed
    // workspace and its channel named general. It also clears the thread, whose root belongs
    // elsewhere.
    AppFrame f([](Document& doc) { seed_starter(doc, std::nullopt); });
    f.run();
    auto const& selection = f.app.state().selection;
    ASSERT_FALSE(f.app.state().snapshot.workspaces.empty());
    EXPECT_EQ(selection.workspace, f.app.state().snapshot.workspaces.front().id);
    // The return workspace follows the fallback as well, so leaving the inbox later lands on the
    // workspace actually shown.
    EXPECT_EQ(selection.return_workspace, selection.workspace);
    ASSERT_NE(f.app.state().selected_channel(), nullptr);
    EXPECT_EQ(f.app.state().selected_channel()->name, "general");
    EXPECT_FALSE(selection.thread) << "the thread's root is not in this workspace";
}

TEST(ChatApp, AnEmptyWorkspaceListLeavesTheSelectionAlone)
{
    // The document is marked seeded yet holds no workspaces; two frames must keep the old
    // selection of ws_acme rather than clear it.
    AppFrame f([](Document& doc) {
        // Seeded, yet nothing in it: another writer removed everything.
        doc.put(automerge::root_obj, "seeded", true).value();
    });
    f.run(2);
    EXPECT_EQ(f.app.state().selection.workspace, "ws_acme");
    EXPECT_TRUE(f.app.state().snapshot.workspaces.empty());
}

TEST(ChatApp, DeletingTheOpenThreadsRootClosesTheThread)
{
    AppFrame f;
    f.run();
    ASSERT_TRUE(f.app.state().selection.thread);
    // Removing the open thread's root in the document is enough: the next frame's sync sees it
    // gone and closes the thread.
    apply_action(f.frame.document(), DeleteMessage { "c_crit", "m_concept" });
    f.run();
    EXPECT_FALSE(f.app.state().selection.thread);
}

TEST(ChatApp, ScrolledUpDoesNotMarkNewMessagesRead)
{
    AppFrame f;
    // Under the history scenario the view is not following the latest, as the final check
    // confirms, so a message arriving from another author must leave the read marker where it was.
    f.app.apply_scenario("history");
    f.run();
    auto const marker = read_marker(f.frame.document(), "c_crit", "u_me");
    apply_action(
        f.frame.document(), SendMessage { "c_crit", "m_new", "u_lena", 1782477000, "while you read" });
    f.run();
    EXPECT_EQ(read_marker(f.frame.document(), "c_crit", "u_me"), marker);
    EXPECT_FALSE(f.app.state().scroll.following());
}

// Presses resolved against the last frame's regions move the view, as a reader uses the window.
TEST(ChatApp, NavigatesByPointerAndWheel)
{
    AppFrame f;
    f.run();
    // Looks up the region by id in the hit regions of the last frame drawn, then presses and
    // releases at its visible centre. It runs one frame afterwards so the next lookup sees the new
    // layout. An ASSERT here returns only from the lambda.
    auto click = [&](std::string_view id) {
        auto const* region = f.app.hits().regions().find(id);
        ASSERT_NE(region, nullptr) << id;
        vrel_ui::Point const at = region->visible.center();
        (void)f.frame.handle_event(f.app, vrel_ui::PointerDown { at }, f.now);
        (void)f.frame.handle_event(f.app, vrel_ui::PointerUp { at }, f.now);
        f.run();
    };
    click("chat.channel:c_frontend");
    EXPECT_EQ(f.app.state().selection.channel, "c_frontend");
    EXPECT_FALSE(f.app.state().selection.thread) << "opening a channel closes the thread";

    click("chat.channel:c_crit");
    (void)f.frame.handle_event(f.app, vrel_ui::Wheel { { 700, 300 }, 0, 3, true }, f.now);
    f.run();
    EXPECT_FALSE(f.app.state().scroll.following());
    EXPECT_EQ(f.app.state().scroll.offset(), 3 * 44);
    // Jump-to-latest puts the view back into following.
    click("chat.jump-to-latest");
    EXPECT_TRUE(f.app.state().scroll.following());

    // Opening the inbox and then the current context must return to the same workspace, ws_acme.
    click("chat.inbox");
    EXPECT_TRUE(f.app.state().selection.inbox);
    click("chat.current-context");
    EXPECT_FALSE(f.app.state().selection.inbox);
    EXPECT_EQ(f.app.state().selection.workspace, "ws_acme");

    click("chat.toggle-details");
    EXPECT_TRUE(f.app.state().right.shown());
}

// Every drawn text lies inside the window and inside the clip it was drawn under.
void expect_texts_inside(vrel_ui::Scene const& scene, vrel_ui::Size window)
{
    // The window's rect sits at the bottom of the stack, and a PopClip never removes it, so an
    // unbalanced pop still leaves the window as the bound.
    std::vector<vrel_ui::Rect> clips { { 0, 0, window.w, window.h } };
    for (auto const& command : scene.commands()) {
        if (auto const* push = std::get_if<vrel_ui::cmd::PushClip>(&command)) {
            clips.push_back(push->rect);
        } else if (std::holds_alternative<vrel_ui::cmd::PopClip>(command)) {
            if (clips.size() > 1)
                clips.pop_back();
        } else if (auto const* text = std::get_if<vrel_ui::cmd::Text>(&command)) {
            // Texts with no width draw nothing and are not checked.
            vrel_ui::Size const size = text->text->size();
            if (size.w <= 0)
                continue;
            // Only the innermost clip is used; enclosing clips are not intersected with it.
            vrel_ui::Rect const clip = clips.back();
            // Text clipped away entirely (a row scrolled out) is allowed; text that shows must fit.
            if (text->origin.x >= clip.right() || text->origin.y >= clip.bottom()
                || text->origin.x + size.w <= clip.x || text->origin.y + size.h <= clip.y)
                continue;
            // A one-pixel slack on each bound allows for rounding. The left bound is never below 0
            // and the right never past the window: a clip starting at x = -20 still requires the
            // text to start at -1 or later.
            EXPECT_LE(size.w, clip.w + 1) << text->text->text();
            EXPECT_GE(text->origin.x, std::max(clip.x, 0.f) - 1) << text->text->text();
            EXPECT_LE(text->origin.x + size.w, std::min(clip.right(), window.w) + 1) << text->text->text();
        }
    }
}

// Repeats "word " and then cuts the result to exactly the requested size. For 7 bytes this gives
// "word wo"; for 65536 it takes 13108 repeats (65540 bytes) and drops the last 4.
std::string long_text(std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += "word ";
    text.resize(bytes);
    return text;
}

// Documents a hostile or careless writer could leave: each must draw, and keep drawing.
TEST(ChatApp, HostileDocumentsDrawWithoutHarm)
{
    // Each case names itself for SCOPED_TRACE, and its prepare runs after seed_demo, so the odd
    // rows sit among the demonstration data.
    struct Case {
        std::string_view name;
        std::function<void(Document&)> prepare;
    };
    Case const cases[] = {
        { "unknown authors",
            [](Document& doc) {
                // Three authors that are not known persons: one with a colon-separated tail, one
                // empty and one ending in a colon, which mirrors the unknown_author_name cases.
                insert_message(doc, "c_crit", "m_x", NewMessage { "peer:abcdefgh", 1782477000, "who am I" });
                insert_message(doc, "c_crit", "m_y", NewMessage { "", 1782477001, "nobody" });
                insert_message(doc, "c_crit", "m_z", NewMessage { "ends:", 1782477002, "empty tail" });
            } },
        { "dangling category",
            [](Document& doc) {
                // The channel names a category id that no row defines.
                write_channel(
                    doc, ChannelRow { "c_lost", "ws_acme", "cat_gone", "lost", "", ChannelKind::Text, 0 });
            } },
        { "empty names",
            [](Document& doc) {
                write_channel(doc, ChannelRow { "c_blank", "ws_acme", "", "", "", ChannelKind::Text, 0 });
                write_person(doc, Person { "u_blank", "", "", 3, PersonStatus::Online, false });
                write_workspace(doc, Workspace { "ws_acme", "", "", 1, 0 });
            } },
        { "mentions past the text and inside a character",
            [](Document& doc) {
                NewMessage m { "u_lena", 1782477000, "héllo @Otto 👋" };
                // In this text é takes bytes 1–2, "@Otto" takes 7–11 and the emoji takes 13–16.
                // Offset 2 therefore starts inside é, 12 + 4 ends inside the emoji, 400 is past
                // the end, and the last start plus its length wraps past the largest 64-bit value.
                m.mentions = { { "u_otto", 2, 5, false }, { "u_me", 12, 4, false }, { "u_me", 400, 9, false },
                    { "u_me", ~0ull - 3, 8, false } };
                insert_message(doc, "c_crit", "m_mention", m);
            } },
        { "a 64 KiB message",
            [](Document& doc) {
                insert_message(doc, "c_crit", "m_long", NewMessage { "u_me", 1782477000, long_text(65536) });
            } },
        { "300 reactions on one message",
            [](Document& doc) {
                NewMessage m { "u_otto", 1782477000, "react to me" };
                // The 300 reactions have distinct keys e0 to e299, each given by u_me, so none
                // merge.
                for (int i = 0; i < 300; ++i)
                    m.reactions.push_back({ "e" + std::to_string(i), { "u_me" } });
                insert_message(doc, "c_crit", "m_reacted", m);
            } },
        { "a blob reference that is not hex",
            [](Document& doc) {
                NewMessage m { "u_otto", 1782477000, "" };
                // The image reference is a relative path rather than hex digits; the file's
                // reference is 64 characters whose last is not a hex digit.
                m.attachment = ImageAttachment { "x.png", "../../etc/passwd", 10, 10 };
                insert_message(doc, "c_crit", "m_blob", m);
                NewMessage g { "u_otto", 1782477001, "" };
                g.attachment = FileAttachment { "y", std::string(63, 'a') + "g", 5 };
                insert_message(doc, "c_crit", "m_blob2", g);
            } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh frame for each case keeps one case's document from leaking into the next.
        AppFrame f([&](Document& doc) {
            seed_demo(doc);
            c.prepare(doc);
        });
        f.app.apply_scenario("people");
        f.run(2);
        expect_texts_inside(f.frame.scene(), f.frame.size());
        // More than 50 scene commands shows the frame did not collapse to a near-empty draw.
        EXPECT_GT(f.frame.scene().size(), 50u);
    }
}

TEST(ChatApp, AWorkspaceWithNoChannelsDraws)
{
    // A seeded document with one workspace and no channels: sync selects ws_only and leaves the
    // channel empty.
    AppFrame f([](Document& doc) {
        doc.put(automerge::root_obj, "seeded", true).value();
        write_workspace(doc, Workspace { "ws_only", "Only", "O", 2, 0 });
    });
    f.run(2);
    EXPECT_EQ(f.app.state().selection.workspace, "ws_only");
    EXPECT_TRUE(f.app.state().selection.channel.empty());
    expect_texts_inside(f.frame.scene(), f.frame.size());
}

// Every scenario this window draws renders a full, non-blank frame at scale 1 and 2.
TEST(ChatApp, ScreenshotsOfEachScenarioAreWritten)
{
    // The process id in the directory name keeps concurrent test runs from writing into each
    // other's files.
    auto const dir = std::filesystem::temp_directory_path() / ("chat-shots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (std::string_view scenario :
        { "", "narrow", "history", "compact", "starter", "people", "thread-narrow" }) {
        SCOPED_TRACE(std::string(scenario));
        vrel_ui::ScreenshotRequest request;
        request.output = (dir / (std::string(scenario.empty() ? "plain" : scenario) + ".png")).string();
        if (!scenario.empty())
            request.scenario = std::string(scenario);
        // The narrow layouts render at 700 × 800 and compact at 960 × 800; the rest use the
        // request's default size.
        if (scenario == "narrow" || scenario == "thread-narrow")
            request.size = vrel_ui::ScreenshotSize { 700, 800 };
        if (scenario == "compact")
            request.size = vrel_ui::ScreenshotSize { 960, 800 };
        auto const written = render_screenshot(request);
        ASSERT_TRUE(written.has_value()) << written.error();
        // Files under 20,000 bytes are treated as a near-blank picture.
        EXPECT_GT(std::filesystem::file_size(*request.output), 20'000u) << "a near-empty picture";
    }
    vrel_ui::ScreenshotRequest missing;
    // A request with no output path fails with this exact message instead of writing anywhere.
    EXPECT_EQ(render_screenshot(missing).error(), "missing screenshot output");
    std::filesystem::remove_all(dir);
}

TEST(ChatApp, TheComposerPresetsTextIsAPrivateDraft)
{
    AppFrame f;
    f.app.apply_scenario("composer");
    f.run();
    // The composer scenario's preset text lands in the private document's drafts for c_crit, while
    // the shared document gains no drafts map.
    EXPECT_TRUE(draft(f.app.private_document(), "c_crit").starts_with("Shipping the composer"));
    EXPECT_FALSE(map_at(f.frame.document().view(), "drafts"));
}

// The live window over a data directory of the test's own, as $VREL_CHAT_DATA names it.
class LiveDrafts : public ::testing::Test {
protected:
    // Clears the per-process home, records the three variables' current values before overwriting
    // them, and then points config, data and VREL_CHAT_DATA inside home.
    void SetUp() override
    {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        // A variable that was unset keeps an empty optional, so TearDown unsets it instead of
        // setting it to an empty string.
        for (auto& [name, value] : saved)
            if (char const* old = std::getenv(name))
                value = old;
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "xdg").c_str(), 1);
        ::setenv("VREL_CHAT_DATA", data.c_str(), 1);
    }
    void TearDown() override
    {
        for (auto const& [name, value] : saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
        std::filesystem::remove_all(home);
    }

    // A live window with its first frame drawn, the composer given the keyboard.
    struct Live {
        // Builds the live app, wraps it in a 1280 × 800 harness, registers actions, draws one
        // frame and clicks the composer so that type() reaches it.
        Live()
            : app(ChatApp::create_live())
            , ui(*app, { 1280, 800 })
        {
            register_chat_actions(ui.shot().action_registry_mut());
            ui.frame();
            EXPECT_TRUE(ui.click_region("chat.composer"));
        }
        // Declared before ui, so the app is constructed first and destroyed after the harness that
        // refers to it.
        std::unique_ptr<ChatApp> app;
        vrel_ui::UiHarness ui;
    };

    std::filesystem::path const home { std::filesystem::temp_directory_path()
        / ("vrel-chat-drafts-" + std::to_string(::getpid())) };
    std::filesystem::path const data { home / "data" };
    // Names paired with their saved values; the array order does not matter, since SetUp and
    // TearDown each walk all of it.
    std::pair<char const*, std::optional<std::string>> saved[3] { { "XDG_CONFIG_HOME", {} },
        { "XDG_DATA_HOME", {} }, { "VREL_CHAT_DATA", {} } };
};

TEST_F(LiveDrafts, ADraftOutlivesTheWindow)
{
    {
        // The inner scope destroys the first window before the checks, so anything found
        // afterwards came from the data directory, not from a live object.
        Live first;
        EXPECT_FALSE(first.app->composer_status());
        first.ui.type("kept for later");
    }
    EXPECT_TRUE(std::filesystem::exists(private_file(data)));
    Live again;
    // The second window reads the draft back for c_general, the channel the live composer typed
    // into.
    EXPECT_EQ(draft(again.app->private_document(), "c_general"), "kept for later");
    EXPECT_TRUE(again.ui.find_text("kept for later")) << "the composer shows it";
}

// Drafts still work when the file will not open, in memory for this run, and the line above the
// composer says so.
TEST_F(LiveDrafts, AFileThatWillNotOpenKeepsDraftsInMemoryAndSaysSo)
{
    // Keeps the data directory open for the whole test; the first case then opens that same
    // directory, and the second points at a regular file.
    Live holder; // the same data directory, open in another window
    holder.ui.type("the other window's");
    std::filesystem::path const plain_file = home / "plain";
    std::ofstream(plain_file) << "not a directory";
    struct Case {
        std::string_view name;
        std::filesystem::path data;
    };
    for (Case const& c :
        { Case { "held by another window", data }, Case { "not a directory", plain_file } }) {
        SCOPED_TRACE(c.name);
        ::setenv("VREL_CHAT_DATA", c.data.c_str(), 1);
        Live live;
        ASSERT_TRUE(live.app->composer_status());
        EXPECT_TRUE(live.app->composer_status()->starts_with("Drafts are kept in memory only: "))
            << *live.app->composer_status();
        EXPECT_TRUE(live.ui.find_text(*live.app->composer_status()));
        // The in-memory draft starts empty rather than showing the holder's text, and typing still
        // updates it.
        EXPECT_EQ(draft(live.app->private_document(), "c_general"), "");
        live.ui.type("still a draft");
        EXPECT_EQ(draft(live.app->private_document(), "c_general"), "still a draft");
    }
    // The fallback windows never touched the holder's draft.
    EXPECT_EQ(draft(holder.app->private_document(), "c_general"), "the other window's");
}

} // namespace
} // namespace chat
