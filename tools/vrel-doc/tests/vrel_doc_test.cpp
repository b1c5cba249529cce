// vrel-doc's commands, run in-process: dumps match the reference's, check tells whole files from
// damaged ones, merge and compact keep every change, and bad arguments get a usage line.
#include "blob_commands.h"
#include "cli.h"
#include "commands.h"
#include "reference.h"

#include <automerge/canonical_json.h>
#include <automerge/chunk.h>
#include <automerge/document.h>
#include <base/hex.h>
#include <blob_limits.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using namespace automerge;
using namespace automerge::testing;

// The exit status and both streams of one in-process run.
struct Outcome {
    int status {};
    std::string out;
    std::string err;
};

// Runs the command through vrel_doc::run with string streams, so tests compare exact output and
// status without starting a process.
Outcome vrel_doc(std::vector<std::string> const& args)
{
    std::ostringstream out, err;
    int const status = vrel_doc::run(args, out, err);
    return { status, out.str(), err.str() };
}

// Resolves a fixture name under the repository's reference fixtures. An empty name yields the
// directory itself, which reference_files lists.
std::filesystem::path reference_file(std::string_view name)
{
    return repo_root() / "platform" / "automerge" / "tests" / "fixtures" / "reference" / name;
}

// Sorted because directory_iterator order is unspecified; this keeps test order and traces stable
// from run to run.
std::vector<std::filesystem::path> reference_files()
{
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(reference_file(""))) {
        if (entry.path().extension() == ".automerge")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Uses the reference tool when it is available, and otherwise the committed .json or
// .conflicts.json next to the fixture. A refusal or missing file becomes a text that cannot match,
// so the comparison fails with a readable message instead of aborting.
std::string expected_dump(std::filesystem::path const& file, bool conflicts)
{
    if (reference_available()) {
        std::vector<std::string> args { "dump", file.string() };
        if (conflicts)
            args.push_back("--conflicts");
        return run_reference(args).value_or("reference refused " + file.string());
    }
    auto committed = file;
    committed.replace_extension(conflicts ? ".conflicts.json" : ".json");
    return read_text(committed).value_or("no committed dump " + committed.string());
}

// Every fixture is dumped with --typed, both with and without --conflicts. Heads are compared only
// when the reference tool can produce them.
TEST(VrelDoc, TypedDumpAndHeadsAreTheReferences)
{
    auto const files = reference_files();
    // At least eight fixtures must be found, so an empty or misplaced fixture directory cannot
    // pass vacuously.
    ASSERT_GE(files.size(), 8u);
    for (auto const& file : files) {
        SCOPED_TRACE(file.filename().string());
        for (bool const conflicts : { false, true }) {
            std::vector<std::string> args { "dump", file.string(), "--typed" };
            if (conflicts)
                args.push_back("--conflicts");
            auto const dumped = vrel_doc(args);
            EXPECT_EQ(dumped.status, 0) << dumped.err;
            EXPECT_EQ(dumped.out, expected_dump(file, conflicts));
        }
        auto const heads = vrel_doc({ "heads", file.string() });
        EXPECT_EQ(heads.status, 0) << heads.err;
        if (reference_available()) {
            EXPECT_EQ(heads.out, run_reference({ "heads", file.string() }).value_or("reference refused"));
        }
    }
}

TEST(VrelDoc, ReadableDumpShowsPlainValues)
{
    TempDir dir;
    Document doc;
    auto const text = doc.put_object(root_obj, "text", ObjType::Text).value();
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "hé \"🎉\"\n"));
    auto const list = doc.put_object(root_obj, "list", ObjType::List).value();
    // These items cover the edge values. The int64 minimum and uint64 maximum print as exact
    // integers, NaN prints as the string "NaN", and bytes print as hex "00ab". The counter 7 and
    // timestamp -1 print as plain numbers.
    ScalarValue const items[] = { Null {}, true, std::int64_t { std::numeric_limits<std::int64_t>::min() },
        std::numeric_limits<std::uint64_t>::max(), 1.5, std::nan(""), std::string("s"),
        std::vector<std::uint8_t> { 0x00, 0xab }, Counter { 7 }, Timestamp { -1 } };
    // Inserting at doc.length(list) appends, so list order matches the items array.
    for (ScalarValue const& item : items)
        ASSERT_TRUE(doc.insert(list, doc.length(list), item));
    ASSERT_TRUE(doc.put_object(root_obj, "empty", ObjType::Map));
    ASSERT_TRUE(write_bytes(dir / "doc.automerge", doc.save()));

    auto const dumped = vrel_doc({ "dump", (dir / "doc.automerge").string() });
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    // Keys come out sorted ("empty", "list", "text") even though "text" was created first. The
    // text escapes the quotes and newline but keeps é and the emoji as raw UTF-8.
    EXPECT_EQ(dumped.out,
        "{\n"
        "  \"empty\": {},\n"
        "  \"list\": [\n"
        "    null,\n"
        "    true,\n"
        "    -9223372036854775808,\n"
        "    18446744073709551615,\n"
        "    1.5,\n"
        "    \"NaN\",\n"
        "    \"s\",\n"
        "    \"00ab\",\n"
        "    7,\n"
        "    -1\n"
        "  ],\n"
        "  \"text\": \"hé \\\"🎉\\\"\\n\"\n"
        "}\n");
}

