// Sharing files: the request counters and stale results of the flow, driven with sources the test
// holds back; then the window's picker, drops and the import operation over a real attachment
// directory and a real blob store.
#include <actions/registry.h>
#include <actions/wire.h>
#include <app/attach_flow.h>
#include <app/attach_picker.h>
#include <app/chat_app.h>
#include <blob_limits.h>
#include <doc/queries.h>

#include <vrel_doc/blob_store.h>
#include <vrel_ui/ui_harness.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace chat {
namespace {

namespace fs = std::filesystem;

// Holds a source's threads until the test lets them go.
class Gate {
public:
    // Counts the caller as waiting and wakes wait_for_waiters before blocking, so a test can tell
    // a source thread has reached the gate; once the gate is open, every later wait returns at
    // once.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    // Blocks until at least n threads have called wait, whether or not the gate is already open.
    void wait_for_waiters(int n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waiting >= n; });
    }
    // Opening is permanent; nothing closes the gate again.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting {};
    bool m_open {};
};

// An entry under /files with size 10, whose video flag comes from is_video_name on the name.
PickerEntry entry(std::string name) { return { "/files/" + name, name, 10, is_video_name(name) }; }

// A successful import whose name, 64-character blob and size 5 are what the shared FileAttachment
// is later compared against.
ImportedFile imported(std::string name) { return { std::move(name), std::string(64, 'a'), 5, 0, 0, false }; }

// A flow whose first listing (or import) waits at the gate; later ones answer at once.
struct HeldFlow {
    // The listing source counts its calls: only the first blocks on first_list and answers
    // first.txt, later calls answer second.txt at once. Every import blocks on first_import, and a
    // file named broken fails with "file is empty".
    HeldFlow()
        : flow({ [this]() -> Listing {
                    int const call = lists++;
                    if (call == 0)
                        first_list.wait();
                    return std::vector { entry(call == 0 ? "first.txt" : "second.txt") };
                },
            [this](fs::path const& path) -> Imported {
                imports_started++;
                first_import.wait();
                if (path.filename() == "broken")
                    return base::unexpected(std::string("file is empty"));
                return imported(path.filename().string());
            } })
    {
    }
    ~HeldFlow()
    {
        // Both gates open before waiting, since a source still held at a gate would keep wait_idle
        // from returning.
        first_list.open();
        first_import.open();
        flow.wait_idle();
    }
    // Waits until the threads are done and drains what they left.
    std::vector<AttachFlow::Share> settle(bool writable = true)
    {
        // Results are only complete once the threads finish, so drain runs after wait_idle;
        // writable tells drain whether the channel may still be written.
        flow.wait_idle();
        return flow.drain(writable);
    }

    // Atomic because the sources run on the flow's threads while the test reads the counts.
    std::atomic<int> lists {};
    std::atomic<int> imports_started {};
    Gate first_list;
    Gate first_import;
    // Declared last, so it is built after and destroyed before the counters and gates its sources
    // use through this.
    AttachFlow flow;
};

TEST(AttachFlow, ListingFillsThePickerAndClearsTheStatus)
{
    HeldFlow h;
    // With the gate already open, the single listing answers without being held.
    h.first_list.open();
    h.flow.open_picker();
    EXPECT_TRUE(h.flow.state().open);
    EXPECT_EQ(h.flow.state().status, "Loading attachments…");
    EXPECT_TRUE(h.flow.state().listing);
    (void)h.settle();
    EXPECT_FALSE(h.flow.state().listing);
    EXPECT_FALSE(h.flow.state().status);
    ASSERT_EQ(h.flow.state().entries.size(), 1U);
    EXPECT_EQ(h.flow.state().entries[0].name, "first.txt");
}

TEST(AttachFlow, ASecondListingSupersedesTheFirstSilently)
{
    HeldFlow h;
    h.flow.open_picker();
    // The first listing is now held at the gate, so the second open_picker starts another one
    // while the first is still running.
    h.first_list.wait_for_waiters(1);
    h.flow.open_picker();
    // Only the second has answered yet.
    while (h.lists < 2)
        std::this_thread::yield();
    // The first listing is released only after the second answered, so its late answer must be
    // ignored.
    h.first_list.open();
    (void)h.settle();
    ASSERT_EQ(h.flow.state().entries.size(), 1U);
    EXPECT_EQ(h.flow.state().entries[0].name, "second.txt") << "the first listing must be dropped";
    EXPECT_FALSE(h.flow.state().status) << "a superseded answer leaves no trace";
    EXPECT_FALSE(h.flow.state().listing);
}

