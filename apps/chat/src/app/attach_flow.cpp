/*
 * Runs the picker's listing and each import on a detached thread and hands the results back to the
 * UI thread through a shared pair of mutex-guarded queues. open_picker and start_import_job each
 * take a ticket from their own counter and record it as pending in m_state. The thread pushes its
 * outcome under that ticket and then calls wake. drain, on the UI thread, takes both queues at
 * once, keeps only results whose ticket is still the pending one, and turns successful imports
 * into shares. A running count lets busy and wait_idle tell when no thread is left.
 */
#include <app/attach_flow.h>

#include <vrel_doc/blob_store.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace chat {

// Shared by the UI thread and the worker threads, and kept alive by whichever is last.
struct AttachFlow::Queues {
    mutable std::mutex mutex;
    mutable std::condition_variable settled;
    std::vector<ListingResult> listings;
    std::vector<ImportResult> imports;
    // Threads started by run that have not yet finished; guarded by mutex like the queues.
    std::size_t running {};
    // Read under the lock by each finishing thread, then called after the lock is released.
    std::function<void()> wake;
};

AttachFlow::Sources AttachFlow::app_sources()
{
    Sources sources;
    sources.list = [] { return list_attachment_dir(attach_dir()); };
    sources.import = [](std::filesystem::path const& path) -> Imported {
        auto const store = vrel_doc::store();
        if (!store)
            return base::unexpected(std::string("shared content store refused the attachment"));
        return import_file(path, *store);
    };
    return sources;
}

AttachFlow::AttachFlow(Sources sources, std::function<void()> wake)
    : m_sources(std::move(sources))
    , m_queues(std::make_shared<Queues>())
{
    m_queues->wake = std::move(wake);
}

AttachFlow::~AttachFlow() = default;

void AttachFlow::run(std::function<void(Queues&)> job)
{
    {
        // Counted before the thread exists, so busy and wait_idle see the work even before it
        // starts.
        std::lock_guard lock(m_queues->mutex);
        ++m_queues->running;
    }
    auto work = [queues = m_queues, job = std::move(job)] {
        job(*queues);
        std::function<void()> wake;
        {
            std::lock_guard lock(queues->mutex);
            --queues->running;
            // Copied while locked so the callback itself runs without the mutex held.
            wake = queues->wake;
        }
        // Sent after the decrement so wait_idle's predicate can see running reach zero.
        queues->settled.notify_all();
        if (wake)
            wake();
    };
    // Detached: the thread owns a share of the queues, so nothing it touches can go away under
    // it, and closing the window never waits for a slow disk.
    try {
        std::thread(work).detach();
    } catch (std::system_error const&) {
        // No thread to be had: the work is done here rather than left pending for ever.
        work();
    }
}

void AttachFlow::open_picker()
{
    // ticket = counter++ at the maximum would wrap to zero and reuse old tickets, so the request
    // is refused instead.
    if (m_state.picker_counter == std::numeric_limits<std::uint64_t>::max()) {
        m_state.status = "Attachment picker unavailable: request counter exhausted";
        return;
    }
    std::uint64_t const ticket = m_state.picker_counter++;
    // A newer listing replaces the pending ticket, so an earlier thread's answer no longer matches
    // in drain and is dropped.
    m_state.listing = ticket;
    m_state.status = "Loading attachments…";
    m_state.entries.clear();
    m_state.open = true;
    run([ticket, list = m_sources.list](Queues& queues) {
        // A missing list source gives this error rather than an empty listing.
        Listing outcome = base::unexpected(std::string("workspace is unavailable"));
        if (list)
            outcome = list();
        std::lock_guard lock(queues.mutex);
        queues.listings.push_back({ ticket, std::move(outcome) });
    });
}

void AttachFlow::press_attach()
{
    // No second thread: the picker just reopens, and drain fills the entries when the pending
    // answer arrives.
    if (m_state.listing) {
        m_state.status = "Loading attachments…";
        m_state.open = true;
        return;
    }
    open_picker();
}

bool AttachFlow::start_import(std::string channel, std::filesystem::path path, bool writable)
{
    return start_import_job(
        std::move(channel),
        [import = m_sources.import, path = std::move(path)]() -> Imported {
            if (!import)
                return base::unexpected(std::string("file is unavailable"));
            return import(path);
        },
        writable);
}

bool AttachFlow::start_import_job(std::string channel, std::function<Imported()> job, bool writable)
{
    // One import at a time; a second is declined, not queued, and ChatApp::drop_file keeps its own
    // waiting list for that.
    if (!writable || m_state.import)
        return false;
    if (m_state.import_counter == std::numeric_limits<std::uint64_t>::max()) {
        m_state.status = "Attachment import unavailable: request counter exhausted";
        return false;
    }
    std::uint64_t const ticket = m_state.import_counter++;
    m_state.import = PendingImport { ticket, std::move(channel) };
    m_state.status = "Preparing attachment…";
    run([ticket, job = std::move(job)](Queues& queues) {
        Imported outcome = job();
        std::lock_guard lock(queues.mutex);
        queues.imports.push_back({ ticket, std::move(outcome) });
    });
    return true;
}

std::vector<AttachFlow::Share> AttachFlow::drain(bool writable)
{
    std::vector<ListingResult> listings;
    std::vector<ImportResult> imports;
    {
        std::lock_guard lock(m_queues->mutex);
        // Swapping takes everything pushed so far and leaves empty queues; results pushed later
        // wait for the next drain.
        listings.swap(m_queues->listings);
        imports.swap(m_queues->imports);
    }

    for (ListingResult& result : listings) {
        // A superseded request's answer is dropped without a trace.
        if (m_state.listing != result.ticket)
            continue;
        m_state.listing.reset();
        // The ticket is cleared even when the picker was closed meanwhile, so the next
        // press_attach starts a fresh listing.
        if (!m_state.open) {
            m_state.status = "Attachment picker cancelled";
        } else if (!result.outcome) {
            m_state.status = "Attachment picker failed: " + result.outcome.error();
        } else {
            m_state.entries = std::move(result.outcome).value();
            m_state.status.reset();
        }
    }

    std::vector<Share> shares;
    for (ImportResult& result : imports) {
        // Unlike a listing, a stale import leaves a status text rather than vanishing silently.
        if (!m_state.import || m_state.import->ticket != result.ticket) {
            m_state.status = "Attachment import discarded: stale result";
            continue;
        }
        std::string channel = std::move(m_state.import->channel);
        m_state.import.reset();
        if (!result.outcome) {
            m_state.status = "Attachment import failed: " + result.outcome.error();
        } else if (!writable) {
            m_state.status = "Attachment import cancelled: permission changed";
        } else {
            shares.push_back({ std::move(channel), attachment_for(result.outcome.value()) });
        }
    }
    return shares;
}

bool AttachFlow::busy() const
{
    std::lock_guard lock(m_queues->mutex);
    // A finished thread's result still counts until drain takes it.
    return m_queues->running > 0 || !m_queues->listings.empty() || !m_queues->imports.empty();
}

void AttachFlow::wait_idle() const
{
    std::unique_lock lock(m_queues->mutex);
    // Waits only for threads to end; results may still be queued afterwards.
    m_queues->settled.wait(lock, [&] { return m_queues->running == 0; });
}

} // namespace chat
