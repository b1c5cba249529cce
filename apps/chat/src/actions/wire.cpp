// The wire format as tables: the fields of each record and the names of each variant and
// enumeration, in declaration order. One generic writer and one generic reader walk them, so the
// two directions cannot disagree on a name or an order.
#include "wire.h"

#include "wire_json.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace chat::wire {

namespace {

// How a record treats a field that the text leaves out or the value leaves empty.
enum class Presence : std::uint8_t {
    Required, // a missing key is an error
    Optional, // a missing key leaves the member empty (none, "", 0 or []); written always
    Omitted, // as Optional, and not written at all while the member is empty
};

// Pairs a wire key with a pointer to the member it fills. One Field drives both directions:
// write_fields reads value.*member, and read_fields or read_elements assigns out.*member.
template <class C, class M> struct Field {
    std::string_view name;
    M C::*member;
    Presence presence;
};

// These partial specialisations recognise std::optional and std::vector members, so write, read
// and is_empty can choose a branch at compile time.
template <class T> inline constexpr bool is_optional = false;
template <class T> inline constexpr bool is_optional<std::optional<T>> = true;
template <class T> inline constexpr bool is_vector = false;
template <class T> inline constexpr bool is_vector<std::vector<T>> = true;

// A field that must be present. The static_assert rejects a std::optional member at compile time,
// so a member that can hold none always gets a field that accepts a missing key.
template <class C, class M> constexpr Field<C, M> required(std::string_view name, M C::*member)
{
    static_assert(!is_optional<M>, "a std::optional member is never required");
    return { name, member, Presence::Required };
}

// When the key is missing, absent() resets the member to M{}. When writing, the member is always
// emitted, as null or an empty value if it holds nothing.
template <class C, class M> constexpr Field<C, M> optional_field(std::string_view name, M C::*member)
{
    return { name, member, Presence::Optional };
}

template <class C, class M> constexpr Field<C, M> omitted_when_empty(std::string_view name, M C::*member)
{
    return { name, member, Presence::Omitted };
}

// Record<T>::fields lists a record's fields; `name` names the records that are read on their own,
// and `closed` marks the one record whose text may hold no other key.
template <class T> struct Record {
};
// External<T> and Internal<T> name a tagged variant's alternatives in index order.
template <class T> struct External {
};
template <class T> struct Internal {
};
// Enumeration<T> names an enumeration's values in the order of their numbers.
template <class T> struct Enumeration {
};

// The primary templates are empty, so each trait is true only when the matching specialisation
// exists. write and read test these traits in a fixed order, and a type that matches none reaches
// a static_assert.
template <class T> inline constexpr bool is_record = requires { Record<T>::fields; };
// The nested requirement holds only when `closed` exists and evaluates to true. A record that
// declares closed = false is therefore open as well.
template <class T> inline constexpr bool is_closed_record = requires { requires Record<T>::closed; };
template <class T> inline constexpr bool is_external_variant = requires { External<T>::names; };
// An internal variant is recognised by its `tag` member rather than by `names`. This is how it is
// told apart from an external one.
template <class T> inline constexpr bool is_internal_variant = requires { Internal<T>::tag; };
template <class T> inline constexpr bool is_enumeration = requires { Enumeration<T>::names; };

// Records.

template <> struct Record<Mention> {
    // type_name reports `name` when this record is read as the whole text. Records without a name
    // are only read inside a variant or as a field.
    static constexpr std::string_view name = "Mention";
    // The field order is also the element order of the array form that read_elements accepts:
    // user, start, len, is_agent.
    static constexpr auto fields
        = std::tuple { required("user", &Mention::user), required("start", &Mention::start),
              required("len", &Mention::len), required("is_agent", &Mention::is_agent) };
};

template <> struct Record<Span> {
    static constexpr std::string_view name = "Span";
    static constexpr auto fields = std::tuple { required("start", &Span::start), required("end", &Span::end),
        required("unit", &Span::unit) };
};

// The optional span is written as null while it is empty. On reading, it may be null or left out.
template <> struct Record<ResourceRef> {
    static constexpr std::string_view name = "ResourceRef";
    static constexpr auto fields
        = std::tuple { required("kind", &ResourceRef::kind), required("id", &ResourceRef::id),
              required("label", &ResourceRef::label), optional_field("span", &ResourceRef::span) };
};

template <> struct Record<AgentReasoning> {
    static constexpr std::string_view name = "AgentReasoning";
    static constexpr auto fields = std::tuple { required("route", &AgentReasoning::route),
        optional_field("why", &AgentReasoning::why) };
};

template <> struct Record<AgentStep> {
    static constexpr std::string_view name = "AgentStep";
    static constexpr auto fields = std::tuple { optional_field("id", &AgentStep::id),
        optional_field("sequence", &AgentStep::sequence), required("resource", &AgentStep::resource),
        required("label", &AgentStep::label), required("outcome", &AgentStep::outcome) };
};

// reasoning and trace are left out of the output while empty. A plain record therefore writes only
// its state and since keys.
template <> struct Record<AgentWork> {
    static constexpr std::string_view name = "AgentWork";
    static constexpr auto fields = std::tuple { required("state", &AgentWork::state),
        required("since", &AgentWork::since), omitted_when_empty("reasoning", &AgentWork::reasoning),
        omitted_when_empty("trace", &AgentWork::trace) };
};

// Carries the same state and since keys as AgentWork, but without reasoning or trace.
template <> struct Record<StoredAgentTransition> {
    static constexpr std::string_view name = "StoredAgentTransition";
    static constexpr auto fields = std::tuple { required("state", &StoredAgentTransition::state),
        required("since", &StoredAgentTransition::since) };
};

template <> struct Record<RealtimeMediaFacets> {
    static constexpr std::string_view name = "RealtimeMediaFacets";
    static constexpr auto fields = std::tuple { required("microphone", &RealtimeMediaFacets::microphone),
        required("camera", &RealtimeMediaFacets::camera),
        required("screen_share", &RealtimeMediaFacets::screen_share),
        required("share_audio", &RealtimeMediaFacets::share_audio) };
};

template <> struct Record<RealtimeControlIntent> {
    static constexpr std::string_view name = "RealtimeControlIntent";
    static constexpr auto fields
        = std::tuple { required("microphone_muted", &RealtimeControlIntent::microphone_muted),
              required("camera_muted", &RealtimeControlIntent::camera_muted),
              required("screen_share_paused", &RealtimeControlIntent::screen_share_paused),
              required("share_audio_muted", &RealtimeControlIntent::share_audio_muted) };
};

// The only closed record. read_fields rejects any other key before reading a field, and its error
// names the four expected keys.
template <> struct Record<ChatCallContinuation> {
    static constexpr std::string_view name = "ChatCallContinuation";
    static constexpr bool closed = true;
    static constexpr auto fields = std::tuple { required("workspace_id", &ChatCallContinuation::workspace_id),
        required("channel_id", &ChatCallContinuation::channel_id),
        required("media", &ChatCallContinuation::media),
        required("controls", &ChatCallContinuation::controls) };
};

// Attachments.

template <> struct Record<ImageAttachment> {
    // Attachment records have no name, because they are only read as the body of an
    // External<Attachment>.
    static constexpr auto fields
        = std::tuple { required("name", &ImageAttachment::name), required("blob", &ImageAttachment::blob),
              required("w", &ImageAttachment::w), required("h", &ImageAttachment::h) };
};

template <> struct Record<VideoAttachment> {
    static constexpr auto fields = std::tuple { required("name", &VideoAttachment::name),
        required("blob", &VideoAttachment::blob), required("w", &VideoAttachment::w),
        required("h", &VideoAttachment::h), required("size", &VideoAttachment::size) };
};

template <> struct Record<FileAttachment> {
    static constexpr auto fields = std::tuple { required("name", &FileAttachment::name),
        required("blob", &FileAttachment::blob), required("size", &FileAttachment::size) };
};

// Written as {"Image":{...}}. The position of each name is the alternative's index in the variant.
template <> struct External<Attachment> {
    static constexpr std::string_view name = "Attachment";
    static constexpr auto names = std::to_array<std::string_view>({ "Image", "Video", "File" });
};

// Agent work states and step outcomes.

template <> struct Record<WorkTaken> {
    // An alternative with no fields writes as its tag alone. As the state of an AgentWork, it
    // becomes {"state":{"state":"taken"},...}.
    static constexpr auto fields = std::tuple {};
};
template <> struct Record<WorkWaiting> {
    static constexpr auto fields = std::tuple { required("app", &WorkWaiting::app) };
};
template <> struct Record<WorkDoing> {
    static constexpr auto fields
        = std::tuple { required("did", &WorkDoing::did), required("about", &WorkDoing::about) };
};
template <> struct Record<WorkDone> {
    static constexpr auto fields = std::tuple { required("did", &WorkDone::did) };
};
template <> struct Record<WorkRefused> {
    static constexpr auto fields = std::tuple {};
};

// Alternatives are written flat, with the tag key first. For example, WorkWaiting writes as
// {"state":"waiting","app":...}.
template <> struct Internal<AgentWorkState> {
    static constexpr std::string_view name = "AgentWorkState";
    static constexpr std::string_view tag = "state";
    static constexpr auto names
        = std::to_array<std::string_view>({ "taken", "waiting", "doing", "done", "refused" });
};

template <> struct Record<StepAsked> {
    static constexpr auto fields = std::tuple {};
};
template <> struct Record<StepApplied> {
    static constexpr auto fields = std::tuple {};
};
template <> struct Record<StepNoChange> {
    static constexpr auto fields = std::tuple {};
};
template <> struct Record<StepRefused> {
    static constexpr auto fields = std::tuple { required("why", &StepRefused::why) };
};

// Uses the same flat form as AgentWorkState, keyed by "outcome". A StepRefused writes as
// {"outcome":"refused","why":...}.
template <> struct Internal<AgentStepOutcome> {
    static constexpr std::string_view name = "AgentStepOutcome";
    static constexpr std::string_view tag = "outcome";
    static constexpr auto names
        = std::to_array<std::string_view>({ "asked", "applied", "no_change", "refused" });
};

// Enumerations.

template <> struct Enumeration<ChannelKind> {
    // The enumerator's numeric value indexes `names`, and reading casts the found index back. A
    // value of 1 writes "Voice", and "Voice" reads back as 1.
    static constexpr auto names = std::to_array<std::string_view>({ "Text", "Voice" });
};
template <> struct Enumeration<SpanUnit> {
    static constexpr auto names = std::to_array<std::string_view>({ "Chars", "Bytes" });
};
template <> struct Enumeration<ReasoningRoute> {
    static constexpr auto names = std::to_array<std::string_view>({ "model", "floor" });
};

// Actions.

template <> struct Record<SendMessage> {
    // parent, attachment, mentions and reference may be missing from the text. They are still
    // always written, as null or an empty value.
    static constexpr auto fields
        = std::tuple { required("channel", &SendMessage::channel), required("id", &SendMessage::id),
              required("author", &SendMessage::author), required("ts", &SendMessage::ts),
              required("text", &SendMessage::text), optional_field("parent", &SendMessage::parent),
              optional_field("attachment", &SendMessage::attachment),
              optional_field("mentions", &SendMessage::mentions),
              optional_field("reference", &SendMessage::reference) };
};

template <> struct Record<EditMessage> {
    static constexpr auto fields
        = std::tuple { required("channel", &EditMessage::channel), required("id", &EditMessage::id),
              required("text", &EditMessage::text), required("ts", &EditMessage::ts) };
};

template <> struct Record<DeleteMessage> {
    static constexpr auto fields
        = std::tuple { required("channel", &DeleteMessage::channel), required("id", &DeleteMessage::id) };
};

template <> struct Record<AddReaction> {
    static constexpr auto fields
        = std::tuple { required("channel", &AddReaction::channel), required("msg", &AddReaction::msg),
              required("emoji", &AddReaction::emoji), required("user", &AddReaction::user) };
};

template <> struct Record<RemoveReaction> {
    static constexpr auto fields
        = std::tuple { required("channel", &RemoveReaction::channel), required("msg", &RemoveReaction::msg),
              required("emoji", &RemoveReaction::emoji), required("user", &RemoveReaction::user) };
};

template <> struct Record<PinMessage> {
    static constexpr auto fields = std::tuple { required("channel", &PinMessage::channel),
        required("msg", &PinMessage::msg), required("pinned", &PinMessage::pinned) };
};

template <> struct Record<CreateChannel> {
    static constexpr auto fields = std::tuple { required("workspace", &CreateChannel::workspace),
        required("category", &CreateChannel::category), required("id", &CreateChannel::id),
        required("name", &CreateChannel::name), required("kind", &CreateChannel::kind) };
};

template <> struct Record<CreateCategory> {
    static constexpr auto fields = std::tuple { required("workspace", &CreateCategory::workspace),
        required("id", &CreateCategory::id), required("name", &CreateCategory::name) };
};

template <> struct Record<RenameCategory> {
    static constexpr auto fields
        = std::tuple { required("id", &RenameCategory::id), required("name", &RenameCategory::name) };
};

template <> struct Record<DeleteCategory> {
    static constexpr auto fields = std::tuple { required("id", &DeleteCategory::id) };
};

template <> struct Record<SetCategoryCollapsed> {
    static constexpr auto fields = std::tuple { required("id", &SetCategoryCollapsed::id),
        required("collapsed", &SetCategoryCollapsed::collapsed) };
};

template <> struct Record<ReorderChannel> {
    static constexpr auto fields
        = std::tuple { required("id", &ReorderChannel::id), required("up", &ReorderChannel::up) };
};

template <> struct Record<RenameChannel> {
    static constexpr auto fields
        = std::tuple { required("id", &RenameChannel::id), required("name", &RenameChannel::name) };
};

template <> struct Record<DeleteChannel> {
    static constexpr auto fields = std::tuple { required("id", &DeleteChannel::id) };
};

template <> struct Record<ArchiveChannel> {
    static constexpr auto fields
        = std::tuple { required("id", &ArchiveChannel::id), required("archived", &ArchiveChannel::archived) };
};

template <> struct Record<MarkRead> {
    static constexpr auto fields = std::tuple { required("channel", &MarkRead::channel),
        required("user", &MarkRead::user), required("count", &MarkRead::count) };
};

// work nests a whole AgentWork record, including its internal-variant state. say may be null or
// left out.
template <> struct Record<SetAgentWork> {
    static constexpr auto fields
        = std::tuple { required("channel", &SetAgentWork::channel), required("msg", &SetAgentWork::msg),
              required("work", &SetAgentWork::work), optional_field("say", &SetAgentWork::say) };
};

template <> struct Record<JoinCall> {
    static constexpr auto fields
        = std::tuple { required("channel", &JoinCall::channel), required("user", &JoinCall::user) };
};

template <> struct Record<LeaveCall> {
    static constexpr auto fields
        = std::tuple { required("channel", &LeaveCall::channel), required("user", &LeaveCall::user) };
};

template <> struct Record<SetCallState> {
    static constexpr auto fields = std::tuple { required("channel", &SetCallState::channel),
        required("user", &SetCallState::user), required("talking", &SetCallState::talking),
        required("muted", &SetCallState::muted), required("deafened", &SetCallState::deafened),
        required("audio_only", &SetCallState::audio_only) };
};

template <> struct Record<SetScreenShare> {
    static constexpr auto fields = std::tuple { required("channel", &SetScreenShare::channel),
        required("user", &SetScreenShare::user), required("sharing", &SetScreenShare::sharing) };
};

template <> struct Record<SetCallTicket> {
    static constexpr auto fields = std::tuple { required("channel", &SetCallTicket::channel),
        required("user", &SetCallTicket::user), required("ticket", &SetCallTicket::ticket) };
};

// This order must follow ChatAction's alternatives. write picks names[value.index()] and read
// emplaces the alternative at the found index, so swapping two names would swap their meaning in
// both directions.
template <> struct External<ChatAction> {
    static constexpr std::string_view name = "ChatAction";
    static constexpr auto names = std::to_array<std::string_view>(
        { "SendMessage", "EditMessage", "DeleteMessage", "AddReaction", "RemoveReaction", "PinMessage",
            "CreateChannel", "CreateCategory", "RenameCategory", "DeleteCategory", "SetCategoryCollapsed",
            "ReorderChannel", "RenameChannel", "DeleteChannel", "ArchiveChannel", "MarkRead", "SetAgentWork",
            "JoinCall", "LeaveCall", "SetCallState", "SetScreenShare", "SetCallTicket" });
};

// Operations.

template <> struct Record<OpenWorkspace> {
    static constexpr auto fields = std::tuple { required("workspace", &OpenWorkspace::workspace) };
};

template <> struct Record<OpenChannel> {
    static constexpr auto fields = std::tuple { required("workspace", &OpenChannel::workspace),
        required("channel", &OpenChannel::channel) };
};

template <> struct Record<OpenCategory> {
    static constexpr auto fields = std::tuple { required("workspace", &OpenCategory::workspace),
        required("category", &OpenCategory::category) };
};

template <> struct Record<RevealMessage> {
    static constexpr auto fields = std::tuple { required("workspace", &RevealMessage::workspace),
        required("channel", &RevealMessage::channel), required("message", &RevealMessage::message),
        optional_field("parent", &RevealMessage::parent) };
};

template <> struct Record<OpenPerson> {
    static constexpr auto fields = std::tuple { required("user", &OpenPerson::user) };
};

template <> struct Record<ImportAttachment> {
    static constexpr auto fields = std::tuple { required("channel", &ImportAttachment::channel),
        required("path", &ImportAttachment::path) };
};

// Operations follow the same rule: each name sits at its alternative's index in ChatOperation.
template <> struct External<ChatOperation> {
    static constexpr std::string_view name = "ChatOperation";
    static constexpr auto names = std::to_array<std::string_view>({ "OpenWorkspace", "OpenChannel",
        "OpenCategory", "RevealMessage", "OpenPerson", "ImportAttachment" });
};

// These checks catch a missing or extra name. They do not catch two names in the wrong order.
static_assert(External<ChatAction>::names.size() == std::variant_size_v<ChatAction>);
static_assert(External<ChatOperation>::names.size() == std::variant_size_v<ChatOperation>);
static_assert(External<Attachment>::names.size() == std::variant_size_v<Attachment>);
static_assert(Internal<AgentWorkState>::names.size() == std::variant_size_v<AgentWorkState>);
static_assert(Internal<AgentStepOutcome>::names.size() == std::variant_size_v<AgentStepOutcome>);

// The name a value read on its own goes by in errors about the whole text.
template <class T> constexpr std::string_view type_name()
{
    // An optional read as the whole text is reported under its inner type. Errors for
    // std::optional<AgentReasoning> therefore say AgentReasoning.
    if constexpr (is_optional<T>)
        return type_name<typename T::value_type>();
    else if constexpr (is_external_variant<T>)
        return External<T>::name;
    else if constexpr (is_internal_variant<T>)
        return Internal<T>::name;
    else
        return Record<T>::name;
}

// Writing.

template <class T> void write(std::string& out, T const& value);

// Only consulted for Omitted members. Types other than optionals, vectors and strings count as
// empty when they compare equal to a value-initialised T, so they need operator==.
template <class T> bool is_empty(T const& value)
{
    if constexpr (is_optional<T>)
        return !value.has_value();
    else if constexpr (is_vector<T> || std::is_same_v<T, std::string>)
        return value.empty();
    else
        return value == T {};
}

// Writes the record's fields as the members of an object that is already open; `first` says
// whether one has been written before them.
template <class C> void write_fields(std::string& out, C const& value, bool first)
{
    // Called once per field in declaration order, through the fold below.
    auto const write_one = [&](auto const& field) {
        auto const& member = value.*field.member;
        // A skipped member leaves `first` unchanged, so the next written member still knows
        // whether it needs a comma.
        if (field.presence == Presence::Omitted && is_empty(member))
            return;
        // `first` is cleared by the first member actually written, so every later member starts
        // with ",\"".
        out += first ? "\"" : ",\"";
        first = false;
        out += field.name; // a plain identifier: nothing to escape
        out += "\":";
        write(out, member);
    };
    // The comma fold visits the fields left to right, so the output keys follow the Record's
    // declaration order.
    std::apply([&](auto const&... field) { (write_one(field), ...); }, Record<C>::fields);
}

template <class T> void write(std::string& out, T const& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        append_json_string(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        // 24 characters hold any 64-bit integer: at most 20 digits plus a sign. to_chars writes no
        // terminator, so the text is appended up to the returned pointer.
        std::array<char, 24> digits {};
        auto const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
        out.append(digits.data(), end);
    } else if constexpr (is_optional<T>) {
        // An empty optional becomes null. This is how Optional fields write "nothing".
        if (value)
            write(out, *value);
        else
            out += "null";
    } else if constexpr (is_vector<T>) {
        // Elements are separated by commas with no spaces. An empty vector writes [].
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0)
                out += ',';
            write(out, value[i]);
        }
        out += ']';
    } else if constexpr (is_enumeration<T>) {
        // at() throws on a value outside the enumeration, which the encoders treat as broken.
        out += '"';
        out += Enumeration<T>::names.at(static_cast<std::size_t>(value));
        out += '"';
    } else if constexpr (is_external_variant<T>) {
        // visit() throws before anything is written if the variant lost its value.
        std::visit(
            [&](auto const& alternative) {
                // The external form is one key naming the alternative, wrapping its fields. For
                // example, DeleteChannel writes as {"DeleteChannel":{"id":...}}.
                out += "{\"";
                out += External<T>::names[value.index()];
                out += "\":{";
                write_fields(out, alternative, true);
                out += "}}";
            },
            value);
    } else if constexpr (is_internal_variant<T>) {
        std::visit(
            [&](auto const& alternative) {
                // The tag key and its name are written inside the same object as the alternative's
                // fields.
                out += "{\"";
                out += Internal<T>::tag;
                out += "\":\"";
                out += Internal<T>::names[value.index()];
                out += '"';
                // Passes false because the tag is already written, so the first field gets a
                // leading comma.
                write_fields(out, alternative, false);
                out += '}';
            },
            value);
    } else {
        // Every remaining type must be a plain record. Anything else fails to compile here rather
        // than writing nothing.
        static_assert(is_record<T>, "no JSON form for this type");
        out += '{';
        write_fields(out, value, true);
        out += '}';
    }
}

