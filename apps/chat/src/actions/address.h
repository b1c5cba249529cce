// One identity per thing: the resource address ("chat.message:m_1", "chat.channel:c_x") names a
// workspace, channel, message or person everywhere the program refers to it: the action registry,
// the search catalog, hit regions, accessibility nodes and menu targets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace chat {

enum class ResourceKind : unsigned char {
    Workspace,
    Channel,
    Category,
    Person,
    Call,
    Message,
    MessageAttachment,
    Reaction
};

// "chat.workspace", "chat.channel", ...
[[nodiscard]] std::string_view kind_name(ResourceKind kind) noexcept;

// The kind's name, ":" and the id.
[[nodiscard]] std::string address(ResourceKind kind, std::string_view id);
// A reaction's address: the message id, ":" and the emoji.
[[nodiscard]] std::string reaction_address(std::string_view message, std::string_view emoji);

inline constexpr std::string_view people_address = "chat.people";

struct Address {
    ResourceKind kind {};
    std::string_view id; // a view into the parsed text
    friend bool operator==(Address, Address) = default;
};

// The kind and id of an address; none when it names no kind (or "chat.people").
[[nodiscard]] std::optional<Address> parse_address(std::string_view text) noexcept;

} // namespace chat
