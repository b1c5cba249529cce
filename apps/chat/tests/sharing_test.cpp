// Sharing a workspace: the settings and the record a start reads, the join that keeps the old file
// aside, blobs as documents, and two WorkspaceShares meeting through the real sync server.
#include <sharing.h>

#include <actions/chat_action.h>
#include <blob_limits.h>
#include <doc/apply.h>
#include <doc/seed.h>

#include <repo_sync/testing/sync_server.h>
#include <vrel_doc/blob_store.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace chat {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A per-test directory under the system temp directory. The process id in its name keeps parallel
// runs apart. Wiping it on creation clears leftovers from an aborted run, and wiping it on
// destruction leaves nothing behind.
class TempDir {
public:
    explicit TempDir(std::string_view name)
        : m_path(fs::temp_directory_path()
            / (std::string("vrel-sharing-") + std::string(name) + "-" + std::to_string(::getpid())))
    {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    [[nodiscard]] fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

// Turns a map into an Env lookup, so share_settings can be fed variables without touching the real
// process environment; unknown names give nullopt.
vrel_paths::Env env_of(std::map<std::string, std::string> values)
{
    // The map is moved into the lambda, so the returned Env owns its values after the caller's map
    // is gone.
    return [values = std::move(values)](char const* name) -> std::optional<std::string> {
        auto const it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };
}

void write_file(fs::path const& path, std::string_view bytes)
{
    // Opens in binary mode and truncates, so the file holds exactly the given bytes; used to plant
    // workspace files and damaged records.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
    return { std::istreambuf_iterator<char>(in), {} };
}

// ---- Settings and the record ----

TEST(ShareSettings, ReadFromTheEnvironment)
{
    // A fresh, well-formed document URL used as a valid invite. The bad-checksum case swaps its
    // last character for 'z'.
    std::string const url = repo_sync::format_automerge_url(repo_sync::new_document_id());
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        bool ok;
        bool shared;
        bool joins;
    };
    // ok means share_settings succeeded, shared means sharing is switched on, joins means an
    // invite was read. An empty server URL counts as unset, http is refused, a join needs a
    // server, and the join value must be a document URL with a valid checksum.
    Case const cases[] = {
        { "nothing set", {}, true, false, false },
        { "empty server", { { "VREL_CHAT_SYNC_URL", "" } }, true, false, false },
        { "server", { { "VREL_CHAT_SYNC_URL", "ws://127.0.0.1:3030" } }, true, true, false },
        { "wss server", { { "VREL_CHAT_SYNC_URL", "wss://sync.example.org/team" } }, true, true, false },
        { "server and join", { { "VREL_CHAT_SYNC_URL", "ws://h:1" }, { "VREL_CHAT_JOIN", url } }, true, true,
            true },
        { "http server", { { "VREL_CHAT_SYNC_URL", "http://h:1" } }, false, false, false },
        { "join without server", { { "VREL_CHAT_JOIN", url } }, false, false, false },
        { "join not a url", { { "VREL_CHAT_SYNC_URL", "ws://h:1" }, { "VREL_CHAT_JOIN", "2dS8voFreF68" } },
            false, false, false },
        { "join bad checksum",
            { { "VREL_CHAT_SYNC_URL", "ws://h:1" },
                { "VREL_CHAT_JOIN", url.substr(0, url.size() - 1) + "z" } },
            false, false, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const settings = share_settings(env_of(c.env));
        // When the outcome differs from the expected one, the error text is printed to explain
        // why.
        ASSERT_EQ(settings.has_value(), c.ok) << (settings ? "" : settings.error());
        if (!c.ok) {
            EXPECT_FALSE(settings.error().empty());
            continue;
        }
        // The result nests an optional inside the success value: success with nothing inside means
        // sharing is off, not an error.
        EXPECT_EQ(settings->has_value(), c.shared);
        if (c.shared) {
            EXPECT_EQ((*settings)->join.has_value(), c.joins);
        }
    }
}

TEST(ShareRecord, RoundTripsAndDamageReadsAsNone)
{
    TempDir dir("record");
    fs::path const file = share_record_file(dir.path());
    ShareRecord const record { repo_sync::new_document_id(), true };
    ASSERT_TRUE(write_share_record(file, record).has_value());
    EXPECT_EQ(read_share_record(file), record);
    // Empty text, truncated JSON, a non-object, a non-string document and a malformed id all read
    // as no record rather than as an error.
    for (std::string_view damaged :
        { "", "{", "[]", "{\"document\": 3}", "{\"document\": \"automerge:0OIl\"}" }) {
        write_file(file, damaged);
        EXPECT_EQ(read_share_record(file), std::nullopt) << damaged;
    }
    EXPECT_EQ(read_share_record(dir.path() / "missing.json"), std::nullopt);
}

// ---- Publishing and joining decided before the file opens ----

class PrepareShare : public ::testing::Test {
protected:
    TempDir m_dir { "prepare" };
    fs::path workspace() const { return m_dir.path() / "workspace.automerge"; }
    // Uses a fixed server URL on port 1; the tests only inspect the plan and the files on disk. On
    // failure it records the error and returns an empty plan, so later checks fail instead of
    // crashing.
    SharePlan prepare(std::optional<repo_sync::DocumentId> join)
    {
        auto plan = prepare_share({ "ws://127.0.0.1:1", join }, workspace(), m_dir.path());
        EXPECT_TRUE(plan.has_value()) << (plan ? "" : plan.error());
        return plan ? std::move(plan).value() : SharePlan {};
    }
    // Counts set-aside copies by the "workspace-before-joining-" prefix that joining gives them.
    std::size_t files_aside() const
    {
        std::size_t n = 0;
        for (auto const& entry : fs::directory_iterator(m_dir.path()))
            n += entry.path().filename().string().starts_with("workspace-before-joining-") ? 1 : 0;
        return n;
    }
};

TEST_F(PrepareShare, PublishingKeepsOneIdAcrossStarts)
{
    write_file(workspace(), "ours");
    // A first start without an invite publishes: it is not joining, moves nothing and writes the
    // record file.
    SharePlan const first = prepare(std::nullopt);
    EXPECT_FALSE(first.record.joining);
    EXPECT_FALSE(first.set_aside);
    EXPECT_EQ(read_share_record(first.record_file), first.record);
    // A second start reads the stored record back, so the published id stays the same across
    // starts.
    SharePlan const second = prepare(std::nullopt);
    EXPECT_EQ(second.record, first.record);
    EXPECT_EQ(read_file(workspace()), "ours") << "publishing never touches the file";
}

TEST_F(PrepareShare, JoiningKeepsTheOldFileAsideOnceAndNeverMerges)
{
    write_file(workspace(), "our own workspace");
    SharePlan const published = prepare(std::nullopt);
    repo_sync::DocumentId const theirs = repo_sync::new_document_id();

    // Joining moves the existing workspace file aside with its content intact and leaves no
    // workspace file, so the joined document starts empty.
    SharePlan const joining = prepare(theirs);
    EXPECT_TRUE(joining.record.joining);
    EXPECT_EQ(joining.record.document, theirs);
    ASSERT_TRUE(joining.set_aside);
    EXPECT_EQ(read_file(*joining.set_aside), "our own workspace");
    EXPECT_FALSE(fs::exists(workspace()));

    // A restart before the workspace arrived goes on joining; nothing more is moved.
    write_file(workspace(), "partly joined");
    // The record still says joining, so this restart with the same invite moves nothing.
    SharePlan const again = prepare(theirs);
    EXPECT_TRUE(again.record.joining);
    EXPECT_FALSE(again.set_aside);
    EXPECT_EQ(read_file(workspace()), "partly joined");

    // Once joined, the same invite changes nothing, and a start without one keeps the joined id.
    ASSERT_TRUE(write_share_record(again.record_file, { theirs, false }).has_value());
    EXPECT_FALSE(prepare(theirs).set_aside);
    EXPECT_EQ(prepare(std::nullopt).record, (ShareRecord { theirs, false }));
    // After the join, the published id has been replaced by the joined one.
    EXPECT_NE(prepare(std::nullopt).record.document, published.record.document);

    // Joining yet another workspace keeps this one aside too, under a name of its own.
    SharePlan const other = prepare(repo_sync::new_document_id());
    ASSERT_TRUE(other.set_aside);
    EXPECT_EQ(read_file(*other.set_aside), "partly joined");
    EXPECT_EQ(files_aside(), 2u);
}

TEST_F(PrepareShare, JoiningWithoutAFileMovesNothing)
{
    // With no workspace file there is nothing to move, even though the plan is joining.
    SharePlan const plan = prepare(repo_sync::new_document_id());
    EXPECT_TRUE(plan.record.joining);
    EXPECT_FALSE(plan.set_aside);
    EXPECT_EQ(files_aside(), 0u);
}

// ---- Blobs as documents ----

std::vector<std::uint8_t> bytes_of(std::string_view text) { return { text.begin(), text.end() }; }

TEST(BlobDocuments, AreTheSameOnEveryPeerAndCheckedOnTheWayOut)
{
    auto const bytes = bytes_of("a picture's bytes");
    // Blob references come from the content, so equal bytes give equal references on any peer.
    vrel_doc::BlobRef const ref = vrel_doc::blob_ref_of(bytes);
    vrel_doc::BlobRef const other = vrel_doc::blob_ref_of(bytes_of("another"));
    EXPECT_EQ(blob_document_id(ref), blob_document_id(ref));
    EXPECT_NE(blob_document_id(ref), blob_document_id(other));

    // Two peers make the same change, so a server that has it from one has it from the other.
    auto a = blob_document(ref, bytes);
    auto b = blob_document(ref, bytes);
    EXPECT_EQ(a.heads(), b.heads());
    EXPECT_EQ(a.save(), b.save());
    EXPECT_EQ(blob_document_bytes(a, ref), bytes);

    // Bytes that are not the blob's are refused.
    EXPECT_EQ(blob_document_bytes(a, other), std::nullopt);
    // A document whose "bytes" key holds a string, or an empty document, is refused too.
    automerge::Document not_bytes;
    ASSERT_TRUE(
        not_bytes.put(automerge::root_obj, "bytes", automerge::ScalarValue(std::string("text"))).has_value());
    EXPECT_EQ(blob_document_bytes(not_bytes, ref), std::nullopt);
    EXPECT_EQ(blob_document_bytes(automerge::Document {}, ref), std::nullopt);
}

TEST(BlobDocuments, ReferencesAreFoundInEveryChannelOnce)
{
    automerge::Document doc;
    // The starter seed provides c_general, which the messages below are sent to.
    seed_starter(doc, std::nullopt);
    auto const one = vrel_doc::blob_ref_of(bytes_of("one"));
    auto const two = vrel_doc::blob_ref_of(bytes_of("two"));
    int n = 0;
    // Sends to a channel with sequential ids m_1, m_2 and so on; text is empty when there is an
    // attachment and "plain" otherwise.
    auto const send = [&](std::string channel, std::optional<Attachment> attachment) {
        SendMessage message;
        message.channel = std::move(channel);
        message.id = "m_" + std::to_string(++n);
        message.author = "u_a";
        message.ts = 1;
        message.attachment = std::move(attachment);
        message.text = attachment ? "" : "plain";
        apply_action(doc, message);
    };
    send("c_general", FileAttachment { "a.txt", one.hex(), 3 });
    send("c_general", std::nullopt);
    send("c_general", ImageAttachment { "b.png", two.hex(), 2, 2 });
    send("c_general", FileAttachment { "again.txt", one.hex(), 3 });
    send("c_general", FileAttachment { "demo", "vrel-demo://x", 3 });
    auto const found = referenced_blobs(doc);
    // The reference used twice is reported once, in order of first appearance; the plain message
    // and the demo file add nothing.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], one);
    EXPECT_EQ(found[1], two);
}

TEST(FetchingBlobStore, SaysFetchingUntilTheBlobIsStored)
{
    TempDir dir("fetching");
    // Wraps a file-backed store and lays a fetching flag over it.
    auto inner = std::make_shared<vrel_doc::FsBlobStore>(blob_store_config(dir.path()));
    FetchingBlobStore store(inner);
    auto const bytes = bytes_of("shared file");
    auto const ref = vrel_doc::blob_ref_of(bytes);
    // Unknown means Unavailable. With the flag set it means Fetching while get still finds
    // nothing. Once the bytes are put and the flag is cleared, it means Present. A string that is
    // not a reference reads as Unavailable.
    EXPECT_EQ(store.state(ref.hex()), vrel_doc::BlobState::Unavailable);
    store.set_fetching(ref, true);
    EXPECT_EQ(store.state(ref.hex()), vrel_doc::BlobState::Fetching);
    EXPECT_EQ(store.get(ref.hex()), std::nullopt);
    ASSERT_TRUE(store.put(bytes).has_value());
    store.set_fetching(ref, false);
    EXPECT_EQ(store.state(ref.hex()), vrel_doc::BlobState::Present);
    EXPECT_EQ(store.state("not a reference"), vrel_doc::BlobState::Unavailable);
}

// ---- Two people through the real server ----

// One person's side: a document, a blob store and a share, pumped on the test's thread.
struct Person {
    // The blob store is made before the body runs. The root is created before prepare_share reads
    // or writes its record.
    Person(fs::path const& root, std::string const& server, std::optional<repo_sync::DocumentId> join)
        : blobs(std::make_shared<FetchingBlobStore>(
            std::make_shared<vrel_doc::FsBlobStore>(blob_store_config(root / "blobs"))))
    {
        fs::create_directories(root);
        auto plan = prepare_share({ server, join }, root / "workspace.automerge", root);
        EXPECT_TRUE(plan.has_value());
        // The wake callback sets woken under the mutex, so a wake that comes before pump_until
        // waits is not lost. It captures this, so a Person must stay where it is while its share
        // lives.
        share = std::make_unique<WorkspaceShare>(std::move(plan).value(), blobs, [this] {
            std::lock_guard const lock(mutex);
            woken = true;
            cv.notify_all();
        });
    }

    // Pumps until `done` holds or 10 s pass.
    template <class Done> bool pump_until(Done done, std::chrono::milliseconds limit = 10s)
    {
        // Each round pumps the share into the document and checks done. Otherwise it sleeps until
        // a wake or the deadline, and returns false on timeout.
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            share->pump(doc);
            if (done())
                return true;
            std::unique_lock lock(mutex);
            if (!cv.wait_until(lock, deadline, [&] { return woken; }))
                return false;
            // Clearing woken makes the next round wait for a new wake.
            woken = false;
        }
    }

    automerge::Document doc;
    std::shared_ptr<FetchingBlobStore> blobs;
    std::mutex mutex;
    std::condition_variable cv;
    bool woken {};
    // Declared last, the share is destroyed first, before the mutex and condition variable its
    // callback uses.
    std::unique_ptr<WorkspaceShare> share;
};

class ShareThroughServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips with the given reason when no sync server can run on this machine.
        if (auto const why = repo_sync::testing::sync_server_unavailable(); !why.empty())
            GTEST_SKIP() << why;
        m_server.emplace(m_dir.path() / "server", m_dir.path() / "server.log");
        // A port of 0 means the server did not start; its log is printed.
        ASSERT_NE(m_server->port(), 0) << m_server->log();
    }

    TempDir m_dir { "server" };
    // Held in an optional so a test can stop the server and start it again.
    std::optional<repo_sync::testing::SyncServer> m_server;
};