// Reading.

using Status = base::Result<void>;

// Builds the list shown in error messages. For example, {"Text","Voice"} becomes `Text`, `Voice`.
std::string quoted_list(std::span<std::string_view const> names)
{
    std::string list;
    for (std::string_view const name : names) {
        if (!list.empty())
            list += ", ";
        list += '`';
        list += name;
        list += '`';
    }
    return list;
}

// `at` is the field name, the variant name or an element path such as mentions[2], depending on
// where the read started.
base::Unexpected<base::Error> type_error(std::string_view at, std::string_view expected)
{
    return base::error("invalid type at `" + std::string(at) + "`: expected " + std::string(expected));
}

base::Unexpected<base::Error> missing_field(std::string_view name)
{
    return base::error("missing field `" + std::string(name) + "`");
}

base::Unexpected<base::Error> unknown_variant(std::string_view found, std::span<std::string_view const> names)
{
    return base::error("unknown variant `" + std::string(found) + "`, expected one of " + quoted_list(names));
}

// A linear search that returns the first equal name. The name arrays here are short, and their
// positions double as variant or enumerator indices.
std::optional<std::size_t> index_of(std::span<std::string_view const> names, std::string_view name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return i;
    }
    return std::nullopt;
}

// Collects the records' keys into a constexpr array. Only closed records use it, to reject
// unexpected keys.
template <class C> constexpr auto field_names()
{
    return std::apply(
        [](auto const&... field) { return std::array<std::string_view, sizeof...(field)> { field.name... }; },
        Record<C>::fields);
}