TEST(VrelDoc, ReadableDumpShowsConflicts)
{
    TempDir dir;
    // Fixed actor ids make the op ids predictable. Both concurrent "title" puts get counter 2,
    // giving the ids 2@aa and 2@bb seen below.
    Document a(ActorId { 0xaa });
    ASSERT_TRUE(a.put(root_obj, "title", std::string("from A")));
    Document b = a.fork(ActorId { 0xbb });
    ASSERT_TRUE(b.put(root_obj, "title", std::string("from B")));
    ASSERT_TRUE(a.put(root_obj, "title", std::string("A again")));
    ASSERT_TRUE(a.merge(b));
    ASSERT_TRUE(write_bytes(dir / "doc.automerge", a.save()));

    auto const winner = vrel_doc({ "dump", (dir / "doc.automerge").string() });
    // With equal counters the op with the greater actor id wins, so bb's "from B" beats the later
    // "A again" from aa.
    EXPECT_EQ(winner.out, "{\n  \"title\": \"from B\"\n}\n");
    // --conflicts replaces a conflicted value with a _conflicts map keyed by op id that holds
    // every concurrent value.
    auto const all = vrel_doc({ "dump", "--conflicts", (dir / "doc.automerge").string() });
    EXPECT_EQ(all.out,
        "{\n  \"title\": {\n    \"_conflicts\": {\n      \"2@aa\": \"A again\",\n"
        "      \"2@bb\": \"from B\"\n    }\n  }\n}\n");
}

