/*
 * Tests the JSON wire format for chat actions, operations and their nested records. Every
 * ChatAction and ChatOperation alternative must survive to_json then from_json and re-encode to
 * the same text, and chosen values must encode to exact strings. Decoding accepts any key order,
 * unknown keys, positional arrays for records and left-out optional or trailing fields. Bad input
 * is refused with fixed messages, nesting is capped at 64 levels, and bytes that are not UTF-8 are
 * written as U+FFFD. Tables of cases drive most tests, and all_actions, all_operations, busy_work
 * and full_message build values that several tests share.
 */
#include "actions/wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using namespace chat;
using wire::from_json;
using wire::to_json;

// The decoder's message for `text`, or "decoded" when it decodes.
template <class T> std::string error_of(std::string_view text)
{
    // from_json gives a result that converts to true on success and otherwise carries
    // error().message; the "decoded" sentinel lets the error table also hold an input that must
    // succeed.
    auto const result = from_json<T>(text);
    return result ? std::string("decoded") : result.error().message;
}

// An AgentWork with every part filled: a doing state, reasoning, and a trace with one applied step
// and one refused step. It is used for round trips and for exact text.
AgentWork busy_work()
{
    return AgentWork {
        .state = WorkDoing { .did = "Drafted a reply", .about = "the release notes" },
        .since = 1700000100,
        .reasoning = AgentReasoning { .route = ReasoningRoute::Floor, .why = "no model configured" },
        .trace = {
            AgentStep { .id = "s1",
                .sequence = 1,
                .resource = "chat.message",
                .label = "Read the thread",
                .outcome = StepApplied {} },
            AgentStep { .id = "s2",
                .sequence = 2,
                .resource = "chat.channel",
                .label = "Archive #old",
                .outcome = StepRefused { .why = "not allowed" } },
        },
    };
}

// A SendMessage with every optional field set: parent, an image attachment, one mention and a
// reference whose span is 9 to 17 in bytes. Its reference, attachment and first mention are also
// round-tripped on their own.
SendMessage full_message()
{
    return SendMessage {
        .channel = "c_general",
        .id = "m_2",
        .author = "u_lena",
        .ts = 1700000000,
        .text = "@Ada see the plan",
        .parent = "m_1",
        .attachment = ImageAttachment { .name = "plan.png", .blob = "vrel-demo://plan", .w = 640, .h = 480 },
        .mentions = { Mention { .user = "u_ada", .start = 0, .len = 4, .is_agent = true } },
        .reference = ResourceRef { .kind = "chat.message",
            .id = "m_1",
            .label = "the plan",
            .span = Span { .start = 9, .end = 17, .unit = SpanUnit::Bytes } },
    };
}

// Every variant at least once, and the optional and nested parts in each of their forms.
std::vector<ChatAction> all_actions()
{
    // Order matters: EncodesTheExactText takes [0] as the bare SendMessage and [9] as the voice
    // CreateChannel, so inserting earlier entries shifts those cases. The list also covers an
    // empty category, each agent work state and step outcome, and a call ticket holding a quote, a
    // backslash and a newline, so escaping is exercised.
    return {
        SendMessage {
            .channel = "c_general", .id = "m_1", .author = "u_lena", .ts = 1700000000, .text = "hi" },
        full_message(),
        SendMessage { .channel = "c",
            .id = "m",
            .author = "a",
            .ts = -1,
            .text = "clip",
            .attachment
            = VideoAttachment { .name = "clip.mp4", .blob = "b", .w = 1920, .h = 1080, .size = 1u << 20 },
            .reference = ResourceRef { .kind = "chat.person", .id = "u_ada", .label = "Ada" } },
        SendMessage { .channel = "c",
            .id = "m",
            .author = "a",
            .ts = 0,
            .text = "notes",
            .attachment = FileAttachment { .name = "notes.txt", .blob = "b", .size = 12 } },
        EditMessage { .channel = "c_general", .id = "m_1", .text = "hi there", .ts = 1700000060 },
        DeleteMessage { .channel = "c_general", .id = "m_1" },
        AddReaction { .channel = "c_general", .msg = "m_1", .emoji = "\xF0\x9F\x91\x8D", .user = "u_lena" },
        RemoveReaction {
            .channel = "c_general", .msg = "m_1", .emoji = "\xF0\x9F\x91\x8D", .user = "u_lena" },
        PinMessage { .channel = "c_general", .msg = "m_1", .pinned = true },
        CreateChannel { .workspace = "w",
            .category = "k",
            .id = "c_voice",
            .name = "Lounge",
            .kind = ChannelKind::Voice },
        CreateChannel { .workspace = "w", .category = "", .id = "c_text", .name = "general" },
        CreateCategory { .workspace = "w", .id = "k", .name = "Projects" },
        RenameCategory { .id = "k", .name = "Old projects" },
        DeleteCategory { .id = "k" },
        SetCategoryCollapsed { .id = "k", .collapsed = true },
        ReorderChannel { .id = "c_general", .up = false },
        RenameChannel { .id = "c_general", .name = "lobby" },
        DeleteChannel { .id = "c_general" },
        ArchiveChannel { .id = "c_general", .archived = true },
        MarkRead { .channel = "c_general", .user = "u_lena", .count = 42 },
        SetAgentWork { .channel = "c", .msg = "m", .work = busy_work(), .say = "On it" },
        SetAgentWork { .channel = "c", .msg = "m", .work = AgentWork { .state = WorkTaken {}, .since = 1 } },
        SetAgentWork { .channel = "c",
            .msg = "m",
            .work = AgentWork { .state = WorkWaiting { .app = "Calendar" },
                .since = 2,
                .reasoning = AgentReasoning {},
                .trace = { AgentStep { .resource = "r", .label = "l", .outcome = StepAsked {} },
                    AgentStep { .resource = "r", .label = "l", .outcome = StepNoChange {} } } } },
        SetAgentWork { .channel = "c",
            .msg = "m",
            .work = AgentWork { .state = WorkDone { .did = "Sent" }, .since = 3 } },
        SetAgentWork {
            .channel = "c", .msg = "m", .work = AgentWork { .state = WorkRefused {}, .since = 4 } },
        JoinCall { .channel = "c_voice", .user = "u_lena" },
        LeaveCall { .channel = "c_voice", .user = "u_lena" },
        SetCallState { .channel = "c_voice",
            .user = "u_lena",
            .talking = true,
            .muted = false,
            .deafened = true,
            .audio_only = true },
        SetScreenShare { .channel = "c_voice", .user = "u_lena", .sharing = true },
        SetCallTicket { .channel = "c_voice", .user = "u_lena", .ticket = "ticket:\"quoted\"\\\n" },
    };
}

