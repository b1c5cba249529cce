/*
 * Turns each hit target into the string id its region is known by, and says which targets are text
 * fields and which carry a label. region_id visits the variant with one lambda per alternative.
 * Resource targets reuse address or reaction_address. Fixed controls return a constant "chat."
 * string, and targets that carry data append it after a colon. The three targets that is_labelled
 * rejects (MessageMenu, CallDragHandle, Dismiss) go through control, which puts the region's rect
 * into the id, so two such regions at different places get different ids.
 */
#include <app/hit_target.h>

#include <actions/address.h>
#include <base/overload.h>

#include <cstdio>

namespace chat {

namespace {

// Builds "chat.control:" + what + "@x,y,wxh" with %g numbers. For example, "dismiss" with rect
// {10, 20, 30.5, 40} gives "chat.control:dismiss@10,20,30.5x40".
std::string control(std::string_view what, vrel_ui::Rect rect)
{
    char place[96];
    // snprintf writes at most sizeof place bytes, so an over-long rendering is cut short instead
    // of running past the buffer.
    std::snprintf(
        place, sizeof place, "@%g,%g,%gx%g", double(rect.x), double(rect.y), double(rect.w), double(rect.h));
    return "chat.control:" + std::string(what) + place;
}

} // namespace

bool is_text_field_target(HitTarget const& target) noexcept
{
    // Only the four focus targets count; a press on one of these is followed by a focus update and
    // by handing the event to the field.
    return std::holds_alternative<target::FocusRename>(target)
        || std::holds_alternative<target::FocusEdit>(target)
        || std::holds_alternative<target::FocusMain>(target)
        || std::holds_alternative<target::FocusThread>(target);
}

bool is_labelled(HitTarget const& target) noexcept
{
    // The three excluded targets are the ones region_id gives a rect-based control id, so their
    // ids change whenever the region moves.
    return !std::holds_alternative<target::MessageMenu>(target)
        && !std::holds_alternative<target::CallDragHandle>(target)
        && !std::holds_alternative<target::Dismiss>(target);
}

std::string region_id(HitTarget const& hit, vrel_ui::Rect rect)
{
    using namespace target;
    // std::visit needs a callable for every alternative, so a new HitTarget alternative without a
    // lambda here fails to compile. Only the three control lambdas capture rect; every other id
    // ignores it, so callers that want a focus id can pass an empty rect.
    return std::visit(
        base::Overload {
            [](Inbox const&) -> std::string { return "chat.inbox"; },
            [](CurrentContext const&) -> std::string { return "chat.current-context"; },
            [](Channel const& t) { return address(ResourceKind::Channel, t.id); },
            [](VoiceChannel const& t) { return "chat.voice-channel:" + t.id; },
            [](CategoryToggle const& t) { return "chat.category-toggle:" + t.id; },
            [](AddChannel const& t) { return "chat.add-channel:" + t.workspace + ":" + t.category; },
            [](AddCategory const& t) { return "chat.add-category:" + t.workspace; },
            [](FocusRename const&) -> std::string { return "chat.rename"; },
            [](Reaction const& t) { return reaction_address(t.message, t.emoji); },
            [](AddReaction const& t) { return "chat.add-reaction:" + t.message; },
            [](OpenThread const& t) { return "chat.open-thread:" + t.message; },
            [](EditHistory const& t) { return "chat.edit-history:" + t.message; },
            [&](MessageMenu const& t) { return control(address(ResourceKind::Message, t.id), rect); },
            [](EditSave const&) -> std::string { return "chat.edit-save"; },
            [](EditCancel const&) -> std::string { return "chat.edit-cancel"; },
            [](FocusEdit const&) -> std::string { return "chat.message-edit"; },
            [](EmojiChoice const& t) { return "chat.emoji-choice:" + t.emoji; },
            [](FocusMain const&) -> std::string { return "chat.composer"; },
            [](FocusThread const&) -> std::string { return "chat.thread-composer"; },
            [](Send const&) -> std::string { return "chat.send"; },
            [](JumpToLatest const&) -> std::string { return "chat.jump-to-latest"; },
            [](ComposerEmoji const&) -> std::string { return "chat.composer-emoji"; },
            [](Attach const&) -> std::string { return "chat.attach"; },
            [](AttachPick const& t) { return "chat.attach-pick:" + t.path; },
            [](StartCall const&) -> std::string { return "chat.start-call"; },
            [](CloseThread const&) -> std::string { return "chat.close-thread"; },
            [&](CallDragHandle const&) { return control("call-drag", rect); },
            [](CallParticipantsToggle const&) -> std::string { return "chat.call-participants"; },
            [](CallMute const&) -> std::string { return "chat.call-mute"; },
            [](CallDeafen const&) -> std::string { return "chat.call-deafen"; },
            [](CallAudioOnly const&) -> std::string { return "chat.call-audio-only"; },
            [](CallShareScreen const&) -> std::string { return "chat.call-share-screen"; },
            [](CallExpand const&) -> std::string { return "chat.call-expand"; },
            [](CallLeave const&) -> std::string { return "chat.call-leave"; },
            [](ToggleLeftFlap const&) -> std::string { return "chat.toggle-navigation"; },
            [](ToggleRightFlap const&) -> std::string { return "chat.toggle-details"; },
            [&](Dismiss const&) { return control("dismiss", rect); },
            [](JumpTo const& t) { return "chat.jump:" + t.channel; },
            [](ShareStatus const&) -> std::string { return "chat.share-status"; },
            [](CopyInvite const&) -> std::string { return "chat.copy-invite"; },
        },
        hit);
}

} // namespace chat
