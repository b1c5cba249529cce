// Feeds arbitrary bytes to the blob store's image sniff: it must give a size within bounds or
// none, never crash, hang or make a decoder complain; and the same bytes as a reference must
// parse only as 64 hex digits.
#include <vrel_doc/blob_ref.h>
#include <vrel_doc/image_sniff.h>

#include <base/image_format.h>
#include <base/verify.h>

#include <glib.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const fatal_criticals = [] {
        g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
        return true;
    }();
    static_cast<void>(fatal_criticals);

    constexpr std::uint64_t kMaxSide = 16384;
    std::span<std::uint8_t const> const bytes(data, size);
    if (auto const info = vrel_doc::sniff_image(bytes, kMaxSide)) {
        VERIFY(info->width > 0 && info->height > 0);
        VERIFY(info->width <= kMaxSide && info->height <= kMaxSide);
        VERIFY(base::image_format_of(bytes) == info->format);
    }

    std::string_view const text(reinterpret_cast<char const*>(data), size);
    if (auto const ref = vrel_doc::BlobRef::parse(text)) {
        VERIFY(size == vrel_doc::BlobRef::kLength);
        for (char const c : ref->hex())
            VERIFY(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
    }
    return 0;
}