std::vector<ChatOperation> all_operations()
{
    // Index 4 is the RevealMessage with a parent, which the "reveal a reply" exact-text case
    // reads; both RevealMessage forms appear so the optional parent is tried present and absent.
    return {
        OpenWorkspace { .workspace = "w" },
        OpenChannel { .workspace = "w", .channel = "c_general" },
        OpenCategory { .workspace = "w", .category = "k" },
        RevealMessage { .workspace = "w", .channel = "c_general", .message = "m_2" },
        RevealMessage { .workspace = "w", .channel = "c_general", .message = "m_2", .parent = "m_1" },
        OpenPerson { .user = "u_lena" },
        ImportAttachment { .channel = "c_general", .path = "/home/lena/Pictures/plan.png" },
    };
}

template <class T> void expect_round_trip(T const& value)
{
    // SCOPED_TRACE puts the encoded text into every failure below.
    std::string const text = to_json(value);
    SCOPED_TRACE(text);
    auto const decoded = from_json<T>(text);
    // ASSERT returns only from this helper, so the calling loop goes on to the next value after a
    // failed decode.
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, value);
    // Encoding the decoded value again must give the same bytes, so encoding is deterministic and
    // decoding loses nothing the encoder writes.
    EXPECT_EQ(to_json(*decoded), text);
}

TEST(Wire, EveryActionRoundTrips)
{
    // Collects variant indices seen; comparing the count with variant_size_v fails the test when
    // an alternative is added to ChatAction without a case in all_actions.
    std::set<std::size_t> seen;
    for (ChatAction const& action : all_actions()) {
        expect_round_trip(action);
        seen.insert(action.index());
    }
    EXPECT_EQ(seen.size(), std::variant_size_v<ChatAction>);
}

TEST(Wire, EveryOperationRoundTrips)
{
    std::set<std::size_t> seen;
    for (ChatOperation const& operation : all_operations()) {
        expect_round_trip(operation);
        seen.insert(operation.index());
    }
    // Same coverage check for ChatOperation against all_operations.
    EXPECT_EQ(seen.size(), std::variant_size_v<ChatOperation>);
}

// Nested records have their own to_json and from_json and must round-trip outside any action,
// including an empty optional and a negative since.
TEST(Wire, RecordsRoundTripOnTheirOwn)
{
    expect_round_trip(busy_work());
    expect_round_trip(StoredAgentTransition { .state = WorkWaiting { .app = "Mail" }, .since = -5 });
    expect_round_trip(AgentStepOutcome { StepRefused { .why = "no" } });
    expect_round_trip(AgentWorkState { WorkDoing { .did = "a", .about = "b" } });
    expect_round_trip(std::optional<AgentReasoning> {});
    expect_round_trip(
        std::optional<AgentReasoning> { AgentReasoning { .route = ReasoningRoute::Model, .why = "x" } });
    expect_round_trip(*full_message().reference);
    expect_round_trip(*full_message().attachment);
    expect_round_trip(full_message().mentions.front());
    // The controls initializer leaves out share_audio_muted, so its default takes part in the
    // round trip.
    expect_round_trip(ChatCallContinuation { .workspace_id = "w",
        .channel_id = "c_voice",
        .media = { .microphone = true, .camera = true, .screen_share = false, .share_audio = true },
        .controls = { .microphone_muted = true, .camera_muted = false, .screen_share_paused = true } });
}

