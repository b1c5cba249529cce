// Who the local user is, and the name and colour every view shows for a person id.
//
// The identity is loaded once for the live window (from the runtime identity, else the id kept in
// the data directory's "peer-id" file, else one derived from the user and host names) and then
// follows the toolkit's presence context. Ids it held before still count as the local user's,
// so what they wrote stays theirs.
#pragma once

#include <doc/model.h>

#include <base/result.h>
#include <vrel_identity/identity.h>
#include <vrel_paths/paths.h>
#include <vrel_ui/color.h>
#include <vrel_ui/presence.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

struct LocalIdentity {
    std::string id; // as written into the document
    std::string name;
    std::string initials; // never empty
    std::int64_t color_idx {}; // 0 to 7
    friend bool operator==(LocalIdentity const&, LocalIdentity const&) = default;
};

// Every window starts as "u_me", "You", "XD", colour 0, the demonstration's local person; the
// live window replaces it with the loaded identity.
[[nodiscard]] LocalIdentity base_identity();

// The identity and what the presence context taught about people, held by the root widget.
struct IdentityState {
    LocalIdentity identity { base_identity() };
    // Ids this window used before presence gave it another; each once, in the order left.
    std::vector<std::string> earlier_ids;
    // From the presence context's peers: trimmed, never blank names, and their colours.
    std::map<std::string, std::string, std::less<>> presence_names;
    std::map<std::string, vrel_ui::Color, std::less<>> presence_colours;
};

// FNV-1a, 64-bit, over the bytes.
[[nodiscard]] constexpr std::uint64_t fnv1a64(std::string_view bytes) noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char const c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The colour index of some bytes: their FNV-1a AND 7.
[[nodiscard]] constexpr std::int64_t colour_index_of(std::string_view bytes) noexcept
{
    return static_cast<std::int64_t>(fnv1a64(bytes) & 7);
}

using RuntimeIdentityLoader
    = std::function<base::Result<vrel_identity::RuntimeIdentity, vrel_identity::LoadError>()>;
// A new random version-4 UUID as 32 lower-case hexadecimal digits.
using UuidSource = std::function<std::string()>;

// Everything loading reads from outside, so tests can hand their own.
struct IdentitySources {
    vrel_paths::Env env;
    std::optional<std::filesystem::path> data_dir;
    RuntimeIdentityLoader runtime_identity;
    std::filesystem::path hostname_file { "/etc/hostname" };
    UuidSource uuid;
};

// The sources of this process: its environment, the resolved data directory, the runtime
// identity file, /etc/hostname and random UUIDs.
[[nodiscard]] IdentitySources process_identity_sources();

// The first source that yields an id wins: the runtime identity, then the "peer-id" file in the
// data directory (created with a new id when missing or blank), then user@host. Never fails.
// NOTE: may create the data directory and write "peer-id" in it.
[[nodiscard]] LocalIdentity load_local_identity(IdentitySources const& sources);
[[nodiscard]] LocalIdentity load_local_identity();

// $USER (else $USERNAME) as a name: split at ".", "_", "-" and " ", each piece's first letter in
// upper case, joined with spaces ("jane.doe" gives "Jane Doe"); "You" when that leaves nothing.
[[nodiscard]] std::string default_display_name(vrel_paths::Env const& env);
[[nodiscard]] std::string default_display_name();

// The avatar letters of a name; never empty.
[[nodiscard]] std::string identity_initials(std::string_view name);

// Follows the presence context of the instance being drawn: its self id and name become the
// identity's (the old id kept as an earlier one), and its peers' names and colours are taken.
void refresh_identity_from_presence(IdentityState& state, vrel_ui::PresenceCtx const& presence);

// The identity's id or any earlier one, byte for byte.
[[nodiscard]] bool is_local_person(IdentityState const& state, std::string_view id);

// The presence name, else the first person of `people` with the id (unless blank), else the
// identity's name for the local user, else the id itself.
[[nodiscard]] std::string person_display_name(
    IdentityState const& state, std::string_view id, std::span<Person const> people);

// The presence colour, else the toolkit's colour for the id.
[[nodiscard]] vrel_ui::Color person_colour(IdentityState const& state, std::string_view id);

// Adds the local user when no person passes the local-user test, then orders the people by name
// and, among equal names, by id (bytes; stable).
void append_local_person(std::vector<Person>& people, IdentityState const& state);

} // namespace chat
