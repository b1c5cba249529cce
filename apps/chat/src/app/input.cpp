// Pointer and wheel input between frames, resolved against the hit regions of the last frame.
#include <app/chat_app.h>

#include <variant>

namespace chat {

namespace {

template <class... F> struct Overload : F... {
    using F::operator()...;
};

// Pointer positions arrive in window pixels; the regions are in interface units.
vrel_ui::Point unscaled(vrel_ui::Point p, float s) { return { p.x / s, p.y / s }; }

} // namespace

vrel_ui::EventResponse ChatApp::handle_event(vrel_ui::Event const& event, vrel_ui::EventContext& context)
{
    using vrel_ui::EventResponse;
    float const s = m_state.s > 0 ? m_state.s : 1;
    return std::visit(Overload {
                          [&](vrel_ui::PointerMove const& move) {
                              on_pointer_move(unscaled(move.pos, s), context.now);
                              return EventResponse::Handled;
                          },
                          [&](vrel_ui::PointerDown const& down) {
                              vrel_ui::Point const p = unscaled(down.pos, s);
                              m_state.last_pointer = p;
                              if (down.button != vrel_ui::PointerButton::Primary)
                                  return EventResponse::Ignored;
                              HitTarget const* target = m_hits.target_at(p);
                              if (!target)
                                  return EventResponse::Ignored;
                              HitTarget const pressed = *target; // pressing may change the regions
                              on_press(pressed, p);
                              return EventResponse::Handled;
                          },
                          [&](vrel_ui::Wheel const& wheel) {
                              float const delta = wheel.lines ? wheel.dy * 44 : wheel.dy / s;
                              m_state.scroll.wheel(delta);
                              return EventResponse::Handled;
                          },
                          [&](vrel_ui::PointerLeave const&) {
                              m_tooltips.on_pointer(std::nullopt, m_state.last_pointer, context.now);
                              return EventResponse::Handled;
                          },
                          [&](auto const&) { return EventResponse::Ignored; },
                      },
        event);
}

void ChatApp::on_pointer_move(vrel_ui::Point p, double now)
{
    m_state.last_pointer = p;
    std::optional<std::string> label;
    if (HitTarget const* target = m_hits.target_at(p)) {
        label = std::visit(
            Overload {
                [](target::Inbox const&) -> std::optional<std::string> { return "Inbox"; },
                [](target::AddReaction const&) -> std::optional<std::string> { return "Add reaction"; },
                [](target::Send const&) -> std::optional<std::string> { return "Send message"; },
                [](target::ComposerEmoji const&) -> std::optional<std::string> { return "Insert emoji"; },
                [](target::Attach const&) -> std::optional<std::string> { return "Attach a workspace file"; },
                [](target::ToggleLeftFlap const&) -> std::optional<std::string> {
                    return "Show conversation navigation";
                },
                [](target::ToggleRightFlap const&) -> std::optional<std::string> {
                    return "Show people or thread";
                },
                [](auto const&) -> std::optional<std::string> { return std::nullopt; },
            },
            *target);
    }
    m_tooltips.on_pointer(label, p, now);
}

void ChatApp::open_channel(std::string const& id)
{
    Channel const* channel = m_state.channel(id);
    if (!channel)
        return;
    m_state.selection.workspace = channel->workspace;
    m_state.selection.return_workspace = channel->workspace;
    m_state.selection.channel = id;
    m_state.selection.thread.reset();
    m_state.selection.thread_keyboard = false;
    reset_view();
    if (m_state.modes.narrow)
        m_state.sidebar.set_override(false);
    if (m_document)
        refresh(*m_document);
}

void ChatApp::on_press(HitTarget const& hit, vrel_ui::Point p)
{
    bool const had_history = m_state.history.has_value();
    m_state.history.reset();
    m_state.reveal.reset();
    auto& selection = m_state.selection;
    std::visit(Overload {
                   [&](target::Inbox const&) {
                       selection.inbox = true;
                       selection.thread.reset();
                   },
                   [&](target::CurrentContext const&) {
                       selection.inbox = false;
                       selection.workspace = selection.return_workspace;
                       selection.channel.clear();
                       selection.thread.reset();
                   },
                   [&](target::Channel const& t) { open_channel(t.id); },
                   [&](target::OpenThread const& t) {
                       if (selection.thread == t.message) {
                           selection.thread.reset();
                           return;
                       }
                       selection.thread = t.message;
                       selection.thread_keyboard = true;
                       m_state.right.set_override(true);
                   },
                   [&](target::CloseThread const&) {
                       selection.thread.reset();
                       selection.thread_keyboard = false;
                   },
                   [&](target::EditHistory const& t) {
                       m_state.history = HistoryPopover { t.message, p };
                   },
                   [&](target::JumpToLatest const&) { m_state.scroll.jump_to_latest(); },
                   [&](target::ToggleLeftFlap const&) { m_state.sidebar.toggle(); },
                   [&](target::ToggleRightFlap const&) { m_state.right.toggle(); },
                   [&](target::Dismiss const&) {
                       // Closes the topmost thing only: an open popover before a panel.
                       if (had_history)
                           return;
                       if (m_state.modes.narrow && m_state.sidebar.override_value() == true)
                           m_state.sidebar.set_override(false);
                       else if (m_state.modes.compact && m_state.right.override_value() == true)
                           m_state.right.set_override(false);
                   },
                   [&](auto const&) {},
               },
        hit);
    if (m_document)
        refresh(*m_document);
    m_redraw_requested = true;
}

} // namespace chat
