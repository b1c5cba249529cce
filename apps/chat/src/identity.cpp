// Loading the local identity, following presence, and the person lookups.
#include <identity.h>

#include <actions/registry.h>
#include <data_dir.h>
#include <doc/ids.h>

#include <base/hex.h>
#include <vrel_ui/avatar.h>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace chat {

namespace {

namespace fs = std::filesystem;

// Far more than any id or host name; a larger file is not one of ours.
constexpr std::size_t kMaxSmallFile = 64 * 1024;

bool valid_utf8(std::string_view text) { return g_utf8_validate_len(text.data(), text.size(), nullptr); }

// A variable counts only when it is set and valid UTF-8 (set but empty does count).
std::optional<std::string> text_variable(vrel_paths::Env const& env, char const* name)
{
    auto value = env ? env(name) : std::nullopt;
    if (!value || !valid_utf8(*value))
        return std::nullopt;
    return value;
}

// The contents of a small regular file that is valid UTF-8; none for anything else. O_NONBLOCK
// keeps a FIFO in the file's place from blocking start-up.
std::optional<std::string> read_small_text(fs::path const& path)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string text(kMaxSmallFile + 1, '\0');
    std::size_t got = 0;
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (ok && got < text.size()) {
        ssize_t const n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n >= 0;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    text.resize(got);
    if (!ok || got > kMaxSmallFile || !valid_utf8(text))
        return std::nullopt;
    return text;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t const n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Replaces the file's content with exactly these bytes, through a flushed temporary file renamed
// over it: a crash mid-write must not leave a cut-short id that later starts would take as theirs.
bool replace_file(fs::path const& path, std::string_view bytes)
{
    std::string temp = (path.parent_path() / ".peer-id-XXXXXX").string();
    int const fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool const written = write_all(fd, bytes) && ::fsync(fd) == 0;
    bool const closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The id is in place; flushing the folder only makes the new name survive a crash sooner.
    if (int const dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        static_cast<void>(::fsync(dir));
        ::close(dir);
    }
    return true;
}

std::string hex16(std::uint64_t value)
{
    std::array<std::uint8_t, 8> bytes {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(value >> (56 - 8 * i));
    return base::to_hex(bytes);
}

std::string_view as_text(std::span<std::uint8_t const> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

// The first character in its full upper-case form, which may be longer ("ß" gives "SS"). ASCII is
// mapped by hand, since GLib's mapping of "i" follows the locale (Turkish gives "İ").
std::string upper_first(std::string_view piece)
{
    auto const first = static_cast<unsigned char>(piece.front());
    if (first < 0x80) {
        std::string out(piece);
        if (first >= 'a' && first <= 'z')
            out[0] = char(first - 'a' + 'A');
        return out;
    }
    std::size_t const length = std::min<std::size_t>(std::size_t(g_utf8_skip[first]), piece.size());
    gchar* const upper = g_utf8_strup(piece.data(), gssize(length));
    std::string out = upper ? std::string(upper) : std::string(piece.substr(0, length));
    g_free(upper);
    out += piece.substr(length);
    return out;
}

// A variable counts only when it is set and valid UTF-8; $USERNAME only when $USER does not.
std::optional<std::string> user_variable(vrel_paths::Env const& env)
{
    if (auto user = text_variable(env, "USER"))
        return user;
    return text_variable(env, "USERNAME");
}

std::string new_uuid(IdentitySources const& sources) { return sources.uuid ? sources.uuid() : new_id(""); }

LocalIdentity with_default_name(std::string id, vrel_paths::Env const& env)
{
    std::string name = default_display_name(env);
    std::string initials = identity_initials(name);
    std::int64_t const color = colour_index_of(id);
    return { std::move(id), std::move(name), std::move(initials), color };
}

std::optional<LocalIdentity> from_runtime_identity(IdentitySources const& sources)
{
    if (!sources.runtime_identity)
        return std::nullopt;
    auto const loaded = sources.runtime_identity();
    if (!loaded)
        return std::nullopt;
    std::string_view const trimmed = trim(loaded->name);
    std::string name = trimmed.empty() ? default_display_name(sources.env) : std::string(trimmed);
    std::string initials = identity_initials(name);
    return LocalIdentity { "u_" + base::to_hex(std::span(loaded->key).first(8)), std::move(name),
        std::move(initials), colour_index_of(as_text(loaded->key)) };
}

// The id kept in the data directory, or a new one written there; none when it cannot be kept.
std::optional<std::string> stored_peer_id(IdentitySources const& sources)
{
    if (!sources.data_dir)
        return std::nullopt;
    fs::path const file = *sources.data_dir / "peer-id";
    if (auto const text = read_small_text(file)) {
        if (std::string_view const id = trim(*text); !id.empty())
            return std::string(id);
    }
    std::string id = "u_" + new_uuid(sources);
    std::error_code error;
    // An empty data directory is the working directory, which is there already.
    if (!sources.data_dir->empty())
        fs::create_directories(*sources.data_dir, error);
    if (error || !replace_file(file, id))
        return std::nullopt;
    return id;
}

std::string host_derived_id(IdentitySources const& sources)
{
    std::string const user = user_variable(sources.env).value_or(std::string());
    std::string host;
    if (auto value = text_variable(sources.env, "HOSTNAME"); value && !value->empty())
        host = std::move(*value);
    else if (auto const file = read_small_text(sources.hostname_file))
        host = std::string(trim(*file));
    std::string const key = user + "@" + host;
    // With neither a user nor a host every start gets another id, stored nowhere.
    if (key == "@")
        return "u_" + new_uuid(sources);
    return "u_" + hex16(fnv1a64(key));
}

} // namespace

LocalIdentity base_identity() { return { "u_me", "You", "XD", 0 }; }

IdentitySources process_identity_sources()
{
    return { vrel_paths::process_env, resolve_data_dir(), [] { return vrel_identity::unix::load(); },
        "/etc/hostname", [] { return new_id(""); } };
}

LocalIdentity load_local_identity(IdentitySources const& sources)
{
    if (auto identity = from_runtime_identity(sources))
        return std::move(*identity);
    if (auto id = stored_peer_id(sources))
        return with_default_name(std::move(*id), sources.env);
    return with_default_name(host_derived_id(sources), sources.env);
}

LocalIdentity load_local_identity() { return load_local_identity(process_identity_sources()); }

std::string default_display_name(vrel_paths::Env const& env)
{
    auto const value = user_variable(env);
    if (!value)
        return "You";
    std::string_view rest = trim(*value);
    std::string name;
    while (!rest.empty()) {
        std::size_t const cut = rest.find_first_of("._- ");
        std::string_view const piece = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (piece.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += upper_first(piece);
    }
    return name.empty() ? "You" : name;
}

std::string default_display_name() { return default_display_name(vrel_paths::process_env); }

std::string identity_initials(std::string_view name)
{
    std::string initials = vrel_ui::Avatar::initials_for_name(name);
    return initials.empty() ? "Y" : initials;
}

void refresh_identity_from_presence(IdentityState& state, vrel_ui::PresenceCtx const& presence)
{
    LocalIdentity& identity = state.identity;
    if (auto const& self = presence.self_id(); self && *self != identity.id) {
        std::string previous = std::exchange(identity.id, *self);
        identity.color_idx = colour_index_of(identity.id);
        if (std::find(state.earlier_ids.begin(), state.earlier_ids.end(), previous)
            == state.earlier_ids.end())
            state.earlier_ids.push_back(std::move(previous));
    }
    if (auto const& name = presence.self_name(); name && *name != identity.name) {
        identity.name = *name;
        identity.initials = identity_initials(identity.name);
    }
    auto const& peers = presence.peers();
    std::erase_if(state.presence_names, [&](auto const& entry) { return !peers.contains(entry.first); });
    std::erase_if(state.presence_colours, [&](auto const& entry) { return !peers.contains(entry.first); });
    for (auto const& [id, peer] : peers) {
        std::string_view const name = trim(peer.name);
        if (name.empty())
            continue;
        state.presence_names.insert_or_assign(id, std::string(name));
        state.presence_colours.insert_or_assign(id, presence.color_for(id));
    }
}

bool is_local_person(IdentityState const& state, std::string_view id)
{
    return id == state.identity.id
        || std::find(state.earlier_ids.begin(), state.earlier_ids.end(), id) != state.earlier_ids.end();
}

std::string person_display_name(
    IdentityState const& state, std::string_view id, std::span<Person const> people)
{
    if (auto const found = state.presence_names.find(id); found != state.presence_names.end())
        return found->second;
    // Only the first person with the id counts, even when its name is blank.
    auto const person
        = std::find_if(people.begin(), people.end(), [&](Person const& p) { return p.id == id; });
    if (person != people.end() && !trim(person->name).empty())
        return person->name;
    if (is_local_person(state, id) && !trim(state.identity.name).empty())
        return state.identity.name;
    return std::string(id);
}

vrel_ui::Color person_colour(IdentityState const& state, std::string_view id)
{
    if (auto const found = state.presence_colours.find(id); found != state.presence_colours.end())
        return found->second;
    return vrel_ui::user_color(id);
}

void append_local_person(std::vector<Person>& people, IdentityState const& state)
{
    bool const listed = std::any_of(
        people.begin(), people.end(), [&](Person const& p) { return is_local_person(state, p.id); });
    if (!listed) {
        LocalIdentity const& me = state.identity;
        people.push_back(Person { me.id, me.name, me.initials, me.color_idx, PersonStatus::Online, false });
    }
    std::stable_sort(people.begin(), people.end(),
        [](Person const& a, Person const& b) { return std::tie(a.name, a.id) < std::tie(b.name, b.id); });
}

} // namespace chat
