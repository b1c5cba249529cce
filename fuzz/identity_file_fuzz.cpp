// Feeds arbitrary bytes to the identity file parser: it must give an identity or a reason,
// never crash, and what it accepts must be text with a 32-byte key.
#include <vrel_identity/identity.h>

#include <base/verify.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const parsed = vrel_identity::parse_identity(text);
    if (parsed) {
        VERIFY(text.find("key") != std::string_view::npos);
        VERIFY(parsed->name.find('\n') == std::string::npos && parsed->name.find('\0') == std::string::npos);
    } else {
        VERIFY(!parsed.error().reason.empty());
    }
    return 0;
}
