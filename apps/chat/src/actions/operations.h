// The two roads from an action to its effect: a ChatAction goes through the action framework to
// the document, with a description of what it does; a ChatOperation (navigation, attachment
// import) goes to the root widget's operation handler, which checks it against the document and
// changes the navigation state it is given.
#pragma once

#include <actions/chat_action.h>
#include <doc/schema.h>

#include <base/result.h>
#include <vrel_actions/actions.h>
#include <vrel_actions/executor.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

inline constexpr std::string_view app_id = "org.vrel.Chat";
inline constexpr std::string_view app_name = "Chat";

// What accompanies a dispatched ChatAction: shown and recorded by the host.
struct ActionDescription {
    std::string label; // "Send message", "Pin message", ...
    std::string target; // "chat.message:m_1", "chat.channel:c_general", ...
    std::string target_label; // "Message" for messages, else the target's id
    friend bool operator==(ActionDescription const&, ActionDescription const&) = default;
};

[[nodiscard]] ActionDescription describe_action(ChatAction const& action);
// The description as framework context values: app id and name, label, target, target label.
[[nodiscard]] vrel_actions::ActionContext description_context(ActionDescription const& description);

// The host side of dispatching: the registry with the chat's decoder, the transport and the
// journal of typed-action reports.
struct ActionHost {
    vrel_actions::ActionRegistry registry;
    vrel_actions::LocalTransport transport;
    vrel_actions::bound_dispatch::Journal journal;
    // "action dispatch failed: ..." lines; the UI carries on.
    std::vector<std::string> warnings;
};

// Encodes the action, dispatches it through the executor with its description merged into the
// caller's context, and reports it with the heads before and after. Returns whether it was
// applied.
bool dispatch_chat_action(ActionHost& host, Document& doc, ChatAction const& action,
    std::optional<vrel_actions::ActionContext> const& caller = std::nullopt);

// Which input has the keyboard after an operation.
enum class KeyboardTarget : std::uint8_t { Composer, ThreadReply };

// The part of the root widget's state that operations change.
struct Navigation {
    std::string workspace;
    std::optional<std::string> channel;
    bool inbox {};
    std::optional<std::string> thread; // the open thread's root message
    std::optional<std::string> revealed; // a message scrolled to and highlighted
    bool scroll_to_revealed {};
    double scroll_offset {}; // pixels up from the latest message
    bool follow_latest { true };
    KeyboardTarget keyboard { KeyboardTarget::Composer };
    bool right_panel_shown {};
    friend bool operator==(Navigation const&, Navigation const&) = default;
};

enum class OperationOutcome : std::uint8_t { Handled, NotHandled };

// Starts an attachment import for (channel, path); false when the import declines it.
using StartImport = std::function<bool(std::string_view channel, std::string_view path)>;

// Runs a "chat.operation": navigation against the document's rows, or an attachment import. A
// failed check answers its refusal text and changes nothing; a payload that does not decode
// answers the parser's text; other kinds are not handled. `workspace_people` are the people of
// the selected workspace, as the people panel shows them.
[[nodiscard]] base::Result<OperationOutcome, std::string> handle_operation(vrel_actions::OperationType type,
    vrel_actions::EncodedAction const& operation, Document const& doc,
    std::vector<std::string> const& workspace_people, Navigation& navigation,
    StartImport const& start_import);

} // namespace chat