TEST_F(ShareThroughServer, PublishedWorkspaceIsJoinedWithItsAttachment)
{
    Person a(m_dir.path() / "a", m_server->url(), std::nullopt);
    // A publisher does not wait for a document.
    EXPECT_FALSE(a.share->waiting_for_document());
    seed_starter(a.doc, std::nullopt);
    auto const picture = bytes_of("not really a picture, but bytes all the same");
    auto const stored = a.blobs->put(picture);
    ASSERT_TRUE(stored.has_value());
    SendMessage message { "c_general", "m_1", "u_a", 1, "", std::nullopt,
        FileAttachment { "notes.bin", stored->hex(), picture.size() }, {}, std::nullopt };
    apply_action(a.doc, message);
    // A waits until it reports "Synced" with a Good tone, so the server holds the workspace before
    // B joins.
    ASSERT_TRUE(a.pump_until([&] { return a.share->view().status == "Synced"; })) << a.share->view().status;
    EXPECT_EQ(a.share->view().tone, ShareTone::Good);

    Person b(m_dir.path() / "b", m_server->url(), a.share->document_id());
    // B waits for the document until it arrives. Its share URL is the same as A's.
    EXPECT_TRUE(b.share->waiting_for_document());
    EXPECT_EQ(b.share->view().url, a.share->view().url);
    ASSERT_TRUE(b.pump_until([&] {
        return !b.share->waiting_for_document() && b.doc.heads() == a.doc.heads();
    })) << b.share->view().status;
    // After the join, B's record no longer says joining.
    EXPECT_FALSE(read_share_record(share_record_file(m_dir.path() / "b"))->joining) << "the join is recorded";

    // The attachment's bytes follow as a document of their own, checked and stored.
    ASSERT_TRUE(b.pump_until([&] { return b.blobs->get(stored->hex()).has_value(); }));
    EXPECT_EQ(b.blobs->get(stored->hex()), picture);
    EXPECT_EQ(b.blobs->state(stored->hex()), vrel_doc::BlobState::Present);

    // A message written by B reaches A.
    apply_action(b.doc,
        SendMessage {
            "c_general", "m_2", "u_b", 2, "hello from B", std::nullopt, std::nullopt, {}, std::nullopt });
    // One pump sends B's message. A then pumps until both heads match.
    b.share->pump(b.doc);
    ASSERT_TRUE(a.pump_until([&] { return a.doc.heads() == b.doc.heads(); }));
}

