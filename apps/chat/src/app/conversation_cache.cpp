/*
 * Keeps the remembered body and reaction heights for each message id, each tagged with the
 * fingerprint it was measured under. Every lookup and every store goes through entry(), which
 * creates the entry if needed and stamps it with the current frame. end_frame() then uses the
 * count of stamped entries to decide whether to sweep, and starts the next frame.
 */
#include <app/conversation.h>

#include <iterator>

namespace chat {

// A lookup that misses still leaves an empty entry behind, so an id that was asked about counts as
// used this frame even before it has a height.
ConversationCache::Entry& ConversationCache::entry(std::string_view key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        it = m_entries.emplace(std::string(key), Entry {}).first;
    // Each entry is counted once per frame, however often it is asked for. A new entry's used of 0
    // never equals m_frame, which starts at 1.
    if (it->second.used != m_frame) {
        it->second.used = m_frame;
        ++m_used;
    }
    return it->second;
}

std::optional<ConversationCache::Height> ConversationCache::body(
    std::string_view key, std::uint64_t fingerprint)
{
    Entry const& e = entry(key);
    // A negative height marks a slot that was never set, since Entry starts at -1. A fingerprint
    // mismatch means it was measured for other text or width.
    if (e.body < 0 || e.body_key != fingerprint)
        return std::nullopt;
    return Height { e.body, e.body_exact };
}

std::optional<float> ConversationCache::reactions(std::string_view key, std::uint64_t fingerprint)
{
    Entry const& e = entry(key);
    if (e.reactions < 0 || e.reactions_key != fingerprint)
        return std::nullopt;
    return e.reactions;
}

void ConversationCache::set_body(std::string_view key, std::uint64_t fingerprint, Height height)
{
    Entry& e = entry(key);
    e.body_key = fingerprint;
    e.body = height.height;
    e.body_exact = height.exact;
}

void ConversationCache::set_reactions(std::string_view key, std::uint64_t fingerprint, float height)
{
    Entry& e = entry(key);
    e.reactions_key = fingerprint;
    e.reactions = height;
}

void ConversationCache::end_frame()
{
    // Sweeping only when the unused entries outnumber the used ones keeps the cost per frame
    // proportional to what the frame measured, even for a channel switched back and forth.
    if (m_entries.size() > 2 * m_used + 64) {
        // Erases every entry not stamped this frame; erase returns the next iterator, so the loop
        // stays valid while it removes. With 10 entries used, a sweep starts only past 84 entries.
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->second.used == m_frame ? std::next(it) : m_entries.erase(it);
    }
    ++m_frame;
    m_used = 0;
}

} // namespace chat