template <class T> Status read(Json const& json, T& out, std::string_view at);

// Calls fill(out.emplace<index>()) for the alternative at a run-time index.
template <class V, class F, std::size_t... I>
Status read_alternative(V& out, std::size_t index, F const& fill, std::index_sequence<I...>)
{
    // The || fold stops at the index that matches, so fill runs exactly once. Callers pass an
    // index from index_of, which the static_asserts above keep below the variant's size.
    Status status;
    // emplace<I> replaces whatever alternative `out` held with a value-initialised one, and fill
    // then reads the fields into it.
    static_cast<void>(((index == I && (status = fill(out.template emplace<I>()), true)) || ...));
    return status;
}

template <class V, class F> Status read_alternative(V& out, std::size_t index, F const& fill)
{
    return read_alternative(out, index, fill, std::make_index_sequence<std::variant_size_v<V>> {});
}

// A Required field produces "missing field `name`". Any other field is reset to M{}, so reading
// into a reused object never keeps an old value.
template <class C, class M> Status absent(C& out, Field<C, M> const& field)
{
    if (field.presence == Presence::Required)
        return missing_field(field.name);
    out.*field.member = M {};
    return {};
}

// The object form: keys in any order, other keys skipped unless the record is closed.
template <class C> Status read_fields(Json::object_t const& object, C& out)
{
    if constexpr (is_closed_record<C>) {
        static constexpr auto names = field_names<C>();
        // Every key of the text is checked before any member is read. An unknown key in a closed
        // record therefore fails before any assignment.
        for (auto const& entry : object) {
            if (!index_of(names, entry.first))
                return base::error(
                    "unknown field `" + entry.first + "`, expected one of " + quoted_list(names));
        }
    }
    Status status;
    // Keys are looked up by field name, so their order in the text does not matter. A false return
    // ends the && fold, leaving that field's error in `status`.
    auto const read_one = [&](auto const& field) {
        auto const found = object.find(field.name);
        status
            = found == object.end() ? absent(out, field) : read(found->second, out.*field.member, field.name);
        return status.has_value();
    };
    // Fields are read in declaration order. For example, DeleteChannel without "id" fails with
    // "missing field `id`".
    std::apply([&](auto const&... field) { static_cast<void>((read_one(field) && ...)); }, Record<C>::fields);
    return status;
}

