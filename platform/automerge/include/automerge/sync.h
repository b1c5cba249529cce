// The Automerge sync protocol: the messages two peers exchange to bring one document to the same
// heads, the per-peer state each keeps, and the steps that generate and receive messages.
//
// Each side keeps one SyncState per peer and alternates: generate_sync_message() until it returns
// nothing, sending each message; receive_sync_message() for every message that arrives, in order.
// The exchange ends when both sides have the same heads and neither has anything new to say.
//
// Messages are what the reference (@automerge/automerge) sends: type byte 0x42 (v1) or 0x43 (v2),
// heads, need, have (last sync heads and a Bloom filter of the changes since), changes, and a
// trailing field of capability flags. A v2 peer may get the whole document as one document chunk.
#pragma once

#include <automerge/byte_reader.h>
#include <automerge/change.h>
#include <automerge/codec_error.h>
#include <automerge/errors.h>
#include <base/result.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace automerge {

class Document;

// ---- Bloom filter --------------------------------------------------------------------------------

// A probabilistic set of change hashes: contains() is true for every hash added and, rarely, for
// others. A peer sends one over the changes it has since the last sync; a false positive only
// delays a change until the peer asks for it by hash.
class BloomFilter {
public:
    static constexpr std::uint32_t default_bits_per_entry = 10;
    static constexpr std::uint32_t default_probes = 7;

    // The empty filter, which contains nothing and encodes as no bytes.
    BloomFilter() = default;
    // A filter over `hashes`; no hashes give the empty filter.
    explicit BloomFilter(std::span<ChangeHash const> hashes,
        std::uint32_t bits_per_entry = default_bits_per_entry, std::uint32_t probes = default_probes);

    // Reads a whole filter as a message carries it (the bytes inside the length prefix). Extra
    // bytes after the bits are an error.
    [[nodiscard]] static base::Result<BloomFilter, CodecError> decode(Bytes bytes);
    [[nodiscard]] std::vector<std::uint8_t> encode() const;

    [[nodiscard]] bool contains(ChangeHash const& hash) const;

    [[nodiscard]] std::uint32_t entries() const { return m_entries; }
    [[nodiscard]] std::uint32_t bits_per_entry() const { return m_bits_per_entry; }
    [[nodiscard]] std::uint32_t probes() const { return m_probes; }
    [[nodiscard]] std::span<std::uint8_t const> bits() const { return m_bits; }

    friend bool operator==(BloomFilter const&, BloomFilter const&) = default;

private:
    void add(ChangeHash const& hash);
    // The bit positions a hash sets: x, then x += y and y += z, all modulo the filter's size.
    template <class Visit> bool for_each_probe(ChangeHash const& hash, Visit visit) const;

    std::uint32_t m_entries { 0 };
    std::uint32_t m_bits_per_entry { default_bits_per_entry };
    std::uint32_t m_probes { default_probes };
    std::vector<std::uint8_t> m_bits;
};

// ---- Messages ------------------------------------------------------------------------------------

enum class SyncMessageVersion : std::uint8_t {
    V1 = 0x42, // changes are change chunks, one each
    V2 = 0x43, // changes may also be document chunks
};

// What a peer says it supports or asks for, from the flags at the end of its messages.
struct SyncCapabilities {
    bool message_v2 {};
    bool sync_reset_supported {};
    bool read_only {};
    bool sync_reset {};
    friend bool operator==(SyncCapabilities, SyncCapabilities) = default;
};

// Flags as the reference writes them: 02 when v2 is understood, then 0x80 with the other bits.
// NOTE: This engine announces v2 alone (02 80): it does not act on a peer's sync reset.
[[nodiscard]] std::vector<std::uint8_t> encode_capabilities(SyncCapabilities capabilities);
// Reads flags leniently: bytes below 0x80 name capabilities one by one (1 = v1, 2 = v2), a byte
// with the top bit set is a field of bits. Unknown bits and numbers are ignored.
[[nodiscard]] SyncCapabilities decode_capabilities(std::span<std::uint8_t const> flags);

// The changes the sender had at `last_sync`, and a filter over those it has had since.
struct SyncHave {
    std::vector<ChangeHash> last_sync;
    BloomFilter bloom;
    friend bool operator==(SyncHave const&, SyncHave const&) = default;
};

struct SyncMessage {
    SyncMessageVersion version { SyncMessageVersion::V1 };
    std::vector<ChangeHash> heads; // the sender's heads, sorted
    std::vector<ChangeHash> need; // changes the sender asks for by hash, sorted
    std::vector<SyncHave> have;
    std::vector<std::vector<std::uint8_t>> changes; // whole chunks: change chunks or a document
    std::optional<std::vector<std::uint8_t>> flags; // as sent; none from peers that send none

    // The capabilities the flags announce; none when the message has no flags.
    [[nodiscard]] SyncCapabilities capabilities() const;

    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    // Every count is checked against the bytes left, so hostile input fails before it allocates.
    // Chunks in `changes` are not decoded here; receiving does that.
    [[nodiscard]] static base::Result<SyncMessage, CodecError> decode(Bytes bytes);

    friend bool operator==(SyncMessage const&, SyncMessage const&) = default;
};

// ---- Per-peer state ------------------------------------------------------------------------------

struct SyncState {
    std::vector<ChangeHash> shared_heads; // changes both sides are known to have
    std::vector<ChangeHash> last_sent_heads; // our heads in the last message we sent
    std::optional<std::vector<ChangeHash>> their_heads; // none until they have said
    std::optional<std::vector<ChangeHash>> their_need;
    std::optional<std::vector<SyncHave>> their_have;
    std::set<ChangeHash> sent_hashes; // changes sent that their heads do not cover yet
    bool in_flight {}; // a message has gone out and no answer has come back
    bool have_responded {};
    std::optional<SyncCapabilities> their_capabilities; // none until they send flags

    // The part worth keeping across connections: 0x43, then shared_heads.
    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    // A fresh state that starts from the persisted shared heads.
    [[nodiscard]] static base::Result<SyncState, CodecError> decode(Bytes bytes);

    friend bool operator==(SyncState const&, SyncState const&) = default;
};

// ---- Generating and receiving --------------------------------------------------------------------

struct SyncOptions {
    // The shape of the filters we send. Peers read any shape; smaller filters are cheaper to send
    // and give more false positives, which cost an extra round.
    std::uint32_t bloom_bits_per_entry { BloomFilter::default_bits_per_entry };
    std::uint32_t bloom_probes { BloomFilter::default_probes };
};

// The next message for the peer, or nothing when there is nothing new to tell it or a message is
// still waiting for an answer. Pending writes of a Manual-mode document are not sent.
[[nodiscard]] std::optional<SyncMessage> generate_sync_message(
    Document const& document, SyncState& state, SyncOptions const& options = {});

// Applies the changes in a message from the peer and records what it says it has and needs.
// Chunks that do not decode or changes that do not apply are an error; the state is then left as
// it was, while changes that did apply stay applied.
[[nodiscard]] base::Result<void, LoadError> receive_sync_message(
    Document& document, SyncState& state, SyncMessage const& message);

} // namespace automerge
