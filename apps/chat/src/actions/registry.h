// The chat as a tree of addressable resources for the action framework: workspaces with their
// channels and categories, calls, people, messages with their attachment and reactions. Every
// resource carries the actions a user, a command surface or an automation may run on it, each a
// ready "chat.action" or "chat.operation".
#pragma once

#include <doc/ids.h>
#include <doc/model.h>
#include <doc/schema.h>

#include <vrel_actions/actions.h>
#include <vrel_actions/executor.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

// Someone a message can mention.
struct MentionCandidate {
    std::string id;
    std::string name;
    bool agent {};
    friend bool operator==(MentionCandidate const&, MentionCandidate const&) = default;
};

// What describing resources needs besides the document.
struct RegistryContext {
    std::string local_user;
    // Listed first in the tree.
    std::string selected_workspace;
    // Who "Post message" of a channel resolved by address can mention: the snapshot's people and
    // the presence peers, ordered by name. Empty: the document's people.
    std::vector<MentionCandidate> mention_candidates;
    // Seconds since the Unix epoch, 0 before it.
    std::function<std::int64_t()> now;
    IdSource ids = new_id;
};

[[nodiscard]] std::int64_t unix_now();

// Registers the "chat.action" decoder: a payload that parses as a ChatAction becomes an action
// that applies it to the document; one that does not is a Decode error with the parser's text.
void register_chat_actions(vrel_actions::ActionRegistry& registry);

// The resource an address names, described with its actions and children; none when the address
// matches no resource of the document.
[[nodiscard]] std::optional<vrel_actions::Resource> resolve_resource(
    Document const& doc, RegistryContext const& context, std::string_view address);

// The selected workspace first, at most 8 workspaces and 72 entries, each with its channels then
// its categories; then "chat.people" with the first 23 people.
[[nodiscard]] std::vector<vrel_actions::Resource> resource_tree(
    Document const& doc, RegistryContext const& context);

// The mentions in a message text: an '@' at the start or after white space, followed by a
// candidate's name (longest names first, case ignored where byte offsets stay valid) that is not
// followed by a letter or digit.
[[nodiscard]] std::vector<Mention> detect_mentions(
    std::string_view text, std::vector<MentionCandidate> candidates);

// Text helpers shared with search: white space trimmed (Unicode), and the first `count` code
// points of a UTF-8 text.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view first_chars(std::string_view text, std::size_t count);

// The label of a channel: "#" or "🔊", a space, the trimmed name ("channel" when blank).
[[nodiscard]] std::string channel_label(Channel const& channel);

} // namespace chat