TEST_F(ShareThroughServer, UnknownWorkspaceIsNotFoundAndNothingIsWritten)
{
    Person b(m_dir.path() / "b", m_server->url(), repo_sync::new_document_id());
    // An id nobody published reports not found with a Problem tone. B keeps waiting, and its
    // document stays empty.
    ASSERT_TRUE(b.pump_until([&] { return b.share->view().status == "Workspace not found on the server"; }))
        << b.share->view().status;
    EXPECT_EQ(b.share->view().tone, ShareTone::Problem);
    EXPECT_TRUE(b.share->waiting_for_document());
    EXPECT_TRUE(b.doc.heads().empty());
}

TEST_F(ShareThroughServer, AJoinBeforeTheWorkspaceIsPublishedFindsItLater)
{
    repo_sync::DocumentId const id = repo_sync::new_document_id();
    Person b(m_dir.path() / "b", m_server->url(), id);
    ASSERT_TRUE(b.pump_until([&] { return b.share->view().status == "Workspace not found on the server"; }));

    // The inviter's window publishes under that id only now.
    fs::create_directories(m_dir.path() / "a");
    // Writes A's record with B's invite id first, so A publishes under that id.
    ASSERT_TRUE(write_share_record(share_record_file(m_dir.path() / "a"), { id, false }).has_value());
    Person a(m_dir.path() / "a", m_server->url(), std::nullopt);
    ASSERT_EQ(a.share->document_id(), id);
    seed_starter(a.doc, std::nullopt);
    ASSERT_TRUE(a.pump_until([&] { return a.share->view().status == "Synced"; }));

    // B gets it without a restart: the server remembers who asked for the document.
    ASSERT_TRUE(
        b.pump_until([&] { return !b.share->waiting_for_document() && b.doc.heads() == a.doc.heads(); }, 15s))
        << b.share->view().status;
}

