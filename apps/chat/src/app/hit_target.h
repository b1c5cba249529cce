// What each pressable region of the chat window stands for, and the id a region, its
// accessibility node and a semantic action share.
#pragma once

#include <vrel_ui/geometry.h>

#include <string>
#include <variant>

namespace chat {

namespace target {
struct Inbox { };
struct CurrentContext { };
struct Channel {
    std::string id;
};
struct VoiceChannel {
    std::string id;
};
struct CategoryToggle {
    std::string id;
};
struct AddChannel {
    std::string workspace;
    std::string category;
};
struct AddCategory {
    std::string workspace;
};
struct FocusRename { };
struct Reaction {
    std::string message;
    std::string emoji;
};
struct AddReaction {
    std::string message;
};
struct OpenThread {
    std::string message;
};
struct EditHistory {
    std::string message;
};
struct MessageMenu {
    std::string id;
};
struct EditSave { };
struct EditCancel { };
struct FocusEdit { };
struct EmojiChoice {
    std::string emoji;
};
struct FocusMain { };
struct FocusThread { };
struct Send { };
struct JumpToLatest { };
struct ComposerEmoji {
    vrel_ui::Point anchor;
};
struct Attach { };
struct AttachPick {
    std::string path;
};
struct StartCall { };
struct CloseThread { };
struct CallDragHandle { };
struct CallParticipantsToggle { };
struct CallMute { };
struct CallDeafen { };
struct CallAudioOnly { };
struct CallShareScreen { };
struct CallExpand { };
struct CallLeave { };
struct ToggleLeftFlap { };
struct ToggleRightFlap { };
struct Dismiss { };
// The sharing status line, and its button that copies the invite link.
struct ShareStatus { };
struct CopyInvite { };
// A result of the conversation switcher.
struct JumpTo {
    std::string channel;
};
} // namespace target

// The variants in their fixed order (labels and accessibility follow it).
using HitTarget = std::variant<target::Inbox, target::CurrentContext, target::Channel, target::VoiceChannel,
    target::CategoryToggle, target::AddChannel, target::AddCategory, target::FocusRename, target::Reaction,
    target::AddReaction, target::OpenThread, target::EditHistory, target::MessageMenu, target::EditSave,
    target::EditCancel, target::FocusEdit, target::EmojiChoice, target::FocusMain, target::FocusThread,
    target::Send, target::JumpToLatest, target::ComposerEmoji, target::Attach, target::AttachPick,
    target::StartCall, target::CloseThread, target::CallDragHandle, target::CallParticipantsToggle,
    target::CallMute, target::CallDeafen, target::CallAudioOnly, target::CallShareScreen, target::CallExpand,
    target::CallLeave, target::ToggleLeftFlap, target::ToggleRightFlap, target::Dismiss, target::JumpTo,
    target::ShareStatus, target::CopyInvite>;

// The regions that stand for a text field: pressing or focusing one gives that field the keyboard.
[[nodiscard]] bool is_text_field_target(HitTarget const& target) noexcept;
// The regions with an accessible name: keyboard focus and the accessibility tree reach these.
[[nodiscard]] bool is_labelled(HitTarget const& target) noexcept;

// The region's id: a resource address where the region is that resource (a channel row is
// "chat.channel:<id>"), a control id otherwise ("chat.send"). Regions without a label get
// "chat.control:" and a rendering of the target and its rect, which no node looks up.
[[nodiscard]] std::string region_id(HitTarget const& target, vrel_ui::Rect rect);

} // namespace chat
