// The parts of a sync server's URL a connection needs.
#pragma once

#include <base/result.h>

#include <string>
#include <string_view>

namespace repo_sync {

struct ServerUrl {
    bool tls { false }; // wss://
    std::string host; // a name or an address; IPv6 without its brackets
    std::string port; // given, else 80 or 443
    std::string target; // the path and query, "/" when none
    friend bool operator==(ServerUrl const&, ServerUrl const&) = default;
};

// "ws://host[:port][/path]" or "wss://…"; anything else is refused with a reason.
[[nodiscard]] base::Result<ServerUrl> parse_server_url(std::string_view url);

} // namespace repo_sync