TEST(AttachFlow, ListingOutcomes)
{
    struct Case {
        char const* name;
        bool close_first;
        Listing listing;
        std::optional<std::string> status;
    };
    Case const cases[] = {
        { "closed before the answer", true, std::vector<PickerEntry> {}, "Attachment picker cancelled" },
        { "unreadable directory", false, base::unexpected(std::string("workspace is unavailable")),
            "Attachment picker failed: workspace is unavailable" },
        { "empty directory", false, std::vector<PickerEntry> {}, std::nullopt },
    };
    // Closing before the answer reports cancellation, a failed listing its error, and an empty
    // directory no status; in every case entries stay empty and listing ends.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // No import source is given, as these cases never import.
        AttachFlow flow({ [&] { return c.listing; }, {} });
        flow.open_picker();
        if (c.close_first)
            flow.close_picker();
        flow.wait_idle();
        (void)flow.drain(true);
        EXPECT_EQ(flow.state().status, c.status);
        EXPECT_FALSE(flow.state().listing);
        EXPECT_TRUE(flow.state().entries.empty());
    }
}

TEST(AttachFlow, ExhaustedCountersRefuseWithTheirStatus)
{
    AttachFlow flow({ [] { return Listing(std::vector<PickerEntry> {}); }, {} });
    // Counters already at their maximum cannot yield a new request number, so both requests are
    // refused with a status and start no thread.
    flow.preset_state().picker_counter = std::numeric_limits<std::uint64_t>::max();
    flow.preset_state().import_counter = std::numeric_limits<std::uint64_t>::max();
    flow.open_picker();
    EXPECT_FALSE(flow.state().open);
    EXPECT_EQ(flow.state().status, "Attachment picker unavailable: request counter exhausted");
    EXPECT_FALSE(flow.start_import("c_general", "/files/a.txt", true));
    EXPECT_EQ(flow.state().status, "Attachment import unavailable: request counter exhausted");
    EXPECT_FALSE(flow.busy()) << "no thread starts for a refused request";
}

TEST(AttachFlow, OneImportAtATime)
{
    HeldFlow h;
    // A channel that is not writable is refused without setting any status.
    EXPECT_FALSE(h.flow.start_import("c_general", "/files/a.txt", false)) << "not writable";
    EXPECT_FALSE(h.flow.state().status);
    ASSERT_TRUE(h.flow.start_import("c_general", "/files/a.txt", true));
    EXPECT_EQ(h.flow.state().status, "Preparing attachment…");
    // The first import is still held at first_import, so this second one is refused.
    EXPECT_FALSE(h.flow.start_import("c_other", "/files/b.txt", true)) << "one is pending";
    h.first_import.open();
    auto const shares = h.settle();
    ASSERT_EQ(shares.size(), 1U);
    EXPECT_EQ(shares[0].channel, "c_general");
    EXPECT_EQ(shares[0].attachment, Attachment(FileAttachment { "a.txt", std::string(64, 'a'), 5 }));
    // One started import shows the refused second request never reached the source.
    EXPECT_EQ(h.imports_started, 1);
    EXPECT_FALSE(h.flow.state().import);
    EXPECT_TRUE(h.flow.start_import("c_other", "/files/b.txt", true)) << "the next may start";
}

TEST(AttachFlow, ImportOutcomes)
{
    struct Case {
        char const* name;
        fs::path path;
        bool writable_at_drain;
        bool shared;
        std::optional<std::string> status;
    };
    Case const cases[] = {
        { "failure", "/files/broken", true, false, "Attachment import failed: file is empty" },
        { "permission withdrawn meanwhile", "/files/a.txt", false, false,
            "Attachment import cancelled: permission changed" },
        { "shared", "/files/a.txt", true, true, "Preparing attachment…" },
    };
    // A failure shows the source's error, a share whose channel stopped being writable by drain
    // time is cancelled, and a success leaves "Preparing attachment…" in place.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        HeldFlow h;
        h.first_import.open();
        ASSERT_TRUE(h.flow.start_import("c_general", c.path, true));
        auto const shares = h.settle(c.writable_at_drain);
        EXPECT_EQ(shares.size(), c.shared ? 1U : 0U);
        EXPECT_EQ(h.flow.state().status, c.status) << "the window sets the status of a share it posts";
        EXPECT_FALSE(h.flow.state().import);
    }
}