TEST(VrelDoc, CheckTellsWholeFilesFromDamagedOnes)
{
    // Several chunks, so a damaged tail leaves whole ones before it.
    auto const original = *read_bytes(reference_file("incremental.automerge"));
    // At least three chunks are needed so that a damaged tail still leaves whole chunks before it;
    // last is the byte offset where the final chunk begins.
    auto const chunks = load_chunks(original).chunks;
    ASSERT_GE(chunks.size(), 3u);
    std::size_t const last = chunks.back().offset;
    // Builds the first keep bytes of the fixture followed by tail.
    auto with_tail = [&](std::size_t keep, std::vector<std::uint8_t> tail) {
        std::vector<std::uint8_t> bytes(original.begin(), original.begin() + static_cast<long>(keep));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> bytes;
        int status;
        std::size_t valid;
        std::string_view tail;
    };
    std::vector<std::uint8_t> flipped = original;
    // Offset last + 20 assumes the final chunk is longer than 20 bytes, which the expected damaged
    // result relies on.
    flipped[last + 20] ^= 0xff; // inside the last chunk: its checksum no longer matches
    // valid is the length of whole chunks before the problem. Cutting 3 bytes off drops the whole
    // last chunk (valid = last). Junk after a whole file keeps all of it (valid =
    // original.size()). A plain text file keeps nothing (valid = 0).
    Case const cases[] = {
        { "whole", original, 0, original.size(), "tail: complete\n" },
        { "cut short", with_tail(original.size() - 3, {}), 1, last, "tail: incomplete chunk at byte " },
        { "garbage after", with_tail(original.size(), { 'j', 'u', 'n', 'k', 0, 1, 2, 3, 4, 5 }), 1,
            original.size(), "tail: damaged at byte " },
        { "flipped byte", flipped, 1, last, "tail: damaged at byte " },
        { "not automerge", { 'h', 'e', 'l', 'l', 'o', '\n' }, 1, 0, "tail: damaged at byte 0: " },
    };
    TempDir dir;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const file = (dir / "doc.automerge").string();
        ASSERT_TRUE(write_bytes(file, c.bytes));
        auto const checked = vrel_doc({ "check", file });
        EXPECT_EQ(checked.status, c.status);
        EXPECT_NE(checked.out.find("valid: " + std::to_string(c.valid) + " of "
                      + std::to_string(c.bytes.size()) + " bytes\n"),
            std::string::npos)
            << checked.out;
        EXPECT_NE(checked.out.find(c.tail), std::string::npos) << checked.out;
        // The heads it reports are those of the whole chunks.
        auto const recovered = Document::load(std::span(c.bytes).first(c.valid));
        ASSERT_TRUE(recovered);
        std::string heads = "heads:";
        for (ChangeHash const& head : recovered->heads())
            heads += " " + base::to_hex(head.bytes);
        EXPECT_NE(checked.out.find(heads + "\n"), std::string::npos) << checked.out;
        // A whole file reports nothing on err. A damaged one reports exactly one line that starts
        // with the file name.
        if (c.status == 0) {
            EXPECT_EQ(checked.err, "");
        } else {
            EXPECT_TRUE(checked.err.starts_with("vrel-doc: " + file + ": ")) << checked.err;
            EXPECT_EQ(std::count(checked.err.begin(), checked.err.end(), '\n'), 1) << checked.err;
        }
    }
}

