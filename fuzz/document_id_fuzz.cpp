// Feeds arbitrary text to the document id, URL and base58 parsers: each must give a value or a
// reason, never crash, and every text they accept is the one text its value is written as.
#include <repo_sync/document_id.h>

#include <base/verify.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    if (auto const id = repo_sync::parse_document_id(text)) {
        VERIFY(repo_sync::format_document_id(*id) == text);
    } else {
        VERIFY(!id.error().reason.empty());
    }
    if (auto const id = repo_sync::parse_automerge_url(text))
        VERIFY(repo_sync::format_automerge_url(*id) == text);
    if (auto const bytes = repo_sync::base58_decode(text, 64))
        VERIFY(repo_sync::base58_encode(*bytes) == text);
    return 0;
}
