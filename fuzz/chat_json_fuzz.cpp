// Feeds arbitrary text to the chat wire format's decoders: whatever one of them accepts must
// encode to a text that decodes to the same value and encodes to the same text again.
#include <actions/wire.h>

#include <base/verify.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

template <class T> void check(std::string_view text)
{
    auto const decoded = chat::wire::from_json<T>(text);
    if (!decoded) {
        VERIFY(!decoded.error().message.empty());
        return;
    }
    std::string const encoded = chat::wire::to_json(*decoded);
    auto const again = chat::wire::from_json<T>(encoded);
    VERIFY(again.has_value());
    VERIFY(*again == *decoded);
    VERIFY(chat::wire::to_json(*again) == encoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    check<chat::ChatAction>(text);
    check<chat::ChatOperation>(text);
    check<chat::AgentWork>(text);
    check<chat::StoredAgentTransition>(text);
    check<chat::AgentStepOutcome>(text);
    check<std::optional<chat::AgentReasoning>>(text);
    check<chat::ResourceRef>(text);
    check<chat::ChatCallContinuation>(text);
    return 0;
}
