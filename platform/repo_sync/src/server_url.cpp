#include "server_url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace repo_sync {

namespace {

bool is_port(std::string_view text)
{
    unsigned value = 0;
    // from_chars refuses a sign or leading spaces and reports overflow. The end check refuses
    // trailing text, and the range refuses 0. "080" is accepted as 80.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc {} && end == text.data() + text.size() && value >= 1 && value <= 65535;
}

bool is_host_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_';
}

} // namespace

base::Result<ServerUrl> parse_server_url(std::string_view url)
{
    auto const refuse = [&](std::string_view why) {
        return base::error("not a sync server URL (" + std::string(why) + "): " + std::string(url));
    };
    ServerUrl out;
    std::string_view rest;
    if (url.starts_with("ws://")) {
        rest = url.substr(5);
    } else if (url.starts_with("wss://")) {
        out.tls = true;
        rest = url.substr(6);
    } else {
        return refuse("it must start with ws:// or wss://");
    }
    // The authority ends at the first / or ?, and everything from there on is the target.
    auto const slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (out.target.front() == '?')
        out.target.insert(0, "/");
    if (std::any_of(
            out.target.begin(), out.target.end(), [](char c) { return c <= ' ' || c == '#' || c == 0x7f; }))
        return refuse("spaces, control characters or # in the path");
    std::string_view port;
    // Inside the brackets only hex digits, colons and dots are allowed, and only ":port" or
    // nothing may follow "]".
    if (authority.starts_with('[')) {
        auto const close = authority.find(']');
        if (close == std::string_view::npos)
            return refuse("unclosed [");
        out.host = std::string(authority.substr(1, close - 1));
        auto const after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return refuse("text after ]");
        port = after.empty() ? after : after.substr(1);
        if (out.host.empty() || !std::all_of(out.host.begin(), out.host.end(), [](char c) {
                return c == ':' || c == '.' || std::isxdigit(static_cast<unsigned char>(c));
            }))
            return refuse("bad IPv6 address");
    } else {
        // The first colon splits host from port. A second colon stays in the port and fails
        // is_port.
        auto const colon = authority.find(':');
        out.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            port = authority.substr(colon + 1);
        else
            port = {};
        if (colon != std::string_view::npos && port.empty())
            return refuse("empty port");
        if (out.host.empty() || !std::all_of(out.host.begin(), out.host.end(), is_host_character))
            return refuse("bad host");
    }
    // Catches a bracketed host ending in "]:", whose port comes out empty.
    if (port.empty() && authority.ends_with(':'))
        return refuse("empty port");
    if (!port.empty() && !is_port(port))
        return refuse("bad port");
    out.port = port.empty() ? (out.tls ? "443" : "80") : std::string(port);
    return out;
}

} // namespace repo_sync
