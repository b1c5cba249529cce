/*
 * Tests how the chat chooses and keeps its local identity: a display name built from USER or
 * USERNAME, initials, the FNV-1a hash and colour index, an identity loaded from a runtime
 * identity, a peer-id file or user@host, and identity state refreshed from presence. Inputs are
 * faked. fake_env answers variable lookups from a map, and the LoadIdentity fixture gives each
 * test a temporary directory holding a host file, plus a counter that yields predictable UUID
 * strings. The last tests check how people's names and colours are looked up and how the local
 * user joins a sorted people list.
 */
#include <identity.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using chat::IdentitySources;
using chat::IdentityState;
using chat::LocalIdentity;
using chat::Person;
using Vars = std::map<std::string, std::string>;

// Answers from the captured map. A name missing from the map reads as unset (nullopt), while a
// name mapped to "" reads as set but empty, and several cases depend on that difference.
vrel_paths::Env fake_env(Vars vars)
{
    return [vars = std::move(vars)](char const* name) -> std::optional<std::string> {
        if (auto const found = vars.find(name); found != vars.end())
            return found->second;
        return std::nullopt;
    };
}

// Reads the whole file in binary mode so line ends come back unchanged. A missing or unreadable
// file gives an empty string.
std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary mode writes "\n" exactly. The stream is a temporary, so the file is flushed and closed by
// the end of the statement.
void write_file(fs::path const& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(DefaultDisplayName, FollowsTheUserName)
{
    struct Case {
        std::string_view name;
        Vars vars;
        std::string want;
    };
    // Runs of dots, underscores, dashes and white space become single spaces. Each word's first
    // letter is upper-cased and the rest keeps its case, and "You" is used when nothing is left.
    // An empty USER ends the search, while an unset USER or one that is not UTF-8 falls through to
    // USERNAME. For example, "ßtraße" becomes "SStraße" because its first letter upper-cases to
    // two letters.
    Case const cases[] = {
        { "dots", { { "USER", "jane.doe" } }, "Jane Doe" },
        { "underscore, dash and digit", { { "USER", "felix_ward-2" } }, "Felix Ward 2" },
        { "accented first letter", { { "USER", "élodie-martin" } }, "Élodie Martin" },
        { "the rest keeps its case", { { "USER", "mcKay" } }, "McKay" },
        { "a first letter that upper-cases to two", { { "USER", "ßtraße" } }, "SStraße" },
        { "i in any locale", { { "USER", "ilker" } }, "Ilker" },
        { "white space trimmed, spaces split", { { "USER", "  ada   lovelace \n" } }, "Ada Lovelace" },
        { "separators only", { { "USER", "__" } }, "You" },
        { "empty USER, USERNAME not consulted", { { "USER", "" }, { "USERNAME", "bob" } }, "You" },
        { "USERNAME when USER is unset", { { "USERNAME", "bob" } }, "Bob" },
        { "USER that is not UTF-8 counts as unset", { { "USER", "\xff\xfe" }, { "USERNAME", "bob" } },
            "Bob" },
        { "neither", {}, "You" },
    };
    for (Case const& c : cases) {
        // Labels each failure with its case name, since all the cases share one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::default_display_name(fake_env(c.vars)), c.want);
    }
}

TEST(IdentityInitials, AreNeverEmpty)
{
    EXPECT_EQ(chat::identity_initials("Jane Doe"), "JD");
    // Blank input must still give some non-empty initials. The test leaves their value open.
    EXPECT_FALSE(chat::identity_initials("").empty());
    EXPECT_FALSE(chat::identity_initials("   ").empty());
}

TEST(Fnv1a, IsThePublishedAlgorithm)
{
    // An empty input hashes to the FNV-1a 64-bit offset basis. The "alice@box" value reappears
    // below as the id u_a1f84a6896be4a72, which ties the user@host fallback to this hash.
    EXPECT_EQ(chat::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(chat::fnv1a64("alice@box"), 0xa1f84a6896be4a72ull);
    // Later tests expect index 7 for u_me, whether that id comes from a file or from the default
    // state.
    EXPECT_EQ(chat::colour_index_of("u_me"), 7);
}

// Key bytes run 0, 1, 2, and so on. The runtime identity cases expect the id u_0001020304050607,
// which matches the hex of the first eight bytes.
vrel_identity::Key counting_key()
{
    vrel_identity::Key key {};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = std::uint8_t(i);
    return key;
}

class LoadIdentity : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "chat-identity-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so after the call the pattern holds the directory
        // it made. The ASSERT ends the test if no directory could be made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // The user@host cases expect this "box\n" to read as the host name "box".
        write_file(m_dir / "hostname", "box\n");
    }
    // Removes the whole temporary directory, along with any peer-id files and data folders the
    // test created.
    void TearDown() override { fs::remove_all(m_dir); }

    // No runtime identity, no data directory, USER=alice, the host file "box\n", counting UUIDs.
    [[nodiscard]] IdentitySources sources(Vars vars = { { "USER", "alice" } })
    {
        // The fields are, in order: the fake environment, no data directory, a runtime identity
        // that always reports Missing, the host file, and a UUID source. The source pads the
        // counter to 32 digits, so its first UUID is 31 zeros followed by 1, and the loader's id
        // for it is `fresh` below.
        return { fake_env(std::move(vars)), std::nullopt,
            [] {
                return base::Result<vrel_identity::RuntimeIdentity, vrel_identity::LoadError>(
                    base::unexpected(
                        vrel_identity::LoadError { vrel_identity::LoadErrorKind::Missing, "none" }));
            },
            m_dir / "hostname",
            [this] {
                // The counter is incremented before use, so the first UUID ends in 1. Tests reset
                // m_uuids to 0 to get that same id again.
                std::string uuid = std::to_string(++m_uuids);
                return std::string(32 - uuid.size(), '0') + uuid;
            } };
    }
    // This nested path does not exist yet, so writing peer-id requires creating both of its
    // levels.
    [[nodiscard]] fs::path data() const { return m_dir / "data" / "nested"; }

    fs::path m_dir;
    int m_uuids { 0 };
};

