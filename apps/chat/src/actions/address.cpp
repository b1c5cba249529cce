/*
 * Maps each ResourceKind to its dotted name through one fixed table, and builds and parses
 * "name:id" addresses with that table. Formatting and parsing walk the same entries, so a kind
 * added to the table becomes both printable and parseable.
 */
#include <actions/address.h>

#include <array>
#include <utility>

namespace chat {

namespace {

constexpr std::array<std::pair<ResourceKind, std::string_view>, 8> kinds { {
    { ResourceKind::Workspace, "chat.workspace" },
    { ResourceKind::Channel, "chat.channel" },
    { ResourceKind::Category, "chat.category" },
    { ResourceKind::Person, "chat.person" },
    { ResourceKind::Call, "chat.call" },
    { ResourceKind::Message, "chat.message" },
    { ResourceKind::MessageAttachment, "chat.attachment" },
    { ResourceKind::Reaction, "chat.reaction" },
} };

} // namespace

std::string_view kind_name(ResourceKind kind) noexcept
{
    for (auto const& [k, name] : kinds)
        if (k == kind)
            return name;
    // A kind missing from the table gives an empty name, so address() would then produce just
    // ":id".
    return {};
}

std::string address(ResourceKind kind, std::string_view id)
{
    std::string text(kind_name(kind));
    text += ':';
    text += id;
    return text;
}

std::string reaction_address(std::string_view message, std::string_view emoji)
{
    std::string id(message);
    id += ':';
    id += emoji;
    return address(ResourceKind::Reaction, id);
}

std::optional<Address> parse_address(std::string_view text) noexcept
{
    for (auto const& [kind, name] : kinds)
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == ':')
            return Address { kind, text.substr(name.size() + 1) };
    return std::nullopt;
}

} // namespace chat
