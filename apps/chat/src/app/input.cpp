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
    auto& interaction = m_hits.interaction();
    if (auto const* move = std::get_if<vrel_ui::PointerMove>(&event)) {
        on_pointer_move(unscaled(move->pos, s), context.now);
        return EventResponse::Handled;
    }
    if (auto const* down = std::get_if<vrel_ui::PointerDown>(&event)) {
        vrel_ui::Point const p = unscaled(down->pos, s);
        m_state.last_pointer = p;
        if (down->button != vrel_ui::PointerButton::Primary)
            return EventResponse::Ignored;
        interaction.clear_focus();
        auto const* region = interaction.on_pointer_down(p);
        if (!region)
            return EventResponse::Ignored;
        HitTarget const pressed = m_hits.target_of(*region); // pressing may change the regions
        on_press(pressed, p);
        return EventResponse::Handled;
    }
    if (auto const* up = std::get_if<vrel_ui::PointerUp>(&event)) {
        (void)interaction.on_pointer_up(unscaled(up->pos, s));
        return EventResponse::Handled;
    }
    if (auto const* wheel = std::get_if<vrel_ui::Wheel>(&event)) {
        // Wherever the pointer is, the wheel moves the message list.
        m_state.scroll.wheel(wheel->lines ? wheel->dy * vrel_ui::kWheelNotchPixels : wheel->dy / s);
        return EventResponse::Handled;
    }
    if (std::holds_alternative<vrel_ui::PointerLeave>(event)) {
        interaction.on_pointer_leave();
        m_tooltips.on_pointer(std::nullopt, m_state.last_pointer, context.now);
        return EventResponse::Handled;
    }
    return EventResponse::Ignored;
}

// The tooltip of a region, for the few that explain themselves.
static std::optional<std::string> tooltip_of(HitTarget const& target)
{
    return std::visit(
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
        target);
}

void ChatApp::on_pointer_move(vrel_ui::Point p, double now)
{
    m_state.last_pointer = p;
    auto const* region = m_hits.interaction().on_pointer_move(p);
    m_tooltips.on_pointer(region ? tooltip_of(m_hits.target_of(*region)) : std::nullopt, p, now);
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
                       if (!selection.inbox)
                           selection.return_workspace = selection.workspace;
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
