// Document's lifecycle, transactions and history: thin wrappers over DocumentState.

#include "document_state.h"

#include <base/verify.h>

namespace automerge {

Document::Document(CommitMode mode)
    : Document(random_actor(), mode)
{
}

Document::Document(ActorId actor, CommitMode mode)
    : m_state(std::make_unique<DocumentState>(make_state(std::move(actor), mode)))
{
}

Document::Document(std::unique_ptr<DocumentState> state)
    : m_state(std::move(state))
{
}

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

ActorId const& Document::actor() const { return m_state->actor; }
CommitMode Document::commit_mode() const { return m_state->mode; }

void Document::begin_transaction() { m_state->explicit_tx = true; }
// In manual mode, ops can leave a transaction open with no begin_transaction call, because
// add_local_op opens one on the first write.
bool Document::in_transaction() const { return m_state->explicit_tx || m_state->tx.has_value(); }
std::size_t Document::pending_ops() const { return m_state->tx ? m_state->tx->ops.size() : 0; }

std::optional<ChangeHash> Document::commit(
    std::optional<std::string> message, std::optional<std::int64_t> time)
{
    // Without a time the commit is stamped with the current wall clock in milliseconds.
    // commit_pending also ends an explicit transaction, and returns no hash when nothing is
    // pending or no ops were recorded.
    auto const hash = commit_pending(*m_state, std::move(message), time.value_or(now_millis()));
    report_commits(*m_state);
    return hash;
}

// Undoes the pending ops newest first and returns how many were dropped, so it is 0 when nothing
// was pending.
std::size_t Document::rollback() { return roll_back(*m_state); }

std::vector<ChangeHash> Document::heads() const { return m_state->history.heads(); }

std::vector<Change> Document::get_changes(std::span<ChangeHash const> since) const
{
    std::vector<Change> changes;
    for (std::size_t const index : m_state->history.since(since))
        changes.push_back(m_state->history.change(index));
    return changes;
}

std::vector<Change> Document::get_changes_added(Document const& other) const
{
    std::vector<Change> added;
    History const& theirs = other.m_state->history;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        // Only hashes are compared, and results come in the other document's history order.
        if (!m_state->history.contains(theirs.hash(i)))
            added.push_back(theirs.change(i));
    }
    return added;
}

std::optional<Change> Document::get_change(ChangeHash const& hash) const
{
    auto const index = m_state->history.index_of(hash);
    return index ? std::optional<Change>(m_state->history.change(*index)) : std::nullopt;
}

std::optional<Change> Document::get_last_local_change() const
{
    auto const index = m_state->history.last_of(m_state->actor_index);
    return index ? std::optional<Change>(m_state->history.change(*index)) : std::nullopt;
}

std::vector<ChangeHash> Document::missing_deps() const
{
    return m_state->queue.missing_deps(m_state->history);
}

void Document::set_commit_listener(std::function<void()> listener)
{
    m_state->commit_listener = std::move(listener);
    // Changes already in history count as reported, so the listener fires only for later ones.
    m_state->reported_changes = m_state->history.size();
}

base::Result<void, ApplyError> Document::apply_changes(std::vector<Change> changes)
{
    // The changes applied before a failing one stay, so they are reported either way.
    auto result = apply_all(*m_state, std::move(changes));
    // The listener still runs when the result is an error.
    report_commits(*m_state);
    return result;
}

base::Result<void, ApplyError> Document::merge(Document const& other)
{
    // Their chunks and hashes come along, so nothing is encoded or hashed again.
    std::vector<HashedChange> added;
    History const& theirs = other.m_state->history;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        if (m_state->history.contains(theirs.hash(i)))
            continue;
        auto const bytes = theirs.bytes(i);
        added.push_back(HashedChange { theirs.hash(i), theirs.change(i), { bytes.begin(), bytes.end() } });
    }
    // This commits any pending local transaction first. Changes whose deps are missing wait in the
    // queue, and a bad change is skipped while the rest still apply.
    auto result = apply_all_hashed(*m_state, std::move(added));
    report_commits(*m_state);
    return result;
}

Document Document::fork() const { return fork(random_actor()); }

Document Document::fork(ActorId actor) const
{
    auto state = std::make_unique<DocumentState>(*m_state);
    (void)roll_back(*state);
    state->commit_listener = nullptr;
    // A fork made from inside a listener would copy reporting as true and never report its own
    // commits.
    state->reporting = false;
    state->actor = std::move(actor);
    // The new actor gets its own index, so the fork's ops never take the original actor's ids.
    state->actor_index = state->ops.actors().intern(state->actor);
    return Document(std::move(state));
}

} // namespace automerge
