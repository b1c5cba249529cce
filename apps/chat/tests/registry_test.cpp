/*
 * Tests the chat's action registry against the seeded demonstration document. It covers resolving
 * addresses such as "chat.channel:<id>" into resources with labels, children and state-dependent
 * actions, and building wire actions from an action plus its "value" argument. It also covers
 * @-mention detection, size limits on the resource tree, decoding, dispatch through an ActionHost,
 * and operation handling for navigation and imports. context() fixes the local user, workspace,
 * clock and id source, so built actions compare equal to literal expectations. The usual path is
 * resolve_resource, find_action, build with ActionArgs, then wire::from_json back to a ChatAction
 * or ChatOperation.
 */
#include "doc_testing.h"

#include <actions/operations.h>
#include <actions/registry.h>
#include <actions/wire.h>
#include <doc/apply.h>
#include <doc/queries.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace chat {
namespace {

using vrel_actions::ActionArgs;
using vrel_actions::OperationType;
using vrel_actions::Resource;

RegistryContext context()
{
    RegistryContext c;
    c.local_user = "u_me";
    c.selected_workspace = "ws_acme";
    // The clock returns a constant, so every built timestamp equals 1782480000.
    c.now = [] { return std::int64_t { 1782480000 }; };
    // Ids are the prefix plus "new", which gives c_new, cat_new and m_new in the expectations
    // below.
    c.ids = [](std::string_view prefix) { return std::string(prefix) + "new"; };
    return c;
}

std::vector<std::string> action_ids(Resource const& resource)
{
    std::vector<std::string> ids;
    for (auto const& action : resource.actions())
        ids.push_back(action.id());
    return ids;
}

ChatAction built_action(Resource const& resource, std::string_view id, std::string value = {})
{
    auto const* chosen = resource.find_action(id);
    EXPECT_TRUE(chosen) << id;
    // Passes the text under "value" and decodes the payload JSON back to a ChatAction, so it can
    // be compared with a literal.
    auto const encoded = chosen->build(ActionArgs().set("value", std::move(value)));
    return wire::from_json<ChatAction>(encoded->payload).value();
}

TEST(Registry, ResolvesAddressesOfTheDocument)
{
    Document doc = testing::demo_document();
    struct Case {
        std::string address;
        std::optional<std::string> label;
    };
    // An address resolves only when its target exists. Text channels are labelled "# name" and
    // voice channels get a speaker sign. Only a voice channel has a call. Attachments resolve only
    // for messages that have one, and reactions only for emoji present, labelled "emoji · count".
    // Message labels are the author's name, a colon and the text, with long text cut short.
    Case const cases[] = {
        { "chat.people", "People" },
        { "chat.workspace:ws_acme", "Acme Design" },
        { "chat.channel:c_crit", "# design-crit" },
        { "chat.channel:c_huddle", "🔊 Design Huddle" },
        { "chat.category:cat_acme_voice", "Voice" },
        { "chat.person:u_lena", "Lena Moss" },
        { "chat.call:c_huddle", "Call: 🔊 Design Huddle" },
        { "chat.call:c_crit", std::nullopt },
        { "chat.attachment:m_concept", "call-overlay-v3.png" },
        { "chat.attachment:m_me1", std::nullopt },
        { "chat.reaction:m_otto:👍", "👍 · 2" },
        { "chat.reaction:m_otto:🎉", std::nullopt },
        { "chat.message:m_reply1",
            "Otto Reed: Should the chips show a mic-level ring when someone's talking?" },
        { "chat.message:m_concept",
            "Lena Moss: Here's the frame — the host tile keeps the live camera, everyone else co" },
        { "chat.message:m_gone", std::nullopt },
        { "chat.workspace:ws_gone", std::nullopt },
        { "chat.unknown:x", std::nullopt },
        { "", std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.address);
        auto const resource = resolve_resource(doc, context(), c.address);
        // A missing label means the address must not resolve at all.
        ASSERT_EQ(resource.has_value(), c.label.has_value());
        if (resource) {
            EXPECT_EQ(resource->label(), *c.label);
            EXPECT_EQ(resource->address(), c.address);
        }
    }
    EXPECT_EQ(resolve_resource(doc, context(), "chat.channel:c_huddle")->children().at(0).address(),
        "chat.call:c_huddle");
    auto const message = resolve_resource(doc, context(), "chat.message:m_concept");
    std::vector<std::string> children;
    for (Resource const& child : message->children())
        children.push_back(child.address());
    // A message's children are its attachment first, then one resource per reaction.
    EXPECT_EQ(children,
        (std::vector<std::string> {
            "chat.attachment:m_concept", "chat.reaction:m_concept:❤️", "chat.reaction:m_concept:🔥" }));
}

TEST(Registry, LabelsFallBackForBlankNames)
{
    Document doc = testing::demo_document();
    // A blank voice channel name gives the label "🔊 channel". A blank message from an unknown
    // author is labelled with the raw author id and the attachment's file name.
    apply_action(doc, CreateChannel { "ws_acme", "", "c_blank", "   ", ChannelKind::Voice });
    apply_action(doc,
        SendMessage { "c_crit", "m_img", "u_ghost", 1, "  ", {},
            ImageAttachment { "shot.png", std::string(64, 'a'), 2, 2 }, {}, {} });
    EXPECT_EQ(resolve_resource(doc, context(), "chat.channel:c_blank")->label(), "🔊 channel");
    EXPECT_EQ(resolve_resource(doc, context(), "chat.message:m_img")->label(), "u_ghost: shot.png");
}

TEST(Registry, ActionsFollowTheState)
{
    Document doc = testing::demo_document();
    RegistryContext const c = context();
    // Before the local user joins, the call offers only open and join. After JoinCall, the in-call
    // actions replace join.
    EXPECT_EQ(action_ids(*resolve_resource(doc, c, "chat.call:c_huddle")),
        (std::vector<std::string> { "open", "join" }));
    apply_action(doc, JoinCall { "c_huddle", "u_me" });
    auto const call = *resolve_resource(doc, c, "chat.call:c_huddle");
    EXPECT_EQ(
        action_ids(call), (std::vector<std::string> { "open", "leave", "mute", "deafen", "audio-only" }));
    EXPECT_EQ(built_action(call, "mute"),
        ChatAction(SetCallState { "c_huddle", "u_me", false, true, false, false }));
    EXPECT_EQ(built_action(call, "audio-only"),
        ChatAction(SetCallState { "c_huddle", "u_me", true, false, false, true }));
    // Applying the built mute changes the third action from mute to unmute.
    apply_action(doc, std::get<SetCallState>(built_action(call, "mute")));
    EXPECT_EQ(action_ids(*resolve_resource(doc, c, "chat.call:c_huddle"))[2], "unmute");

    EXPECT_EQ(action_ids(*resolve_resource(doc, c, "chat.channel:c_crit")),
        (std::vector<std::string> { "open", "post", "attach", "rename", "archive", "mark-read", "delete" }));
    EXPECT_EQ(built_action(*resolve_resource(doc, c, "chat.channel:c_crit"), "mark-read"),
        ChatAction(MarkRead { "c_crit", "u_me", 8 }));
    EXPECT_EQ(action_ids(*resolve_resource(doc, c, "chat.category:cat_acme_main")),
        (std::vector<std::string> { "open", "rename", "collapse", "delete" }));
    EXPECT_EQ(action_ids(*resolve_resource(doc, c, "chat.message:m_me1")),
        (std::vector<std::string> { "open", "edit", "react", "pin", "delete" }));
    EXPECT_EQ(action_ids(*resolve_resource(doc, c, "chat.reaction:m_otto:👍")),
        (std::vector<std::string> { "open-message", "remove" }));

    // Across these resources, delete is the only destructive action.
    for (std::string address :
        { "chat.channel:c_crit", "chat.category:cat_acme_main", "chat.message:m_me1" }) {
        auto const resource = resolve_resource(doc, c, address);
        for (auto const& action : resource->actions())
            EXPECT_EQ(action.is_destructive(), action.id() == "delete") << address << " " << action.id();
    }
    auto const channel = resolve_resource(doc, c, "chat.channel:c_crit");
    EXPECT_EQ(channel->find_action("attach")->operation_type(), OperationType::Effect);
    EXPECT_EQ(channel->find_action("open")->operation_type(), OperationType::View);
    EXPECT_EQ(channel->find_action("post")->operation_type(), OperationType::Edit);
}

TEST(Registry, ParameterisedActionsBuildFromTheirArgument)
{
    Document doc = testing::demo_document();
    RegistryContext const c = context();
    auto const workspace = *resolve_resource(doc, c, "chat.workspace:ws_acme");
    // Blank names fall back to "new-channel" or "New Category", and padded names are trimmed. Edit
    // text keeps its spaces, while a reaction's emoji is trimmed. Time comes from the context
    // clock.
    EXPECT_EQ(built_action(workspace, "new-channel", ""),
        ChatAction(CreateChannel { "ws_acme", "", "c_new", "new-channel", ChannelKind::Text }));
    EXPECT_EQ(built_action(workspace, "new-category", "  "),
        ChatAction(CreateCategory { "ws_acme", "cat_new", "New Category" }));
    EXPECT_EQ(built_action(workspace, "new-channel", " ops "),
        ChatAction(CreateChannel { "ws_acme", "", "c_new", "ops", ChannelKind::Text }));
    auto const message = *resolve_resource(doc, c, "chat.message:m_me1");
    EXPECT_EQ(built_action(message, "edit", " spaced "),
        ChatAction(EditMessage { "c_crit", "m_me1", " spaced ", 1782480000 }));
    EXPECT_EQ(
        built_action(message, "react", " 🎯 "), ChatAction(AddReaction { "c_crit", "m_me1", "🎯", "u_me" }));

    // The text "@lena moss" matches case-insensitively at byte 0 with length 10.
    auto const post
        = built_action(*resolve_resource(doc, c, "chat.channel:c_crit"), "post", "@lena moss have a look");
    EXPECT_EQ(post,
        ChatAction(SendMessage { "c_crit", "m_new", "u_me", 1782480000, "@lena moss have a look",
            std::nullopt, std::nullopt, { Mention { "u_lena", 0, 10, false } }, std::nullopt }));
    auto const channel = resolve_resource(doc, c, "chat.channel:c_crit");
    // attach builds an operation rather than an action, with the path trimmed, so its payload
    // decodes as a ChatOperation.
    auto const import = channel->find_action("attach")->build(ActionArgs().set("value", " /tmp/a.png "));
    EXPECT_EQ(wire::from_json<ChatOperation>(import->payload).value(),
        ChatOperation(ImportAttachment { "c_crit", "/tmp/a.png" }));
}

TEST(Mentions, DetectedWhereAnAtSignStartsAName)
{
    // The candidate's third field is carried into the Mention's last field, as the bot case shows.
    std::vector<MentionCandidate> const people {
        { "u_lena_short", "Lena", false },
        { "u_lena", "Lena Moss", false },
        { "u_bot", "Build Bot", true },
        { "u_emile", "Émile", false },
        { "u_empty", "", false },
    };
    struct Case {
        std::string text;
        std::vector<Mention> found;
    };
    // An @ must start the text or follow white space. The name must end before anything that is
    // not a letter or digit. The longest name wins, matching ignores case, and an empty name never
    // matches. Offsets and lengths are in bytes: "@ÉMILE" is 7 because É takes 2 bytes, and "İ
    // @Lena" starts at 3 for the same reason.
    Case const cases[] = {
        { "@lena moss hi", { { "u_lena", 0, 10, false } } },
        { "hi @Lena, and @Lena Moss.", { { "u_lena_short", 3, 5, false }, { "u_lena", 14, 10, false } } },
        { "mail@Lena", {} },
        { "@Lenax", {} },
        { "@Lena2", {} },
        { "@lena\tthere", { { "u_lena_short", 0, 5, false } } },
        { "ask\n@build bot", { { "u_bot", 4, 10, true } } },
        { "@ÉMILE!", { { "u_emile", 0, 7, false } } },
        { "@", {} },
        { "@ @Lena", { { "u_lena_short", 2, 5, false } } },
        // Lower-casing "İ" changes its length, so the text is matched as it is.
        { "İ @lena", {} },
        { "İ @Lena", { { "u_lena_short", 3, 5, false } } },
        // Bytes that are not UTF-8 leave the text as it is too.
        { std::string("\xff @Lena"), { { "u_lena_short", 2, 5, false } } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detect_mentions(c.text, people), c.found);
    }
}

TEST(Registry, TheTreeKeepsItsBudgets)
{
    Document doc;
    // 10 workspaces, 80 channels and a category in ws_5, and 30 people. The tree keeps only the
    // selected workspace and People. It lists 71 workspace children, the last still a channel, and
    // 23 people.
    for (int w = 0; w < 10; ++w)
        write_workspace(doc,
            Workspace {
                "ws_" + std::to_string(w), "W" + std::to_string(w), "W", 0, static_cast<std::uint32_t>(w) });
    for (int c = 0; c < 80; ++c)
        apply_action(
            doc, CreateChannel { "ws_5", "", "c_" + std::to_string(100 + c), "x", ChannelKind::Text });
    apply_action(doc, CreateCategory { "ws_5", "cat_x", "X" });
    for (int p = 0; p < 30; ++p)
        write_person(
            doc, Person { "u_" + std::to_string(100 + p), "P", "P", 0, PersonStatus::Online, false });
    RegistryContext c = context();
    c.selected_workspace = "ws_5";
    auto const tree = resource_tree(doc, c);
    ASSERT_EQ(tree.size(), 2U);
    EXPECT_EQ(tree[0].address(), "chat.workspace:ws_5");
    EXPECT_EQ(tree[0].children().size(), 71U);
    EXPECT_EQ(tree[0].children().back().kind(), "chat.channel");
    EXPECT_EQ(tree[1].address(), "chat.people");
    EXPECT_EQ(tree[1].children().size(), 23U);

    Document const demo = testing::demo_document();
    auto const demo_tree = resource_tree(demo, context());
    ASSERT_EQ(demo_tree.size(), 4U);
    std::vector<std::string> kinds;
    for (Resource const& child : demo_tree[0].children())
        kinds.push_back(child.kind());
    // In the demonstration workspace, the six channels come before the two categories.
    EXPECT_EQ(kinds,
        (std::vector<std::string> { "chat.channel", "chat.channel", "chat.channel", "chat.channel",
            "chat.channel", "chat.channel", "chat.category", "chat.category" }));
}

TEST(Registry, TheDecoderAppliesOrNamesTheFault)
{
    vrel_actions::ActionRegistry registry;
    register_chat_actions(registry);
    Document doc = testing::demo_document();
    // A decoded PinMessage is not read-only, changes the document, and pins m_me1 when applied.
    auto decoded = registry.decode(wire::encode_action(PinMessage { "c_crit", "m_me1", true }));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded.value()->is_read_only());
    EXPECT_TRUE(decoded.value()->changes_document());
    ASSERT_TRUE(decoded.value()->apply(doc));
    EXPECT_TRUE(find_message_anywhere(doc, "m_me1")->pinned);

