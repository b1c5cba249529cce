// Resource addresses and operation payloads from outside (command surfaces, automation, search
// hits) against the demonstration document: resolving an address and handling an operation must
// answer none, a refusal text or a result, never crash.
#include <actions/operations.h>
#include <actions/registry.h>
#include <doc/seed.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

chat::Document const& demo()
{
    static chat::Document const doc = [] {
        chat::Document d;
        chat::seed_demo(d);
        return d;
    }();
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The first byte picks the operation type; up to a newline is an address, the rest a payload.
    if (size == 0)
        return 0;
    auto const type = static_cast<vrel_actions::OperationType>(data[0] % 4);
    std::string_view const rest(reinterpret_cast<char const*>(data + 1), size - 1);
    std::size_t const newline = rest.find('\n');
    std::string_view const address = rest.substr(0, newline);
    std::string_view const payload
        = newline == std::string_view::npos ? std::string_view {} : rest.substr(newline + 1);

    chat::RegistryContext context;
    context.local_user = "u_me";
    context.now = [] { return std::int64_t { 1 }; };
    if (auto const resource = chat::resolve_resource(demo(), context, address)) {
        for (auto const& action : resource->actions())
            (void)action.build(vrel_actions::ActionArgs().set("value", std::string(payload)));
    }
    (void)chat::detect_mentions(
        payload, { { "u_lena", "Lena Moss", false }, { "u_x", std::string(address), true } });

    chat::Navigation navigation { .workspace = "ws_acme" };
    (void)chat::handle_operation(type, vrel_actions::EncodedAction { "chat.operation", std::string(payload) },
        demo(), { "u_me" }, navigation, [](std::string_view, std::string_view) { return true; });
    return 0;
}