// The array form: the fields in declaration order; trailing ones may be left out like missing keys.
template <class C> Status read_elements(Json::array_t const& array, C& out, std::string_view at)
{
    // The number of fields fixes the longest array accepted. Span has three fields, so [1,2,3,4]
    // fails with "expected at most 3".
    constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(Record<C>::fields)>>;
    if (array.size() > count)
        return base::error(
            "too many elements at `" + std::string(at) + "`: expected at most " + std::to_string(count));
    Status status;
    std::size_t index = 0;
    auto const read_one = [&](auto const& field) {
        // Elements map to fields by position. For example, [1,2] for a Span fills start and end,
        // and then the Required unit fails as a missing field.
        status
            = index < array.size() ? read(array[index], out.*field.member, field.name) : absent(out, field);
        ++index;
        return status.has_value();
    };
    std::apply([&](auto const&... field) { static_cast<void>((read_one(field) && ...)); }, Record<C>::fields);
    return status;
}

template <class C> Status read_record(Json const& json, C& out, std::string_view at)
{
    // Both the object form and the positional array form are accepted for every record.
    if (json.is_object())
        return read_fields(json.get_ref<Json::object_t const&>(), out);
    if (json.is_array())
        return read_elements(json.get_ref<Json::array_t const&>(), out, at);
    return type_error(at, "object or array");
}

