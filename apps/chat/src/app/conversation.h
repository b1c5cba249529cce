// The selected conversation as the window draws it: the header above it, the message list, the
// thread panel and the edit-history popover. Drawing only: each function paints into the view's
// scene and records the regions a press can land on; what a press does is the root widget's.
#pragma once

#include <app/chat_state.h>
#include <app/layout.h>
#include <app/view.h>

#include <vrel_ui/text_input.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace chat {

// Heights measured in earlier frames, by message id, kept while the text and width they were
// measured for stay the same: a channel of many thousand messages is measured once, not every
// frame (the text renderer's own cache is far smaller than such a channel). A body far from the
// viewport may hold a guess from its length until it comes near enough to be measured.
class ConversationCache {
public:
    struct Height {
        float height {};
        bool exact {}; // measured, not guessed
    };
    // The remembered height for `key` under `fingerprint`, or none when it was measured for
    // something else or never.
    [[nodiscard]] std::optional<Height> body(std::string_view key, std::uint64_t fingerprint);
    [[nodiscard]] std::optional<float> reactions(std::string_view key, std::uint64_t fingerprint);
    void set_body(std::string_view key, std::uint64_t fingerprint, Height height);
    void set_reactions(std::string_view key, std::uint64_t fingerprint, float height);
    // Ends a frame: heights the frame did not ask for go once they outnumber the ones it did,
    // so the cache stays near the size of the channels being shown.
    void end_frame();
    [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }

private:
    struct Entry {
        std::uint64_t body_key {};
        std::uint64_t reactions_key {};
        float body { -1 };
        bool body_exact {};
        float reactions { -1 };
        std::uint64_t used {};
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept
        {
            return std::hash<std::string_view> {}(s);
        }
    };
    Entry& entry(std::string_view key);

    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> m_entries;
    std::uint64_t m_frame { 1 };
    std::size_t m_used {}; // entries asked for this frame
};

// The fields the root widget owns and the conversation places and draws.
struct ConversationFields {
    vrel_ui::TextInput& edit; // the message being edited
    vrel_ui::TextInput& reply; // the thread's reply field
    ConversationCache& cache;
};

// The header: channel glyph, name and subtitle, the call and people buttons.
void draw_header(View& view, ChatState const& state, FrameLayout const& layout);

// The main list inside layout.list (clipped there on the scene and the hits), its empty state
// and "↓ Jump to latest". Places the content with state.scroll, which is why the state moves.
void draw_message_list(View& view, ChatState& state, FrameLayout const& layout, ConversationFields& fields);

// The thread panel in `panel` (the right panel while a thread is open).
void draw_thread_panel(View& view, ChatState const& state, vrel_ui::Rect panel, ConversationFields& fields);

// The edit-history popover, when one is open and its message still exists.
void draw_edit_history(View& view, ChatState const& state);

} // namespace chat