TEST_F(LoadIdentity, TakesTheRuntimeIdentityFirst)
{
    struct Case {
        std::string_view name;
        std::string runtime_name;
        LocalIdentity want;
    };
    // Both cases expect the key's id and colour 5. A padded name is trimmed, and a blank one is
    // replaced by the default name taken from USER=alice.
    Case const cases[] = {
        { "name trimmed", "  Jane Doe \n", { "u_0001020304050607", "Jane Doe", "JD", 5 } },
        { "blank name takes the default", "   ", { "u_0001020304050607", "Alice", "A", 5 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IdentitySources with_runtime = sources();
        with_runtime.data_dir = data();
        // Captures c by reference. It is called only inside load_local_identity within the same
        // loop pass.
        with_runtime.runtime_identity = [&] {
            return base::Result<vrel_identity::RuntimeIdentity, vrel_identity::LoadError>(
                vrel_identity::RuntimeIdentity { c.runtime_name, counting_key() });
        };
        EXPECT_EQ(chat::load_local_identity(with_runtime), c.want);
        // The data directory is never created, which shows that a runtime identity skips the
        // peer-id step.
        EXPECT_FALSE(fs::exists(data())) << "the runtime identity needs no peer-id";
    }
}

TEST_F(LoadIdentity, KeepsItsIdInThePeerIdFile)
{
    struct Case {
        std::string_view name;
        std::optional<std::string> file; // none: no file
        std::string want_id;
        std::string want_file;
        std::int64_t want_colour;
    };
    std::string const fresh = "u_00000000000000000000000000000001";
    // An existing id is trimmed for use, but its file is left as it was. A missing, blank or
    // non-UTF-8 file gets a new id, written with no line end. The expected colour follows the id
    // (3, 7 or 2), not the name.
    Case const cases[] = {
        { "id between spaces and a line end, not rewritten", " u_abc \n", "u_abc", " u_abc \n", 3 },
        { "u_me from the file has its own colour", "u_me", "u_me", "u_me", 7 },
        { "missing file: a new id, written without a line end", std::nullopt, fresh, fresh, 2 },
        { "blank file: a new id", "  \n", fresh, fresh, 2 },
        { "not UTF-8: a new id", "u_\xff", fresh, fresh, 2 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no data folder and a reset counter, so any new id is the first
        // UUID.
        fs::remove_all(m_dir / "data");
        m_uuids = 0;
        if (c.file) {
            fs::create_directories(data());
            write_file(data() / "peer-id", *c.file);
        }
        IdentitySources with_data = sources();
        with_data.data_dir = data();
        LocalIdentity const got = chat::load_local_identity(with_data);
        EXPECT_EQ(got, (LocalIdentity { c.want_id, "Alice", "A", c.want_colour }));
        EXPECT_EQ(read_file(data() / "peer-id"), c.want_file);
        // The next start finds the same id.
        EXPECT_EQ(chat::load_local_identity(with_data).id, c.want_id);
    }
    // Only the id is left in the folder, no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), 1);
}

TEST_F(LoadIdentity, FallsBackToUserAtHost)
{
    struct Case {
        std::string_view name;
        Vars vars;
        std::string want_id;
        std::int64_t want_colour;
    };
    // A non-empty HOSTNAME overrides the host file, while an empty one falls back to the file.
    // USERNAME stands in only when USER is unset. An empty USER still yields a host-based id, one
    // different from alice's.
    Case const cases[] = {
        { "USER and the host file", { { "USER", "alice" } }, "u_a1f84a6896be4a72", 0 },
        { "HOSTNAME wins over the file", { { "USER", "alice" }, { "HOSTNAME", "h1" } }, "u_61f6ca7aa65f4c52",
            6 },
        { "empty HOSTNAME reads the file", { { "USER", "alice" }, { "HOSTNAME", "" } }, "u_a1f84a6896be4a72",
            0 },
        { "USERNAME when USER is unset", { { "USERNAME", "alice" } }, "u_a1f84a6896be4a72", 0 },
        { "empty USER still joins the host", { { "USER", "" }, { "USERNAME", "alice" } },
            "u_78c91096f75ae920", 5 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // No data directory is given, so the user@host id is used as soon as the runtime identity
        // reports Missing.
        LocalIdentity const got = chat::load_local_identity(sources(c.vars));
        EXPECT_EQ(got.id, c.want_id);
        EXPECT_EQ(got.color_idx, c.want_colour);
    }
}

TEST_F(LoadIdentity, APeerIdThatCannotBeWrittenFallsBackAndDropsTheNewId)
{
    // The data directory's place is taken by a file, so neither it nor peer-id can be made.
    fs::create_directories(data().parent_path());
    write_file(data(), "in the way");
    IdentitySources blocked = sources();
    blocked.data_dir = data();
    // The fallback gives the user@host id, so a new UUID that could not be stored is not used as
    // the id.
    EXPECT_EQ(chat::load_local_identity(blocked), (LocalIdentity { "u_a1f84a6896be4a72", "Alice", "A", 0 }));

    // peer-id is a folder: it cannot be read nor replaced.
    fs::remove(data());
    fs::create_directories(data() / "peer-id");
    // A peer-id that is a directory cannot be read or replaced, and again the user@host id is
    // used.
    EXPECT_EQ(chat::load_local_identity(blocked).id, "u_a1f84a6896be4a72");
}

TEST_F(LoadIdentity, WithoutUserOrHostEveryStartIsSomeoneNew)
{
    // No USER, USERNAME or HOSTNAME, and the host file is missing. With nothing stable to build
    // on, each load draws a fresh UUID, giving ids ending in 1 and then 2, and the name "You".
    IdentitySources nobody = sources({});
    nobody.hostname_file = m_dir / "missing";
    LocalIdentity const first = chat::load_local_identity(nobody);
    LocalIdentity const second = chat::load_local_identity(nobody);
    EXPECT_EQ(first.id, "u_00000000000000000000000000000001");
    EXPECT_EQ(second.id, "u_00000000000000000000000000000002");
    EXPECT_EQ(first.name, "You");
}

// A nullopt self id or self name means presence offers no value for that field.
vrel_ui::PresenceCtx presence(std::optional<std::string> self_id, std::optional<std::string> self_name,
    vrel_ui::PresenceCtx::Peers peers = {})
{
    vrel_ui::PresenceCtx ctx;
    ctx.set_self_id(std::move(self_id));
    ctx.set_self_name(std::move(self_name));
    ctx.set_peers(std::move(peers));
    return ctx;
}

TEST(RefreshFromPresence, FollowsTheSelfIdAndKeepsTheOldOne)
{
    IdentityState state;
    // Only the id changes. The default name "You", initials "XD" and colour 7 are kept.
    chat::refresh_identity_from_presence(state, presence("u_x", std::nullopt));
    EXPECT_EQ(state.identity, (LocalIdentity { "u_x", "You", "XD", 7 })) << "name and initials stay";
    EXPECT_TRUE(chat::is_local_person(state, "u_x"));
    // The replaced id u_me still counts as the local person.
    EXPECT_TRUE(chat::is_local_person(state, "u_me"));
    EXPECT_FALSE(chat::is_local_person(state, "u_other"));

    chat::refresh_identity_from_presence(state, presence("u_x", std::nullopt));
    chat::refresh_identity_from_presence(state, presence("u_me", std::nullopt));
    chat::refresh_identity_from_presence(state, presence("u_x", std::nullopt));
    // Trace: start at u_me, then u_x (records u_me), u_x again (no change), u_me (records u_x),
    // u_x (u_me is already recorded). earlier_ids holds each replaced id once, in the order first
    // replaced.
    EXPECT_EQ(state.earlier_ids, (std::vector<std::string> { "u_me", "u_x" })) << "each id once";
    EXPECT_EQ(state.identity.color_idx, 7);
}

TEST(RefreshFromPresence, TakesTheSelfNameAsGiven)
{
    IdentityState state;
    // The name is stored untrimmed, while the initials come from its words. The id stays u_me
    // because presence gives no self id.
    chat::refresh_identity_from_presence(state, presence(std::nullopt, "Jane Doe "));
    EXPECT_EQ(state.identity.name, "Jane Doe ");
    EXPECT_EQ(state.identity.initials, "JD");
    EXPECT_EQ(state.identity.id, "u_me");
}

TEST(RefreshFromPresence, KeepsThePeersNamesAndColours)
{
    vrel_ui::Color const green = vrel_ui::Color::rgb(0x00ff00);
    IdentityState state;
    // Peer names are trimmed, and blank names are left out of presence_names. A colour given by
    // presence is kept. Without one, person_colour falls back to user_color(id).
    chat::refresh_identity_from_presence(state,
        presence(std::nullopt, std::nullopt,
            { { "u_lena", { " Lena ", green } }, { "u_blank", { "   ", std::nullopt } },
                { "u_otto", { "Otto", std::nullopt } } }));
    EXPECT_EQ(state.presence_names,
        (std::map<std::string, std::string, std::less<>> { { "u_lena", "Lena" }, { "u_otto", "Otto" } }));
    EXPECT_EQ(chat::person_colour(state, "u_lena"), green);
    EXPECT_EQ(chat::person_colour(state, "u_otto"), vrel_ui::user_color("u_otto"));
    EXPECT_EQ(chat::person_colour(state, "u_blank"), vrel_ui::user_color("u_blank"));

    // Otto leaves and Lena's name turns blank: Otto is pruned, Lena's entry from before stays.
    chat::refresh_identity_from_presence(
        state, presence(std::nullopt, std::nullopt, { { "u_lena", { "", std::nullopt } } }));
    EXPECT_EQ(
        state.presence_names, (std::map<std::string, std::string, std::less<>> { { "u_lena", "Lena" } }));
    EXPECT_EQ(state.presence_colours.size(), 1u);
    EXPECT_FALSE(state.presence_colours.contains("u_otto"));
}

TEST(PersonDisplayName, FirstMatchWins)
{
    IdentityState state;
    state.identity = { "u_jane", "Jane", "J", 1 };
    state.earlier_ids = { "u_old" };
    state.presence_names = { { "u_lena", "Lena (live)" } };
    std::vector<Person> const people {
        { "u_lena", "Lena Moss", "LM", 2 },
        { "u_otto", " Otto ", "O", 3 },
        { "u_jane", "  ", "", 1 },
        { "u_jane", "Jane from later", "J", 1 },
    };
    struct Case {
        std::string_view id;
        std::string want;
    };
    // Lookup order: a presence name first. Next, the first person listed with the id; their stored
    // name is used as is if it is not blank, and any later person with the same id is ignored.
    // Next, the identity's name for the current id or an earlier one. Last, the id itself.
    Case const cases[] = {
        { "u_lena", "Lena (live)" }, // presence first
        { "u_otto", " Otto " }, // the person's name as stored
        { "u_jane", "Jane" }, // the first person is blank: no later one, the identity's name
        { "u_old", "Jane" }, // an earlier id is still the local user
        { "u_nobody", "u_nobody" }, // known to no one
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(chat::person_display_name(state, c.id, people), c.want);
    }
    state.identity.name = " ";
    // Once the identity's name is also blank, nothing is left to use, so the id is returned.
    EXPECT_EQ(chat::person_display_name(state, "u_jane", people), "u_jane");
}

TEST(AppendLocalPerson, AddsTheLocalUserOnceAndSortsByNameThenId)
{
    IdentityState state;
    state.identity = { "u_jane", "Jane", "J", 4 };
    state.earlier_ids = { "u_old" };
    std::vector<Person> people { { "u_b", "ada", "A", 0 }, { "u_z", "Bob", "B", 0 },
        { "u_a", "Bob", "B", 0 } };
    // Adds the local user as Online, then sorts by name in byte order, breaking ties by id. "Bob"
    // and "Bob" are ordered u_a then u_z, and "Jane" comes before "ada" because 'J' is 0x4A and
    // 'a' is 0x61.
    chat::append_local_person(people, state);
    std::vector<std::string> ids;
    for (Person const& p : people)
        ids.push_back(p.id);
    // Byte order: upper-case names before lower-case ones.
    EXPECT_EQ(ids, (std::vector<std::string> { "u_a", "u_z", "u_jane", "u_b" }));
    EXPECT_EQ(people[2], (Person { "u_jane", "Jane", "J", 4, chat::PersonStatus::Online, false }));

    // Listed under an earlier id: not added again, only sorted.
    std::vector<Person> listed { { "u_z", "Zed", "Z", 0 }, { "u_old", "Jane", "J", 0 } };
    // u_old is an earlier id, so no entry is added. Sorting alone puts "Jane" ahead of "Zed".
    chat::append_local_person(listed, state);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "u_old");
}

} // namespace
