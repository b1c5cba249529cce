// Running encoded actions: the registry of decoders by kind, the in-process transport, the
// executor that decodes and applies, and the hooks a host uses to record what a typed action did
// to the document.
//
//   ActionRegistry registry;
//   registry.register_decoder("chat.action", decode_chat_action);
//   LocalTransport transport;
//   auto done = executor::dispatch_by(registry, transport, document, encoded);
#pragma once

#include <vrel_actions/actions.h>

#include <automerge/change.h>
#include <automerge/document.h>
#include <base/result.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrel_actions {

// A decoded action, ready to be applied to the document it was meant for.
class Applicable {
public:
    virtual ~Applicable() = default;
    virtual base::Result<void, ActionError> apply(automerge::Document& document) const = 0;
    // For logs and reports.
    [[nodiscard]] virtual std::string debug_text() const = 0;
    // Whether the action only reads, and whether it changes the document.
    [[nodiscard]] virtual bool is_read_only() const = 0;
    [[nodiscard]] virtual bool changes_document() const = 0;
};

using Decoder = std::function<base::Result<std::unique_ptr<Applicable>, ActionError>(
    std::string_view kind, std::string_view payload)>;

class ActionRegistry {
public:
    // Replaces any decoder registered for the kind.
    void register_decoder(std::string kind, Decoder decoder);
    [[nodiscard]] bool has_decoder(std::string_view kind) const;
    // An UnknownKind error when no decoder takes the kind; the decoder's error otherwise.
    [[nodiscard]] base::Result<std::unique_ptr<Applicable>, ActionError> decode(
        EncodedAction const& action) const;

private:
    std::map<std::string, Decoder, std::less<>> m_decoders;
};

// Carries actions within this process. Every action it applies is also kept as a copy (with the
// context it came with) for whoever replicates actions elsewhere; the most recent 256 are kept.
class LocalTransport {
public:
    struct Copy {
        EncodedAction action;
        ActionContext context;
    };
    void replicate(EncodedAction const& action, ActionContext const& context);
    [[nodiscard]] std::deque<Copy> const& copies() const noexcept { return m_copies; }

private:
    std::deque<Copy> m_copies;
};

namespace executor {

// Decodes the action through the registry and applies it to the document.
[[nodiscard]] base::Result<void, ActionError> dispatch_by(ActionRegistry const& registry,
    LocalTransport& transport, automerge::Document& document, EncodedAction const& action);
[[nodiscard]] base::Result<void, ActionError> dispatch_by_with_context(ActionRegistry const& registry,
    LocalTransport& transport, automerge::Document& document, EncodedAction const& action,
    ActionContext const& context);

} // namespace executor

namespace bound_dispatch {

// The document's state before a typed action: its heads.
struct Marker {
    std::vector<automerge::ChangeHash> heads;
};

// What one typed action did: its label and target, and the heads before and after.
struct Report {
    std::string label;
    std::string target;
    std::vector<automerge::ChangeHash> before;
    std::vector<automerge::ChangeHash> after;
    // Whether the document changed at all.
    [[nodiscard]] bool changed() const { return before != after; }
};

// Where a host keeps the reports; the most recent 256.
class Journal {
public:
    void add(Report report);
    [[nodiscard]] std::deque<Report> const& reports() const noexcept { return m_reports; }

private:
    std::deque<Report> m_reports;
};

// A marker of the document state before a typed action; none when the document has no history
// to mark.
[[nodiscard]] std::optional<Marker> typed_action_before(automerge::Document const& document);
void report_typed_action(Journal& journal, Marker const& before, std::vector<automerge::ChangeHash> after,
    std::string_view label, std::string_view target);

} // namespace bound_dispatch

} // namespace vrel_actions
