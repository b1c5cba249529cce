// The chat as the rest of the program sees it: plain records read out of the workspace document.
// They own their texts and lists and carry no link back into the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace chat {

struct Workspace {
    std::string id;
    std::string name;
    std::string glyph; // one or two characters for the workspace rail
    std::int64_t color_idx {};
    std::uint32_t order {};
    friend bool operator==(Workspace const&, Workspace const&) = default;
};

struct Category {
    std::string id;
    std::string workspace;
    std::string name;
    std::uint32_t order {};
    bool collapsed {};
    friend bool operator==(Category const&, Category const&) = default;
};

enum class ChannelKind : std::uint8_t { Text, Voice };

struct Channel {
    std::string id;
    std::string workspace;
    std::string category; // empty: no category
    std::string name;
    std::string topic;
    std::uint32_t order {}; // within (workspace, category)
    std::uint32_t unread {}; // 0 as read; the frame's refresh fills it in
    ChannelKind kind { ChannelKind::Text };
    bool archived {};
    friend bool operator==(Channel const&, Channel const&) = default;
};

enum class SpanUnit : std::uint8_t { Chars, Bytes };

struct Span {
    std::uint64_t start {};
    std::uint64_t end {};
    SpanUnit unit { SpanUnit::Chars };
    friend bool operator==(Span const&, Span const&) = default;
};

// A resource of the action registry that a message refers to.
struct ResourceRef {
    std::string kind; // "chat.message", "chat.person", ...
    std::string id;
    std::string label;
    std::optional<Span> span; // the part of the message text that refers to it
    friend bool operator==(ResourceRef const&, ResourceRef const&) = default;
};

// A person named in a message: the bytes [start, start + len) of the text, the '@' included.
struct Mention {
    std::string user;
    std::uint64_t start {};
    std::uint64_t len {};
    bool is_agent {};
    friend bool operator==(Mention const&, Mention const&) = default;
};

// blob is the content hash in the blob store (64 hex digits) or a "vrel-demo://" asset.
struct ImageAttachment {
    std::string name;
    std::string blob;
    std::uint32_t w {};
    std::uint32_t h {};
    friend bool operator==(ImageAttachment const&, ImageAttachment const&) = default;
};

struct VideoAttachment {
    std::string name;
    std::string blob;
    std::uint32_t w {};
    std::uint32_t h {};
    std::uint64_t size {};
    friend bool operator==(VideoAttachment const&, VideoAttachment const&) = default;
};

struct FileAttachment {
    std::string name;
    std::string blob;
    std::uint64_t size {};
    friend bool operator==(FileAttachment const&, FileAttachment const&) = default;
};

// The variants are Image, Video and File, in that order.
using Attachment = std::variant<ImageAttachment, VideoAttachment, FileAttachment>;

[[nodiscard]] inline std::string const& attachment_name(Attachment const& a)
{
    return std::visit([](auto const& v) -> std::string const& { return v.name; }, a);
}
[[nodiscard]] inline std::string const& attachment_blob(Attachment const& a)
{
    return std::visit([](auto const& v) -> std::string const& { return v.blob; }, a);
}

// Agent work: what a software participant did with a message.

struct WorkTaken {
    friend bool operator==(WorkTaken const&, WorkTaken const&) = default;
};
struct WorkWaiting {
    std::string app;
    friend bool operator==(WorkWaiting const&, WorkWaiting const&) = default;
};
struct WorkDoing {
    std::string did;
    std::string about;
    friend bool operator==(WorkDoing const&, WorkDoing const&) = default;
};
struct WorkDone {
    std::string did;
    friend bool operator==(WorkDone const&, WorkDone const&) = default;
};
struct WorkRefused {
    friend bool operator==(WorkRefused const&, WorkRefused const&) = default;
};

// Tagged "state": "taken", "waiting", "doing", "done", "refused".
using AgentWorkState = std::variant<WorkTaken, WorkWaiting, WorkDoing, WorkDone, WorkRefused>;

enum class ReasoningRoute : std::uint8_t { Model, Floor };

struct AgentReasoning {
    ReasoningRoute route { ReasoningRoute::Model };
    std::string why;
    friend bool operator==(AgentReasoning const&, AgentReasoning const&) = default;
};

struct StepAsked {
    friend bool operator==(StepAsked const&, StepAsked const&) = default;
};
struct StepApplied {
    friend bool operator==(StepApplied const&, StepApplied const&) = default;
};
struct StepNoChange {
    friend bool operator==(StepNoChange const&, StepNoChange const&) = default;
};
struct StepRefused {
    std::string why;
    friend bool operator==(StepRefused const&, StepRefused const&) = default;
};

// Tagged "outcome": "asked", "applied", "no_change", "refused".
using AgentStepOutcome = std::variant<StepAsked, StepApplied, StepNoChange, StepRefused>;

struct AgentStep {
    std::string id;
    std::uint64_t sequence {};
    std::string resource; // the action resource the step touched
    std::string label;
    AgentStepOutcome outcome;
    friend bool operator==(AgentStep const&, AgentStep const&) = default;
};

struct AgentWork {
    AgentWorkState state;
    std::int64_t since {}; // seconds since the Unix epoch at which the state was entered
    std::optional<AgentReasoning> reasoning;
    std::vector<AgentStep> trace;
    friend bool operator==(AgentWork const&, AgentWork const&) = default;
};

// The work's current state as the document keeps it.
struct StoredAgentTransition {
    AgentWorkState state;
    std::int64_t since {};
    friend bool operator==(StoredAgentTransition const&, StoredAgentTransition const&) = default;
};

struct HistoryEntry {
    std::string text; // the text before the edit
    std::int64_t ts {}; // when the edit replaced it
    friend bool operator==(HistoryEntry const&, HistoryEntry const&) = default;
};

struct ReactionGroup {
    std::string emoji;
    std::vector<std::string> users; // each once, in the order their reactions were stored
    friend bool operator==(ReactionGroup const&, ReactionGroup const&) = default;
};

struct Message {
    std::string id;
    std::string channel;
    std::string author;
    std::int64_t ts {}; // seconds since the Unix epoch
    std::string text;
    bool edited {};
    bool pinned {};
    std::vector<HistoryEntry> history; // oldest first
    std::optional<std::string> parent; // the thread root; none for a top-level message
    std::vector<ReactionGroup> reactions;
    std::vector<Mention> mentions;
    std::optional<ResourceRef> reference;
    std::optional<Attachment> attachment;
    std::optional<AgentWork> work;
    friend bool operator==(Message const&, Message const&) = default;
};

enum class PersonStatus : std::uint8_t { Online, Idle, Dnd, Offline };

struct Person {
    std::string id;
    std::string name;
    std::string initials;
    std::int64_t color_idx {};
    PersonStatus status { PersonStatus::Online };
    bool agent {};
    friend bool operator==(Person const&, Person const&) = default;
};

struct CallParticipant {
    std::string user;
    std::optional<std::string> ticket; // the participant's media endpoint
    bool talking {};
    bool muted {};
    bool deafened {};
    bool audio_only {};
    bool sharing {};
    friend bool operator==(CallParticipant const&, CallParticipant const&) = default;
};

} // namespace chat
