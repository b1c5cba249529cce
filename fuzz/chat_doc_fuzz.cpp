// Any bytes that load as an Automerge document, read through every query of the chat's read side
// and then written to by a few actions: nothing may crash, hang or trip a sanitizer, whatever
// kinds the document holds where the chat expects others.
#include <automerge/document.h>
#include <doc/apply.h>
#include <doc/queries.h>
#include <doc/snapshot.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Collects up to 16 keys from the top-level "messages", "channels" and "voice" maps, in that
// order; a key present in more than one table is listed once per table, so the reads below may
// repeat for it.
std::vector<std::string> channel_ids(automerge::Document const& doc)
{
    std::vector<std::string> ids;
    for (char const* table : { "messages", "channels", "voice" }) {
        chat::map_at(doc.view(), table).for_each_entry([&](std::string_view key, automerge::ValueView) {
            // The cap bounds the reads and queries per input, however many keys a loaded document
            // holds.
            if (ids.size() < 16)
                ids.emplace_back(key);
        });
    }
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto loaded = automerge::Document::load(
        std::span(data, size), automerge::CommitMode::Auto, automerge::PartialTail::Ignore);
    // Bytes that do not load leave nothing to read or write.
    if (!loaded)
        return 0;
    automerge::Document& doc = loaded.value();
    std::vector<std::string> const channels = channel_ids(doc);
    // Holds the id of the first message found in any channel; it stays empty when no channel
    // yields a message, so the actions below also run with an empty message id.
    std::string message_id;
    for (std::string const& channel : channels) {
        (void)chat::read_snapshot(doc, channel, "u_me");
        (void)chat::draft(doc, channel);
        (void)chat::next_channel_order(doc, "ws_acme", "");
        for (chat::Message const& m : chat::messages(doc, channel)) {
            if (message_id.empty())
                message_id = m.id;
        }
    }
    // With no channel there is no target for the actions.
    if (channels.empty())
        return 0;
    std::string const& channel = channels.front();
    // All actions go to the first channel; the edit, reaction and agent work come before
    // DeleteMessage, so they reach the chosen message while it still exists.
    chat::ChatAction const actions[] = {
        chat::EditMessage { channel, message_id, "edited", 1 },
        chat::AddReaction { channel, message_id, "👍", "u_me" },
        chat::SetAgentWork {
            channel, message_id, chat::AgentWork { chat::WorkDone { "x" }, 2, {}, {} }, "say" },
        chat::ReorderChannel { channel, true },
        chat::DeleteCategory { "cat_acme_main" },
        chat::MarkRead { channel, "u_me", 3 },
        chat::SetCallTicket { channel, "u_me", "t" },
        chat::SendMessage { channel, "m_fuzz", "u_me", 4, "hi", "m_x", {}, {}, {} },
        chat::DeleteMessage { channel, message_id },
    };
    // Each action changes the same document in turn, and the repair and final snapshot then read
    // the result of all of them.
    for (chat::ChatAction const& action : actions)
        chat::apply_action(doc, action);
    (void)chat::repair_attachments(doc);
    (void)chat::read_snapshot(doc, channel, "u_me");
    return 0;
}