TEST(VrelDoc, MergeOfTwoForksHoldsBoth)
{
    TempDir dir;
    Document base(ActorId { 0x01 });
    auto const list = base.put_object(root_obj, "messages", ObjType::List).value();
    ASSERT_TRUE(base.insert(list, 0, std::string("first")));
    Document left = base.fork(ActorId { 0x02 });
    // Two forks of the same base change different things concurrently, so their merge must have
    // two heads.
    Document right = base.fork(ActorId { 0x03 });
    ASSERT_TRUE(left.insert(list, 1, std::string("from left")));
    ASSERT_TRUE(right.put(root_obj, "topic", std::string("from right")));
    ASSERT_TRUE(write_bytes(dir / "a.automerge", left.save()));
    ASSERT_TRUE(write_bytes(dir / "b.automerge", right.save()));

    auto const merged = vrel_doc({ "merge", (dir / "a.automerge").string(), (dir / "b.automerge").string(),
        "-o", (dir / "out.automerge").string() });
    ASSERT_EQ(merged.status, 0) << merged.err;
    // Merging in memory gives the expected content to compare the command's output file against,
    // conflicts included.
    ASSERT_TRUE(left.merge(right));
    auto const out = Document::load(*read_bytes(dir / "out.automerge"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->heads().size(), 2u);
    EXPECT_EQ(canonical_json(*out, Conflicts::All), canonical_json(left, Conflicts::All));
    // merge prints the heads of the file it wrote, in the same form as the heads command.
    EXPECT_EQ(merged.out, vrel_doc({ "heads", (dir / "out.automerge").string() }).out);
    // When the reference tool is available, its merge of the same inputs must print the same heads
    // and dump to the same content.
    if (reference_available()) {
        auto const theirs = run_reference({ "merge", (dir / "a.automerge").string(),
            (dir / "b.automerge").string(), (dir / "theirs.automerge").string() });
        ASSERT_TRUE(theirs);
        EXPECT_EQ(merged.out, *theirs);
        EXPECT_EQ(vrel_doc({ "dump", "--typed", (dir / "out.automerge").string() }).out,
            *run_reference({ "dump", (dir / "theirs.automerge").string() }));
    }
}

TEST(VrelDoc, CompactKeepsContentAndHeads)
{
    TempDir dir;
    auto const file = (dir / "doc.automerge").string();
    auto const original = *read_bytes(reference_file("incremental.automerge"));
    ASSERT_TRUE(write_bytes(file, original));
    auto const before = vrel_doc({ "dump", "--typed", "--conflicts", file }).out;

    auto const compacted = vrel_doc({ "compact", file });
    ASSERT_EQ(compacted.status, 0) << compacted.err;
    auto const bytes = *read_bytes(file);
    // Compacting rewrites the multi-chunk fixture as a single chunk while the full typed dump with
    // conflicts stays identical.
    EXPECT_EQ(load_chunks(bytes).chunks.size(), 1u);
    EXPECT_EQ(vrel_doc({ "dump", "--typed", "--conflicts", file }).out, before);
    // Only doc.automerge may remain in the directory, so any temporary file used for the rewrite
    // must be gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "temp file left behind";

    // A damaged file stays as it is.
    std::vector<std::uint8_t> damaged = original;
    // One trailing byte makes the file damaged. compact must refuse with status 1, point to check,
    // and leave the bytes exactly as they were.
    damaged.push_back(0x42);
    ASSERT_TRUE(write_bytes(file, damaged));
    auto const refused = vrel_doc({ "compact", file });
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("run vrel-doc check"), std::string::npos) << refused.err;
    EXPECT_EQ(*read_bytes(file), damaged);
}

TEST(VrelDoc, BadArgumentsAndInputsGetOneClearLine)
{
    TempDir dir;
    auto const junk = (dir / "junk").string();
    ASSERT_TRUE(write_bytes(junk, std::vector<std::uint8_t> { 1, 2, 3 }));
    auto const doc = reference_file("chat.automerge").string();
    auto const deep = (dir / "deep").string();
    Document nested;
    ObjId inner = root_obj;
    // 1000 maps nested under the root reach past the dump's depth limit named in the expected
    // message; the command refuses instead of dumping.
    for (int level = 0; level < 1000; ++level)
        inner = nested.put_object(inner, "in", ObjType::Map).value();
    ASSERT_TRUE(write_bytes(deep, nested.save()));
    struct Case {
        std::string_view name;
        std::vector<std::string> args;
        int status;
        std::string err_start;
    };
    // Status 2 cases are usage errors whose message is followed by the usage text. Status 1 cases
    // are input errors that must be a single line.
    Case const cases[] = {
        { "nothing", {}, 2, "vrel-doc: no command\nusage: " },
        { "unknown command", { "frob", doc }, 2, "vrel-doc: unknown command frob\nusage: " },
        { "no file", { "dump" }, 2, "vrel-doc: dump takes 1 file\nusage: " },
        { "two files", { "heads", doc, doc }, 2, "vrel-doc: heads takes 1 file\nusage: " },
        { "unknown option", { "dump", doc, "--bogus" }, 2, "vrel-doc: unknown option --bogus\nusage: " },
        { "dump option elsewhere", { "heads", doc, "--typed" }, 2, "vrel-doc: --typed and --conflicts" },
        { "merge without -o", { "merge", doc, doc }, 2, "vrel-doc: merge needs -o OUT\nusage: " },
        { "-o without name", { "merge", doc, doc, "-o" }, 2, "vrel-doc: -o needs a file name\nusage: " },
        { "-o elsewhere", { "compact", doc, "-o", junk }, 2, "vrel-doc: -o belongs to merge\nusage: " },
        { "missing file", { "dump", junk + ".none" }, 1,
            "vrel-doc: " + junk + ".none: cannot open: No such file or directory\n" },
        { "directory", { "heads", dir.path().string() }, 1,
            "vrel-doc: " + dir.path().string() + ": not a regular file\n" },
        { "not automerge", { "dump", junk }, 1, "vrel-doc: " + junk + ": not a whole Automerge file: " },
        { "nested too deep", { "dump", "--typed", deep }, 1,
            "vrel-doc: " + deep + ": objects nest more than 1000 levels deep; not dumped\n" },
        { "merge of junk", { "merge", doc, junk, "-o", junk + ".out" }, 1, "vrel-doc: " + junk + ": " },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const outcome = vrel_doc(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with(c.err_start)) << outcome.err;
        if (c.status == 1) {
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        }
    }
    // A merge that fails on junk input must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(junk + ".out"));
    auto const help = vrel_doc({ "--help" });
    EXPECT_EQ(help.status, 0);
    // --help succeeds and prints the usage text on out, not on err.
    EXPECT_TRUE(help.out.starts_with(vrel_doc::usage_text())) << help.out;
}

} // namespace

