/*
 * Builds the action framework's view of the chat document. Each workspace, channel, category,
 * person, call, message, attachment and reaction becomes a Resource under its address.h address.
 * Its view specs encode ChatOperations and its edit specs encode ChatActions, some of them built
 * from a text argument when they run. resolve_resource parses one address, reads the rows once
 * into Rows and describes the matching entity. resource_tree lays out a bounded tree with the
 * selected workspace first, and register_chat_actions installs the decoder whose ChatApplicable
 * applies a decoded action to the document.
 */
#include "actions/registry.h"

#include "actions/address.h"

#include "actions/wire.h"
#include "doc/apply.h"
#include "doc/queries.h"

#include <base/utf8.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace chat {

namespace {

using vrel_actions::ActionArgs;
using vrel_actions::ActionSpec;
using vrel_actions::EncodedAction;
using vrel_actions::OperationType;
using vrel_actions::Resource;
using vrel_actions::TextParameter;

// The tree's resource budget: each workspace, channel and category added costs one, and
// resource_tree stops adding them at zero. People are capped separately and do not draw on it.
constexpr std::size_t tree_budget = 72;
// At most this many workspaces appear, with the selected one moved to the front first.
constexpr std::size_t tree_workspaces = 8;
constexpr std::size_t tree_people = 23;
// Counted in code points, not bytes, through first_chars.
constexpr std::size_t excerpt_chars = 72;

// One code point of valid-or-not UTF-8 at `at`: its value (U+FFFD for a bad byte) and length.
std::pair<gunichar, std::size_t> code_point_at(std::string_view text, std::size_t at)
{
    // A bad byte always counts as length 1, so every scan that steps by this length still
    // advances.
    base::utf8::Decoded const decoded = base::utf8::decode(text.substr(at));
    if (decoded.status != base::utf8::Status::Valid)
        return { base::utf8::replacement_character, 1 };
    return { decoded.code_point, decoded.length };
}

// The code point that ends right before `at`.
gunichar code_point_before(std::string_view text, std::size_t at)
{
    // Requires at > 0. It steps back over at most three continuation bytes to a lead byte.
    // Example: for "é" (C3 A9) and at = 2, start moves to 0, decoding gives length 2, and 0 + 2 ==
    // 2 returns é. A code point that does not end exactly at at gives U+FFFD.
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    auto const [c, length] = code_point_at(text, start);
    return start + length == at ? c : 0xFFFD;
}

// Lower-cased with the full Unicode mapping; none for text that is not UTF-8 (or holds a NUL),
// which is then compared as it is.
std::optional<std::string> lower(std::string_view text)
{
    // Validation comes first because g_utf8_strdown works on valid UTF-8; any other text is left
    // for callers to compare byte for byte.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return std::nullopt;
    gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    if (!lowered)
        return std::nullopt;
    // The buffer comes from GLib, so it is copied and released with g_free.
    std::string out(lowered);
    g_free(lowered);
    return out;
}

// The prefix of every channel label: a speaker for voice channels and "#" otherwise.
std::string sign_of(ChannelKind kind) { return kind == ChannelKind::Voice ? "🔊" : "#"; }

EncodedAction action_value(ChatAction const& action) { return wire::encode_action(action); }
// The same for an action built from its argument when it is run.
EncodedAction built_value(ChatAction const& action)
{
    return wire::encode_action(action, "ChatAction is always serializable");
}
EncodedAction operation_value(ChatOperation const& operation) { return wire::encode_operation(operation); }

ActionSpec chat_spec(std::string id, std::string label, ChatAction const& action)
{
    // Only the three delete actions are marked destructive; every other chat action is a plain
    // Edit spec.
    bool const deletes = std::holds_alternative<DeleteMessage>(action)
        || std::holds_alternative<DeleteCategory>(action) || std::holds_alternative<DeleteChannel>(action);
    ActionSpec entry(std::move(id), std::move(label), OperationType::Edit, action_value(action));
    return deletes ? std::move(entry).destructive() : std::move(entry);
}

ActionSpec view_spec(std::string id, std::string label, ChatOperation const& operation)
{
    // View specs carry OperationType::View, which is the only type handle_operation accepts for
    // navigation.
    return ActionSpec(std::move(id), std::move(label), OperationType::View, operation_value(operation));
}

// A parameterised action: its builder gets the "value" argument (empty when missing).
template <class Build>
ActionSpec text_spec(
    std::string id, std::string label, OperationType type, TextParameter parameter, Build build)
{
    // The builder runs when the action is invoked, not when the spec is made. A missing "value"
    // reaches it as an empty string, and the builders then apply their own defaults, such as
    // "new-channel".
    return ActionSpec(std::move(id), std::move(label), type,
        [build = std::move(build)](ActionArgs const& args) -> std::optional<EncodedAction> {
            return build(args.text("value").value_or(std::string {}));
        })
        .with_parameter(std::move(parameter));
}

TextParameter parameter(std::string label, std::string placeholder)
{
    // Every parameter uses the key "value", the one text_spec's builder reads.
    return TextParameter { "value", std::move(label), std::move(placeholder) };
}

// The context's clock and id source take over when set; otherwise the system clock and new_id are
// used.
std::int64_t now_of(RegistryContext const& context) { return context.now ? context.now() : unix_now(); }

std::string new_id_of(RegistryContext const& context, std::string_view prefix)
{
    return context.ids ? context.ids(prefix) : new_id(prefix);
}

// What describing needs of the document, read once per query.
struct Rows {
    std::vector<Workspace> workspaces;
    std::vector<Channel> channels;
    std::vector<Category> categories;
    std::vector<Person> people;