// Range is checked against T before the cast. A u32 field given 4294967296, or a u64 field given
// -1, fails as "expected u32" or "expected u64".
template <class T>
Status read_integer(Json const& json, T& out, std::string_view at, std::string_view expected)
{
    // The parser gives a non-negative integer as unsigned and a negative one as signed; one that
    // fits neither 64-bit type arrives as a float, and so does anything with a fraction or exponent.
    switch (json.type()) {
    case Json::value_t::number_unsigned:
        if (auto const value = json.get<std::uint64_t>(); std::in_range<T>(value)) {
            out = static_cast<T>(value);
            return {};
        }
        break;
    case Json::value_t::number_integer:
        if (auto const value = json.get<std::int64_t>(); std::in_range<T>(value)) {
            out = static_cast<T>(value);
            return {};
        }
        break;
    // Floats, strings and every other type fall through to the same type error.
    default:
        break;
    }
    return type_error(at, expected);
}

template <class T> Status read(Json const& json, T& out, std::string_view at)
{
    if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string())
            return type_error(at, "string");
        // The string is copied out of the parsed tree, so the result does not depend on the Json
        // value.
        out = json.get_ref<std::string const&>();
        return {};
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean())
            return type_error(at, "bool");
        out = json.get<bool>();
        return {};
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return read_integer(json, out, at, "i64");
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return read_integer(json, out, at, "u64");
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return read_integer(json, out, at, "u32");
    } else if constexpr (is_optional<T>) {
        // null clears the optional. Any other value is read into a freshly emplaced inner value.
        if (json.is_null()) {
            out.reset();
            return {};
        }
        return read(json, out.emplace(), at);
    } else if constexpr (is_vector<T>) {
        if (!json.is_array())
            return type_error(at, "array");
        auto const& array = json.get_ref<Json::array_t const&>();
        // Clearing first ensures that reading into a reused vector drops its previous elements.
        out.clear();
        out.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            // Each element is located as, for example, mentions[1]. A type error for the whole
            // element names that path.
            std::string const element = std::string(at) + '[' + std::to_string(i) + ']';
            TRY(read(array[i], out.emplace_back(), element));
        }
        return {};
    } else if constexpr (is_enumeration<T>) {
        if (!json.is_string())
            return type_error(at, "string");
        auto const& name = json.get_ref<std::string const&>();
        auto const index = index_of(Enumeration<T>::names, name);
        if (!index)
            return unknown_variant(name, Enumeration<T>::names);
        // The position found in names becomes the enumerator's value. This is the inverse of the
        // index used by write.
        out = static_cast<T>(*index);
        return {};
    } else if constexpr (is_external_variant<T>) {
        // {"Name": fields}: the one key picks the alternative.
        if (!json.is_object())
            return type_error(at, "object");
        auto const& object = json.get_ref<Json::object_t const&>();
        // Exactly one key is allowed. For example, {} fails with "found 0", and two keys fail with
        // "found 2".
        if (object.size() != 1)
            return base::error("expected one variant key at `" + std::string(at) + "`, found "
                + std::to_string(object.size()));
        std::string const& name = object.begin()->first;
        Json const& body = object.begin()->second;
        auto const index = index_of(External<T>::names, name);
        if (!index)
            return unknown_variant(name, External<T>::names);
        // The body goes through read_record, so an alternative's fields may be given as an object
        // or as a positional array. Its errors use the alternative's name as the location.
        return read_alternative(out, *index,
            [&](auto& alternative) { return read_record(body, alternative, External<T>::names[*index]); });
    } else if constexpr (is_internal_variant<T>) {
        // {"tag": "name", fields...}: the tag picks the alternative, the other keys are its fields.
        if (!json.is_object())
            return type_error(at, "object");
        auto const& object = json.get_ref<Json::object_t const&>();
        // The tag must be present and must be a string before any field is read. A missing tag
        // reports the tag key itself.
        auto const tag = object.find(Internal<T>::tag);
        if (tag == object.end())
            return missing_field(Internal<T>::tag);
        if (!tag->second.is_string())
            return type_error(Internal<T>::tag, "string");
        auto const& name = tag->second.template get_ref<std::string const&>();
        auto const index = index_of(Internal<T>::names, name);
        if (!index)
            return unknown_variant(name, Internal<T>::names);
        // The fields are read from the same object that holds the tag. Alternative records are not
        // closed, so the tag key is skipped like any other unknown key.
        return read_alternative(
            out, *index, [&](auto& alternative) { return read_fields(object, alternative); });
    } else {
        static_assert(is_record<T>, "no JSON form for this type");
        return read_record(json, out, at);
    }
}

} // namespace

