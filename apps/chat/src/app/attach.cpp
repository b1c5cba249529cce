// Sharing files from the window: the attach button and its picker, files dropped onto the window,
// and what a finished import posts. The reading and storing happen on the flow's threads; here
// the UI thread starts them and posts what they give back.
#include <app/chat_app.h>

#include <doc/ids.h>

#include <vrel_doc/blob_store.h>
#include <vrel_ui/clipboard_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace chat {

namespace {

// Dropped files wait their turn behind the import that runs; a drop of thousands of files is
// cut here rather than queued for minutes.
constexpr std::size_t max_waiting_drops = 100;

} // namespace

void ChatApp::press_attach()
{
    if (!writable())
        return;
    m_open_menu.reset();
    m_menu.close();
    m_state.emoji.reset();
    m_state.history.reset();
    m_attach.press_attach();
}

bool ChatApp::start_import(std::string const& channel, std::string const& path)
{
    return m_attach.start_import(channel, path, writable());
}

void ChatApp::drop_file(std::string const& path)
{
    std::string const& channel = m_state.selection.channel;
    if (!writable() || channel.empty() || m_state.selection.inbox)
        return;
    if (!m_attach.state().import && m_dropped.empty()) {
        (void)start_import(channel, path);
        return;
    }
    if (m_dropped.size() < max_waiting_drops)
        m_dropped.emplace_back(channel, path);
}

void ChatApp::paste_image()
{
    std::string const& channel = m_state.selection.channel;
    if (channel.empty() || m_state.selection.inbox)
        return;
    // The clipboard's owner answers in its own time, so the picture is read on the import's
    // thread; it is then written under its generated name to a private folder and imported as any
    // file is, with the same checks and texts.
    (void)m_attach.start_import_job(
        channel,
        []() -> Imported {
            using namespace std::chrono_literals;
            auto image = vrel_ui::read_clipboard_image(kMaxAttachmentBytes, 3s);
            if (!image)
                return base::unexpected(std::move(image).error());
            std::string folder = (std::filesystem::temp_directory_path() / "vrel-paste-XXXXXX").native();
            if (!::mkdtemp(folder.data()))
                return base::unexpected(std::string("could not read file"));
            std::filesystem::path const file
                = std::filesystem::path(folder) / ("pasted-image." + image.value().extension);
            Imported outcome = base::unexpected(std::string("could not read file"));
            {
                std::ofstream out(file, std::ios::binary);
                auto const& bytes = image.value().bytes;
                out.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
                if (out.flush()) {
                    out.close();
                    auto const store = vrel_doc::store();
                    outcome = store ? import_file(file, *store)
                                    : Imported(base::unexpected(
                                        std::string("shared content store refused the attachment")));
                }
            }
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            return outcome;
        },
        writable());
}

void ChatApp::share_attachments()
{
    for (AttachFlow::Share& share : m_attach.drain(writable())) {
        SendMessage message;
        message.channel = std::move(share.channel);
        message.id = new_id("m_");
        message.author = local_id();
        message.ts = now_seconds();
        message.attachment = std::move(share.attachment);
        if (!dispatch(message)) {
            // The stored bytes stay in the store, unreferenced; the message is what failed.
            m_attach.set_status("Attachment import failed: the workspace did not take the message");
            continue;
        }
        m_state.scroll.jump_to_latest();
        m_attach.set_status("Attachment shared");
        m_redraw_requested = true;
    }
    // The next dropped file, once the one before it is done.
    while (!m_dropped.empty() && !m_attach.state().import) {
        auto [channel, path] = std::move(m_dropped.front());
        m_dropped.erase(m_dropped.begin());
        if (!m_state.channel(channel))
            continue;
        if (!start_import(channel, path)) {
            m_dropped.clear();
            break;
        }
    }
}

} // namespace chat