    // All four row lists are read once per query. Pointers from channel() point into this object
    // and stay valid only while it lives.
    explicit Rows(Document const& doc)
        : workspaces(chat::workspaces(doc))
        , channels(chat::channels(doc))
        , categories(chat::categories(doc))
        , people(chat::people(doc))
    {
    }

    [[nodiscard]] Channel const* channel(std::string_view id) const
    {
        auto const it
            = std::find_if(channels.begin(), channels.end(), [&](Channel const& c) { return c.id == id; });
        return it == channels.end() ? nullptr : &*it;
    }
    [[nodiscard]] std::string person_name(std::string_view id) const
    {
        auto const it
            = std::find_if(people.begin(), people.end(), [&](Person const& p) { return p.id == id; });
        // An author with no person row is shown by their raw id.
        return it == people.end() ? std::string(id) : it->name;
    }
};

std::string workspace_label(Workspace const& workspace)
{
    // The trimmed name is only tested for emptiness; a name with text in it is shown untrimmed.
    std::string_view const name = trim(workspace.name);
    return name.empty() ? std::string("Workspace") : std::string(workspace.name);
}

Resource describe_workspace(Workspace const& workspace, RegistryContext const& context)
{
    std::string const id = workspace.id;
    // The builders capture id and context by value because they run later, when the action is
    // invoked.
    return Resource(address(ResourceKind::Workspace, id), std::string(kind_name(ResourceKind::Workspace)),
        workspace_label(workspace))
        .with_action(view_spec("open", "Open workspace", OpenWorkspace { id }))
        .with_action(
            text_spec("new-channel", "New channel", OperationType::Edit, parameter("Name", "channel name…"),
                [id, context](std::string const& value) {
                    std::string_view const name = trim(value);
                    // An empty category puts the new channel in none. A blank name becomes
                    // "new-channel", and the id comes from the "c_" prefix.
                    return built_value(CreateChannel { id, "", new_id_of(context, "c_"),
                        name.empty() ? std::string("new-channel") : std::string(name), ChannelKind::Text });
                }))
        .with_action(text_spec("new-category", "New category", OperationType::Edit,
            parameter("Name", "category name…"), [id, context](std::string const& value) {
                std::string_view const name = trim(value);
                return built_value(CreateCategory { id, new_id_of(context, "cat_"),
                    name.empty() ? std::string("New Category") : std::string(name) });
            }));
}

Resource describe_category(Category const& category)
{
    std::string const id = category.id;
    return Resource(
        address(ResourceKind::Category, id), std::string(kind_name(ResourceKind::Category)), category.name)
        .with_action(view_spec("open", "Open category", OpenCategory { category.workspace, id }))
        .with_action(
            text_spec("rename", "Rename category", OperationType::Edit, parameter("Name", "category name…"),
                [id](std::string const& value) {
                    // The trimmed value is sent as it is, even when empty; unlike creation,
                    // renaming has no default name.
                    return built_value(RenameCategory { id, std::string(trim(value)) });
                }))
        .with_action(category.collapsed
                ? chat_spec("expand", "Expand category", SetCategoryCollapsed { id, false })
                : chat_spec("collapse", "Collapse category", SetCategoryCollapsed { id, true }))
        .with_action(chat_spec("delete", "Delete category", DeleteCategory { id }));
}

std::optional<CallParticipant> participant_of(
    Document const& doc, std::string_view channel, std::string_view user)
{
    // The temporary vector is walked by non-const reference so the matching participant can be
    // moved out.
    for (CallParticipant& p : participants(doc, channel)) {
        if (p.user == user)
            return std::move(p);
    }
    return std::nullopt;
}

Resource describe_call(Document const& doc, Channel const& channel, RegistryContext const& context)
{
    std::string const id = channel.id;
    Resource call = Resource(address(ResourceKind::Call, id), std::string(kind_name(ResourceKind::Call)),
        "Call: " + channel_label(channel))
                        .with_action(view_spec(
                            "open", "Open call conversation", OpenChannel { channel.workspace, id }));
    // Someone not in the call is offered only Join; a participant gets Leave plus three toggles
    // built from their current flags.
    auto const me = participant_of(doc, id, context.local_user);
    if (!me)
        return std::move(call).with_action(
            chat_spec("join", "Join call", JoinCall { id, context.local_user }));
    // Each toggle flips one flag; talking follows the resulting mute.
    auto const state = [&](bool muted, bool deafened, bool audio_only) {
        // Example: a muted participant choosing Unmute sends state(false, d, a), which is talking
        // true and muted false; deafened and audio_only stay as they were.
        return SetCallState { id, context.local_user, !muted, muted, deafened, audio_only };
    };
    return std::move(call)
        .with_action(chat_spec("leave", "Leave call", LeaveCall { id, context.local_user }))
        .with_action(chat_spec(me->muted ? "unmute" : "mute", me->muted ? "Unmute" : "Mute",
            state(!me->muted, me->deafened, me->audio_only)))
        .with_action(chat_spec(me->deafened ? "undeafen" : "deafen", me->deafened ? "Undeafen" : "Deafen",
            state(me->muted, !me->deafened, me->audio_only)))
        .with_action(chat_spec(me->audio_only ? "enable-camera" : "audio-only",
            me->audio_only ? "Enable camera" : "Audio only",
            state(me->muted, me->deafened, !me->audio_only)));
}

Resource describe_channel(Document const& doc, Channel const& channel, RegistryContext const& context,
    std::vector<MentionCandidate> candidates)
{
    std::string const id = channel.id;
    std::string const local_user = context.local_user;
    // The mention candidates are moved into the post builder, so mentions are detected in the text
    // as posted, not when the resource is described.
    Resource resource
        = Resource(address(ResourceKind::Channel, id), std::string(kind_name(ResourceKind::Channel)),
            channel_label(channel))
              .with_action(view_spec("open", "Open conversation", OpenChannel { channel.workspace, id }))
              .with_action(text_spec("post", "Post message", OperationType::Edit,
                  parameter("Message", "type a message…"),
                  [id, local_user, context, candidates = std::move(candidates)](std::string const& text) {
                      return built_value(
                          SendMessage { id, new_id_of(context, "m_"), local_user, now_of(context), text,
                              std::nullopt, std::nullopt, detect_mentions(text, candidates), std::nullopt });
                  }))
              .with_action(text_spec("attach", "Attach file", OperationType::Effect,
                  parameter("File path", "/var/workspace/report.pdf"),
                  [id](std::string const& value) {
                      return operation_value(ImportAttachment { id, std::string(trim(value)) });
                  }))
              .with_action(text_spec("rename", "Rename channel", OperationType::Edit,
                  parameter("Name", "channel name…"),
                  [id](std::string const& value) {
                      return built_value(RenameChannel { id, std::string(trim(value)) });
                  }))
              .with_action(channel.archived
                      ? chat_spec("unarchive", "Unarchive channel", ArchiveChannel { id, false })
                      : chat_spec("archive", "Archive channel", ArchiveChannel { id, true }))
              .with_action(chat_spec("mark-read", "Mark as read",
                  MarkRead { id, local_user, static_cast<std::int64_t>(top_level_count(doc, id)) }))
              .with_action(chat_spec("delete", "Delete channel", DeleteChannel { id }));
    // Only voice channels carry a call child, addressed by the same channel id.
    if (channel.kind == ChannelKind::Voice)
        resource = std::move(resource).with_child(describe_call(doc, channel, context));
    return resource;
}

Resource describe_person(Person const& person)
{
    return Resource(
        address(ResourceKind::Person, person.id), std::string(kind_name(ResourceKind::Person)), person.name)
        .with_action(view_spec("open", "Open person", OpenPerson { person.id }));
}

RevealMessage reveal(Message const& message, Channel const& channel)
{
    // message.parent passes straight through; navigate treats an empty parent as none.
    return RevealMessage { channel.workspace, channel.id, message.id, message.parent };
}

Resource describe_reaction(Message const& message, Channel const& channel, ReactionGroup const& group,
    RegistryContext const& context)
{
    bool const mine
        = std::find(group.users.begin(), group.users.end(), context.local_user) != group.users.end();
    // The address is the message id and the emoji, and the label shows the emoji with its user
    // count, e.g. "👍 · 3".
    return Resource(reaction_address(message.id, group.emoji), std::string(kind_name(ResourceKind::Reaction)),
        group.emoji + " · " + std::to_string(group.users.size()))
        .with_action(view_spec("open-message", "Reveal message", reveal(message, channel)))
        .with_action(mine ? chat_spec("remove", "Remove my reaction",
                         RemoveReaction { channel.id, message.id, group.emoji, context.local_user })
                          : chat_spec("add", "Add my reaction",
                              AddReaction { channel.id, message.id, group.emoji, context.local_user }));
}

Resource describe_attachment(Message const& message, Channel const& channel)
{
    return Resource(address(ResourceKind::MessageAttachment, message.id),
        std::string(kind_name(ResourceKind::MessageAttachment)), attachment_name(*message.attachment))
        .with_action(view_spec("open-message", "Reveal shared message", reveal(message, channel)));
}

std::string message_label(Message const& message, Rows const& rows)
{
    // Example: a message with blank text and no attachment, by an author with no person row "u_1",
    // gets the label "u_1: Attachment". Otherwise the label is the author's name and the first 72
    // code points of the trimmed text.
    std::string_view excerpt = trim(message.text);
    if (excerpt.empty())
        excerpt = message.attachment ? std::string_view(attachment_name(*message.attachment)) : "Attachment";
    return rows.person_name(message.author) + ": " + std::string(first_chars(excerpt, excerpt_chars));
}

Resource describe_message(
    Message const& message, Channel const& channel, Rows const& rows, RegistryContext const& context)
{
    std::string const id = message.id;
    std::string const channel_id = channel.id;
    std::string const local_user = context.local_user;
    Resource resource
        = Resource(address(ResourceKind::Message, id), std::string(kind_name(ResourceKind::Message)),
            message_label(message, rows))
              .with_action(view_spec("open", "Reveal message", reveal(message, channel)))
              .with_action(
                  text_spec("edit", "Edit message", OperationType::Edit, parameter("Message", "new text…"),
                      [id, channel_id, context](std::string const& text) {
                          return built_value(EditMessage { channel_id, id, text, now_of(context) });
                      }))
              .with_action(text_spec("react", "Add reaction", OperationType::Edit, parameter("Emoji", "👍"),
                  [id, channel_id, local_user](std::string const& value) {
                      return built_value(
                          AddReaction { channel_id, id, std::string(trim(value)), local_user });
                  }))
              .with_action(message.pinned
                      ? chat_spec("unpin", "Unpin message", PinMessage { channel_id, id, false })
                      : chat_spec("pin", "Pin message", PinMessage { channel_id, id, true }))
              .with_action(chat_spec("delete", "Delete message", DeleteMessage { channel_id, id }));
    // Children come in a fixed order: the attachment first, then one reaction resource per group
    // in the message's order.
    if (message.attachment)
        resource = std::move(resource).with_child(describe_attachment(message, channel));
    for (ReactionGroup const& group : message.reactions)
        resource = std::move(resource).with_child(describe_reaction(message, channel, group, context));
    return resource;
}

std::vector<MentionCandidate> candidates_of(std::vector<Person> const& people)
{
    std::vector<MentionCandidate> candidates;
    candidates.reserve(people.size());
    for (Person const& person : people)
        candidates.push_back(MentionCandidate { person.id, person.name, person.agent });
    return candidates;
}

// The "chat.action" decoder's product.
class ChatApplicable final : public vrel_actions::Applicable {
public:
    explicit ChatApplicable(ChatAction action)
        : m_action(std::move(action))
    {
    }
    // apply_action writes to the document directly, and the result is reported as success.
    base::Result<void, vrel_actions::ActionError> apply(automerge::Document& document) const override
    {
        apply_action(document, m_action);
        return {};
    }
    // The debug text is the action's JSON form.
    [[nodiscard]] std::string debug_text() const override { return wire::to_json(m_action); }
    [[nodiscard]] bool is_read_only() const override { return false; }
    [[nodiscard]] bool changes_document() const override { return true; }

private:
    ChatAction m_action;
};

} // namespace

