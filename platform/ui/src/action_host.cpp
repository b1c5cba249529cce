#include <vrel_ui/action_host.h>

#include <cstdio>
#include <utility>

namespace vrel_ui {

DocumentActionHost::DocumentActionHost(
    vrel_actions::ActionRegistry const& registry, automerge::Document& document, std::string name)
    : m_registry(registry)
    , m_document(document)
    , m_name(std::move(name))
{
}

base::Result<void, vrel_actions::ActionError> DocumentActionHost::dispatch(
    vrel_actions::EncodedAction const& action)
{
    auto result = vrel_actions::executor::dispatch_by(m_registry, m_transport, m_document, action);
    if (!result) {
        // The UI goes on either way; the line tells a developer why nothing happened.
        ++m_failures;
        std::fprintf(
            stderr, "%s: action dispatch failed: %s\n", m_name.c_str(), result.error().to_string().c_str());
    }
    return result;
}

} // namespace vrel_ui