TEST_F(ShareThroughServer, ServerGoneMeansOfflineWithLocalChangesKeptThenCatchesUp)
{
    Person a(m_dir.path() / "a", m_server->url(), std::nullopt);
    seed_starter(a.doc, std::nullopt);
    ASSERT_TRUE(a.pump_until([&] { return a.share->view().status == "Synced"; }));
    int const port = m_server->port();
    // Stopping the server must turn A's status to offline while its local changes stay.
    m_server.reset();
    ASSERT_TRUE(a.pump_until([&] { return a.share->view().status == "Offline: local changes are kept"; }))
        << a.share->view().status;
    apply_action(a.doc,
        SendMessage { "c_general", "m_offline", "u_a", 3, "written offline", std::nullopt, std::nullopt, {},
            std::nullopt });
    // Restarts with the same data directory and port, so A can reconnect and upload the offline
    // message; the reconnect gets 20 s.
    m_server.emplace(m_dir.path() / "server", m_dir.path() / "server-again.log", port);
    ASSERT_NE(m_server->port(), 0) << m_server->log();
    ASSERT_TRUE(a.pump_until([&] { return a.share->view().status == "Synced"; }, 20s))
        << a.share->view().status;

    // A new joiner then receives everything, including the message written while offline.
    Person b(m_dir.path() / "b", m_server->url(), a.share->document_id());
    ASSERT_TRUE(b.pump_until([&] { return b.doc.heads() == a.doc.heads(); }));
}

} // namespace
} // namespace chat
