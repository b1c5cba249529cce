// The action host of a window or a screenshot frame: the registry the application fills at start-up,
// the in-process transport, and the document the actions land in.
#pragma once

#include <vrel_ui/widget.h>

#include <vrel_actions/executor.h>

#include <automerge/document.h>

#include <string>

namespace vrel_ui {

class DocumentActionHost final : public ActionHost {
public:
    // `name` prefixes the one line a failed dispatch writes to standard error.
    DocumentActionHost(vrel_actions::ActionRegistry const& registry, automerge::Document& document,
        std::string name = "vrel");

    base::Result<void, vrel_actions::ActionError> dispatch(
        vrel_actions::EncodedAction const& action) override;

    // Every action applied so far, most recent last (the transport keeps the last 256).
    [[nodiscard]] vrel_actions::LocalTransport const& transport() const noexcept { return m_transport; }
    // How many dispatches failed since the host was made.
    [[nodiscard]] std::size_t failures() const noexcept { return m_failures; }

private:
    vrel_actions::ActionRegistry const& m_registry;
    automerge::Document& m_document;
    vrel_actions::LocalTransport m_transport;
    std::string m_name;
    std::size_t m_failures {};
};

} // namespace vrel_ui
