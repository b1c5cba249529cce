// The workspace document as the reference Automerge implementation sees it: a seeded document
// saved here and dumped there has every key with the kind the layout names (text objects where
// text is edited, strings where a value changes whole, ints, bools, maps and lists).
#include "doc_testing.h"
#include "reference.h"

#include <doc/apply.h>

#include <gtest/gtest.h>

#include <fstream>

namespace chat {
namespace {

using nlohmann::json;

// Writes the saved document to a directory named after this process's id, so concurrent test
// processes cannot overwrite each other's file, and runs the reference tool's "dump" on it. The
// stream is a temporary that is destroyed at the end of its statement, so the file is flushed and
// closed before the tool reads it. The directory is removed before the result is checked, so it is
// gone even when the tool fails. A missing output returns a null json, and otherwise the "doc"
// member of the parsed output is returned.
json reference_dump(Document& doc)
{
    auto const dir = std::filesystem::temp_directory_path() / ("chat-interop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto const path = dir / "workspace.automerge";
    auto const bytes = doc.save();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto const out = automerge::testing::run_reference({ "dump", path.string() });
    std::filesystem::remove_all(dir);
    if (!out)
        return json();
    return json::parse(*out)["doc"];
}

// {"_map":{...}} -> the member `key`.
json const& at(json const& map, std::string const& key) { return map.at("_map").at(key); }

// Each applied action adds a kind of row the seed lacks: a pin, an archived channel, a read
// marker, a call ticket, agent work, a sent message with a mention and a reference, and a draft.
// The test then checks, key by key, the kind the reference assigns to each value.
TEST(Interop, TheReferenceReadsTheLayout)
{
    if (!automerge::testing::reference_available())
        GTEST_SKIP() << "the reference tools are not installed";
    Document doc = testing::demo_document();
    apply_action(doc, PinMessage { "c_crit", "m_me1", true });
    apply_action(doc, ArchiveChannel { "c_random", true });
    apply_action(doc, MarkRead { "c_crit", "u_me", 3 });
    apply_action(doc, SetCallTicket { "c_huddle", "u_lena", "ticket" });
    apply_action(doc,
        SetAgentWork { "c_crit", "m_me2",
            AgentWork { WorkTaken {}, 5, {}, { AgentStep { "s", 1, "r", "l", StepAsked {} } } }, {} });
    apply_action(doc,
        SendMessage { "c_crit", "m_ref", "u_me", 7, "see @Lena", {}, {},
            { Mention { "u_lena", 4, 5, false } },
            ResourceRef { "chat.person", "u_lena", "Lena Moss", {} } });
    set_draft(doc, "c_crit", "draft");
    json const root = reference_dump(doc);
    // Every later check goes through at(), which throws on a missing member, so a failed dump has
    // to stop the test here.
    ASSERT_FALSE(root.is_null());

    // The dump wraps each scalar in a one-member object that names its kind, for example
    // {"bool":true}, {"str":...} or {"int":...}.
    EXPECT_EQ(at(root, "seeded"), json({ { "bool", true } }));
    json const& workspace = at(at(root, "workspaces"), "ws_acme");
    EXPECT_EQ(at(workspace, "name"), json({ { "str", "Acme Design" } }));
    EXPECT_EQ(at(workspace, "glyph"), json({ { "str", "AD" } }));
    EXPECT_EQ(at(workspace, "color_idx"), json({ { "int", 0 } }));
    EXPECT_EQ(at(workspace, "order"), json({ { "int", 0 } }));

    json const& category = at(at(root, "categories"), "cat_acme_voice");
    EXPECT_EQ(at(category, "workspace"), json({ { "str", "ws_acme" } }));
    EXPECT_EQ(at(category, "order"), json({ { "int", 1 } }));
    EXPECT_EQ(at(category, "collapsed"), json({ { "bool", false } }));

    json const& channel = at(at(root, "channels"), "c_random");
    for (auto const& [key, value] :
        std::vector<std::pair<std::string, json>> { { "workspace", { { "str", "ws_acme" } } },
            { "category", { { "str", "cat_acme_main" } } }, { "name", { { "str", "random" } } },
            { "topic", { { "str", "Off-topic & watercooler" } } }, { "kind", { { "str", "text" } } },
            { "order", { { "int", 3 } } }, { "archived", { { "bool", true } } } })
        EXPECT_EQ(at(channel, key), value) << key;
    EXPECT_EQ(at(at(at(root, "channels"), "c_huddle"), "kind"), json({ { "str", "voice" } }));

    json const& person = at(at(root, "users"), "u_felix");
    EXPECT_EQ(at(person, "initials"), json({ { "str", "FW" } }));
    EXPECT_EQ(at(person, "color_idx"), json({ { "int", 5 } }));
    EXPECT_EQ(at(person, "status"), json({ { "str", "dnd" } }));
    // An ordinary person has no "agent" key at all, rather than holding false.
    EXPECT_FALSE(person.at("_map").contains("agent"));

    // The seed puts eleven messages in this channel, and the SendMessage above appends a twelfth
    // at index 11.
    json const& crit = at(at(root, "messages"), "c_crit").at("_list");
    ASSERT_EQ(crit.size(), 12U);
    json const& concept_message = crit[1];
    EXPECT_EQ(at(concept_message, "id"), json({ { "str", "m_concept" } }));
    EXPECT_EQ(at(concept_message, "author"), json({ { "str", "u_lena" } }));
    EXPECT_EQ(at(concept_message, "ts"), json({ { "int", 1782471900 } }));
    // A top-level message stores its missing parent as an empty string, not as an absent key.
    EXPECT_EQ(at(concept_message, "parent"), json({ { "str", "" } }));
    EXPECT_EQ(at(concept_message, "edited"), json({ { "bool", false } }));
    // The body is a text object, so edits can splice characters, while the history entry checked
    // below keeps its old text as a plain string.
    EXPECT_TRUE(at(concept_message, "text").contains("_text"));
    EXPECT_EQ(at(at(concept_message, "reactions").at("_list")[0], "emoji"), json({ { "str", "❤️" } }));
    EXPECT_EQ(at(at(concept_message, "reactions").at("_list")[0], "user"), json({ { "str", "u_me" } }));
    json const& attachment = at(concept_message, "attachment");
    EXPECT_EQ(at(attachment, "kind"), json({ { "str", "image" } }));
    EXPECT_EQ(at(attachment, "blob"), json({ { "str", "vrel-demo://call-grid" } }));
    EXPECT_EQ(at(attachment, "w"), json({ { "int", 640 } }));
    EXPECT_EQ(at(attachment, "h"), json({ { "int", 360 } }));
    // A message that was never pinned has no "pinned" key, whereas crit[2], the message the
    // PinMessage action targets, holds true.
    EXPECT_FALSE(concept_message.at("_map").contains("pinned"));
    EXPECT_EQ(at(at(crit[5], "attachment"), "size"), json({ { "int", 6815744 } }));

    json const& history = at(crit[6], "history").at("_list")[0];
    EXPECT_EQ(at(history, "ts"), json({ { "int", 1782475020 } }));
    EXPECT_TRUE(at(history, "text").contains("str"));
    EXPECT_EQ(at(crit[2], "pinned"), json({ { "bool", true } }));
    EXPECT_EQ(at(crit[9], "parent"), json({ { "str", "m_concept" } }));

    // The work set on the eighth message writes its transition as a string, its empty reasoning as
    // the string "null", and its trace as a map keyed by step id. Step "s" records its sequence of
    // 1 and a presence flag.
    json const& work = at(crit[7], "work");
    EXPECT_TRUE(at(work, "transition").contains("str"));
    EXPECT_EQ(at(work, "reasoning"), json({ { "str", "null" } }));
    EXPECT_EQ(at(at(at(work, "trace"), "s"), "present"), json({ { "bool", true } }));
    EXPECT_EQ(at(at(at(work, "trace"), "s"), "sequence"), json({ { "int", 1 } }));

    json const& sent = crit[11];
    json const& mention = at(sent, "mentions").at("_list")[0];
    EXPECT_EQ(at(mention, "user"), json({ { "str", "u_lena" } }));
    EXPECT_EQ(at(mention, "start"), json({ { "int", 4 } }));
    EXPECT_EQ(at(mention, "len"), json({ { "int", 5 } }));
    EXPECT_EQ(at(mention, "agent"), json({ { "bool", false } }));
    // The reference is serialized as JSON into a single string, and its empty span becomes null.
    EXPECT_EQ(at(sent, "reference"),
        json({ { "str", R"({"kind":"chat.person","id":"u_lena","label":"Lena Moss","span":null})" } }));

    // Voice rows are nested by channel and then by user. Each call flag is a bool, and the ticket
    // comes from the SetCallTicket action.
    json const& lena = at(at(at(root, "voice"), "c_huddle"), "u_lena");
    for (std::string key : { "talking", "muted", "deafened", "audio_only", "sharing" })
        EXPECT_TRUE(at(lena, key).contains("bool")) << key;
    EXPECT_EQ(at(lena, "ticket"), json({ { "str", "ticket" } }));
    // A voice channel with nobody in it still has its row, as an empty map.
    EXPECT_EQ(at(at(root, "voice"), "c_standup"), json({ { "_map", json::object() } }));
    EXPECT_EQ(at(at(at(root, "read"), "u_me"), "c_crit"), json({ { "int", 3 } }));
    EXPECT_EQ(at(at(root, "drafts"), "c_crit"), json({ { "_text", "draft" } }));
}

} // namespace
} // namespace chat