// One encoding check: text is produced when the table is built and must match want byte for byte.
struct EncodeCase {
    std::string_view name;
    std::string text;
    std::string_view want;
};

TEST(Wire, EncodesTheExactText)
{
    EncodeCase const cases[] = {
        { "send message without optionals", to_json(all_actions()[0]),
            R"({"SendMessage":{"channel":"c_general","id":"m_1","author":"u_lena","ts":1700000000,"text":"hi",)"
            R"("parent":null,"attachment":null,"mentions":[],"reference":null}})" },
        { "send message with everything", to_json(ChatAction { full_message() }),
            R"({"SendMessage":{"channel":"c_general","id":"m_2","author":"u_lena","ts":1700000000,)"
            R"("text":"@Ada see the plan","parent":"m_1",)"
            R"("attachment":{"Image":{"name":"plan.png","blob":"vrel-demo://plan","w":640,"h":480}},)"
            R"("mentions":[{"user":"u_ada","start":0,"len":4,"is_agent":true}],)"
            R"("reference":{"kind":"chat.message","id":"m_1","label":"the plan",)"
            R"("span":{"start":9,"end":17,"unit":"Bytes"}}}})" },
        { "agent work in the doing state with a refused step",
            to_json(ChatAction {
                SetAgentWork { .channel = "c", .msg = "m", .work = busy_work(), .say = "On it" } }),
            R"({"SetAgentWork":{"channel":"c","msg":"m","work":{)"
            R"("state":{"state":"doing","did":"Drafted a reply","about":"the release notes"},"since":1700000100,)"
            R"("reasoning":{"route":"floor","why":"no model configured"},"trace":[)"
            R"({"id":"s1","sequence":1,"resource":"chat.message","label":"Read the thread",)"
            R"("outcome":{"outcome":"applied"}},)"
            R"({"id":"s2","sequence":2,"resource":"chat.channel","label":"Archive #old",)"
            R"("outcome":{"outcome":"refused","why":"not allowed"}}]},"say":"On it"}})" },
        { "agent work without reasoning and trace", to_json(AgentWork { .state = WorkTaken {}, .since = 7 }),
            R"({"state":{"state":"taken"},"since":7})" },
        { "stored transition",
            to_json(StoredAgentTransition { .state = WorkDone { .did = "Sent" }, .since = 9 }),
            R"({"state":{"state":"done","did":"Sent"},"since":9})" },
        { "step outcome without fields", to_json(AgentStepOutcome { StepNoChange {} }),
            R"({"outcome":"no_change"})" },
        { "voice channel", to_json(ChatAction { all_actions()[9] }),
            R"({"CreateChannel":{"workspace":"w","category":"k","id":"c_voice","name":"Lounge","kind":"Voice"}})" },
        { "file attachment has no size in pixels", to_json(Attachment { FileAttachment { "a.txt", "b", 3 } }),
            R"({"File":{"name":"a.txt","blob":"b","size":3}})" },
        { "video attachment", to_json(Attachment { VideoAttachment { "v", "b", 1, 2, 3 } }),
            R"({"Video":{"name":"v","blob":"b","w":1,"h":2,"size":3}})" },
        { "no reasoning", to_json(std::optional<AgentReasoning> {}), "null" },
        { "reasoning", to_json(std::optional<AgentReasoning> { AgentReasoning {} }),
            R"({"route":"model","why":""})" },
        { "reveal a reply", to_json(ChatOperation { all_operations()[4] }),
            R"({"RevealMessage":{"workspace":"w","channel":"c_general","message":"m_2","parent":"m_1"}})" },
        { "call continuation",
            to_json(ChatCallContinuation {
                "w", "c", { true, false, true, false }, { false, true, false, true } }),
            R"({"workspace_id":"w","channel_id":"c","media":{"microphone":true,"camera":false,)"
            R"("screen_share":true,"share_audio":false},"controls":{"microphone_muted":false,)"
            R"("camera_muted":true,"screen_share_paused":false,"share_audio_muted":true}})" },
        { "escapes",
            to_json(ChatOperation { OpenPerson { std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\0", 15) } }),
            R"({"OpenPerson":{"user":"q\"b\\s/\b\f\n\r\t\u0001\u001f)"
            "\x7f"
            R"(\u0000"}})" },
        { "integer extremes",
            to_json(ChatAction { MarkRead { "c", "u", std::numeric_limits<std::int64_t>::min() } }),
            R"({"MarkRead":{"channel":"c","user":"u","count":-9223372036854775808}})" },
        { "largest sizes",
            to_json(Attachment {
                VideoAttachment { "v", "b", 4294967295u, 0, std::numeric_limits<std::uint64_t>::max() } }),
            R"({"Video":{"name":"v","blob":"b","w":4294967295,"h":0,"size":18446744073709551615}})" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE(c.name) names the failing case; every case runs even after a mismatch.
        EXPECT_EQ(c.text, c.want);
    }
}

TEST(Wire, EncodedActionsCarryTheirKind)
{
    // encode_action wraps the JSON payload with kind "chat.action" and leaves operation_type
    // empty.
    auto const action = wire::encode_action(DeleteChannel { .id = "c_general" });
    EXPECT_EQ(action.kind, "chat.action");
    EXPECT_EQ(action.payload, R"({"DeleteChannel":{"id":"c_general"}})");
    EXPECT_FALSE(action.operation_type);
    // Operations carry the kind "chat.operation" and the same externally tagged payload form.
    auto const operation = wire::encode_operation(OpenPerson { .user = "u_lena" });
    EXPECT_EQ(operation.kind, "chat.operation");
    EXPECT_EQ(operation.payload, R"({"OpenPerson":{"user":"u_lena"}})");
}

TEST(Wire, OpenPersonComesBackByteForByte)
{
    std::string_view const text = R"({"OpenPerson":{"user":"u_lena"}})";
    auto const decoded = from_json<ChatOperation>(text);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, ChatOperation { OpenPerson { .user = "u_lena" } });
    // Decoding then encoding, by to_json or by encode_operation, must give back the input text
    // unchanged.
    EXPECT_EQ(to_json(*decoded), text);
    EXPECT_EQ(wire::encode_operation(*decoded).payload, text);
}

// One decoding check: text must decode to want exactly.
struct DecodeCase {
    std::string_view name;
    std::string_view text;
    ChatAction want;
};

TEST(Wire, DecodesActionTexts)
{
    DecodeCase const cases[] = {
        { "plain", R"({"DeleteChannel":{"id":"c_general"}})", DeleteChannel { "c_general" } },
        { "an unknown key is skipped", R"({"DeleteChannel":{"id":"c_general","note":{"x":[1,2.5,null]}}})",
            DeleteChannel { "c_general" } },
        { "white space between tokens", " \n{ \"DeleteChannel\" :\t{ \"id\" : \"c_general\" } }\r\n",
            DeleteChannel { "c_general" } },
        { "array form", R"({"DeleteChannel":["c_general"]})", DeleteChannel { "c_general" } },
        { "keys in any order", R"({"EditMessage":{"ts":5,"text":"t","id":"m","channel":"c"}})",
            EditMessage { "c", "m", "t", 5 } },
        { "no mentions, null parent",
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t","parent":null}})",
            SendMessage { .channel = "c", .id = "m", .author = "a", .ts = 1, .text = "t" } },
        { "optionals left out and null",
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t","attachment":null,)"
            R"("reference":null,"mentions":[]}})",
            SendMessage { .channel = "c", .id = "m", .author = "a", .ts = 1, .text = "t" } },
        { "record fields as arrays",
            R"({"SendMessage":["c","m","a",1,"t",null,{"File":["f","b",2]},[["u",0,3,false]],)"
            R"(["k","i","l",[1,2,"Chars"]]]})",
            SendMessage { .channel = "c",
                .id = "m",
                .author = "a",
                .ts = 1,
                .text = "t",
                .attachment = FileAttachment { "f", "b", 2 },
                .mentions = { Mention { "u", 0, 3, false } },
                .reference = ResourceRef { "k", "i", "l", Span { 1, 2, SpanUnit::Chars } } } },
        { "trailing array elements left out", R"({"SendMessage":["c","m","a",1,"t"]})",
            SendMessage { .channel = "c", .id = "m", .author = "a", .ts = 1, .text = "t" } },
        { "a file's w and h are not its fields",
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t",)"
            R"("attachment":{"File":{"name":"f","blob":"b","size":2,"w":1,"h":1}}}})",
            SendMessage { .channel = "c",
                .id = "m",
                .author = "a",
                .ts = 1,
                .text = "t",
                .attachment = FileAttachment { "f", "b", 2 } } },
        { "agent step defaults",
            R"({"SetAgentWork":{"channel":"c","msg":"m","work":{"since":3,"state":{"state":"waiting","app":"x"},)"
            R"("trace":[{"resource":"r","label":"l","outcome":{"outcome":"asked"}}],"reasoning":{"route":"floor"}}}})",
            SetAgentWork { .channel = "c",
                .msg = "m",
                .work = AgentWork { .state = WorkWaiting { "x" },
                    .since = 3,
                    .reasoning = AgentReasoning { ReasoningRoute::Floor, "" },
                    .trace = { AgentStep { "", 0, "r", "l", StepAsked {} } } } } },
        { "the tag need not come first",
            R"({"SetAgentWork":{"channel":"c","msg":"m","say":null,)"
            R"("work":{"since":3,"state":{"about":"b","did":"a","state":"doing"},"reasoning":null,"trace":[]}}})",
            SetAgentWork { .channel = "c",
                .msg = "m",
                .work = AgentWork { .state = WorkDoing { "a", "b" }, .since = 3 } } },
        { "int64 extremes", R"({"MarkRead":{"channel":"c","user":"u","count":-9223372036854775808}})",
            MarkRead { "c", "u", std::numeric_limits<std::int64_t>::min() } },
        { "int64 largest", R"({"MarkRead":{"channel":"c","user":"u","count":9223372036854775807}})",
            MarkRead { "c", "u", std::numeric_limits<std::int64_t>::max() } },
        { "negative zero", R"({"MarkRead":{"channel":"c","user":"u","count":-0}})",
            MarkRead { "c", "u", 0 } },
        { "uint32 and uint64 largest",
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t",)"
            R"("attachment":{"Video":{"name":"v","blob":"b","w":4294967295,"h":0,"size":18446744073709551615}}}})",
            SendMessage { .channel = "c",
                .id = "m",
                .author = "a",
                .ts = 1,
                .text = "t",
                .attachment
                = VideoAttachment { "v", "b", 4294967295u, 0, std::numeric_limits<std::uint64_t>::max() } } },
        { "escapes and surrogate pairs", R"({"DeleteChannel":{"id":"\u00e9\ud83d\udc4d\"\\\/\n"}})",
            DeleteChannel { "\xC3\xA9\xF0\x9F\x91\x8D\"\\/\n" } },
    };
    // ASSERT stops this test at the first case that fails to decode; SCOPED_TRACE names it.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const decoded = from_json<ChatAction>(c.text);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, c.want);
    }
}