    auto const bad
        = registry.decode(vrel_actions::EncodedAction { "chat.action", R"({"PinMessage":{"channel":"c"}})" });
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, vrel_actions::ErrorCode::Decode);
    EXPECT_NE(bad.error().message.find("missing field `msg`"), std::string::npos) << bad.error().message;
    EXPECT_EQ(registry.decode(vrel_actions::EncodedAction { "chat.other", "{}" }).error().code,
        vrel_actions::ErrorCode::UnknownKind);
}

TEST(Dispatch, DescribesAppliesAndReports)
{
    EXPECT_EQ(describe_action(SendMessage { "c_crit", "m_1", "u_me", 1, "x", {}, {}, {}, {} }),
        (ActionDescription { "Send message", "chat.message:m_1", "Message" }));
    // ArchiveChannel with false is described as unarchiving. Targets are addresses of the affected
    // entity.
    EXPECT_EQ(describe_action(ArchiveChannel { "c_x", false }),
        (ActionDescription { "Unarchive channel", "chat.channel:c_x", "c_x" }));
    EXPECT_EQ(describe_action(SetScreenShare { "c_v", "u", true }),
        (ActionDescription { "Start presenting", "chat.call:c_v", "c_v" }));
    EXPECT_EQ(describe_action(CreateCategory { "ws", "cat_1", "A" }).target, "chat.category:cat_1");

    ActionHost host;
    register_chat_actions(host.registry);
    Document doc = testing::demo_document();
    vrel_actions::ActionContext caller;
    // Dispatch replaces the caller's label with the action's own label and keeps other values such
    // as origin.
    caller.values["label"] = "overridden?";
    caller.values["origin"] = "test";
    // A successful dispatch leaves exactly one journal report and one transport copy.
    EXPECT_TRUE(dispatch_chat_action(host, doc, PinMessage { "c_crit", "m_me1", true }, caller));
    ASSERT_EQ(host.journal.reports().size(), 1U);
    EXPECT_EQ(host.journal.reports()[0].label, "Pin message");
    EXPECT_TRUE(host.journal.reports()[0].changed());
    ASSERT_EQ(host.transport.copies().size(), 1U);
    EXPECT_EQ(host.transport.copies()[0].context.values.at("label"), "Pin message");
    EXPECT_EQ(host.transport.copies()[0].context.values.at("origin"), "test");

    ActionHost empty;
    // A host with no registered chat actions cannot decode the action, so dispatch returns false
    // and records one warning.
    EXPECT_FALSE(dispatch_chat_action(empty, doc, PinMessage { "c_crit", "m_me1", false }));
    ASSERT_EQ(empty.warnings.size(), 1U);
    EXPECT_TRUE(empty.warnings[0].starts_with("action dispatch failed"));
}