// The 128 characters are only an initial capacity. Longer output grows the string as usual.
template <class T> std::string to_json(T const& value)
{
    std::string out;
    out.reserve(128);
    write(out, value);
    return out;
}

template <class T> base::Result<T, base::Error> from_json(std::string_view text)
{
    try {
        // TRY returns the parser's error unchanged. A text that is not JSON never reaches `read`.
        auto const json = TRY(parse_json(text));
        T value {};
        // The top-level read uses the type's own name as its location. For example, an array given
        // for a ChatAction reports "invalid type at `ChatAction`: expected object".
        TRY(read(json, value, type_name<T>()));
        return value;
    } catch (std::exception const& e) {
        // Only running out of memory gets here; the tree is checked before every access.
        return base::error(std::string("cannot decode ") + std::string(type_name<T>()) + ": " + e.what());
    }
}

// Both templates are defined only in this file. Other files can use them only for the types
// instantiated here.
template std::string to_json(ChatAction const&);
template std::string to_json(ChatOperation const&);
template std::string to_json(Attachment const&);
template std::string to_json(Mention const&);
template std::string to_json(Span const&);
template std::string to_json(ResourceRef const&);
template std::string to_json(AgentWork const&);
template std::string to_json(AgentWorkState const&);
template std::string to_json(AgentReasoning const&);
template std::string to_json(std::optional<AgentReasoning> const&);
template std::string to_json(AgentStep const&);
template std::string to_json(AgentStepOutcome const&);
template std::string to_json(StoredAgentTransition const&);
template std::string to_json(ChatCallContinuation const&);
template std::string to_json(RealtimeMediaFacets const&);
template std::string to_json(RealtimeControlIntent const&);