TEST(Wire, DecodesRecordsWithDefaults)
{
    auto const step
        = from_json<AgentStep>(R"({"resource":"r","label":"l","outcome":{"outcome":"refused","why":"w"}})");
    ASSERT_TRUE(step) << step.error().message;
    EXPECT_EQ(*step, (AgentStep { "", 0, "r", "l", StepRefused { "w" } }));

    // A reasoning record without why decodes with why as the empty string.
    auto const reasoning = from_json<AgentReasoning>(R"({"route":"model"})");
    ASSERT_TRUE(reasoning) << reasoning.error().message;
    EXPECT_EQ(*reasoning, (AgentReasoning { ReasoningRoute::Model, "" }));

    // For an optional record, the literal null decodes to nullopt.
    auto const none = from_json<std::optional<AgentReasoning>>("null");
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(*none, std::nullopt);

    auto const some = from_json<std::optional<AgentReasoning>>(R"({"route":"floor","why":"w"})");
    ASSERT_TRUE(some) << some.error().message;
    EXPECT_EQ(*some, (AgentReasoning { ReasoningRoute::Floor, "w" }));

    // Records also decode from the array form at top level, read by position.
    auto const span = from_json<Span>("[3,4,\"Bytes\"]");
    ASSERT_TRUE(span) << span.error().message;
    EXPECT_EQ(*span, (Span { 3, 4, SpanUnit::Bytes }));

    auto const reference = from_json<ResourceRef>(R"(["chat.person","u","Lena"])");
    ASSERT_TRUE(reference) << reference.error().message;
    // Three elements fill kind, id and label, and the left-out span stays nullopt.
    EXPECT_EQ(*reference, (ResourceRef { "chat.person", "u", "Lena", std::nullopt }));

    // Keys may come in any order here, and the unknown "extra" inside media is skipped; an unknown
    // key at the continuation's top level is refused in RefusesBadTexts.
    auto const continuation = from_json<ChatCallContinuation>(
        R"({"controls":{"microphone_muted":true,"camera_muted":false,"screen_share_paused":false,)"
        R"("share_audio_muted":false},"channel_id":"c","workspace_id":"w","media":{"microphone":true,)"
        R"("camera":false,"screen_share":false,"share_audio":false,"extra":1}})");
    ASSERT_TRUE(continuation) << continuation.error().message;
    EXPECT_EQ(*continuation,
        (ChatCallContinuation { "w", "c", { true, false, false, false }, { true, false, false, false } }));
}