TEST(Operations, ChecksAnswerTheirTexts)
{
    Document doc = testing::demo_document();
    auto const op = [](ChatOperation const& o) { return wire::encode_operation(o); };
    struct Case {
        char const* name;
        OperationType type;
        vrel_actions::EncodedAction operation;
        bool import_accepts;
        std::optional<std::string> error;
        OperationOutcome outcome;
    };
    // Another kind gives NotHandled. An import must be an Effect, and its path is checked before
    // the conversation exists, with the callback asked last. Untyped navigation is NotHandled, and
    // navigation as an Effect is an error. A target that is missing, or not in the named
    // workspace, reports that it no longer exists.
    Case const cases[] = {
        { "another kind", OperationType::View, { "chat.action", "{}" }, true, {},
            OperationOutcome::NotHandled },
        { "bad variant", OperationType::View, { "chat.operation", R"({"Fly":{}})" }, true,
            "unknown variant `Fly`, expected one of `OpenWorkspace`, `OpenChannel`, `OpenCategory`, "
            "`RevealMessage`, "
            "`OpenPerson`, `ImportAttachment`",
            {} },
        { "import as view", OperationType::View, op(ImportAttachment { "c_gone", "" }), true,
            "attachment import requires an Effect operation", {} },
        { "empty path first", OperationType::Effect, op(ImportAttachment { "c_gone", "" }), true,
            "attachment path is empty", {} },
        { "import into nothing", OperationType::Effect, op(ImportAttachment { "c_gone", "/a" }), true,
            "conversation no longer exists", {} },
        { "import declined", OperationType::Effect, op(ImportAttachment { "c_crit", "/a" }), false,
            "attachment import was not accepted", {} },
        { "import started", OperationType::Effect, op(ImportAttachment { "c_crit", "/a" }), true, {},
            OperationOutcome::Handled },
        { "untyped navigation", OperationType::None, op(OpenChannel { "ws_acme", "c_crit" }), true, {},
            OperationOutcome::NotHandled },
        { "navigation as effect", OperationType::Effect, op(OpenChannel { "ws_acme", "c_crit" }), true,
            "Chat navigation requires a View operation", {} },
        { "missing workspace", OperationType::View, op(OpenWorkspace { "ws_gone" }), true,
            "workspace no longer exists", {} },
        { "channel of another workspace", OperationType::View, op(OpenChannel { "ws_vrel", "c_crit" }), true,
            "conversation no longer exists", {} },
        { "missing category", OperationType::View, op(OpenCategory { "ws_acme", "cat_vrel_eng" }), true,
            "category no longer exists", {} },
        { "missing message", OperationType::View, op(RevealMessage { "ws_acme", "c_crit", "m_gone", {} }),
            true, "message no longer exists", {} },
        { "missing person", OperationType::View, op(OpenPerson { "u_gone" }), true, "person no longer exists",
            {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Navigation navigation { .workspace = "ws_acme", .channel = "c_general" };
        Navigation const before = navigation;
        auto const result = handle_operation(c.type, c.operation, doc, {}, navigation,
            [&](std::string_view, std::string_view) { return c.import_accepts; });
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
        } else {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result.value(), c.outcome);
        }
        // No case here changes the selection, not even a handled import.
        EXPECT_EQ(navigation, before);
    }
}

