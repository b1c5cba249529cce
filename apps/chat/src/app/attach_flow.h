// Sharing files from the window: the picker's listing and the import of one file, each on a
// short-lived thread of its own, with the request counters that make only the answer to the
// latest request count.
//
//   AttachFlow flow(sources, wake);
//   flow.open_picker();                  // "Loading attachments…", a listing thread starts
//   flow.start_import(channel, path, writable);
//   ...
//   for (auto& share : flow.drain(writable))   // every frame, on the UI thread
//       post(share.channel, share.attachment);
//
// The threads touch nothing but their own closure and the result queues; everything else here
// lives on the UI thread. A thread still running when the flow goes away finishes on its own and
// its result is dropped with the queues it shares.
#pragma once

#include <attachments.h>
#include <doc/model.h>

#include <base/result.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace chat {

struct PendingImport {
    std::uint64_t ticket {};
    std::string channel;
};

// What the picker popover and the status line show.
struct AttachState {
    std::uint64_t picker_counter {};
    std::optional<std::uint64_t> listing; // the pending listing request
    bool open {};
    std::vector<PickerEntry> entries;
    std::uint64_t import_counter {};
    std::optional<PendingImport> import;
    std::optional<std::string> status;
};

using Listing = base::Result<std::vector<PickerEntry>, std::string>;
using Imported = base::Result<ImportedFile, std::string>;

struct ListingResult {
    std::uint64_t ticket {};
    Listing outcome;
};

class AttachFlow {
public:
    // What the threads run: the listing of the attachment directory, and the import of one path.
    struct Sources {
        std::function<Listing()> list;
        std::function<Imported(std::filesystem::path const&)> import;
    };
    // The app's own: the attachment directory and the process's blob store.
    [[nodiscard]] static Sources app_sources();

    // `wake` is called from a thread when it has left a result (to wake an idle window).
    explicit AttachFlow(Sources sources, std::function<void()> wake = {});
    ~AttachFlow();
    AttachFlow(AttachFlow const&) = delete;
    AttachFlow& operator=(AttachFlow const&) = delete;

    [[nodiscard]] AttachState const& state() const noexcept { return m_state; }
    // For the screenshot presets, which show the picker in a given state.
    [[nodiscard]] AttachState& preset_state() noexcept { return m_state; }

    // A new listing request: the picker opens empty, "Loading attachments…", and a thread lists.
    void open_picker();
    // The attach button: a listing already pending is waited for rather than asked again.
    void press_attach();
    void close_picker() { m_state.open = false; }

    // Starts importing `path` (a file of the picker, of a drop, a pasted image's file) into
    // `channel`; false when declined: not writable, an import pending, or the counter exhausted.
    bool start_import(std::string channel, std::filesystem::path path, bool writable);
    // As start_import, with the thread running `job` instead of the import of a path.
    bool start_import_job(std::string channel, std::function<Imported()> job, bool writable);

    // A file that made it through the import, to be posted in its channel.
    struct Share {
        std::string channel;
        Attachment attachment;
    };
    // Takes the threads' results, listings first; every other outcome is a status text.
    [[nodiscard]] std::vector<Share> drain(bool writable);

    // A status for what happened to a share after drain gave it (posted, or refused).
    void set_status(std::string text) { m_state.status = std::move(text); }
    void clear_status() { m_state.status.reset(); }

    // A listing or an import has a thread running or a result waiting.
    [[nodiscard]] bool busy() const;
    // Waits until no thread runs (tests and screenshots).
    void wait_idle() const;

private:
    struct Queues;
    void run(std::function<void(Queues&)> job);

    Sources m_sources;
    AttachState m_state;
    std::shared_ptr<Queues> m_queues;
};

} // namespace chat
