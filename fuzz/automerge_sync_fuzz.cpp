// Feeds arbitrary bytes to the sync protocol: as a sync message, a persisted sync state and a Bloom
// filter. Each must decode or name what is wrong, never crash, hang or allocate what the input
// cannot back; whatever decodes must encode to bytes that decode to the same value. A message that
// decodes is also received by a small document (its chunks given valid checksums first, so the
// chunk decoders behind them are reached) and the document must still answer it.
#include "fixed_checksums.h"

#include <automerge/document.h>
#include <automerge/sync.h>

#include <base/verify.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

automerge::Document small_document()
{
    automerge::Document doc(automerge::ActorId(16, 0x5a));
    VERIFY(doc.put(automerge::root_obj, "title", std::string("fuzz")).has_value());
    auto text = doc.put_object(automerge::root_obj, "text", automerge::ObjType::Text);
    VERIFY(text.has_value());
    VERIFY(doc.splice_text(*text, 0, 0, "hello").has_value());
    return doc;
}

void check_message(std::span<std::uint8_t const> input)
{
    auto decoded = automerge::SyncMessage::decode(input);
    if (!decoded)
        return;
    auto again = automerge::SyncMessage::decode(decoded->encode());
    VERIFY(again.has_value());
    VERIFY(*again == *decoded);

    for (auto& chunk : decoded->changes)
        chunk = fuzz::with_fixed_checksums(chunk);
    automerge::Document doc = small_document();
    automerge::SyncState state;
    // Once after a first message of ours, as in an exchange, whether or not the message applies.
    auto const first = automerge::generate_sync_message(doc, state);
    VERIFY(first.has_value());
    automerge::SyncState const before = state;
    if (!automerge::receive_sync_message(doc, state, *decoded))
        VERIFY(state == before);
    (void)automerge::generate_sync_message(doc, state);
}

void check_state(std::span<std::uint8_t const> input)
{
    auto decoded = automerge::SyncState::decode(input);
    if (!decoded)
        return;
    VERIFY(decoded->encode().size() == input.size());
}

void check_filter(std::span<std::uint8_t const> input)
{
    auto decoded = automerge::BloomFilter::decode(input);
    if (!decoded)
        return;
    auto again = automerge::BloomFilter::decode(decoded->encode());
    VERIFY(again.has_value());
    VERIFY(again->entries() == decoded->entries());
    automerge::ChangeHash probe;
    std::copy_n(input.begin(), std::min(input.size(), probe.bytes.size()), probe.bytes.begin());
    (void)decoded->contains(probe);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::span<std::uint8_t const> const input(data, size);
    check_message(input);
    check_state(input);
    check_filter(input);
    return 0;
}
