// Feeds arbitrary bytes to the automerge-repo frame decoder: it must give a message or a reason,
// never crash, and a message it accepts must survive being written and read again unchanged.
#include <repo_sync/repo_message.h>

#include <base/verify.h>

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto const decoded = repo_sync::decode(std::span(data, size));
    if (!decoded) {
        VERIFY(!decoded.error().reason.empty());
        return 0;
    }
    auto const again = repo_sync::decode(repo_sync::encode(*decoded));
    VERIFY(again && *again == *decoded);
    return 0;
}
