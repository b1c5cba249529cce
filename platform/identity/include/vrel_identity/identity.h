// The person's runtime identity: a display name and a 32-byte key, read from a file they keep.
//
// The file is `$XDG_CONFIG_HOME/vrel/identity` (`~/.config/vrel/identity` when that variable is
// unset or not absolute). It is UTF-8 text of at most 64 KiB, one `field = value` per line:
//
//     # Who I am in Vrel.
//     name = Jane Doe
//     key = 0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0
//
// `key` (64 hexadecimal digits, either case) is required; `name` may be left out or empty.
// Around a field and its value spaces and tabs do not count; a line may end in "\r\n". Blank
// lines and lines starting with "#" are ignored. Any other line, a field named twice and an
// unknown field are errors, so that a misspelt field is reported rather than passed over.
// Nothing here ever creates or changes the file.
#pragma once

#include <base/result.h>
#include <vrel_paths/paths.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Compilers in GNU mode predefine `unix` as 1, which would rename the namespace below.
#ifdef unix
#    undef unix
#endif

namespace vrel_identity {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

using Key = std::array<std::uint8_t, kKeyBytes>;

struct RuntimeIdentity {
    std::string name; // as written, possibly empty
    Key key {};
    friend bool operator==(RuntimeIdentity const&, RuntimeIdentity const&) = default;
};

enum class LoadErrorKind : unsigned char {
    Missing, // no file, or no place where it could be
    Unreadable, // not a regular file, too large, or the system refused to read it
    Malformed, // not text in the form above
    BadKey, // the key is not 32 bytes in hexadecimal
};

struct LoadError {
    LoadErrorKind kind {};
    std::string reason; // one line for a person, naming the line or field at fault
    friend bool operator==(LoadError const&, LoadError const&) = default;
};

// The identity a file's text describes.
[[nodiscard]] base::Result<RuntimeIdentity, LoadError> parse_identity(std::string_view text);

namespace unix {

// Where the identity file is: from XDG_CONFIG_HOME, else the home directory; none without either.
[[nodiscard]] std::optional<std::filesystem::path> identity_path(
    vrel_paths::Env const& env, vrel_paths::AccountHome const& account_home = {});

// Reads and parses one identity file.
[[nodiscard]] base::Result<RuntimeIdentity, LoadError> load_file(std::filesystem::path const& path);

// The identity file of the person described by env and account_home.
[[nodiscard]] base::Result<RuntimeIdentity, LoadError> load(
    vrel_paths::Env const& env, vrel_paths::AccountHome const& account_home = {});

// The identity file of the person running this process.
[[nodiscard]] base::Result<RuntimeIdentity, LoadError> load();

} // namespace unix

} // namespace vrel_identity