using Decoder = std::string (*)(std::string_view);

// decode picks the target type through an error_of instantiation, so one table covers actions,
// operations and single records.
struct ErrorCase {
    std::string_view name;
    Decoder decode;
    std::string_view text;
    std::string_view want; // the message, or its start when it ends in "..."
};

// 100000 opening brackets with nothing closed; the expected depth message shows the limit is hit
// long before the text runs out.
std::string const deep_arrays(100000, '[');

// The same depth check for objects: 100000 repeats of {"a": with no value or closing brace.
std::string deep_objects()
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += R"({"a":)";
    return text;
}

std::string const deep_keys = deep_objects();

// Nests depth arrays inside the unknown key "note", which already sits two levels down. With 62
// arrays the deepest point is 2 + 62 = 64 levels and decodes; with 63 it is 65 and is refused, so
// skipped values count toward the limit too.
std::string nested_ignored(int depth)
{
    return R"({"DeleteChannel":{"id":"c","note":)" + std::string(std::size_t(depth), '[')
        + std::string(std::size_t(depth), ']') + "}}";
}

std::string const too_deep_ignored = nested_ignored(63);
std::string const deep_enough_ignored = nested_ignored(62);

TEST(Wire, RefusesBadTexts)
{
    Decoder const action = &error_of<ChatAction>;
    Decoder const operation = &error_of<ChatOperation>;
    // Messages have fixed forms: "missing field `f`", "unknown variant `v`, expected one of ..."
    // listing the choices in order, and "invalid type at `path`: expected T", where path is a
    // field, an element such as mentions[1], or the type name at top level. Enum spellings are
    // exact, e.g. ChannelKind wants Text but ReasoningRoute wants model. Duplicate keys are
    // refused even inside skipped values. Unsigned and signed fields reject out-of-range,
    // negative, fractional and exponent forms. An array longer than the record's fields is
    // refused, while a shorter one reports the first missing field.
    ErrorCase const cases[] = {
        { "missing ts", action, R"({"SendMessage":{"channel":"c","id":"m","author":"a","text":"t"}})",
            "missing field `ts`" },
        { "missing deafened", action,
            R"({"SetCallState":{"channel":"c","user":"u","talking":true,"muted":false,"audio_only":false}})",
            "missing field `deafened`" },
        { "image without h", action,
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t",)"
            R"("attachment":{"Image":{"name":"n","blob":"b","w":1}}}})",
            "missing field `h`" },
        { "lower-case channel kind", action,
            R"({"CreateChannel":{"workspace":"w","category":"","id":"c","name":"n","kind":"voice"}})",
            "unknown variant `voice`, expected one of `Text`, `Voice`" },
        { "capitalised route", &error_of<AgentReasoning>, R"({"route":"Model"})",
            "unknown variant `Model`, expected one of `model`, `floor`" },
        { "unknown action", action, R"({"Foo":{}})",
            "unknown variant `Foo`, expected one of `SendMessage`, `EditMessage`, `DeleteMessage`, "
            "`AddReaction`, `RemoveReaction`, `PinMessage`, `CreateChannel`, `CreateCategory`, "
            "`RenameCategory`, `DeleteCategory`, `SetCategoryCollapsed`, `ReorderChannel`, `RenameChannel`, "
            "`DeleteChannel`, `ArchiveChannel`, `MarkRead`, `SetAgentWork`, `JoinCall`, `LeaveCall`, "
            "`SetCallState`, `SetScreenShare`, `SetCallTicket`" },
        { "action names are not operations", operation, R"({"DeleteChannel":{"id":"c"}})",
            "unknown variant `DeleteChannel`, expected one of `OpenWorkspace`, `OpenChannel`, "
            "`OpenCategory`, "
            "`RevealMessage`, `OpenPerson`, `ImportAttachment`" },
        { "unknown attachment", action,
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t","attachment":{"Audio":{}}}})",
            "unknown variant `Audio`, expected one of `Image`, `Video`, `File`" },
        { "unknown state", &error_of<AgentWork>, R"({"state":{"state":"busy"},"since":1})",
            "unknown variant `busy`, expected one of `taken`, `waiting`, `doing`, `done`, `refused`" },
        { "state without its tag", &error_of<StoredAgentTransition>, R"({"state":{"did":"x"},"since":1})",
            "missing field `state`" },
        { "doing without about", &error_of<AgentWorkState>, R"({"state":"doing","did":"x"})",
            "missing field `about`" },
        { "refused step without why", &error_of<AgentStepOutcome>, R"({"outcome":"refused"})",
            "missing field `why`" },
        { "tag is not a string", &error_of<AgentStepOutcome>, R"({"outcome":1})",
            "invalid type at `outcome`: expected string" },
        { "continuation with an extra key", &error_of<ChatCallContinuation>,
            R"({"workspace_id":"w","channel_id":"c","media":{"microphone":true,"camera":false,)"
            R"("screen_share":false,"share_audio":false},"controls":{"microphone_muted":true,"camera_muted":false,)"
            R"("screen_share_paused":false,"share_audio_muted":false},"note":1})",
            "unknown field `note`, expected one of `workspace_id`, `channel_id`, `media`, `controls`" },
        { "continuation without controls", &error_of<ChatCallContinuation>,
            R"({"workspace_id":"w","channel_id":"c","media":[true,true,true,true]})",
            "missing field `controls`" },
        { "duplicate field", action, R"({"DeleteChannel":{"id":"a","id":"b"}})", "duplicate field `id`" },
        { "duplicate variant", action, R"({"DeleteChannel":{"id":"a"},"DeleteChannel":{"id":"a"}})",
            "duplicate field `DeleteChannel`" },
        { "duplicate inside a skipped value", action, R"({"DeleteChannel":{"id":"a","note":{"x":1,"x":1}}})",
            "duplicate field `x`" },
        { "two variants", action, R"({"DeleteChannel":{"id":"a"},"DeleteCategory":{"id":"a"}})",
            "expected one variant key at `ChatAction`, found 2" },
        { "no variant", action, "{}", "expected one variant key at `ChatAction`, found 0" },
        { "bare variant name", action, R"("DeleteChannel")",
            "invalid type at `ChatAction`: expected object" },
        { "variant body not a record", action, R"({"DeleteChannel":"c"})",
            "invalid type at `DeleteChannel`: expected object or array" },
        { "too many array elements", action, R"({"DeleteChannel":["c","d"]})",
            "too many elements at `DeleteChannel`: expected at most 1" },
        { "too few array elements", action, R"({"DeleteChannel":[]})", "missing field `id`" },
        { "u32 too large", action,
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t",)"
            R"("attachment":{"Image":{"name":"n","blob":"b","w":4294967296,"h":1}}}})",
            "invalid type at `w`: expected u32" },
        { "u32 negative", &error_of<Attachment>, R"({"Image":{"name":"n","blob":"b","w":1,"h":-1}})",
            "invalid type at `h`: expected u32" },
        { "u32 as a float", &error_of<Attachment>, R"({"Image":{"name":"n","blob":"b","w":1.0,"h":1}})",
            "invalid type at `w`: expected u32" },
        { "u32 with an exponent", &error_of<Attachment>, R"({"Image":{"name":"n","blob":"b","w":1e2,"h":1}})",
            "invalid type at `w`: expected u32" },
        { "u64 too large", &error_of<Attachment>,
            R"({"File":{"name":"n","blob":"b","size":18446744073709551616}})",
            "invalid type at `size`: expected u64" },
        { "u64 negative", &error_of<Span>, R"({"start":-1,"end":0,"unit":"Chars"})",
            "invalid type at `start`: expected u64" },
        { "i64 too large", action, R"({"MarkRead":{"channel":"c","user":"u","count":9223372036854775808}})",
            "invalid type at `count`: expected i64" },
        { "i64 too small", action, R"({"MarkRead":{"channel":"c","user":"u","count":-9223372036854775809}})",
            "invalid type at `count`: expected i64" },
        { "number as a string", action, R"({"MarkRead":{"channel":"c","user":"u","count":"1"}})",
            "invalid type at `count`: expected i64" },
        { "bool as a number", action, R"({"PinMessage":{"channel":"c","msg":"m","pinned":1}})",
            "invalid type at `pinned`: expected bool" },
        { "null for a required string", action, R"({"DeleteChannel":{"id":null}})",
            "invalid type at `id`: expected string" },
        { "null mentions", action,
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t","mentions":null}})",
            "invalid type at `mentions`: expected array" },
        { "bad mention", action,
            R"({"SendMessage":{"channel":"c","id":"m","author":"a","ts":1,"text":"t","mentions":[["u",0,1,false],7]}})",
            "invalid type at `mentions[1]`: expected object or array" },
        { "bad trace step", &error_of<AgentWork>,
            R"({"state":{"state":"taken"},"since":1,"trace":[{"resource":"r","outcome":{"outcome":"asked"}}]})",
            "missing field `label`" },
        { "reasoning of the wrong type", &error_of<std::optional<AgentReasoning>>, "1",
            "invalid type at `AgentReasoning`: expected object or array" },
        { "empty text", action, "", "malformed JSON: ..." },
        { "unterminated", action, R"({"DeleteChannel":{"id":"c")", "malformed JSON: ..." },
        { "trailing text", operation, R"({"OpenPerson":{"user":"u"}} x)", "malformed JSON: ..." },
        { "second value", operation, R"({"OpenPerson":{"user":"u"}}{})", "malformed JSON: ..." },
        { "trailing comma", operation, R"({"OpenPerson":{"user":"u",}})", "malformed JSON: ..." },
        { "comment", operation, R"({"OpenPerson":{"user":"u"}}/**/)", "malformed JSON: ..." },
        { "single quotes", operation, R"({'OpenPerson':{'user':'u'}})", "malformed JSON: ..." },
        { "lone surrogate", operation, R"({"OpenPerson":{"user":"\ud800"}})", "malformed JSON: ..." },
        { "raw control character", operation, "{\"OpenPerson\":{\"user\":\"a\nb\"}}", "malformed JSON: ..." },
        { "not UTF-8", operation, "{\"OpenPerson\":{\"user\":\"\xff\"}}", "malformed JSON: ..." },
        { "number overflow", operation, R"({"OpenPerson":{"user":1e999}})", "malformed JSON: ..." },
        { "deep arrays", action, deep_arrays, "malformed JSON: nested deeper than 64 levels" },
        { "deep objects", action, deep_keys, "malformed JSON: nested deeper than 64 levels" },
        { "deep inside a skipped value", action, too_deep_ignored,
            "malformed JSON: nested deeper than 64 levels" },
        { "just deep enough", action, deep_enough_ignored, "decoded" },
    };
    // Each case checks the message and then checks that the message itself can be carried on the
    // wire.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const got = c.decode(c.text);
        // A want ending in "..." is a prefix: got must start with it and have more after it, so
        // the malformed-JSON detail is never empty.
        if (c.want.ends_with("...")) {
            std::string_view const start = c.want.substr(0, c.want.size() - 3);
            EXPECT_TRUE(got.starts_with(start)) << got;
            EXPECT_GT(got.size(), start.size()) << got;
        } else {
            EXPECT_EQ(got, c.want);
        }
        // The message goes to logs and dialogs whatever the input was, so it is UTF-8 itself.
        ChatOperation const shown = OpenPerson { got };
        // Had the message held bytes that are not UTF-8, encoding would write U+FFFD and the
        // decoded OpenPerson would differ from shown.
        EXPECT_EQ(from_json<ChatOperation>(to_json(shown)), shown) << got;
    }
}