TEST(Operations, NavigationChangesTheSelection)
{
    Document doc = testing::demo_document();
    auto const run = [&](ChatOperation const& o, Navigation& navigation) {
        // Passes u_me and u_lena as the workspace's people, and no import callback.
        auto const result = handle_operation(
            OperationType::View, wire::encode_operation(o), doc, { "u_me", "u_lena" }, navigation, nullptr);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result.value(), OperationOutcome::Handled);
    };
    Navigation n { .workspace = "ws_vrel", .channel = "c_kernel", .inbox = true, .thread = "m_x" };
    run(OpenChannel { "ws_acme", "c_crit" }, n);
    // OpenChannel resets every other field to its default, clearing inbox and thread.
    EXPECT_EQ(n, (Navigation { .workspace = "ws_acme", .channel = "c_crit" }));

    // With a thread root, the root becomes the thread and the message is revealed. The right panel
    // shows, following the latest stops, and the keyboard goes to the thread reply. Without a
    // root, the thread is cleared.
    run(RevealMessage { "ws_acme", "c_crit", "m_reply2", "m_concept" }, n);
    EXPECT_EQ(n.thread, "m_concept");
    EXPECT_EQ(n.revealed, "m_reply2");
    EXPECT_TRUE(n.right_panel_shown);
    EXPECT_FALSE(n.follow_latest);
    EXPECT_EQ(n.keyboard, KeyboardTarget::ThreadReply);
    run(RevealMessage { "ws_acme", "c_crit", "m_me1", std::nullopt }, n);
    EXPECT_FALSE(n.thread);

    // The voice category leaves no channel selected, while the main category selects c_general.
    run(OpenCategory { "ws_acme", "cat_acme_voice" }, n);
    EXPECT_FALSE(n.channel);
    run(OpenCategory { "ws_acme", "cat_acme_main" }, n);
    EXPECT_EQ(n.channel, "c_general");

    run(OpenWorkspace { "ws_jam" }, n);
    EXPECT_EQ(n.workspace, "ws_jam");
    EXPECT_FALSE(n.channel);

    // Felix is not among the workspace's people: his first conversation is selected.
    run(OpenPerson { "u_felix" }, n);
    EXPECT_EQ(n.workspace, "ws_acme");
    EXPECT_EQ(n.channel, "c_crit");
    EXPECT_TRUE(n.right_panel_shown);
    Navigation kept { .workspace = "ws_jam" };
    run(OpenPerson { "u_lena" }, kept);
    EXPECT_EQ(kept.workspace, "ws_jam");
}

} // namespace
} // namespace chat
