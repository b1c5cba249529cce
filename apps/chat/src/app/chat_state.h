// The chat window's state, as the drawing functions read it: the snapshot of the document, the
// selection, the open popups and the view state. ChatApp owns it; nothing here is persisted.
#pragma once

#include <app/hit_target.h>
#include <app/layout.h>
#include <app/panel_slide.h>
#include <doc/snapshot.h>
#include <identity.h>
#include <share_view.h>

#include <vrel_ui/color.h>
#include <vrel_ui/geometry.h>
#include <vrel_ui/scroll.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

struct Selection {
    std::string workspace;
    std::string return_workspace; // the workspace the inbox returns to
    std::string channel;
    bool inbox {};
    std::optional<std::string> thread; // the open thread's root message
    bool thread_keyboard {}; // the thread's reply field has the keyboard
};

// The largest message text the document takes; a longer draft is not sent and stays.
inline constexpr std::size_t max_message_bytes = 65536;

struct RenameTarget {
    enum class Kind : std::uint8_t { Channel, Category } kind {};
    std::string id;
};

struct HistoryPopover {
    std::string message;
    vrel_ui::Point anchor;
};

struct EmojiPicker {
    std::optional<std::string> message; // reaction mode for this message; none: the composer's
    vrel_ui::Point anchor;
    // The cell the keyboard is on, by position: an emoji may show in two sets.
    std::size_t focused_cell {};
};

struct RowDrag {
    std::string channel;
    vrel_ui::Point start;
    vrel_ui::Point current;
    std::size_t row {};
};

// The local user's call as the window shows it.
struct LocalCall {
    bool joined {};
    std::string channel;
    bool muted {};
    bool deafened {};
    bool audio_only {};
    bool sharing {};
    bool expanded {};
};

// How long the invite button says the link was copied.
inline constexpr double kInviteCopiedSeconds = 2;

struct ChatState {
    Snapshot snapshot; // people: the workspace's members with the local user, by name then id
    Selection selection;
    IdentityState identity;

    std::optional<std::string> editing; // the message being edited
    std::optional<RenameTarget> rename;
    std::optional<EmojiPicker> emoji;
    std::optional<HistoryPopover> history;
    std::optional<RowDrag> drag;
    LocalCall call;
    std::optional<ShareView> share; // while the workspace is shared through a server
    double invite_copied_at { -1e9 }; // when the invite link was last copied

    vrel_ui::BottomAnchoredScroll scroll; // the message list's
    std::optional<std::string> reveal; // a message to centre once
    vrel_ui::Point last_pointer;

    float s { 1 };
    Modes modes;
    PanelSlide sidebar { PanelSlide::open() };
    PanelSlide right { PanelSlide::closed() };

    // The three person lookups every view uses.
    [[nodiscard]] bool is_local(std::string_view person) const;
    [[nodiscard]] std::string display_name(std::string_view person) const;
    [[nodiscard]] vrel_ui::Color colour(std::string_view person) const;
    // The person record of an id, when the snapshot has one.
    [[nodiscard]] Person const* person(std::string_view id) const;

    [[nodiscard]] Workspace const* workspace(std::string_view id) const;
    [[nodiscard]] Channel const* channel(std::string_view id) const;
    [[nodiscard]] Channel const* selected_channel() const { return channel(selection.channel); }
    [[nodiscard]] Message const* message(std::string_view id) const;
    // The selected workspace's members other than the local user exist.
    [[nodiscard]] bool has_others() const;
    [[nodiscard]] std::vector<CallParticipant> const* roster(std::string_view channel) const;
};

// A region's accessible name, also its tooltip; none for the regions nobody names (a message
// row, the call's drag handle, the click-away layer).
[[nodiscard]] std::optional<std::string> region_label(HitTarget const& target, ChatState const& state);
// The channel's glyph and name, as the header and the labels give it: "# general".
[[nodiscard]] std::string channel_heading(Channel const& channel);

} // namespace chat
