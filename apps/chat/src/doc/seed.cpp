/*
 * Fills a document with its first content: either a small starter workspace around the local
 * person, or a fixed demonstration with six people, three workspaces, their channels, a call in
 * progress and a conversation with a thread. Both public entry points open a OneChange and then
 * call begin_seeding, which checks and sets the root "seeded" marker, so a second call on the same
 * document writes nothing and returns false. The helpers in the anonymous namespace only write
 * rows and actions and assume that claim has already been made. The thread replies and the welcome
 * message take their ids from the IdSource; every other id is a fixed string.
 */
#include "doc/seed.h"

#include "doc/apply.h"

namespace chat {

namespace {

using automerge::root_obj;

// Returns false, writing nothing, when the document is already seeded; otherwise sets the marker
// before any content, inside the change the caller has open.
bool begin_seeding(Document& doc)
{
    if (is_seeded(doc))
        return false;
    put(doc, root_obj, "seeded", true);
    return true;
}

// The JoinCall for the channel and user is applied first, then a SetCallState for the same pair
// carrying the four flags as given.
void join_with_state(Document& doc, std::string_view channel, std::string_view user, bool talking, bool muted,
    bool deafened, bool audio_only)
{
    apply_action(doc, JoinCall { std::string(channel), std::string(user) });
    apply_action(
        doc, SetCallState { std::string(channel), std::string(user), talking, muted, deafened, audio_only });
}

ReactionGroup reaction(std::string emoji, std::vector<std::string> users)
{
    return ReactionGroup { std::move(emoji), std::move(users) };
}

void seed_people(Document& doc)
{
    // Plain fields with char const* strings, so the table below can be static constexpr.
    struct Row {
        char const* id;
        char const* name;
        char const* initials;
        std::int64_t color_idx;
        PersonStatus status;
    };
    // These ids are the authors, reactors and call participants used below; "u_me" is the same id
    // base_identity gives the local person.
    static constexpr Row rows[] = {
        { "u_me", "You", "XD", 0, PersonStatus::Online },
        { "u_lena", "Lena Moss", "LM", 1, PersonStatus::Online },
        { "u_otto", "Otto Reed", "OR", 2, PersonStatus::Idle },
        { "u_nina", "Nina Hale", "NH", 3, PersonStatus::Online },
        { "u_felix", "Felix Ward", "FW", 5, PersonStatus::Dnd },
        { "u_cleo", "Cleo Banks", "CB", 6, PersonStatus::Offline },
    };
    for (Row const& r : rows)
        write_person(doc, Person { r.id, r.name, r.initials, r.color_idx, r.status, false });
}

void seed_structure(Document& doc)
{
    // Each category names its workspace by id, and each channel row names both a workspace and a
    // category, so these ids have to agree.
    write_workspace(doc, Workspace { "ws_acme", "Acme Design", "AD", 0, 0 });
    write_workspace(doc, Workspace { "ws_vrel", "Vrel Core", "VC", 1, 1 });
    write_workspace(doc, Workspace { "ws_jam", "Weekend Jam", "WJ", 3, 2 });

    write_category(doc, Category { "cat_acme_main", "ws_acme", "Channels", 0, false });
    write_category(doc, Category { "cat_acme_voice", "ws_acme", "Voice", 1, false });
    write_category(doc, Category { "cat_vrel_eng", "ws_vrel", "Engineering", 0, false });
    write_category(doc, Category { "cat_vrel_voice", "ws_vrel", "Voice", 1, false });
    write_category(doc, Category { "cat_jam_main", "ws_jam", "Hangout", 0, false });

    constexpr auto text = ChannelKind::Text;
    constexpr auto voice = ChannelKind::Voice;
    // The last field counts from 0 again within each category, for example "Daily Standup" 0 and
    // "Design Huddle" 1 under cat_acme_voice. Voice channels have an empty topic.
    ChannelRow const rows[] = {
        { "c_general", "ws_acme", "cat_acme_main", "general", "Company-wide announcements", text, 0 },
        { "c_crit", "ws_acme", "cat_acme_main", "design-crit", "Share work, get sharp feedback", text, 1 },
        { "c_frontend", "ws_acme", "cat_acme_main", "frontend", "ui toolkit + app shells", text, 2 },
        { "c_random", "ws_acme", "cat_acme_main", "random", "Off-topic & watercooler", text, 3 },
        { "c_standup", "ws_acme", "cat_acme_voice", "Daily Standup", "", voice, 0 },
        { "c_huddle", "ws_acme", "cat_acme_voice", "Design Huddle", "", voice, 1 },
        { "c_kernel", "ws_vrel", "cat_vrel_eng", "kernel", "bootc + immutable base", text, 0 },
        { "c_compositor", "ws_vrel", "cat_vrel_eng", "compositor", "2D clusters & sandboxing", text, 1 },
        { "c_fssync", "ws_vrel", "cat_vrel_eng", "fs-sync", "p2p projection & hydration", text, 2 },
        { "c_releases", "ws_vrel", "cat_vrel_eng", "releases", "ship logs", text, 3 },
        { "c_warroom", "ws_vrel", "cat_vrel_voice", "War Room", "", voice, 0 },
        { "c_ideas", "ws_jam", "cat_jam_main", "ideas", "weekend hacks", text, 0 },
        { "c_music", "ws_jam", "cat_jam_main", "music", "now playing", text, 1 },
    };
    for (ChannelRow const& row : rows)
        write_channel(doc, row);
}

void seed_conversation(Document& doc, IdSource const& ids)
{
    // Inserts into "c_crit" under the fixed id given, so later messages can name one as their
    // parent.
    auto const crit
        = [&](std::string_view id, NewMessage message) { insert_message(doc, "c_crit", id, message); };

    // Timestamps are in seconds and rise from message to message in this channel, starting at
    // 1782471840.
    crit("m_open",
        NewMessage {
            .author = "u_lena",
            .ts = 1782471840,
            .text = "Morning! Pushed the new call overlay mock — pulling tiles into a 2x2 grid reads way "
                    "calmer than "
                    "the old filmstrip.",
            .reactions = { reaction("🎉", { "u_me", "u_otto" }) },
        });
    crit("m_concept",
        NewMessage {
            .author = "u_lena",
            .ts = 1782471900,
            .text
            = "Here's the frame — the host tile keeps the live camera, everyone else collapses to chips when "
              "they're audio-only.",
            .attachment = ImageAttachment { "call-overlay-v3.png", "vrel-demo://call-grid", 640, 360 },
            .reactions = { reaction("❤️", { "u_me", "u_nina", "u_otto" }), reaction("🔥", { "u_felix" }) },
        });
    crit("m_me1",
        NewMessage {
            .author = "u_me",
            .ts = 1782472140,
            .text = "Love it. One ask: can the 'follow the host' affordance live on the host tile itself "
                    "instead of "
                    "the controls bar?",
        });
    crit("m_otto",
        NewMessage {
            .author = "u_otto",
            .ts = 1782472560,
            .text
            = "+1 — and we should read every colour from the OS theme so it matches whatever the cluster is "
              "themed to.",
            .reactions = { reaction("👍", { "u_me", "u_lena" }) },
        });
    crit("m_felix",
        NewMessage {
            .author = "u_felix",
            .ts = 1782473400,
            .text = "Dropping the transport notes here so they don't get lost.",
            .attachment = FileAttachment { "moq-over-p2p.md", "demo:moq-over-p2p", 18944 },
        });
    crit("m_clip",
        NewMessage {
            .author = "u_nina",
            .ts = 1782473760,
            .text = "Screen recording of the tile-promotion motion — this is the feel I'm after:",
            .attachment
            = VideoAttachment { "tile-promotion.webm", "demo:tile-promotion", 1280, 720, 6815744 },
            .reactions = { reaction("🔥", { "u_me", "u_lena" }) },
        });
    // The history entry keeps the earlier wording with its own time, 1782475020, 120 seconds
    // before the current ts, and edited is set to match.
    crit("m_nina",
        NewMessage {
            .author = "u_nina",
            .ts = 1782475140,
            .text = "Wired the screen-share stage — whoever presents gets a big featured tile and everyone "
                    "else drops "
                    "to the filmstrip beneath it. Reads really cleanly.",
            .reactions
            = { reaction("🚀", { "u_me", "u_lena", "u_otto", "u_felix" }), reaction("👀", { "u_cleo" }) },
            .history = { HistoryEntry { "Wired up screen-share — the presenter gets a featured tile, "
                                        "everyone else goes to a filmstrip.",
                1782475020 } },
            .edited = true,
        });
    crit("m_me2",
        NewMessage {
            .author = "u_me",
            .ts = 1782475320,
            .text = "That's the one. Starting a huddle to walk through the grid — jump in.",
        });

    // Each reply gets a fresh "m_" id from ids and parent "m_concept", forming the thread. Their
    // timestamps, 1782472020 to 1782472200, fall between m_concept and m_me1.
    auto const reply
        = [&](std::string author, std::int64_t ts, std::string text, std::vector<ReactionGroup> reactions) {
              crit(ids("m_"),
                  NewMessage { .author = std::move(author),
                      .ts = ts,
                      .text = std::move(text),
                      .parent = "m_concept",
                      .reactions = std::move(reactions) });
          };
    reply("u_otto", 1782472020, "Should the chips show a mic-level ring when someone's talking?", {});
    reply("u_lena", 1782472080, "Yeah — a thin accent ring that pulses. I'll spec the motion token.",
        { reaction("👍", { "u_me" }) });
    reply("u_me", 1782472200, "Perfect, that keeps the audio-only state legible.", {});

    // The welcome message has the earliest timestamp of the seed, 1782464400, and goes into
    // c_general rather than c_crit.
    insert_message(doc, "c_general", ids("m_"),
        NewMessage {
            .author = "u_cleo",
            .ts = 1782464400,
            .text
            = "Welcome to Acme Design on Vrel 👋 Channels relate to the workspace you're standing in — switch "
              "workspaces from the rail on the left.",
            .reactions = { reaction("👋", { "u_me", "u_lena", "u_otto" }) },
        });
}

} // namespace

// A missing or non-boolean "seeded" value reads as not seeded.
bool is_seeded(Document const& doc) { return as_bool(doc.view().get("seeded")).value_or(false); }

bool seed_starter(Document& doc, std::optional<Person> const& local)
{
    // Opened before begin_seeding, so the marker and every row below belong to the same change.
    OneChange change(doc);
    if (!begin_seeding(doc))
        return false;
    if (local) {
        // Copied so the colour can be forced to 0 and the status to Online, whatever the given
        // person had.
        Person person = *local;
        person.color_idx = 0;
        person.status = PersonStatus::Online;
        write_person(doc, person);
    }
    // Fixed ids reused between documents; "c_general" is also the demo's id, but the marker keeps
    // both seeds from running on one document.
    write_workspace(doc, Workspace { "ws_home", "My Workspace", "MW", 0, 0 });
    write_category(doc, Category { "cat_home_text", "ws_home", "Channels", 0, false });
    write_category(doc, Category { "cat_home_voice", "ws_home", "Voice", 1, false });
    write_channel(
        doc, ChannelRow { "c_general", "ws_home", "cat_home_text", "general", "", ChannelKind::Text, 0 });
    write_channel(
        doc, ChannelRow { "c_lounge", "ws_home", "cat_home_voice", "Lounge", "", ChannelKind::Voice, 0 });
    return true;
}

// People and structure come first, so the call joins find the "c_huddle" voice channel and the
// messages find their authors and channels.
bool seed_demo(Document& doc, IdSource const& ids)
{
    OneChange change(doc);
    if (!begin_seeding(doc))
        return false;
    seed_people(doc);
    seed_structure(doc);
    // Lena is talking, Otto is muted and Nina is audio-only; nobody is deafened.
    join_with_state(doc, "c_huddle", "u_lena", true, false, false, false);
    join_with_state(doc, "c_huddle", "u_otto", false, true, false, false);
    join_with_state(doc, "c_huddle", "u_nina", false, false, false, true);
    seed_conversation(doc, ids);
    return true;
}

} // namespace chat