TEST(AttachFlow, AResultForAnotherTicketIsStale)
{
    HeldFlow h;
    ASSERT_TRUE(h.flow.start_import("c_general", "/files/a.txt", true));
    // Swapping the pending import for ticket 41 makes the answer that arrives belong to another
    // ticket, so drain discards it and keeps the pending one.
    h.flow.preset_state().import = PendingImport { 41, "c_general" };
    h.first_import.open();
    EXPECT_TRUE(h.settle().empty());
    EXPECT_EQ(h.flow.state().status, "Attachment import discarded: stale result");
    ASSERT_TRUE(h.flow.state().import) << "the pending import is not the one that answered";
    EXPECT_EQ(h.flow.state().import->ticket, 41U);
}

TEST(AttachPickerLayout, RowsAndTheMoreLineFollowTheScale)
{
    vrel_ui::Rect const window { 0, 0, 1280, 800 };
    vrel_ui::Rect const composer { 300, 700, 700, 76 };
    struct Case {
        std::size_t n;
        float s;
        std::size_t rows;
        std::size_t more;
    };
    // Each case gives entries, scale, visible rows and the count left for the more line: at scale
    // 1 seven entries show six rows and one more, at 1.6 two rows and five more.
    for (Case const c :
        { Case { 7, 1, 6, 1 }, Case { 7, 1.6f, 2, 5 }, Case { 3, 1.3f, 3, 0 }, Case { 0, 1, 0, 0 } }) {
        SCOPED_TRACE(::testing::Message() << c.n << " entries at " << c.s);
        auto const layout = layout_attach_picker(c.n, composer, window, c.s);
        EXPECT_EQ(layout.rows.size(), c.rows);
        EXPECT_EQ(layout.more, c.more);
        // The popover's bottom sits 10 above the composer's top, and its top stays at least 12
        // below the window's top.
        EXPECT_FLOAT_EQ(layout.popover.bottom(), composer.y - 10);
        EXPECT_GE(layout.popover.y, window.y + 12);
        for (auto const& row : layout.rows)
            EXPECT_LE(row.bottom(), layout.popover.bottom());
    }
    // A narrow window keeps the popover inside it.
    auto const narrow = layout_attach_picker(2, { 10, 500, 200, 76 }, { 0, 0, 230, 600 }, 1);
    // In a 230-wide window the popover is 220 wide and starts at x 12.
    EXPECT_FLOAT_EQ(narrow.popover.w, 220);
    EXPECT_FLOAT_EQ(narrow.popover.x, 12);
}

// ---- The window

// The demonstration window with VREL_CHAT_ATTACH_DIR and the process's blob store in a
// temporary directory of the test's own.
class AttachWindow : public ::testing::Test {
protected:
    // The process id in the directory name keeps parallel test processes apart; any leftover
    // directory of the same name is removed first.
    AttachWindow()
        : m_root(fs::temp_directory_path() / ("vrel-attach-" + std::to_string(::getpid())))
        , ui(app, { 1280, 800 })
    {
        fs::remove_all(m_root);
        fs::create_directories(files());
        ::setenv("VREL_CHAT_ATTACH_DIR", files().c_str(), 1);
        vrel_doc::set_store(std::make_shared<vrel_doc::FsBlobStore>(blob_store_config(m_root / "blobs")));
        register_chat_actions(ui.shot().action_registry_mut());
        ui.frame();
    }
    ~AttachWindow() override
    {
        // Attachment threads may still read files or write blobs, so they finish before the store
        // is cleared and the directory removed.
        app.wait_for_attachments();
        vrel_doc::set_store(nullptr);
        ::unsetenv("VREL_CHAT_ATTACH_DIR");
        fs::remove_all(m_root);
    }

    [[nodiscard]] fs::path files() const { return m_root / "files"; }
    void write(fs::path const& name, std::string_view bytes)
    {
        fs::create_directories((files() / name).parent_path());
        std::ofstream(files() / name, std::ios::binary) << bytes;
    }
    // Frames until the flow's threads are done and their results are in.
    void settle()
    {
        app.wait_for_attachments();
        ui.frame();
        ui.frame();
    }
    void click(std::string_view id) { ASSERT_TRUE(ui.click_region(id)) << "no region " << id; }
    // The picker shares into c_crit in these tests, so its messages are the ones compared.
    [[nodiscard]] std::vector<Message> messages() { return chat::messages(ui.shot().document(), "c_crit"); }

    fs::path m_root;
    ChatApp app;
    vrel_ui::UiHarness ui;
};

