// vrel-doc sync: one document synced with the server over a RepoClient, on this thread.

#include "sync_command.h"

#include "cli.h"

#include <automerge/document.h>
#include <automerge/sync.h>
#include <repo_sync/document_sync.h>
#include <repo_sync/repo_client.h>
#include <vrel_ui/persist.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <variant>

namespace vrel_doc {

namespace {

using Clock = std::chrono::steady_clock;

// A RepoClient that refuses a connection is retried after back-off; this many refusals in a row
// before it ever connected mean the server is down.
constexpr int kConnectAttempts = 3;

bool is_server_url(std::string_view url)
{
    for (std::string_view const scheme : { "ws://", "wss://" }) {
        if (url.starts_with(scheme) && url.size() > scheme.size() && url[scheme.size()] != '/')
            return true;
    }
    return false;
}

// The wake callback's side: the network thread sets the flag, this thread waits for it.
class Waker {
public:
    // The flag is set under the lock before notifying. A wake that arrives while the loop is not
    // waiting is therefore kept, and the next wait_until returns at once.
    void wake()
    {
        {
            std::lock_guard const lock(m_mutex);
            m_woken = true;
        }
        m_cv.notify_one();
    }

    // Returns on a wake or at the deadline, whichever comes first. Clearing the flag afterwards
    // means several wakes before one wait release only that one wait.
    void wait_until(Clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_until(lock, deadline, [this] { return m_woken; });
        m_woken = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken {};
};

} // namespace

// Validates the server URL and any join id before opening the file, so usage errors leave the file
// untouched. The loop then drains the client's queue, checks for completion, connection failure
// and the deadline, and sleeps until woken or for at most 100 ms.
int sync_file(SyncRequest const& request, std::ostream& out, std::ostream& err)
{
    if (!is_server_url(request.server)) {
        err << "vrel-doc: " << request.server << " is not a ws:// or wss:// URL\n" << usage_text();
        return exit_usage;
    }
    // Comes from the join URL when one is given; otherwise a fresh id, so each publish without
    // --join makes a new document.
    repo_sync::DocumentId id;
    if (request.join) {
        auto parsed = repo_sync::parse_automerge_url(*request.join);
        if (!parsed) {
            err << "vrel-doc: " << *request.join << ": " << parsed.error().reason << "\n" << usage_text();
            return exit_usage;
        }
        id = parsed.value();
    } else {
        id = repo_sync::new_document_id();
    }
    // The same URL is printed on success and named in the "does not have" failure.
    std::string const url = repo_sync::format_automerge_url(id);

    vrel_ui::PersistOptions options;
    // Captures err by reference; the report callback is valid only while this call runs.
    options.report = [&err](std::string_view line) { err << "vrel-doc: " << line << "\n"; };
    auto opened = vrel_ui::persist::open_file(options, request.file);
    if (!opened) {
        err << "vrel-doc: " << opened.error().message << "\n";
        return exit_failed;
    }
    auto persisted = std::move(opened).value();
    // A reference into the persisted object. It stays valid until persisted is reset, which
    // happens only after the client has stopped.
    automerge::Document& doc = persisted->document();

    // The client goes first at the end: its wake callback uses the waker.
    Waker waker;
    repo_sync::RepoClientOptions client_options;
    client_options.url = request.server;
    client_options.handshake_timeout = request.connect_timeout;
    // Runs on the network thread and only sets the waker's flag; all document work stays on this
    // thread.
    client_options.wake = [&waker] { waker.wake(); };
    repo_sync::RepoClient client(std::move(client_options));
    repo_sync::DocumentSync session(client, id,
        request.join ? repo_sync::DocumentSync::Mode::Join : repo_sync::DocumentSync::Mode::Publish);

    // Stops the client before reporting, so no further callbacks arrive once the failure is
    // returned.
    auto const fail = [&](std::string const& problem) {
        client.stop();
        err << "vrel-doc: " << problem << "\n";
        return exit_failed;
    };

    auto const start = Clock::now();
    auto const deadline = start + request.timeout;
    bool connected = false;
    bool ever_connected = false;
    // Tells a URL the client rejects before trying (a status other than Connecting or Connected
    // first, which is a usage error) from refusals after an attempt.
    bool attempted = false;
    int refusals = 0;
    std::string last_reason;
    client.start();
    while (true) {
        for (repo_sync::Incoming& incoming : client.take()) {
            if (auto const* status = std::get_if<repo_sync::StatusChanged>(&incoming)) {
                // Any status other than Connected clears this, so the loop cannot finish on a
                // dropped connection.
                connected = status->status == repo_sync::ConnectionStatus::Connected;
                if (connected) {
                    ever_connected = true;
                    // Each new connection restarts the session from the document's current state.
                    session.restart(doc);
                } else if (status->status == repo_sync::ConnectionStatus::Connecting) {
                    attempted = true;
                } else if (!attempted) {
                    // The client refused the URL before any attempt.
                    client.stop();
                    err << "vrel-doc: " << request.server << ": " << status->reason << "\n" << usage_text();
                    return exit_usage;
                } else {
                    ++refusals;
                    last_reason = status->reason;
                }
            } else if (auto const* sync = std::get_if<repo_sync::SyncMessage>(&incoming)) {
                // Messages for other documents on the same connection are skipped.
                if (sync->document_id != id)
                    continue;
                if (auto const problem = session.receive(doc, sync->data))
                    return fail(*problem);
            } else if (auto const* gone = std::get_if<repo_sync::DocUnavailableMessage>(&incoming)) {
                if (gone->document_id == id)
                    return fail("the server does not have " + url);
            }
        }
        // The sync succeeds only while connected and after the session reports the document in
        // step.
        if (connected && session.in_step(doc))
            break;
        auto const now = Clock::now();
        // Applies only if no connection has ever been made. With kConnectAttempts = 3 and the
        // default 5 s connect_timeout, a closed port fails after three refusals or 5 s, well
        // before the 30 s sync timeout.
        if (!ever_connected && (refusals >= kConnectAttempts || now - start >= request.connect_timeout))
            return fail("cannot connect to " + request.server
                + (last_reason.empty() ? std::string() : ": " + last_reason));
        // The message truncates to whole seconds: a timeout of 30000 ms prints "30 s", and 1500 ms
        // prints "1 s".
        if (now >= deadline)
            return fail("the sync with " + request.server + " did not finish within "
                + std::to_string(request.timeout.count() / 1000) + " s");
        // Caps the sleep at 100 ms so the time checks still run without wakes, and never sleeps
        // past the deadline.
        auto wake_at = std::min(deadline, now + std::chrono::milliseconds(100));
        waker.wait_until(wake_at);
    }
    client.stop();

    // Everything received was appended as it applied; a failed write is reported, not hidden.
    if (auto const& problem = persisted->last_error())
        return fail(problem->message);
    // Closes the file before the URL is printed, so a printed URL means the file work is finished.
    persisted.reset();
    out << url << "\n";
    return exit_ok;
}

} // namespace vrel_doc