std::int64_t unix_now()
{
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // A clock before the epoch is clamped to 0.
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::string_view trim(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        auto const [c, length] = code_point_at(text, start);
        if (!g_unichar_isspace(c))
            break;
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = end - 1;
        while (begin > start && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80)
            --begin;
        auto const [c, length] = code_point_at(text, begin);
        // A tail whose bytes do not form exactly one code point stops the trim, so a malformed
        // sequence is never cut through.
        if (begin + length != end || !g_unichar_isspace(c))
            break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::string_view first_chars(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    // Example: "héllo" with count 2 gives "hé", three bytes. A valid sequence is never split, and
    // each invalid byte counts as one.
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += code_point_at(text, at).second;
    return text.substr(0, at);
}

std::string channel_label(Channel const& channel)
{
    std::string_view const name = trim(channel.name);
    // Example: a voice channel "  lounge " gives "🔊 lounge", and a blank text channel name gives
    // "# channel".
    return sign_of(channel.kind) + " " + (name.empty() ? std::string("channel") : std::string(name));
}

std::vector<Mention> detect_mentions(std::string_view text, std::vector<MentionCandidate> candidates)
{
    // Longer names are tried first so a full name wins over a shorter name that is its prefix,
    // such as "@alex smith" over "@alex". Being stable, the sort keeps the caller's order among
    // equal lengths.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](MentionCandidate const& a, MentionCandidate const& b) { return a.name.size() > b.name.size(); });
    // Lower-case only when that keeps every byte offset where it was.
    std::optional<std::string> const lowered = lower(text);
    // Folding is used only when the lowered text keeps the same byte length, so offsets stay valid
    // in the original text. For example, "İ" grows from two bytes to three when lowered, and the
    // text is then compared case-sensitively.
    bool const folded = lowered && lowered->size() == text.size();
    std::string_view const haystack = folded ? std::string_view(*lowered) : text;

    std::vector<Mention> mentions;
    std::size_t at = 0;
    while (at < haystack.size()) {
        // An '@' counts only at the start or after whitespace, so "mail@host" is skipped. The
        // preceding code point is read from the original text at the same offset.
        if (haystack[at] != '@' || (at > 0 && !g_unichar_isspace(code_point_before(text, at)))) {
            ++at;
            continue;
        }
        std::optional<std::size_t> matched;
        for (MentionCandidate const& candidate : candidates) {
            if (candidate.name.empty())
                continue;
            // Names are folded the same way as the text. A name whose folded form changes byte
            // length cannot line up with the text and is skipped.
            std::string const name = folded ? lower(candidate.name).value_or(std::string {}) : candidate.name;
            if (name.size() != candidate.name.size())
                continue;
            std::size_t const end = at + 1 + name.size();
            if (end > haystack.size() || haystack.compare(at + 1, name.size(), name) != 0)
                continue;
            // The match must end at a boundary: "@alexa" does not mention "alex".
            if (end < haystack.size() && g_unichar_isalnum(code_point_at(text, end).first))
                continue;
            // The span starts at the '@' and its length includes it. Example: "hi @alex!" gives
            // offset 3 and length 5.
            mentions.push_back(Mention { candidate.id, at, name.size() + 1, candidate.agent });
            matched = end;
            break;
        }
        // Scanning resumes after a match, so mentions never overlap.
        at = matched.value_or(at + 1);
    }
    return mentions;
}

void register_chat_actions(vrel_actions::ActionRegistry& registry)
{
    // Decode failures become Decode errors whose message starts with the payload's kind.
    registry.register_decoder(std::string(wire::action_kind),
        [](std::string_view kind, std::string_view payload)
            -> base::Result<std::unique_ptr<vrel_actions::Applicable>, vrel_actions::ActionError> {
            auto action = wire::from_json<ChatAction>(payload);
            if (!action) {
                return base::unexpected(vrel_actions::ActionError {
                    vrel_actions::ErrorCode::Decode, std::string(kind) + ": " + action.error().message });
            }
            return std::unique_ptr<vrel_actions::Applicable>(
                std::make_unique<ChatApplicable>(std::move(action).value()));
        });
}

std::optional<Resource> resolve_resource(
    Document const& doc, RegistryContext const& context, std::string_view address)
{
    // The people root is matched first because parse_address gives none for it.
    if (address == people_address)
        return Resource(std::string(people_address), std::string(people_address), "People");
    auto const parsed = parse_address(address);
    // Gives the id only when the parsed kind matches, so an address that fails to parse falls
    // through every branch to none.
    auto const id_after = [&](ResourceKind kind) -> std::optional<std::string_view> {
        if (!parsed || parsed->kind != kind)
            return std::nullopt;
        return parsed->id;
    };
    Rows const rows(doc);
    if (auto const id = id_after(ResourceKind::Workspace)) {
        for (Workspace const& workspace : rows.workspaces) {
            if (workspace.id == *id)
                return describe_workspace(workspace, context);
        }
        return std::nullopt;
    }
    if (auto const id = id_after(ResourceKind::Channel)) {
        Channel const* channel = rows.channel(*id);
        if (!channel)
            return std::nullopt;
        // The context's candidates are used when it has any; otherwise every person in the
        // document can be mentioned.
        auto candidates
            = context.mention_candidates.empty() ? candidates_of(rows.people) : context.mention_candidates;
        return describe_channel(doc, *channel, context, std::move(candidates));
    }
    if (auto const id = id_after(ResourceKind::Category)) {
        for (Category const& category : rows.categories) {
            if (category.id == *id)
                return describe_category(category);
        }
        return std::nullopt;
    }
    if (auto const id = id_after(ResourceKind::Person)) {
        for (Person const& person : rows.people) {
            if (person.id == *id)
                return describe_person(person);
        }
        return std::nullopt;
    }
    if (auto const id = id_after(ResourceKind::Call)) {
        Channel const* channel = rows.channel(*id);
        // Only voice channels have a call; a text channel's id gives none here.
        if (!channel || channel->kind != ChannelKind::Voice)
            return std::nullopt;
        return describe_call(doc, *channel, context);
    }
    // Message resources need the message and the channel it sits in.
    auto const located = [&](std::string_view message_id) -> std::optional<std::pair<Message, Channel>> {
        auto message = find_message_anywhere(doc, message_id);
        if (!message)
            return std::nullopt;
        Channel const* channel = rows.channel(message->channel);
        Channel const fallback { .id = message->channel };
        return std::pair<Message, Channel> { std::move(*message), channel ? *channel : fallback };
    };
    if (auto const id = id_after(ResourceKind::MessageAttachment)) {
        auto const found = located(*id);
        if (!found || !found->first.attachment)
            return std::nullopt;
        return describe_attachment(found->first, found->second);
    }
    if (auto const rest = id_after(ResourceKind::Reaction)) {
        // The rest is "message:emoji", split at the first colon. Example: "m_1:👍" looks up message
        // "m_1" and the group whose emoji is "👍".
        std::size_t const colon = rest->find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        auto const found = located(rest->substr(0, colon));
        if (!found)
            return std::nullopt;
        std::string_view const emoji = rest->substr(colon + 1);
        for (ReactionGroup const& group : found->first.reactions) {
            if (group.emoji == emoji)
                return describe_reaction(found->first, found->second, group, context);
        }
        return std::nullopt;
    }
    if (auto const id = id_after(ResourceKind::Message)) {
        auto const found = located(*id);
        if (!found)
            return std::nullopt;
        return describe_message(found->first, found->second, rows, context);
    }
    return std::nullopt;
}

std::vector<Resource> resource_tree(Document const& doc, RegistryContext const& context)
{
    Rows const rows(doc);
    std::vector<Workspace> ordered = rows.workspaces;
    // The selected workspace moves to the front while the others keep their row order.
    std::stable_partition(ordered.begin(), ordered.end(),
        [&](Workspace const& w) { return w.id == context.selected_workspace; });
    // Candidates are built once from the document's people and shared by every channel.
    std::vector<MentionCandidate> const candidates = candidates_of(rows.people);

    std::vector<Resource> tree;
    std::size_t budget = tree_budget;
    // Example: with 72 to spend, a first workspace with 80 channels takes 1 plus 71 channels. It
    // then gets no categories, and no later workspace is added.
    for (std::size_t w = 0; w < ordered.size() && w < tree_workspaces; ++w) {
        if (budget == 0)
            break;
        Workspace const& workspace = ordered[w];
        Resource resource = describe_workspace(workspace, context);
        --budget;
        // Channels come before categories, all flat under their workspace in row order, so a small
        // budget drops categories first.
        for (Channel const& channel : rows.channels) {
            if (budget == 0)
                break;
            if (channel.workspace != workspace.id)
                continue;
            resource = std::move(resource).with_child(describe_channel(doc, channel, context, candidates));
            --budget;
        }
        for (Category const& category : rows.categories) {
            if (budget == 0)
                break;
            if (category.workspace != workspace.id)
                continue;
            resource = std::move(resource).with_child(describe_category(category));
            --budget;
        }
        tree.push_back(std::move(resource));
    }
    Resource people { std::string(people_address), std::string(people_address), "People" };
    // The people node is always appended, whatever budget is left, with the first 23 people in row
    // order.
    for (std::size_t p = 0; p < rows.people.size() && p < tree_people; ++p)
        people = std::move(people).with_child(describe_person(rows.people[p]));
    tree.push_back(std::move(people));
    return tree;
}

} // namespace chat