TEST_F(AttachWindow, ThePickerListsAndSharesIntoTheSelectedChannel)
{
    write("notes.txt", "meeting notes");
    write("clips/demo.MOV", "not really a movie");
    click("chat.attach");
    EXPECT_TRUE(app.attachments().open);
    settle();
    EXPECT_TRUE(ui.find_text("Share a file"));
    EXPECT_TRUE(ui.find_text("notes.txt"));
    EXPECT_TRUE(ui.find_text("demo.MOV"));

    std::size_t const before = messages().size();
    // A row's region id is "chat.attach-pick:" followed by the file's full path.
    click("chat.attach-pick:" + (files() / "notes.txt").native());
    EXPECT_TRUE(app.attachments().open) << "the picker stays open while the file is shared";
    // A 13-byte import may finish on its thread before the frame after the click; while it is
    // still pending, no row can start a second one (the gated flow tests pin this down).
    if (app.attachments().import) {
        EXPECT_FALSE(ui.region("chat.attach-pick:" + (files() / "clips/demo.MOV").native()))
            << "no second import while one runs";
    }
    settle();
    auto const after = messages();
    ASSERT_EQ(after.size(), before + 1);
    Message const& shared = after.back();
    EXPECT_EQ(shared.author, "u_me");
    EXPECT_EQ(shared.text, "");
    ASSERT_TRUE(shared.attachment);
    auto const* file = std::get_if<FileAttachment>(&*shared.attachment);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, "notes.txt");
    EXPECT_EQ(file->size, 13U);
    // The store must hold the file's exact 13 bytes under the attachment's blob reference.
    EXPECT_EQ(vrel_doc::store()->get(file->blob),
        std::vector<std::uint8_t>({ 'm', 'e', 'e', 't', 'i', 'n', 'g', ' ', 'n', 'o', 't', 'e', 's' }));
    EXPECT_EQ(app.attachments().status, "Attachment shared");
    EXPECT_TRUE(ui.find_text("Attachment shared"));

    ui.press_key(vrel_ui::Key::Escape);
    EXPECT_FALSE(app.attachments().open);
}

TEST_F(AttachWindow, APressOutsideTheRowsClosesThePicker)
{
    write("a.txt", "a");
    click("chat.attach");
    settle();
    auto const* row = ui.region("chat.attach-pick:" + (files() / "a.txt").native());
    ASSERT_NE(row, nullptr);
    std::size_t const before = messages().size();
    ui.click({ row->visible.x + 4, row->visible.y - 30 }); // the popover's own header
    EXPECT_FALSE(app.attachments().open);
    settle();
    EXPECT_EQ(messages().size(), before) << "nothing was shared";
}

TEST_F(AttachWindow, AnEmptyDirectorySaysSo)
{
    click("chat.attach");
    settle();
    EXPECT_TRUE(ui.find_text("No attachments in " + files().native()));
}

TEST_F(AttachWindow, ADroppedFileIsSharedAndFailuresShowTheirStatus)
{
    write("drop.txt", "dropped");
    write("empty.txt", "");
    std::size_t const before = messages().size();
    ui.send(vrel_ui::FileDrop { (files() / "drop.txt").native() });
    ui.send(vrel_ui::FileDrop { (files() / "empty.txt").native() }); // waits for the first
    // The second drop's import starts only after the first is done, so one settle can leave it
    // unfinished.
    settle();
    settle();
    auto const after = messages();
    ASSERT_EQ(after.size(), before + 1) << "the empty file posts nothing";
    EXPECT_EQ(attachment_name(*after.back().attachment), "drop.txt");
    // The status shows the later, failed import of the empty file, not the earlier share.
    EXPECT_EQ(app.attachments().status, "Attachment import failed: file is empty");
    EXPECT_TRUE(ui.find_text("Attachment import failed: file is empty")) << "shown above the composer";
}

TEST_F(AttachWindow, TheImportOperationStartsAnImport)
{
    write("op.txt", "by operation");
    auto const run = [&](std::string path) {
        return app.handle_operation(wire::encode_operation(ImportAttachment { "c_crit", std::move(path) }),
            vrel_actions::OperationType::Effect);
    };
    // The first run is accepted; the second, sent at once, is refused while the first import is
    // still pending, and the refusal carries that error message.
    ASSERT_TRUE(run((files() / "op.txt").native()));
    auto const second = run((files() / "op.txt").native());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "attachment import was not accepted");
    settle();
    EXPECT_EQ(attachment_name(*messages().back().attachment), "op.txt");
}

} // namespace
} // namespace chat
