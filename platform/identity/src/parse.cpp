// The identity file's format: `field = value` lines.
#include <vrel_identity/identity.h>

#include <base/hex.h>

#include <glib.h>

namespace vrel_identity {

namespace {

base::Unexpected<LoadError> malformed(std::size_t line, std::string_view what)
{
    return base::unexpected(
        LoadError { LoadErrorKind::Malformed, "line " + std::to_string(line) + ": " + std::string(what) });
}

// Removes spaces and tabs at both ends, so "  a b \t" becomes "a b"; an all-blank view becomes
// empty.
std::string_view trim_blanks(std::string_view text) noexcept
{
    std::size_t const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Control characters other than the tab would make the name print or compare oddly elsewhere.
bool has_control(std::string_view text) noexcept
{
    for (unsigned char const c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return true;
    }
    return false;
}

} // namespace

base::Result<RuntimeIdentity, LoadError> parse_identity(std::string_view text)
{
    // Size is checked before the UTF-8 scan, and an oversized file counts as Unreadable rather
    // than Malformed.
    if (text.size() > kMaxFileBytes)
        return base::unexpected(LoadError { LoadErrorKind::Unreadable, "the file is larger than 64 KiB" });
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return base::unexpected(LoadError { LoadErrorKind::Malformed, "the file is not UTF-8 text" });

    std::optional<std::string> name;
    std::optional<std::string_view> key_text;
    std::size_t line_number = 0;
    while (!text.empty()) {
        std::size_t const end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without "\n" is still read. A trailing "\n" leaves an empty remainder, which
        // ends the loop without counting an extra line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line_number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = trim_blanks(line);
        // Comments are recognised after trimming, so an indented "#" line is a comment as well.
        if (line.empty() || line.starts_with('#'))
            continue;
        // Splits at the first '=', so "name = a=b" gives the name "a=b".
        std::size_t const equals = line.find('=');
        if (equals == std::string_view::npos)
            return malformed(line_number, "expected `field = value`");
        std::string_view const field = trim_blanks(line.substr(0, equals));
        std::string_view const value = trim_blanks(line.substr(equals + 1));
        if (has_control(value))
            return malformed(line_number, "the value holds a control character");
        if (field == "name") {
            if (name)
                return malformed(line_number, "`name` is given twice");
            name = std::string(value);
        } else if (field == "key") {
            if (key_text)
                return malformed(line_number, "`key` is given twice");
            key_text = value;
        } else {
            return malformed(line_number, "unknown field `" + std::string(field) + "`");
        }
    }
    // A missing key is Malformed; a key that is present but not 64 hex digits is BadKey, checked
    // only once every line has parsed.
    if (!key_text)
        return base::unexpected(LoadError { LoadErrorKind::Malformed, "the file has no `key`" });
    auto const key = base::parse_hex<kKeyBytes>(*key_text);
    if (!key)
        return base::unexpected(
            LoadError { LoadErrorKind::BadKey, "`key` must be 64 hexadecimal digits (32 bytes)" });
    // An absent `name` becomes an empty string, the same as `name =`.
    return RuntimeIdentity { name.value_or(std::string()), *key };
}

} // namespace vrel_identity
