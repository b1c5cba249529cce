// The window while its workspace is shared, with no server to reach (a port nobody listens on):
// the strip shows the status and the link, Copy link copies it, writing goes on offline, and a
// workspace being joined is never written into before it arrives.
#include <actions/registry.h>
#include <app/chat_app.h>
#include <blob_limits.h>
#include <doc/queries.h>
#include <sharing.h>

#include <vrel_doc/blob_store.h>
#include <vrel_ui/ui_harness.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace chat {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Nothing listens on the discard port of loopback here, so every attempt is refused at once.
constexpr std::string_view kDeadServer = "ws://127.0.0.1:9";

class ShareWindow : public ::testing::Test {
protected:
    ShareWindow()
        : m_root(fs::temp_directory_path() / ("vrel-share-window-" + std::to_string(::getpid())))
        , ui(app, { 1280, 800 })
    {
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        vrel_doc::set_store(std::make_shared<vrel_doc::FsBlobStore>(blob_store_config(m_root / "blobs")));
        register_chat_actions(ui.shot().action_registry_mut());
    }
    ~ShareWindow() override
    {
        vrel_doc::set_store(nullptr);
        fs::remove_all(m_root);
    }

    void start(std::optional<repo_sync::DocumentId> join)
    {
        auto plan = prepare_share({ std::string(kDeadServer), join }, m_root / "workspace.automerge", m_root);
        ASSERT_TRUE(plan.has_value()) << plan.error();
        url = repo_sync::format_automerge_url(plan->record.document);
        app.start_sharing(std::move(plan).value());
        ui.frame();
    }

    // Frames until the status reads `status`, for at most 5 s.
    bool wait_for_status(std::string_view status)
    {
        for (auto const until = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < until;) {
            ui.frame();
            if (app.share_view() && app.share_view()->status == status)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    fs::path m_root;
    ChatApp app;
    vrel_ui::UiHarness ui;
    std::string url;
};

TEST_F(ShareWindow, OfflineStripShowsTheLinkAndCopiesItWhileWritingGoesOn)
{
    ui.frame();
    EXPECT_EQ(app.share_view(), nullptr);
    EXPECT_FALSE(ui.region("chat.share-status")) << "no strip while nothing is shared";

    start(std::nullopt);
    ASSERT_TRUE(wait_for_status("Offline: local changes are kept")) << app.share_view()->status;
    EXPECT_EQ(app.share_view()->tone, ShareTone::Problem);
    EXPECT_FALSE(app.share_view()->detail.empty()) << "the reason the server cannot be reached";
    EXPECT_TRUE(ui.region("chat.share-status"));
    EXPECT_TRUE(ui.find_text("Offline: local changes are kept"));
    EXPECT_TRUE(ui.find_text("automerge:"));

    ASSERT_TRUE(ui.click_region("chat.copy-invite"));
    EXPECT_EQ(ui.shot().clipboard().text(), url);
    EXPECT_TRUE(ui.find_text("Copied"));

    // Offline, a message is written as always.
    std::size_t const before = messages(ui.shot().document(), "c_crit").size();
    ASSERT_TRUE(ui.click_region("chat.composer"));
    ui.type("written offline");
    ui.press_key(vrel_ui::Key::Enter);
    auto const after = messages(ui.shot().document(), "c_crit");
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().text, "written offline");
}

TEST_F(ShareWindow, AWorkspaceBeingJoinedIsNotWrittenBeforeItArrives)
{
    start(repo_sync::new_document_id());
    ASSERT_TRUE(wait_for_status("Offline: local changes are kept"));
    EXPECT_TRUE(ui.shot().document().heads().empty()) << "nothing seeded into a workspace being joined";
    EXPECT_FALSE(ui.find_text("This is the start of")) << "no channel is drawn that is not there";

    ui.type("anything");
    ui.press_key(vrel_ui::Key::Enter);
    ui.frames(2);
    EXPECT_TRUE(ui.shot().document().heads().empty()) << "nor written by a gesture";
}

} // namespace
} // namespace chat
