// The steps of the sync protocol: what to tell a peer next, and what to make of what it said.
//
// Both work on the history's hashes and chunks directly, so a round over a large document costs a
// walk of the history rather than a decode of every change.
#include "document_data.h"
#include "document_state.h"

#include <automerge/document.h>
#include <automerge/sync.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace automerge {

struct SyncAccess {
    static DocumentState const& state(Document const& document) { return *document.m_state; }
};

namespace {

using HashSet = std::unordered_set<ChangeHash, ChangeHashHash>;

// What we ask the peer for: deps of changes waiting in our queue, and their heads we lack.
std::vector<ChangeHash> our_need(DocumentState const& state, std::vector<ChangeHash> const& their_heads)
{
    std::vector<ChangeHash> need = state.queue.missing_deps(state.history);
    for (ChangeHash const& head : their_heads) {
        if (!state.history.contains(head) && !state.queue.contains(head))
            need.push_back(head);
    }
    std::sort(need.begin(), need.end());
    need.erase(std::unique(need.begin(), need.end()), need.end());
    return need;
}

SyncHave our_have(
    History const& history, std::vector<ChangeHash> const& shared_heads, SyncOptions const& options)
{
    std::vector<ChangeHash> hashes;
    for (std::size_t const index : history.since(shared_heads))
        hashes.push_back(history.hash(index));
    return { shared_heads, BloomFilter(hashes, options.bloom_bits_per_entry, options.bloom_probes) };
}

// The changes the peer lacks by its filters, everything that depends on them (which its filters
// cannot vouch for without them), and whatever it asked for by hash, as history indices.
std::vector<std::size_t> changes_to_send(
    History const& history, std::vector<SyncHave> const& have, std::vector<ChangeHash> const& need)
{
    std::vector<std::size_t> out;
    if (have.empty()) {
        for (ChangeHash const& hash : need) {
            if (auto const index = history.index_of(hash))
                out.push_back(*index);
        }
        return out;
    }
    std::vector<ChangeHash> last_sync;
    for (SyncHave const& entry : have)
        last_sync.insert(last_sync.end(), entry.last_sync.begin(), entry.last_sync.end());
    std::sort(last_sync.begin(), last_sync.end());
    last_sync.erase(std::unique(last_sync.begin(), last_sync.end()), last_sync.end());

    std::vector<std::size_t> const candidates = history.since(last_sync);
    std::unordered_map<std::size_t, std::vector<std::size_t>> dependents;
    std::unordered_set<std::size_t> sending;
    for (std::size_t const index : candidates) {
        for (std::uint32_t const dep : history.deps(index))
            dependents[dep].push_back(index);
        ChangeHash const& hash = history.hash(index);
        bool const theirs = std::any_of(
            have.begin(), have.end(), [&](SyncHave const& entry) { return entry.bloom.contains(hash); });
        if (!theirs)
            sending.insert(index);
    }
    std::vector<std::size_t> stack(sending.begin(), sending.end());
    while (!stack.empty()) {
        std::size_t const index = stack.back();
        stack.pop_back();
        auto const found = dependents.find(index);
        if (found == dependents.end())
            continue;
        for (std::size_t const dependent : found->second) {
            if (sending.insert(dependent).second)
                stack.push_back(dependent);
        }
    }
    for (ChangeHash const& hash : need) {
        auto const index = history.index_of(hash);
        if (index && !sending.contains(*index))
            out.push_back(*index);
    }
    for (std::size_t const index : candidates) {
        if (sending.contains(index))
            out.push_back(index);
    }
    return out;
}

// A peer that lost its data, or one that is far behind, gets the whole document in one chunk: it
// is much smaller than the changes one by one. Only v2 peers read document chunks here.
bool send_whole_document(SyncState const& state, std::size_t sending, std::size_t total)
{
    if (!state.their_capabilities || !state.their_capabilities->message_v2 || sending == 0)
        return false;
    bool const they_are_empty = state.their_heads && state.their_heads->empty();
    return they_are_empty || sending > total / 3;
}

SyncMessage message_to(SyncState const& state)
{
    SyncMessage message;
    bool const v2 = state.their_capabilities && state.their_capabilities->message_v2;
    message.version = v2 ? SyncMessageVersion::V2 : SyncMessageVersion::V1;
    message.flags = encode_capabilities({ .message_v2 = true });
    return message;
}

// Our heads the peer's heads cover: the heads and their ancestors that we know.
HashSet known_ancestry(History const& history, std::vector<ChangeHash> const& heads)
{
    HashSet seen;
    std::vector<std::size_t> stack;
    for (ChangeHash const& head : heads) {
        if (auto const index = history.index_of(head))
            stack.push_back(*index);
    }
    while (!stack.empty()) {
        std::size_t const index = stack.back();
        stack.pop_back();
        if (!seen.insert(history.hash(index)).second)
            continue;
        for (std::uint32_t const dep : history.deps(index))
            stack.push_back(dep);
    }
    return seen;
}

// Shared heads after applying the peer's changes: our new heads that came from it, plus the old
// shared heads that are still heads.
std::vector<ChangeHash> advance_heads(std::vector<ChangeHash> const& old_heads,
    std::vector<ChangeHash> const& new_heads, std::vector<ChangeHash> const& shared_heads)
{
    std::vector<ChangeHash> advanced;
    for (ChangeHash const& head : new_heads) {
        if (!std::binary_search(old_heads.begin(), old_heads.end(), head))
            advanced.push_back(head);
    }
    for (ChangeHash const& head : shared_heads) {
        if (std::binary_search(new_heads.begin(), new_heads.end(), head))
            advanced.push_back(head);
    }
    std::sort(advanced.begin(), advanced.end());
    advanced.erase(std::unique(advanced.begin(), advanced.end()), advanced.end());
    return advanced;
}

} // namespace

