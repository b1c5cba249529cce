/*
 * Tests ChatSearchProvider, which is built from the search_source of a Document and answers
 * queries with a SearchPage of hits. Each hit has a key such as "chat.channel:id" and a
 * SearchResult that carries a section, title, subtitle and kind label. Every test makes its edits
 * with apply_action or put before it builds the provider, because the provider only sees the
 * source taken at construction. The tests cover sectioning, fallback titles, matching inside words
 * and on misspellings, hiding messages whose channel is not in the source, the 256-hit cap, cursor
 * paging, and resolving a key to a resource with one "open" view action.
 */
#include "doc_testing.h"

#include <actions/wire.h>
#include <doc/apply.h>
#include <search.h>

#include <gtest/gtest.h>

namespace chat {
namespace {

// Collects hit keys in page order, so a whole result list can be compared with a single EXPECT_EQ.
std::vector<std::string> keys(vrel_ui::SearchPage const& page)
{
    std::vector<std::string> out;
    for (auto const& hit : page.hits)
        out.push_back(hit.key);
    return out;
}

// Returns the first hit whose key matches, or nullopt when the page has no such key.
std::optional<vrel_ui::SearchHit> hit(vrel_ui::SearchPage const& page, std::string_view key)
{
    for (auto const& h : page.hits) {
        if (h.key == key)
            return h;
    }
    return std::nullopt;
}

TEST(ChatSearch, EntriesByTheirSection)
{
    Document doc = testing::demo_document();
    // Adds a second channel named "general" in another workspace, so the "general" query must
    // return both channels and tell them apart by subtitle.
    apply_action(doc, CreateChannel { "ws_vrel", "", "c_general2", "general", ChannelKind::Text });
    // An image message whose text is only spaces; the test expects the image's file name to become
    // the hit's title.
    apply_action(doc,
        SendMessage { "c_random", "m_img", "u_lena", 5, "  ", {},
            ImageAttachment { "sunset.png", std::string(64, 'a'), 2, 2 }, {}, {} });
    // A message with empty text and no attachment; the test expects the title "Attachment" for it.
    apply_action(doc, SendMessage { "c_random", "m_blank", "u_lena", 6, "", {}, {}, {}, {} });
    // Sets the agent flag on u_cleo, so her person hit is labelled "Agent" while u_otto keeps
    // "Person".
    put(doc, row(doc, "users", "u_cleo").id(), "agent", true);
    ChatSearchProvider const provider(search_source(doc));
    EXPECT_EQ(provider.name(), "Chat");

    auto const general = provider.query("general", 50);
    auto const acme = hit(general, "chat.channel:c_general");
    auto const vrel = hit(general, "chat.channel:c_general2");
    ASSERT_TRUE(acme && vrel);
    // The channel subtitle joins the workspace name and the channel topic with " · ". Activating
    // the hit gives the key with "#open" appended.
    EXPECT_EQ(acme->result,
        (vrel_ui::SearchResult { "Conversations", "#general", "Acme Design · Company-wide announcements",
            std::nullopt, "chat.channel:c_general#open" }));
    // The c_general2 subtitle is only the workspace name, with no " · " part.
    EXPECT_EQ(vrel->result.subtitle, "Vrel Core");

    EXPECT_EQ(hit(provider.query("sunset", 10), "chat.message:m_img")->result.title, "sunset.png");
    EXPECT_EQ(hit(provider.query("lena", 50), "chat.message:m_blank")->result.title, "Attachment");
    auto const cleo = hit(provider.query("cleo", 10), "chat.person:u_cleo");
    ASSERT_TRUE(cleo);
    EXPECT_EQ(cleo->result.kind_label, "Agent");
    EXPECT_EQ(hit(provider.query("otto", 10), "chat.person:u_otto")->result.kind_label, "Person");
    auto const category = hit(provider.query("engineering", 10), "chat.category:cat_vrel_eng");
    ASSERT_TRUE(category);
    // A category subtitle gives the workspace and then the category's expanded state.
    EXPECT_EQ(category->result.subtitle, "Vrel Core · expanded");
    auto const message = hit(provider.query("filmstrip", 10), "chat.message:m_open");
    ASSERT_TRUE(message);
    // A message subtitle gives the author's display name, the channel and the workspace.
    EXPECT_EQ(message->result.subtitle, "Lena Moss · #design-crit · Acme Design");
    EXPECT_EQ(message->result.section, "Messages");
}

TEST(ChatSearch, FindsWordsInsideAndMisspeltFragments)
{
    ChatSearchProvider const provider(search_source(testing::demo_document()));
    // Two words found inside one message's text match only that message.
    EXPECT_EQ(
        keys(provider.query("accent ring", 10)), (std::vector<std::string> { "chat.message:m_reply2" }));
    // A query with two letters swapped still finds something.
    EXPECT_FALSE(keys(provider.query("filmstirp", 10)).empty());
    // A prefix finds the voice channel, and the title keeps the emoji as the channel name has it.
    EXPECT_EQ(hit(provider.query("huddl", 10), "chat.channel:c_huddle")->result.title, "🔊Design Huddle");
    // A query of only spaces returns no hits and does not match everything.
    EXPECT_TRUE(provider.query("   ", 10).hits.empty());
}

TEST(ChatSearch, MessagesOutsideTheLoadedChannelsAreNotListed)
{
    Document doc = testing::demo_document();
    SearchSource source = search_source(doc);
    // Takes c_crit out of the source, as if that channel were not loaded. Its message must then
    // neither be listed nor resolve.
    std::erase_if(source.channels, [](Channel const& c) { return c.id == "c_crit"; });
    ChatSearchProvider const provider(std::move(source));
    EXPECT_FALSE(hit(provider.query("filmstrip", 10), "chat.message:m_open"));
    EXPECT_FALSE(provider.resolve("chat.message:m_open"));
}

TEST(ChatSearch, PagesAreCapped)
{
    // A minimal document: one workspace and one channel written directly, then 300 messages that
    // all contain "ping".
    Document doc;
    write_workspace(doc, Workspace { "ws", "Space", "S", 0, 0 });
    write_channel(doc, ChannelRow { "c_x", "ws", "", "x", "", ChannelKind::Text, 0 });
    for (int i = 0; i < 300; ++i)
        apply_action(doc,
            SendMessage { "c_x", "m_" + std::to_string(i), "u", i, "ping number " + std::to_string(i), {}, {},
                {}, {} });
    ChatSearchProvider const provider(search_source(doc));
    auto const first = provider.query("ping", 1000);
    // A limit of 1000 still returns 256 hits, in send order, starting at m_0.
    EXPECT_EQ(first.hits.size(), 256U);
    EXPECT_EQ(first.hits.front().key, "chat.message:m_0");
    // Here the third argument acts as the page size: the second page, fetched with the returned
    // cursor, starts at m_100.
    auto const paged = provider.query_page("ping", std::nullopt, 100, 1000);
    ASSERT_TRUE(paged.next);
    // The cursor from this provider is accepted as current by the same provider.
    EXPECT_TRUE(provider.cursor_is_current(*paged.next));
    auto const second = provider.query_page("ping", paged.next, 100, 1000);
    EXPECT_EQ(second.hits.front().key, "chat.message:m_100");
}

TEST(ChatSearch, HitsResolveToOneOpenAction)
{
    ChatSearchProvider const provider(search_source(testing::demo_document()));
    // An empty label means the label is not checked. An empty opens means resolve must fail.
    struct Case {
        std::string address;
        std::optional<std::string> label;
        std::optional<ChatOperation> opens;
    };
    Case const cases[] = {
        { "chat.workspace:ws_acme", "Acme Design", OpenWorkspace { "ws_acme" } },
        { "chat.channel:c_huddle", "🔊 Design Huddle", OpenChannel { "ws_acme", "c_huddle" } },
        { "chat.category:cat_jam_main", "Hangout", OpenCategory { "ws_jam", "cat_jam_main" } },
        { "chat.person:u_nina", "Nina Hale", OpenPerson { "u_nina" } },
        { "chat.message:m_reply1", std::nullopt,
            RevealMessage { "ws_acme", "c_crit", "m_reply1", "m_concept" } },
        { "chat.message:m_not_loaded", std::nullopt, std::nullopt },
        { "chat.call:c_huddle", std::nullopt, std::nullopt },
        { "chat.person:", std::nullopt, std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.address);
        auto const resource = provider.resolve(c.address);
        // Resolving succeeds exactly when an operation is expected, so unresolved cases stop here.
        ASSERT_EQ(resource.has_value(), c.opens.has_value());
        if (!resource)
            continue;
        if (c.label) {
            EXPECT_EQ(resource->label(), *c.label);
        }
        ASSERT_EQ(resource->actions().size(), 1U);
        auto const& open = resource->actions()[0];
        EXPECT_EQ(open.id(), "open");
        EXPECT_EQ(open.operation_type(), vrel_actions::OperationType::View);
        // Builds the action with no arguments. The payload has kind "chat.operation", and its JSON
        // must decode back to the expected operation.
        auto const encoded = open.build({});
        EXPECT_EQ(encoded->kind, "chat.operation");
        EXPECT_EQ(wire::from_json<ChatOperation>(encoded->payload).value(), *c.opens);
    }
}

} // namespace
} // namespace chat
