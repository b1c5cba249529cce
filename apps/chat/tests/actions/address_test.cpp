/*
 * Checks that address writes every resource kind as its kind name, a colon and the id, that
 * parse_address turns that text back into the same Address, and that parse_address refuses any
 * text without a known kind name and a colon.
 */
#include <actions/address.h>

#include <gtest/gtest.h>

#include <optional>

namespace chat {
namespace {

TEST(Address, EveryKindRoundTrips)
{
    for (auto kind : { ResourceKind::Workspace, ResourceKind::Channel, ResourceKind::Category,
             ResourceKind::Person, ResourceKind::Call, ResourceKind::Message, ResourceKind::MessageAttachment,
             ResourceKind::Reaction }) {
        std::string const text = address(kind, "x_1");
        SCOPED_TRACE(text);
        EXPECT_EQ(text, std::string(kind_name(kind)) + ":x_1");
        EXPECT_EQ(parse_address(text), (Address { kind, "x_1" }));
    }
    EXPECT_EQ(address(ResourceKind::Message, "m_1"), "chat.message:m_1");
    EXPECT_EQ(reaction_address("m_1", "👍"), "chat.reaction:m_1:👍");
}

TEST(Address, RefusesWhatNamesNoKind)
{
    // The kind name must be followed by a colon, but what comes after it is the id even when
    // empty, and only the first colon splits, so "chat.channel:c:x" keeps "c:x" as the id.
    struct Case {
        std::string_view text;
        std::optional<Address> want;
    } const cases[] = {
        { "chat.people", std::nullopt },
        { "chat.messages:m_1", std::nullopt },
        { "chat.message", std::nullopt },
        { "message:m_1", std::nullopt },
        { "", std::nullopt },
        { "chat.message:", Address { ResourceKind::Message, "" } },
        { "chat.channel:c:x", Address { ResourceKind::Channel, "c:x" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_address(c.text), c.want) << c.text;
}

} // namespace
} // namespace chat
