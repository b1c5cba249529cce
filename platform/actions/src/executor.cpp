/*
 * Implements decoder lookup, the transport's log of copies, dispatch, and the journal of
 * typed-action reports. Dispatch runs decode, then apply, then replicate, and returns at the first
 * failure, so the transport records only actions that applied. The transport and the journal use
 * one bounded-deque helper that keeps the 256 most recent entries.
 */
#include <vrel_actions/executor.h>

#include <utility>

namespace vrel_actions {

namespace {

constexpr std::size_t kept_entries = 256;

// Appends first and then drops the oldest, so the deque never exceeds kept_entries: after 300 adds
// it holds adds 45 through 300.
template <class T> void keep_recent(std::deque<T>& entries, T entry)
{
    entries.push_back(std::move(entry));
    if (entries.size() > kept_entries)
        entries.pop_front();
}

} // namespace

void ActionRegistry::register_decoder(std::string kind, Decoder decoder)
{
    // Registering a kind again replaces its decoder.
    m_decoders.insert_or_assign(std::move(kind), std::move(decoder));
}

bool ActionRegistry::has_decoder(std::string_view kind) const
{
    return m_decoders.find(kind) != m_decoders.end();
}

base::Result<std::unique_ptr<Applicable>, ActionError> ActionRegistry::decode(
    EncodedAction const& action) const
{
    auto const it = m_decoders.find(action.kind);
    if (it == m_decoders.end())
        return base::unexpected(ActionError { ErrorCode::UnknownKind, "no decoder for " + action.kind });
    // The decoder gets the kind as well, so one decoder can serve several kinds. Its result,
    // success or error, is returned unchanged.
    return it->second(action.kind, action.payload);
}

void LocalTransport::replicate(EncodedAction const& action, ActionContext const& context)
{
    keep_recent(m_copies, Copy { action, context });
}

namespace executor {

base::Result<void, ActionError> dispatch_by_with_context(ActionRegistry const& registry,
    LocalTransport& transport, automerge::Document& document, EncodedAction const& action,
    ActionContext const& context)
{
    auto decoded = registry.decode(action);
    if (!decoded)
        return base::unexpected(decoded.error());
    auto applied = decoded.value()->apply(document);
    if (!applied)
        return applied;
    // Reached only after both decode and apply succeeded.
    transport.replicate(action, context);
    return {};
}

base::Result<void, ActionError> dispatch_by(ActionRegistry const& registry, LocalTransport& transport,
    automerge::Document& document, EncodedAction const& action)
{
    // Passes an empty context, so the kept copy carries no values.
    return dispatch_by_with_context(registry, transport, document, action, ActionContext {});
}

} // namespace executor

namespace bound_dispatch {

void Journal::add(Report report) { keep_recent(m_reports, std::move(report)); }

std::optional<Marker> typed_action_before(automerge::Document const& document)
{
    // Copies the heads as they are now. Pending writes belong to no change until they are
    // committed, so they are not in the marker.
    return Marker { document.heads() };
}

void report_typed_action(Journal& journal, Marker const& before, std::vector<automerge::ChangeHash> after,
    std::string_view label, std::string_view target)
{
    // The marker is borrowed, so its heads are copied; `after` is moved in. Report::changed
    // compares these two lists.
    journal.add(Report { std::string(label), std::string(target), before.heads, std::move(after) });
}

} // namespace bound_dispatch

} // namespace vrel_actions
