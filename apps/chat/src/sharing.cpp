/*
 * Sets up and runs sharing of the chat workspace through a sync server. share_settings reads the
 * server and an optional invite from the environment, and prepare_share reconciles them with the
 * sharing.json record into a SharePlan, setting the old workspace file aside when joining a
 * different document. WorkspaceShare then syncs the workspace document over one RepoClient, and
 * pump must be called repeatedly to drain its events and refresh the ShareView. Each attachment
 * blob travels as its own small document whose id is derived from the blob's digest: offered when
 * held locally, fetched when missing, at most two at a time. FetchingBlobStore wraps the local
 * store so the views can tell that a blob is still on its way.
 */
#include <sharing.h>

#include <doc/schema.h>

#include <automerge/sync.h>
#include <base/sha256.h>
#include <repo_sync/document_sync.h>
#include <repo_sync/repo_client.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <variant>

namespace chat {

namespace fs = std::filesystem;
using repo_sync::DocumentId;
using vrel_doc::BlobRef;

// ---- Configuration and the record ---------------------------------------------------------------

namespace {

bool is_server_url(std::string_view url)
{
    for (std::string_view const scheme : { "ws://", "wss://" }) {
        if (url.starts_with(scheme) && url.size() > scheme.size() && url[scheme.size()] != '/')
            return true;
    }
    return false;
}

std::string errno_text(int error) { return std::strerror(error); }

// Writes a sibling ".tmp" file with mode 0600, retrying short writes and EINTR, flushes it with
// fsync and renames it over `path`, so readers see either the old file or the whole new one. Any
// failure removes the temporary file. The error text names the temporary file for write failures
// and the target for fsync or rename failures.
base::Result<void, std::string> write_whole(fs::path const& path, std::string_view bytes)
{
    fs::path const temporary = path.string() + ".tmp";
    int const fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return base::unexpected(temporary.string() + ": " + errno_text(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t const n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int const error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return base::unexpected(temporary.string() + ": " + errno_text(error));
        }
        written += std::size_t(n);
    }
    bool const synced = ::fsync(fd) == 0;
    // errno is saved before close can change it; it holds the fsync error, while a rename failure
    // is read from errno afresh.
    int const error = errno;
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
        int const failure = synced ? errno : error;
        ::unlink(temporary.c_str());
        return base::unexpected(path.string() + ": " + errno_text(failure));
    }
    // Flushing the directory makes the rename itself durable; this step is best effort and its
    // failure is ignored.
    if (int const dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

// The name takes the local time to the second, in year-month-day then hour-minute-second order, so
// two set-asides within the same second collide and are told apart by the caller.
std::string set_aside_name(std::time_t now)
{
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("workspace-before-joining-") + stamp + ".automerge";
}

} // namespace

// No server (unset or empty) means sharing is off and yields an empty optional, unless an invite
// is given, which is an error. An invite is parsed as an automerge URL, and a bad one is reported
// with the parser's reason.
base::Result<std::optional<ShareSettings>, std::string> share_settings(vrel_paths::Env const& env)
{
    auto const server = env("VREL_CHAT_SYNC_URL");
    auto const join = env("VREL_CHAT_JOIN");
    bool const has_join = join && !join->empty();
    if (!server || server->empty()) {
        if (has_join)
            return base::unexpected(
                std::string("VREL_CHAT_JOIN needs VREL_CHAT_SYNC_URL, the server to join through"));
        return std::optional<ShareSettings> {};
    }
    if (!is_server_url(*server))
        return base::unexpected("VREL_CHAT_SYNC_URL: " + *server + " is not a ws:// or wss:// URL");
    ShareSettings settings { *server, std::nullopt };
    if (has_join) {
        auto id = repo_sync::parse_automerge_url(*join);
        if (!id)
            return base::unexpected("VREL_CHAT_JOIN: " + *join + ": " + id.error().reason);
        settings.join = id.value();
    }
    return std::optional<ShareSettings> { std::move(settings) };
}

fs::path share_record_file(fs::path const& data_dir) { return data_dir / "sharing.json"; }

// Gives none for a missing or unreadable file, invalid JSON (parsing runs with exceptions off), a
// missing or non-string "document" or an unparsable URL; "joining" counts only when it is the
// boolean true.
std::optional<ShareRecord> read_share_record(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto const json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object() || !json.contains("document") || !json["document"].is_string())
        return std::nullopt;
    auto id = repo_sync::parse_automerge_url(json["document"].get<std::string>());
    if (!id)
        return std::nullopt;
    bool const joining
        = json.contains("joining") && json["joining"].is_boolean() && json["joining"].get<bool>();
    return ShareRecord { id.value(), joining };
}

base::Result<void, std::string> write_share_record(fs::path const& file, ShareRecord const& record)
{
    nlohmann::json json;
    json["document"] = repo_sync::format_automerge_url(record.document);
    json["joining"] = record.joining;
    return write_whole(file, json.dump(2) + "\n");
}

// Three cases: an invite to a document other than the recorded one starts a join, setting any
// existing workspace file aside; otherwise an existing record is kept; otherwise a fresh document
// id is published. The record is rewritten only when it differs from what was read.
base::Result<SharePlan, std::string> prepare_share(
    ShareSettings settings, fs::path const& workspace, fs::path const& data_dir)
{
    SharePlan plan;
    plan.record_file = share_record_file(data_dir);
    std::optional<ShareRecord> const recorded = read_share_record(plan.record_file);
    if (settings.join && (!recorded || recorded->document != *settings.join)) {
        // A workspace this directory does not hold: its document replaces ours, which is kept.
        std::error_code error;
        // When the check itself errors, exists gives false and nothing is set aside. Each
        // collision tries the next number, starting at 2, until a free name is found.
        if (fs::exists(workspace, error)) {
            fs::path aside = workspace.parent_path() / set_aside_name(std::time(nullptr));
            for (int n = 2; fs::exists(aside, error); ++n)
                aside = workspace.parent_path()
                    / (set_aside_name(std::time(nullptr)) + "." + std::to_string(n) + ".automerge");
            fs::rename(workspace, aside, error);
            if (error)
                return base::unexpected(
                    "cannot keep " + workspace.string() + " aside before joining: " + error.message());
            plan.set_aside = aside;
        }
        plan.record = { *settings.join, true };
    } else if (recorded) {
        plan.record = *recorded;
    } else {
        plan.record = { repo_sync::new_document_id(), false };
    }
    // The data directory is created first because the record may be the first file in it.
    if (!recorded || *recorded != plan.record) {
        fs::create_directories(data_dir);
        TRY(write_share_record(plan.record_file, plan.record));
    }
    plan.settings = std::move(settings);
    return plan;
}

// ---- Blobs as documents -------------------------------------------------------------------------

namespace {

constexpr std::string_view kBlobLabel = "vrel-chat blob ";

// Turns the reference's hex digest back into its 32 raw bytes; expects hex() to hold 64 lower-case
// hexadecimal digits.
std::array<std::uint8_t, 32> digest_bytes(BlobRef const& blob)
{
    std::array<std::uint8_t, 32> bytes {};
    auto const& hex = blob.hex();
    auto const nibble = [](char c) { return std::uint8_t(c <= '9' ? c - '0' : c - 'a' + 10); };
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return bytes;
}

} // namespace

// The document id is the leading bytes of SHA-256 over the label followed by the raw digest, so
// every peer derives the same id for the same blob without exchanging it.
DocumentId blob_document_id(BlobRef const& blob)
{
    std::vector<std::uint8_t> input(kBlobLabel.begin(), kBlobLabel.end());
    auto const digest = digest_bytes(blob);
    input.insert(input.end(), digest.begin(), digest.end());
    auto const hash = base::sha256(input);
    DocumentId id;
    std::copy_n(hash.begin(), id.bytes.size(), id.bytes.begin());
    return id;
}

// The actor id is taken from the document id, so each peer that builds the document for the same
// blob uses the same actor. The bytes sit under the root key "bytes" in a single committed change.
automerge::Document blob_document(BlobRef const& blob, std::span<std::uint8_t const> bytes)
{
    DocumentId const id = blob_document_id(blob);
    automerge::Document doc(automerge::ActorId(id.bytes.begin(), id.bytes.end()));
    doc.begin_transaction();
    (void)doc.put(automerge::root_obj, "bytes",
        automerge::ScalarValue(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    (void)doc.commit(std::nullopt, 0);
    return doc;
}

// Refuses a document whose "bytes" value is missing, is not a byte string or does not hash to
// `blob`, so a fetched document can never store content under the wrong reference.
std::optional<std::vector<std::uint8_t>> blob_document_bytes(
    automerge::Document const& doc, BlobRef const& blob)
{
    auto const value = doc.view().get("bytes");
    if (!value || value->kind() != automerge::ValueKind::Bytes)
        return std::nullopt;
    auto const stored = value->value();
    auto const* scalar = std::get_if<automerge::ScalarValue>(&stored);
    auto const* bytes = scalar ? std::get_if<std::vector<std::uint8_t>>(scalar) : nullptr;
    if (!bytes || vrel_doc::blob_ref_of(*bytes) != blob)
        return std::nullopt;
    return *bytes;
}

namespace {

// Reads each message's attachment "blob" string and skips those that do not parse as a reference;
// `seen` holds hex digests and deduplicates across calls that share it, keeping first-seen order
// in `out`.
void collect_blobs(ObjectView messages, std::set<std::string>& seen, std::vector<BlobRef>& out)
{
    messages.for_each_element([&](automerge::ValueView message) {
        ObjectView const attachment = map_at(message.object(), "attachment");
        if (auto ref = BlobRef::parse(string_at(attachment, "blob")); ref && seen.insert(ref->hex()).second)
            out.push_back(std::move(*ref));
    });
}

} // namespace

// Covers every channel's message list, each blob listed once.
std::vector<BlobRef> referenced_blobs(automerge::Document const& doc)
{
    std::set<std::string> seen;
    std::vector<BlobRef> out;
    map_at(doc.view(), "messages").for_each_entry([&](std::string_view, automerge::ValueView channel) {
        collect_blobs(channel.object(), seen, out);
    });
    return out;
}

FetchingBlobStore::FetchingBlobStore(std::shared_ptr<vrel_doc::BlobStore> inner)
    : m_inner(std::move(inner))
{
}

// Without an inner store every call fails or reports nothing: put gives an Io error, get and sniff
// none, and state Unavailable.
base::Result<BlobRef, vrel_doc::PutError> FetchingBlobStore::put(std::span<std::uint8_t const> bytes)
{
    if (!m_inner)
        return base::unexpected(vrel_doc::PutError::Io);
    return m_inner->put(bytes);
}

std::optional<std::vector<std::uint8_t>> FetchingBlobStore::get(std::string_view ref)
{
    return m_inner ? m_inner->get(ref) : std::nullopt;
}

std::optional<vrel_doc::ImageInfo> FetchingBlobStore::sniff(std::span<std::uint8_t const> bytes) const
{
    return m_inner ? m_inner->sniff(bytes) : std::nullopt;
}

// The reference is parsed first, so it is looked up by its hex digest, the same key set_fetching
// stores; an unparsable reference is never fetching.
bool FetchingBlobStore::is_fetching(std::string_view ref) const
{
    auto const parsed = BlobRef::parse(ref);
    std::lock_guard const lock(m_mutex);
    return parsed && m_fetching.contains(parsed->hex());
}

vrel_doc::BlobState FetchingBlobStore::state(std::string_view ref)
{
    // A blob leaves the set once stored, so the set alone says Fetching.
    if (is_fetching(ref))
        return vrel_doc::BlobState::Fetching;
    return m_inner ? m_inner->state(ref) : vrel_doc::BlobState::Unavailable;
}

// Guarded by the mutex because state and is_fetching may be called from other threads than the
// share's pump.
void FetchingBlobStore::set_fetching(BlobRef const& blob, bool fetching)
{
    std::lock_guard const lock(m_mutex);
    if (fetching)
        m_fetching.insert(blob.hex());
    else
        m_fetching.erase(blob.hex());
}

// ---- The live share -----------------------------------------------------------------------------

namespace {

// Blob documents synced at once; each may hold up to the largest blob.
constexpr std::size_t kBlobsInFlight = 2;

// Members are initialised in declaration order and `sync` derives its id from `ref`, so `ref` must
// stay declared before `sync`. Fetching joins the blob's document from the server; offering
// publishes the locally built one.
struct BlobTransfer {
    BlobTransfer(repo_sync::RepoClient& client, BlobRef blob, automerge::Document document, bool fetching)
        : ref(std::move(blob))
        , doc(std::move(document))
        , sync(client, blob_document_id(ref),
              fetching ? repo_sync::DocumentSync::Mode::Join : repo_sync::DocumentSync::Mode::Publish)
        , fetch(fetching)
    {
    }
    BlobRef ref;
    automerge::Document doc;
    repo_sync::DocumentSync sync;
    bool fetch;
};

} // namespace

// Holds the connection, the workspace document's sync and all blob transfer bookkeeping; only pump
// and the constructor drive it.
struct WorkspaceShare::Impl {
    Impl(SharePlan const& plan, std::shared_ptr<FetchingBlobStore> store, std::function<void()> wake)
        : client([&] {
            repo_sync::RepoClientOptions options;
            options.url = plan.settings.server;
            options.wake = std::move(wake);
            return options;
        }())
        , workspace(client, plan.record.document,
              plan.record.joining ? repo_sync::DocumentSync::Mode::Join
                                  : repo_sync::DocumentSync::Mode::Publish)
        , blobs(std::move(store))
        , record_file(plan.record_file)
    {
    }

    repo_sync::RepoClient client;
    repo_sync::DocumentSync workspace;
    std::shared_ptr<FetchingBlobStore> blobs;
    fs::path record_file;

    repo_sync::ConnectionStatus status { repo_sync::ConnectionStatus::Connecting };
    std::string reason;
    bool lost {}; // offline since the last connection: reconnect attempts still read as offline
    // Set when the server reports the workspace document missing while joining.
    bool unavailable {};
    // The workspace sync's last refusal of a server message; cleared by the next accepted message
    // or a new connection.
    std::string problem;

    // Blobs: what the messages were last scanned at, per channel, and what this connection did.
    std::map<std::string, automerge::ObjectStamp, std::less<>> scanned;
    // Hex digests queued during this connection, so each blob is offered or asked for at most once
    // per connection.
    std::set<std::string> handled;
    std::deque<std::pair<BlobRef, bool>> queue; // the blob, and whether it is fetched
    // Keyed by the blob document id, so incoming sync messages and unavailability notices find
    // their transfer.
    std::map<DocumentId, std::unique_ptr<BlobTransfer>> transfers;

    // Called on every new connection so all channels are rescanned and every blob is offered or
    // fetched again over it.
    void restart_blobs()
    {
        transfers.clear();
        queue.clear();
        handled.clear();
        scanned.clear();
    }

    // Queues each blob the messages refer to that this connection has not handled: ours are
    // offered, missing ones asked for.
    void scan(automerge::Document const& doc)
    {
        if (!blobs)
            return;
        map_at(doc.view(), "messages")
            .for_each_entry([&](std::string_view channel, automerge::ValueView list) {
                ObjectView const messages = list.object();
                auto const it = scanned.find(channel);
                // A channel whose list stamp is unchanged since its last scan is skipped, so an
                // unchanged workspace costs one stamp comparison per channel.
                if (it != scanned.end() && it->second == messages.stamp())
                    return;
                scanned[std::string(channel)] = messages.stamp();
                std::set<std::string> seen;
                std::vector<BlobRef> refs;
                collect_blobs(messages, seen, refs);
                for (BlobRef& ref : refs) {
                    if (!handled.insert(ref.hex()).second)
                        continue;
                    // Blobs not present locally are marked fetching before queueing, so views show
                    // them as on their way while they wait for a slot.
                    bool const have = blobs->state(ref.hex()) == vrel_doc::BlobState::Present;
                    if (!have)
                        blobs->set_fetching(ref, true);
                    queue.emplace_back(std::move(ref), !have);
                }
            });
    }

    // Fills free slots up to kBlobsInFlight from the queue front. An offered blob whose bytes can
    // no longer be read is dropped; it stays in `handled` until the next connection.
    void start_transfers()
    {
        while (transfers.size() < kBlobsInFlight && !queue.empty()) {
            auto [ref, fetch] = std::move(queue.front());
            queue.pop_front();
            automerge::Document doc;
            if (!fetch) {
                auto const bytes = blobs->get(ref.hex());
                if (!bytes)
                    continue;
                doc = blob_document(ref, *bytes);
            }
            auto transfer = std::make_unique<BlobTransfer>(client, std::move(ref), std::move(doc), fetch);
            // restart begins the exchange for the blob's document; a fetch starts from an empty
            // document.
            transfer->sync.restart(transfer->doc);
            DocumentId const id = transfer->sync.id();
            transfers[id] = std::move(transfer);
        }
    }

    // True when a fetched blob arrived.
    bool receive_blob(BlobTransfer& transfer, std::span<std::uint8_t const> data)
    {
        bool arrived = false;
        bool finished = false;
        if (transfer.sync.receive(transfer.doc, data)) {
            finished = true; // a document that does not apply is dropped; a later connection retries
        } else if (transfer.fetch && !transfer.doc.heads().empty()) {
            if (auto const bytes = blob_document_bytes(transfer.doc, transfer.ref))
                arrived = blobs->put(*bytes).has_value();
            blobs->set_fetching(transfer.ref, false);
            finished = true;
        } else if (!transfer.fetch && transfer.sync.in_step(transfer.doc)) {
            finished = true;
        }
        if (finished) {
            DocumentId const id = transfer.sync.id();
            // Erasing destroys `transfer`, so nothing may touch it after this.
            transfers.erase(id);
        }
        return arrived;
    }

    // The server has no such blob document: the mark is cleared so the blob's state falls back to
    // the inner store's.
    void blob_unavailable(DocumentId const& id)
    {
        auto const it = transfers.find(id);
        if (it == transfers.end())
            return;
        blobs->set_fetching(it->second->ref, false);
        transfers.erase(it);
    }
};

// The invite URL is known from the record and is fixed for the share's life; the client starts
// connecting right away.
WorkspaceShare::WorkspaceShare(
    SharePlan plan, std::shared_ptr<FetchingBlobStore> blobs, std::function<void()> wake)
    : m_impl(std::make_unique<Impl>(plan, std::move(blobs), std::move(wake)))
    , m_record(plan.record)
{
    m_view.url = repo_sync::format_automerge_url(m_record.document);
    m_impl->client.start();
}

WorkspaceShare::~WorkspaceShare() { m_impl->client.stop(); }

// Drains every event the client has queued, sends pending workspace changes and queues blob
// transfers while connected, then rebuilds the view. Returns true when the document's heads moved,
// a fetched blob was stored, a document was reported unavailable or the view differs from the last
// one.
bool WorkspaceShare::pump(automerge::Document& doc)
{
    Impl& s = *m_impl;
    bool changed = false;
    for (repo_sync::Incoming& incoming : s.client.take()) {
        if (auto const* status = std::get_if<repo_sync::StatusChanged>(&incoming)) {
            s.status = status->status;
            // Going offline sets `lost`, so later Connecting reports keep showing "Offline" until
            // a connection succeeds again.
            if (s.status == repo_sync::ConnectionStatus::Offline) {
                s.reason = status->reason;
                s.lost = true;
            }
            // Every new connection clears old trouble and restarts the workspace sync and all blob
            // work from the current document.
            if (s.status == repo_sync::ConnectionStatus::Connected) {
                s.lost = false;
                s.reason.clear();
                s.unavailable = false;
                s.problem.clear();
                s.workspace.restart(doc);
                s.restart_blobs();
            }
        } else if (auto const* sync = std::get_if<repo_sync::SyncMessage>(&incoming)) {
            if (sync->document_id == s.workspace.id()) {
                auto const before = doc.heads();
                if (auto problem = s.workspace.receive(doc, sync->data))
                    s.problem = std::move(*problem);
                else
                    s.problem.clear();
                changed = changed || doc.heads() != before;
                // Joining ends at the first message that gives the document any heads; the switch
                // to Publish and the rewritten record mean the next start no longer joins.
                if (m_record.joining && !doc.heads().empty()) {
                    // The workspace arrived: from now on this copy is the shared document.
                    m_record.joining = false;
                    s.workspace.set_mode(repo_sync::DocumentSync::Mode::Publish);
                    if (auto written = write_share_record(s.record_file, m_record); !written)
                        s.problem = "cannot record the joined workspace: " + written.error();
                }
            } else if (auto const it = s.transfers.find(sync->document_id); it != s.transfers.end()) {
                changed = s.receive_blob(*it->second, sync->data) || changed;
            }
        } else if (auto const* gone = std::get_if<repo_sync::DocUnavailableMessage>(&incoming)) {
            // A missing workspace matters only while joining; a published document may simply not
            // be on the server yet.
            if (gone->document_id == s.workspace.id())
                s.unavailable = m_record.joining;
            else
                s.blob_unavailable(gone->document_id);
            changed = true;
        }
    }
    bool const connected = s.status == repo_sync::ConnectionStatus::Connected;
    if (connected) {
        s.workspace.send_pending(doc);
        // Blobs wait until the workspace has been joined, since before then the messages are not
        // ours.
        if (!m_record.joining) {
            s.scan(doc);
            s.start_transfers();
        }
    }

    ShareView view;
    view.url = m_view.url;
    // Statuses are chosen in priority order: a missing joined workspace, then no connection, then
    // a refused message, then joining, then synced or syncing.
    if (m_record.joining && s.unavailable) {
        view = { "Workspace not found on the server", ShareTone::Problem, view.url,
            "The server has no workspace at this link: check the invite." };
    } else if (!connected) {
        bool const connecting = s.status == repo_sync::ConnectionStatus::Connecting && !s.lost;
        view.status = connecting ? "Connecting to the sync server\u2026" : "Offline: local changes are kept";
        view.tone = connecting ? ShareTone::Busy : ShareTone::Problem;
        view.detail = s.reason;
    } else if (!s.problem.empty()) {
        view = { "Sync problem: the server's last message was refused", ShareTone::Problem, view.url,
            s.problem };
    } else if (m_record.joining) {
        view.status = "Joining the workspace\u2026";
    } else if (s.workspace.in_step(doc)) {
        view.status = "Synced";
        view.tone = ShareTone::Good;
    } else {
        view.status = "Syncing\u2026";
    }
    // The view is replaced only when it differs, so an unchanged status does not mark the window
    // changed.
    if (view != m_view) {
        m_view = std::move(view);
        changed = true;
    }
    return changed;
}

} // namespace chat