// One UTF-8 case: the raw bytes go in as a user id, and want is what decoding returns.
struct Utf8Case {
    std::string_view name;
    std::string_view bytes;
    std::string_view want; // what comes back
    std::string_view written = {}; // between the quotes, when it differs from `want`
};

TEST(Wire, WritesUFFFDForBytesThatAreNotUtf8)
{
    // The three-byte UTF-8 form of U+FFFD, the replacement written for invalid input.
    constexpr std::string_view fffd = "\xEF\xBF\xBD";
    // Each byte that starts no valid sequence becomes its own U+FFFD, so an overlong or surrogate
    // three-byte form gives three replacements. A valid prefix cut short gives one, e.g.
    // "a\xE2\x82" becomes "a" plus one U+FFFD. The largest code point passes unchanged, and the
    // last case shows the replacement then the quote and newline escapes.
    Utf8Case const cases[] = {
        { "valid text is kept", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x91\x8D",
            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x91\x8D" },
        { "stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz" },
        { "invalid lead bytes", "\xC0\xC1\xF5\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "truncated at the end", "a\xE2\x82", "a\xEF\xBF\xBD" },
        { "truncated before ASCII", "\xF0\x9F\x91z", "\xEF\xBF\xBDz" },
        { "overlong three bytes", "\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF" },
        { "bad byte next to escapes", "\xFF\"\n", "\xEF\xBF\xBD\"\n", "\xEF\xBF\xBD\\\"\\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ChatOperation const operation = OpenPerson { std::string(c.bytes) };
        std::string const text = to_json(operation);
        // An empty written means the encoded string body is just want.
        std::string_view const written = c.written.empty() ? c.want : c.written;
        EXPECT_EQ(text, R"({"OpenPerson":{"user":")" + std::string(written) + "\"}}");
        auto const decoded = from_json<ChatOperation>(text);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(std::get<OpenPerson>(*decoded).user, c.want);
        // The decoded value equals the original exactly when no replacement was made, so a lossy
        // write is always visible.
        EXPECT_EQ(c.want.find(fffd) == std::string_view::npos, *decoded == operation);
    }
}

TEST(WireDeathTest, StopPrintsItsMessageAndAborts)
{
    // wire::stop must end the process; EXPECT_DEATH runs it in a child and matches the given text,
    // as a regular expression, against what the child writes to stderr.
    EXPECT_DEATH(wire::stop("ChatOperation is always serializable"), "ChatOperation is always serializable");
}

} // namespace