namespace {

TEST(VrelDoc, ApplyDrivesTheWorkspaceFileAndMessagesReadsIt)
{
    // A per-process directory name keeps concurrent runs apart. It is removed first, so the first
    // apply creates the file from nothing.
    auto const dir
        = std::filesystem::temp_directory_path() / ("vrel-doc-apply-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto const file = (dir / "workspace.automerge").string();
    struct Step {
        std::string action;
        int status;
        std::string out;
    };
    // apply prints "changed" or "unchanged". A repeated message id m_1 and a message to an unknown
    // channel are both "unchanged" with status 0. Only a malformed action (no ts) or text that is
    // not JSON fails with 1.
    Step const steps[] = {
        { R"({"CreateChannel":{"workspace":"ws","category":"","id":"c_x","name":"x","kind":"Text"}})", 0,
            "changed\n" },
        { R"({"SendMessage":{"channel":"c_x","id":"m_1","author":"u_me","ts":5,"text":"hi \"there\""}})", 0,
            "changed\n" },
        // Sent twice, stored once; a rule broken (no such channel) is no change, not an error.
        { R"({"SendMessage":{"channel":"c_x","id":"m_1","author":"u_me","ts":5,"text":"again"}})", 0,
            "unchanged\n" },
        { R"({"SendMessage":{"channel":"c_y","id":"m_2","author":"u_me","ts":5,"text":"lost"}})", 0,
            "unchanged\n" },
        { R"({"AddReaction":{"channel":"c_x","msg":"m_1","emoji":"👍","user":"u_me"}})", 0, "changed\n" },
        { R"({"SendMessage":{"channel":"c_x","id":"m_3","author":"u_me"}})", 1, "" },
        { "not json", 1, "" },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.action);
        auto const applied = vrel_doc({ "apply", file, step.action });
        EXPECT_EQ(applied.status, step.status) << applied.err;
        EXPECT_EQ(applied.out, step.out);
    }
    // A missing field is reported by name in one line.
    EXPECT_EQ(
        vrel_doc({ "apply", file, R"({"SendMessage":{"channel":"c_x","id":"m_3","author":"u_me"}})" }).err,
        "vrel-doc: action: missing field `ts`\n");

    auto const listed = vrel_doc({ "messages", file, "c_x" });
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The channel's messages are a JSON array with one message per line and every field present.
    // The second send of m_1 left the text "hi \"there\"" unchanged.
    EXPECT_EQ(listed.out,
        "[\n"
        R"({"id":"m_1","channel":"c_x","author":"u_me","ts":5,"text":"hi \"there\"","edited":false,"pinned":false,)"
        R"("history":[],"parent":null,"reactions":[{"emoji":"👍","users":["u_me"]}],"mentions":[],"reference":null,)"
        R"("attachment":null,"work":null})"
        "\n]\n");
    // An unknown channel lists as an empty array, while leaving the channel argument out is a
    // usage error.
    EXPECT_EQ(vrel_doc({ "messages", file, "c_none" }).out, "[]\n");
    EXPECT_EQ(vrel_doc({ "messages", file }).status, 2);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(VrelDoc, RunPostsWithMentionsAndAsksBeforeDestroying)
{
    auto const dir = std::filesystem::temp_directory_path() / ("vrel-doc-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto const file = (dir / "workspace.automerge").string();
    // seed is idempotent: a second run reports "already seeded" instead of seeding again.
    EXPECT_EQ(vrel_doc({ "seed", file }).out, "seeded\n");
    EXPECT_EQ(vrel_doc({ "seed", file }).out, "already seeded\n");

    auto const posted = vrel_doc(
        { "run", file, "chat.channel:c_general", "post", "--value", "Hi @lena moss — and @Otto Reed!" });
    EXPECT_EQ(posted.status, 0) << posted.err;
    EXPECT_EQ(posted.out, "changed\n");
    auto const listed = vrel_doc({ "messages", file, "c_general" });
    // Mention offsets count UTF-8 bytes. "Hi " puts the first at 3, and it spans 10. The em dash
    // takes 3 bytes, which puts the second at 22 rather than 20.
    EXPECT_NE(listed.out.find(R"("mentions":[{"user":"u_lena","start":3,"len":10,"is_agent":false},)"
                              R"({"user":"u_otto","start":22,"len":10,"is_agent":false}])"),
        std::string::npos)
        << listed.out;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // A destructive action needs --yes. An unknown resource and an unknown action each fail with
    // one line, the latter listing the actions that exist. A missing action and a misplaced --yes
    // are usage errors.
    Case const cases[] = {
        { { "run", file, "chat.channel:c_random", "delete" }, 1,
            "vrel-doc: Delete channel cannot be undone; add --yes to run it\n" },
        { { "run", file, "chat.channel:c_nowhere", "open" }, 1,
            "vrel-doc: chat.channel:c_nowhere: no such resource\n" },
        { { "run", file, "chat.person:u_lena", "fly" }, 1,
            "vrel-doc: chat.person:u_lena has no action fly (it has open)\n" },
        { { "run", file, "chat.channel:c_random", "delete", "--yes" }, 0, "" },
        { { "run", file, "chat.channel:c_general" }, 2, "" },
        { { "messages", file, "c_general", "--yes" }, 2, "" },
    };
    for (Case const& c : cases) {
        auto const ran = vrel_doc(c.args);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        if (!c.err.empty()) {
            EXPECT_EQ(ran.err, c.err);
        }
    }
    // The resource tree no longer lists the channel deleted with --yes, while seeded resources
    // such as chat.people remain.
    auto const tree = vrel_doc({ "resources", file });
    EXPECT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(tree.out.find("chat.channel:c_random"), std::string::npos) << "deleted with --yes";
    EXPECT_NE(tree.out.find(R"("address": "chat.people")"), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(VrelDoc, ChannelsListsCategoriesAndChannelsAsTheAppReadsThem)
{
    auto const dir
        = std::filesystem::temp_directory_path() / ("vrel-doc-channels-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto const file = (dir / "workspace.automerge").string();
    // channels does not create the file; a path that does not exist fails with status 1.
    EXPECT_EQ(vrel_doc({ "channels", file }).status, 1) << "a missing file is not an empty workspace";

    // Renamed, archived and reordered rows show their latest state; a second category is created
    // after the first but ordered by its order field, not its id.
    for (std::string const action :
        {
            R"({"CreateCategory":{"workspace":"ws","id":"cat_b","name":"Text"}})",
            R"({"CreateCategory":{"workspace":"ws","id":"cat_a","name":"Talk"}})",
            R"({"RenameCategory":{"id":"cat_a","name":"Talk “loud”"}})",
            R"({"CreateChannel":{"workspace":"ws","category":"cat_b","id":"c_1","name":"one","kind":"Text"}})",
            R"({"CreateChannel":{"workspace":"ws","category":"cat_a","id":"c_2","name":"lounge","kind":"Voice"}})",
            R"({"RenameChannel":{"id":"c_1","name":"général"}})",
            R"({"ArchiveChannel":{"id":"c_2","archived":true}})",
        }) {
        auto const applied = vrel_doc({ "apply", file, action });
        // Each action must report "changed", so a rename or archive that silently did nothing
        // stops the test here.
        ASSERT_EQ(applied.out, "changed\n") << action << applied.err;
    }
    auto const listed = vrel_doc({ "channels", file });
    EXPECT_EQ(listed.status, 0) << listed.err;
    // cat_b was created first and gets order 0, so it precedes cat_a despite the ids. Kinds print
    // in lower case, and each channel has order 0 within its own category.
    EXPECT_EQ(listed.out, R"({
  "categories": [
    {
      "id": "cat_b",
      "workspace": "ws",
      "name": "Text",
      "order": 0,
      "collapsed": false
    },
    {
      "id": "cat_a",
      "workspace": "ws",
      "name": "Talk “loud”",
      "order": 1,
      "collapsed": false
    }
  ],
  "channels": [
    {
      "id": "c_1",
      "workspace": "ws",
      "category": "cat_b",
      "name": "général",
      "topic": "",
      "order": 0,
      "kind": "text",
      "archived": false
    },
    {
      "id": "c_2",
      "workspace": "ws",
      "category": "cat_a",
      "name": "lounge",
      "topic": "",
      "order": 0,
      "kind": "voice",
      "archived": true
    }
  ]
}
)");
    // Read-only: listing changes nothing in the file.
    auto const heads = vrel_doc({ "heads", file }).out;
    (void)vrel_doc({ "channels", file });
    // Unchanged heads show that listing channels wrote no change to the file.
    EXPECT_EQ(vrel_doc({ "heads", file }).out, heads);
    EXPECT_EQ(vrel_doc({ "channels", file, file }).status, 2);
    EXPECT_EQ(vrel_doc({ "channels", file, "--yes" }).status, 2);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(VrelDoc, BlobGetWritesTheStoredBytesExactly)
{
    TempDir dir;
    vrel_doc::FsBlobStore store(chat::blob_store_config(dir / "blobs"));
    // The bytes include NUL, 0xff, a newline and 0x1a, so any text-mode translation or early stop
    // at NUL would show in the output.
    std::vector<std::uint8_t> const bytes { 0x89, 'P', 'N', 'G', 0, 0, 0xff, '\n', 0x1a };
    auto const ref = store.put(bytes);
    ASSERT_TRUE(ref);

    std::ostringstream out, err;
    EXPECT_EQ(vrel_doc::blob_get(store, ref->hex(), out, err), 0);
    EXPECT_EQ(out.str(), std::string(bytes.begin(), bytes.end())) << "every byte, NULs included";
    EXPECT_EQ(err.str(), "");

    struct Case {
        std::string ref;
        int status;
    };
    // A well-formed 64-character reference the store lacks gives status 1. Malformed references
    // (another scheme, a path, 63 characters) are usage errors with status 2. Every case writes
    // nothing to out.
    Case const cases[] = {
        { std::string(64, 'a'), 1 }, // a reference the store does not hold
        { "vrel-demo://call-grid", 2 }, // not a stored blob's reference
        { "../../etc/passwd", 2 },
        { std::string(63, 'a'), 2 },
    };
    for (Case const& c : cases) {
        std::ostringstream o, e;
        EXPECT_EQ(vrel_doc::blob_get(store, c.ref, o, e), c.status) << c.ref;
        EXPECT_EQ(o.str(), "") << c.ref;
        EXPECT_TRUE(e.str().starts_with("vrel-doc: blob")) << e.str();
    }
    // blob put and a get without a reference are both rejected as usage errors through the command
    // line.
    EXPECT_EQ(vrel_doc(std::vector<std::string> { "blob", "put", ref->hex() }).status, 2);
    EXPECT_EQ(vrel_doc(std::vector<std::string> { "blob", "get" }).status, 2);
}

} // namespace

namespace {

TEST(VrelDoc, AttachStoresTheFileAndPostsItAsTheAppDoes)
{
    TempDir dir;
    auto const file = dir / "workspace.automerge";
    ASSERT_EQ(vrel_doc(std::vector<std::string> { "seed", file.string() }).status, 0);
    vrel_doc::FsBlobStore store(chat::blob_store_config(dir / "blobs"));
    // The upper-case extension is kept as given in the posted message.
    auto const notes = dir / "notes.TXT";
    ASSERT_TRUE(write_bytes(notes, std::vector<std::uint8_t> { 'h', 'i', '\n' }));

    std::ostringstream out, err;
    ASSERT_EQ(vrel_doc::attach({ file, "c_general", notes, "u_lena" }, store, out, err), 0) << err.str();
    std::istringstream printed(out.str());
    std::string id, ref;
    // attach prints the new message id and the blob reference, separated by whitespace.
    printed >> id >> ref;
    EXPECT_TRUE(id.starts_with("m_"));
    ASSERT_TRUE(store.get(ref));
    // The stored blob holds exactly the 3 bytes of the source file.
    EXPECT_EQ(store.get(ref)->size(), 3u);

    auto const shown = vrel_doc(std::vector<std::string> { "messages", file.string(), "c_general" });
    ASSERT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find(id), std::string::npos);
    EXPECT_NE(shown.out.find("notes.TXT"), std::string::npos);
    EXPECT_NE(shown.out.find(ref), std::string::npos);
    EXPECT_NE(shown.out.find("u_lena"), std::string::npos);

    // Refusals: one line with the import's reason, nothing posted.
    struct Case {
        std::string channel;
        std::filesystem::path path;
        std::string err;
    };
    ASSERT_TRUE(write_bytes(dir / "empty", std::vector<std::uint8_t> {}));
    // A missing path, an empty file, a directory and an unknown channel each fail with status 1
    // and one line, printing nothing on out.
    Case const cases[] = {
        { "c_general", dir / "missing", "vrel-doc: attach: file is unavailable\n" },
        { "c_general", dir / "empty", "vrel-doc: attach: file is empty\n" },
        { "c_general", dir.path(), "vrel-doc: attach: file is not shareable or exceeds 32 MiB\n" },
        { "c_nowhere", notes, "vrel-doc: attach: no channel c_nowhere\n" },
    };
    for (Case const& c : cases) {
        std::ostringstream o, e;
        EXPECT_EQ(vrel_doc::attach({ file, c.channel, c.path, "u_me" }, store, o, e), 1) << c.err;
        EXPECT_EQ(e.str(), c.err);
        EXPECT_EQ(o.str(), "");
    }
    auto const after = vrel_doc(std::vector<std::string> { "messages", file.string(), "c_general" });
    // Identical listings before and after the refusals show that none of them posted a message.
    EXPECT_EQ(after.out, shown.out);
}

} // namespace