template base::Result<ChatAction> from_json(std::string_view);
template base::Result<ChatOperation> from_json(std::string_view);
template base::Result<Attachment> from_json(std::string_view);
template base::Result<Mention> from_json(std::string_view);
template base::Result<Span> from_json(std::string_view);
template base::Result<ResourceRef> from_json(std::string_view);
template base::Result<AgentWork> from_json(std::string_view);
template base::Result<AgentWorkState> from_json(std::string_view);
template base::Result<AgentReasoning> from_json(std::string_view);
template base::Result<std::optional<AgentReasoning>> from_json(std::string_view);
template base::Result<AgentStep> from_json(std::string_view);
template base::Result<AgentStepOutcome> from_json(std::string_view);
template base::Result<StoredAgentTransition> from_json(std::string_view);
template base::Result<ChatCallContinuation> from_json(std::string_view);
template base::Result<RealtimeMediaFacets> from_json(std::string_view);
template base::Result<RealtimeControlIntent> from_json(std::string_view);

// Returns the kind, the JSON payload and an empty third member. If encoding throws, stop() ends
// the process with the caller's message instead of returning.
vrel_actions::EncodedAction encode_action(ChatAction const& action, std::string_view stop_message)
{
    try {
        return { std::string(action_kind), to_json(action), std::nullopt };
    } catch (...) {
        stop(stop_message);
    }
}

// Same as encode_action, but with a fixed message.
vrel_actions::EncodedAction encode_operation(ChatOperation const& operation)
{
    try {
        return { std::string(operation_kind), to_json(operation), std::nullopt };
    } catch (...) {
        stop("ChatOperation is always serializable");
    }
}

// Writes the message and a newline to stderr, then aborts. The flush makes the message visible
// before abort ends the process, and abort never returns, so the catch blocks above need no value.
void stop(std::string_view message)
{
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace chat::wire