std::optional<SyncMessage> generate_sync_message(
    Document const& document, SyncState& state, SyncOptions const& options)
{
    DocumentState const& doc = SyncAccess::state(document);
    History const& history = doc.history;
    std::vector<ChangeHash> const heads = history.heads();
    // Sorted here: a peer's heads are meant to be, but nothing makes them.
    std::vector<ChangeHash> their_heads = state.their_heads.value_or(std::vector<ChangeHash> {});
    std::sort(their_heads.begin(), their_heads.end());

    SyncMessage message = message_to(state);
    message.heads = heads;

    // Their last sync names changes we never had (our data was lost or replaced): start over by
    // telling them we have nothing in common.
    if (state.their_have && !state.their_have->empty()) {
        auto const& last_sync = state.their_have->front().last_sync;
        if (!std::all_of(last_sync.begin(), last_sync.end(),
                [&](ChangeHash const& hash) { return history.contains(hash); })) {
            message.have.push_back({});
            return message;
        }
    }

    message.need = our_need(doc, their_heads);
    // Until we hold every change their heads name, a filter would describe a history with holes.
    bool const need_only_their_heads
        = std::all_of(message.need.begin(), message.need.end(), [&](ChangeHash const& hash) {
              return std::binary_search(their_heads.begin(), their_heads.end(), hash);
          });
    if (need_only_their_heads)
        message.have.push_back(our_have(history, state.shared_heads, options));

    std::vector<std::size_t> sending;
    if (state.their_have && state.their_need)
        sending = changes_to_send(history, *state.their_have, *state.their_need);

    bool const heads_unchanged = state.last_sent_heads == heads;
    bool const heads_equal = state.their_heads && *state.their_heads == heads;
    if (heads_unchanged && state.have_responded) {
        if (heads_equal && sending.empty())
            return std::nullopt;
        if (state.in_flight)
            return std::nullopt;
    }

    std::erase_if(
        sending, [&](std::size_t index) { return state.sent_hashes.contains(history.hash(index)); });
    if (send_whole_document(state, sending.size(), history.size())) {
        message.changes.push_back(save_document(doc.ops, history));
    } else {
        for (std::size_t const index : sending) {
            auto const bytes = history.bytes(index);
            message.changes.emplace_back(bytes.begin(), bytes.end());
        }
    }

    state.last_sent_heads = heads;
    state.have_responded = true;
    for (std::size_t const index : sending)
        state.sent_hashes.insert(history.hash(index));
    state.in_flight = true;
    return message;
}

base::Result<void, LoadError> receive_sync_message(
    Document& document, SyncState& state, SyncMessage const& message)
{
    DocumentState const& doc = SyncAccess::state(document);
    SyncState next = state;
    next.in_flight = false;
    if (message.flags)
        next.their_capabilities = message.capabilities();

    std::vector<ChangeHash> const before = document.heads();
    for (std::vector<std::uint8_t> const& chunk : message.changes) {
        auto loaded = document.load_incremental(chunk);
        if (!loaded)
            return base::unexpected(std::move(loaded).error());
    }
    std::vector<ChangeHash> const after = document.heads();
    if (!message.changes.empty())
        next.shared_heads = advance_heads(before, after, next.shared_heads);

    // What their heads cover has arrived; what it does not may still be lost in transit.
    if (!next.sent_hashes.empty()) {
        HashSet const covered = known_ancestry(doc.history, message.heads);
        std::erase_if(next.sent_hashes, [&](ChangeHash const& hash) { return covered.contains(hash); });
    }
    if (message.changes.empty() && message.heads == before)
        next.last_sent_heads = message.heads;

    bool const know_all_their_heads = std::all_of(message.heads.begin(), message.heads.end(),
        [&](ChangeHash const& hash) { return doc.history.contains(hash); });
    if (know_all_their_heads) {
        next.shared_heads = message.heads;
        if (message.heads.empty()) {
            // They have nothing: whatever we sent before is gone, so send it all again.
            next.last_sent_heads.clear();
            next.sent_hashes.clear();
        }
    } else {
        for (ChangeHash const& hash : message.heads) {
            if (doc.history.contains(hash))
                next.shared_heads.push_back(hash);
        }
        std::sort(next.shared_heads.begin(), next.shared_heads.end());
        next.shared_heads.erase(
            std::unique(next.shared_heads.begin(), next.shared_heads.end()), next.shared_heads.end());
    }

    next.their_have = message.have;
    next.their_heads = message.heads;
    next.their_need = message.need;
    state = std::move(next);
    return {};
}

} // namespace automerge
