// Feeds a message body and mention offsets from anywhere (a peer's document) to the choice of
// what the message list draws as mentions, and the texts made from ids and times: ranges must lie
// inside the text on character boundaries, in order and apart; texts must be valid UTF-8.
//
// Input: one byte n (mentions, at most 15), n pairs of little-endian 64-bit start and length, an
// 8-byte time, then the message text (also used as an author id).
#include <app/mention_style.h>
#include <app/message_text.h>

#include <base/utf8.h>
#include <base/verify.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

std::uint64_t read_u64(std::uint8_t const* data)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | data[i];
    return v;
}

bool on_boundary(std::string_view text, std::size_t at)
{
    // Walks the text as the renderer does: valid sequences whole, every broken byte alone.
    std::size_t i = 0;
    while (i < at) {
        auto const decoded = base::utf8::decode(text.substr(i));
        i += decoded.status == base::utf8::Status::Valid ? decoded.length : 1;
    }
    return i == at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::size_t const count = data[0] & 0x0F;
    std::size_t const header = 1 + 16 * count + 8;
    if (size < header)
        return 0;
    std::vector<chat::Mention> mentions;
    for (std::size_t i = 0; i < count; ++i)
        mentions.push_back({ "u_x", read_u64(data + 1 + 16 * i), read_u64(data + 9 + 16 * i), false });
    auto const ts = static_cast<std::int64_t>(read_u64(data + 1 + 16 * count));
    std::string_view const text(reinterpret_cast<char const*>(data + header), size - header);

    auto const ranges = chat::drawable_mentions(text, mentions);
    std::size_t reached = 0;
    for (chat::MentionRange const& range : ranges) {
        VERIFY(range.mention < mentions.size());
        VERIFY(range.start < range.end && range.end <= text.size());
        VERIFY(range.start >= reached);
        VERIFY(range.start == mentions[range.mention].start);
        VERIFY(range.end - range.start == mentions[range.mention].len);
        VERIFY(on_boundary(text, range.start) && on_boundary(text, range.end));
        reached = range.end;
    }

    VERIFY(base::utf8::is_valid(chat::unknown_author_name(text)));
    VERIFY(chat::time_label(ts).size() == 5);
    VERIFY(!chat::day_label(ts).empty());
    return 0;
}
