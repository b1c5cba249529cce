// Pointer, wheel and key input between frames, resolved against the hit regions of the last frame.
#include <app/chat_app.h>

#include <app/emoji_picker.h>
#include <base/overload.h>

#include <variant>

namespace chat {

namespace {

// A row dragged this far to the left and released deletes its channel; under the small distance
// it was a click and opens it.
constexpr float drag_delete_distance = 88;
// Distance counts only leftward movement. A release 6 to 88 px left of the press neither opens nor
// deletes the channel, and a rightward drag counts as a click.
constexpr float drag_click_distance = 6;

// The context menu key, or Shift+F10 as its keyboard equivalent.
bool opens_context_menu(vrel_ui::KeyDown const& key)
{
    return key.key == vrel_ui::Key::ContextMenu
        || (key.key == vrel_ui::Key::F10 && (key.mods & vrel_ui::ModShift) != 0);
}

} // namespace

// ---- Which field has the keyboard

ChatApp::Field ChatApp::field_with_keyboard() const
{
    // Precedence runs switcher, message edit, rename, then the composers. A switcher opened during
    // an edit therefore takes the keyboard from the edit field.
    if (m_jump)
        return Field::Jump;
    if (m_state.editing)
        return Field::Edit;
    if (m_state.rename)
        return Field::Rename;
    // A keyboard released by Tab onto a non-field region, or a state that cannot be written to,
    // leaves no field with the keyboard.
    if (m_keyboard_released || !writable())
        return Field::None;
    if (m_state.selection.thread && m_state.selection.thread_keyboard)
        return Field::Reply;
    return Field::Composer;
}

vrel_ui::TextInput* ChatApp::field(Field which)
{
    switch (which) {
    case Field::Composer:
        return &m_composer;
    case Field::Reply:
        return &m_reply;
    case Field::Rename:
        return &m_rename;
    case Field::Edit:
        return &m_edit;
    case Field::Jump:
        // The switcher's input exists only while m_jump is engaged, so Jump can yield null even
        // though it is a real field.
        return m_jump ? &m_jump->input : nullptr;
    case Field::None:
        break;
    }
    return nullptr;
}

vrel_ui::TextInput const* ChatApp::keyboard_field() const
{
    // Reuses the non-const field() lookup and hands back the result as const.
    return const_cast<ChatApp*>(this)->field(field_with_keyboard());
}

void ChatApp::update_field_focus(vrel_ui::EventContext* context)
{
    // Every field other than the wanted one is unfocused. field(Field::Jump) may be null, which
    // the `input &&` check skips.
    vrel_ui::TextInput* const wanted = field(field_with_keyboard());
    // Unfocus first, so the input method stops for the old field before it starts for the new.
    for (vrel_ui::TextInput* input : { &m_composer, &m_reply, &m_rename, &m_edit, field(Field::Jump) })
        if (input && input != wanted && input->focused()) {
            input->set_focused(false, context);
            if (m_input_method_field == input)
                m_input_method_field = nullptr;
        }
    if (!wanted)
        return;
    // Focus given outside an event (a frame, an operation) cannot start the input method; the
    // next event with a context does.
    if (!wanted->focused())
        wanted->set_focused(true, context);
    // m_input_method_field records which field was last focused with a context. A field focused
    // earlier without one is focused again here so the input method starts for it.
    if (context && m_input_method_field != wanted) {
        wanted->set_focused(true, context);
        m_input_method_field = wanted;
    }
}

// ---- Events

vrel_ui::EventResponse ChatApp::handle_event(vrel_ui::Event const& raw, vrel_ui::EventContext& context)
{
    using vrel_ui::EventResponse;
    // Positions arrive in window pixels, the unit the regions are laid out in (sizes are
    // multiplied by the interface scale when drawing), so they are used as they come.
    float const s = m_state.s > 0 ? m_state.s : 1;
    // s falls back to 1 when the state holds no positive scale. It is used only for the wheel: a
    // notch-based delta becomes dy × kWheelNotchPixels × s pixels, and a pixel delta passes
    // through unscaled.
    vrel_ui::Event const& event = raw;
    // The clipboard pointer outlives this call, so a later CopyInvite press can write to it. It
    // always refers to the most recent event's clipboard.
    m_clipboard = &context.clipboard;
    EventResponse response = EventResponse::Ignored;

    // An open menu sees the event first. When it handles the event, focus is still reconciled and
    // a redraw asked for before returning.
    if (m_open_menu) {
        if (on_menu_event(event, context) == EventResponse::Handled) {
            update_field_focus(&context);
            m_redraw_requested = true;
            return EventResponse::Handled;
        }
    }

    auto& interaction = m_hits.interaction();
    if (auto const* move = std::get_if<vrel_ui::PointerMove>(&event)) {
        // The tooltip and hover state follow the pointer, and an active row drag tracks its
        // current point.
        on_pointer_move(move->pos, context.now);
        if (m_state.drag)
            m_state.drag->current = move->pos;
        (void)to_field(event, context); // a selection drag in the focused field
        response = EventResponse::Handled;
    } else if (auto const* down = std::get_if<vrel_ui::PointerDown>(&event)) {
        m_state.last_pointer = down->pos;
        // The region under the press is looked up once; only the secondary button uses this
        // pointer, to pick the menu's target.
        HitTarget const* hit = m_hits.target_at(down->pos);
        if (down->button == vrel_ui::PointerButton::Secondary) {
            open_menu(hit, down->pos);
            response = EventResponse::Handled;
        } else if (down->button == vrel_ui::PointerButton::Primary) {
            // A primary press drops keyboard focus from any region and takes the keyboard back for
            // the composers.
            interaction.clear_focus();
            m_keyboard_released = false;
            auto const* region = interaction.on_pointer_down(down->pos);
            if (region) {
                HitTarget const pressed = m_hits.target_of(*region); // pressing may change the regions
                // Channel rows are not opened on press. A RowDrag is recorded, and
                // on_primary_release decides between opening and deleting by how far the pointer
                // moved left.
                if (auto const* channel = std::get_if<target::Channel>(&pressed)) {
                    m_state.drag = RowDrag { channel->id, down->pos, down->pos, 0 };
                } else {
                    on_press(pressed, down->pos);
                    // on_press has already set which composer is wanted. Focus is updated and the
                    // same press is passed on to that field so it can place its cursor.
                    if (is_text_field_target(pressed)) {
                        update_field_focus(&context);
                        (void)to_field(event, context);
                    }
                }
                response = EventResponse::Handled;
            }
        }
    } else if (auto const* up = std::get_if<vrel_ui::PointerUp>(&event)) {
        (void)interaction.on_pointer_up(up->pos);
        if (up->button == vrel_ui::PointerButton::Primary) {
            // All four non-switcher fields get the release, not only the focused one.
            for (vrel_ui::TextInput* input : { &m_composer, &m_reply, &m_rename, &m_edit })
                (void)input->handle_event(event, context);
            on_primary_release(up->pos);
        }
        response = EventResponse::Handled;
    } else if (auto const* wheel = std::get_if<vrel_ui::Wheel>(&event)) {
        // Wherever the pointer is, the wheel moves the message list.
        m_state.scroll.wheel(wheel->lines ? wheel->dy * vrel_ui::kWheelNotchPixels * s : wheel->dy);
        response = EventResponse::Handled;
    } else if (std::holds_alternative<vrel_ui::PointerLeave>(event)) {
        interaction.on_pointer_leave();
        // On leaving the window the tooltip is cleared, at the last known pointer position.
        m_tooltips.on_pointer(std::nullopt, m_state.last_pointer, context.now);
        response = EventResponse::Handled;
    } else if (auto const* key = std::get_if<vrel_ui::KeyDown>(&event)) {
        response = on_key(*key, context);
    } else if (std::holds_alternative<vrel_ui::TextEntered>(event)
        || std::holds_alternative<vrel_ui::TextComposition>(event)
        || std::holds_alternative<vrel_ui::KeyUp>(event)) {
        // Text, composition and key-up events go through on_text, which withholds them while a
        // popover covers the composers.
        response = on_text(event, context);
    } else if (std::holds_alternative<vrel_ui::FocusChange>(event)) {
        response = to_field(event, context);
    } else if (auto const* drop = std::get_if<vrel_ui::FileDrop>(&event)) {
        drop_file(drop->path);
        response = EventResponse::Handled;
    }
    // Focus is reconciled after every event, because the handlers above may change which field
    // should hold the keyboard.
    update_field_focus(&context);
    if (response == EventResponse::Handled)
        m_redraw_requested = true;
    return response;
}

vrel_ui::EventResponse ChatApp::on_menu_event(vrel_ui::Event const& event, vrel_ui::EventContext& context)
{
    vrel_ui::MenuResponse const response = m_menu.handle_event(event, context);
    // The chosen index is checked against the stored codes before use, so an index outside them
    // runs nothing.
    if (response.chosen && m_open_menu && *response.chosen < m_open_menu->codes.size())
        run_menu_command(m_open_menu->codes[*response.chosen]);
    else if (response.closed)
        m_open_menu.reset();
    // m_open_menu is kept in step with the menu's own open state, however it closed.
    if (!m_menu.is_open())
        m_open_menu.reset();
    // Presses never reach what lies under an open menu; moves, wheel and keys the menu leaves
    // alone go on as usual.
    bool const press = std::holds_alternative<vrel_ui::PointerDown>(event);
    // A pointer press counts as handled even when the menu ignored it, so it never reaches regions
    // beneath.
    return response.consumed || press || response.chosen ? vrel_ui::EventResponse::Handled
                                                         : vrel_ui::EventResponse::Ignored;
}

// Hands an event to the field that has the keyboard.
vrel_ui::EventResponse ChatApp::to_field(vrel_ui::Event const& event, vrel_ui::EventContext& context)
{
    vrel_ui::TextInput* input = field(field_with_keyboard());
    if (!input)
        return vrel_ui::EventResponse::Ignored;
    // A field that gets input before its focus was set is focused here with this event's context.
    if (!input->focused())
        input->set_focused(true, &context);
    // Text that arrives in one piece (a paste, an input method's commit) is held to what a
    // message can carry; a field of megabytes would take seconds to lay out at every key.
    if (auto const* key = std::get_if<vrel_ui::KeyDown>(&event); key && key->key == vrel_ui::Key::Character
        && (key->mods & vrel_ui::ModCtrl) && key->ch == U'v' && !(key->mods & vrel_ui::ModShift)) {
        // For Ctrl+V (not Ctrl+Shift+V) the clipboard text is read here, ahead of the field, so
        // its size can be checked.
        std::string const text = context.clipboard.text();
        // No text on the clipboard: a picture there (a screenshot) is shared instead.
        if (text.empty() && (input == &m_composer || input == &m_reply)) {
            paste_image();
            return vrel_ui::EventResponse::Handled;
        }
        // When the text fits, paste_within_limit returns false and the field handles the paste as
        // usual below.
        if (paste_within_limit(*input, text))
            return vrel_ui::EventResponse::Handled;
    } else if (auto const* entered = std::get_if<vrel_ui::TextEntered>(&event)) {
        if (paste_within_limit(*input, entered->text))
            return vrel_ui::EventResponse::Handled;
    }
    vrel_ui::TextInputResponse const response = input->handle_event(event, context);
    // The switcher's field submits by jumping to the highlighted result. Any edit reruns the
    // search and moves the highlight back to the first result; the bounds check covers an empty
    // result list.
    if (m_jump && input == &m_jump->input) {
        if (response == vrel_ui::TextInputResponse::Submitted) {
            if (m_jump->highlighted < m_jump->results.size())
                jump_to(m_jump->results[m_jump->highlighted].channel);
        } else if (input->take_dirty()) {
            m_jump->results = jump_results(m_state.snapshot, input->text());
            m_jump->highlighted = 0;
        }
        return vrel_ui::to_event_response(response);
    }
    // Enter in the edit field saves the edit and in the rename field commits the rename; in either
    // composer it sends.
    if (response == vrel_ui::TextInputResponse::Submitted) {
        if (input == &m_edit)
            save_edit();
        else if (input == &m_rename)
            commit_rename();
        else
            send();
    } else if (input->take_dirty()) {
        // Any change to a field clears the status line, and the attach status unless the picker is
        // open or an import is running, then saves the draft.
        m_status.reset();
        if (!m_attach.state().open && !m_attach.state().import)
            m_attach.clear_status();
        save_draft(*input);
    }
    return vrel_ui::to_event_response(response);
}

// Inserts `text` cut to what keeps the field within a message's size, when it would not fit
// whole; false when it fits, so the field takes it as usual.
bool ChatApp::paste_within_limit(vrel_ui::TextInput& input, std::string_view text)
{
    auto const selection = input.selection_range_public();
    // Selected bytes are left out because the insertion replaces them. For example, a 14-byte
    // field with 4 bytes selected keeps 10, and a paste fits while 10 + its length ≤
    // max_message_bytes.
    std::size_t const kept = input.text().size() - (selection ? selection->second - selection->first : 0);
    if (kept + text.size() <= max_message_bytes)
        return false;
    // A field already at or over the limit leaves no room, and an empty string is inserted.
    std::size_t room = kept < max_message_bytes ? max_message_bytes - kept : 0;
    // Back to the start of a character, so the cut never splits one.
    while (room > 0 && room < text.size() && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80)
        --room;
    input.insert_at_cursor(text.substr(0, room));
    m_status = "Pasted text was cut to 64 KiB, the most a message holds";
    // The draft is saved only when the insertion changed the text.
    if (input.take_dirty())
        save_draft(input);
    return true;
}

vrel_ui::EventResponse ChatApp::on_text(vrel_ui::Event const& event, vrel_ui::EventContext& context)
{
    // Typing reaches a field only while nothing covers it; the rename and edit fields are the
    // popups' own.
    Field const which = field_with_keyboard();
    // The rename, edit and switcher fields belong to popups, so they take text even while the
    // emoji picker or edit history is open.
    bool const own_popup = which == Field::Rename || which == Field::Edit || which == Field::Jump;
    if (!own_popup && (m_state.emoji || m_state.history))
        return vrel_ui::EventResponse::Ignored;
    return to_field(event, context);
}

vrel_ui::EventResponse ChatApp::on_key(vrel_ui::KeyDown const& key, vrel_ui::EventContext& context)
{
    using vrel_ui::EventResponse;
    using vrel_ui::Key;
    auto& interaction = m_hits.interaction();
    bool const shift = (key.mods & vrel_ui::ModShift) != 0;
    bool const ctrl = (key.mods & vrel_ui::ModCtrl) != 0;

    // Ctrl+K (or Ctrl+T) opens the conversation switcher from anywhere, and closes it again.
    if (ctrl && key.key == Key::Character && (key.ch == U'k' || key.ch == U't')) {
        if (m_jump)
            close_jump();
        else
            open_jump();
        return EventResponse::Handled;
    }
    // While the switcher is open, no other shortcut runs; every key goes to on_jump_key.
    if (m_jump)
        return on_jump_key(key, context);

    // A rename or an edit holds the keyboard until it ends.
    if (m_state.rename || m_state.editing) {
        if (key.key == Key::Escape) {
            if (m_state.rename)
                end_rename();
            else
                end_edit();
            return EventResponse::Handled;
        }
        // Tab is the one key that escapes a rename or edit, falling through to focus movement;
        // Escape ends them and everything else goes to their field.
        if (key.key != Key::Tab)
            return to_field(key, context);
    }
    // Ctrl+End scrolls the message list to the latest message, wherever the keyboard is.
    if (ctrl && key.key == Key::End) {
        m_state.scroll.jump_to_latest();
        return EventResponse::Handled;
    }
    if (opens_context_menu(key)) {
        if (auto const* region = interaction.focused_region()) {
            HitTarget const target = m_hits.target_of(*region);
            // The menu for a focused region opens at that region's bottom-left corner; with no
            // focus it opens at the last pointer position.
            open_menu(&target, { region->visible.x, region->visible.bottom() });
        } else {
            open_menu(nullptr, m_state.last_pointer);
        }
        return EventResponse::Handled;
    }
    if (key.key == Key::Tab) {
        move_focus(!shift);
        return EventResponse::Handled;
    }
    // Inside the emoji picker the arrows walk its grid.
    if (m_state.emoji
        && (key.key == Key::Left || key.key == Key::Right || key.key == Key::Up || key.key == Key::Down)) {
        // At the grid's edge no step is returned, and the arrow is still consumed so it doesn't
        // move the composer's cursor.
        if (auto const next = emoji_cell_step(m_state.emoji->focused_cell, key.key))
            focus_emoji_cell(*next);
        return EventResponse::Handled;
    }
    // Enter or Space activates a focused non-field region at its centre. A channel row opens at
    // once here rather than through the drag path a pointer press takes. Text-field regions fall
    // through, so Enter submits and Space types.
    if (key.key == Key::Enter || key.key == Key::Space) {
        if (auto const* region = interaction.focused_region()) {
            HitTarget const target = m_hits.target_of(*region);
            if (!is_text_field_target(target)) {
                vrel_ui::Point const centre { region->visible.x + region->visible.w / 2,
                    region->visible.y + region->visible.h / 2 };
                if (std::holds_alternative<target::Channel>(target))
                    open_channel(std::get<target::Channel>(target).id);
                else
                    on_press(target, centre);
                return EventResponse::Handled;
            }
        }
    }
    // Escape closes one open thing; when nothing is open it falls through and reaches the field
    // below.
    if (key.key == Key::Escape && close_topmost())
        return EventResponse::Handled;

    // ArrowUp in an empty field edits the local user's latest message there.
    Field const which = field_with_keyboard();
    // Only an empty composer or reply field with no popover open turns ArrowUp into editing;
    // Shift+Up and a non-empty field move the cursor as usual.
    if (key.key == Key::Up && !shift && (which == Field::Composer || which == Field::Reply)
        && field(which)->text().empty() && !m_state.emoji && !m_state.history) {
        if (auto const id = latest_own_message(which == Field::Reply)) {
            start_edit(*id);
            return EventResponse::Handled;
        }
    }
    // A read-only state, or an open picker or history, takes no other keys.
    if (!writable() || m_state.emoji || m_state.history)
        return EventResponse::Ignored;
    return to_field(key, context);
}

// ---- The conversation switcher

void ChatApp::open_jump()
{
    // Menu, emoji picker and history close first, so the switcher is the only popup.
    m_open_menu.reset();
    m_menu.close();
    m_state.emoji.reset();
    m_state.history.reset();
    m_jump.emplace();
    // The switcher opens with the results for an empty query already filled in.
    m_jump->results = jump_results(m_state.snapshot, {});
    m_hits.interaction().clear_focus();
}

void ChatApp::close_jump()
{
    // m_input_method_field is cleared before the switcher is destroyed, so it never points at a
    // freed input.
    if (m_jump && m_input_method_field == &m_jump->input)
        m_input_method_field = nullptr;
    if (m_jump)
        m_jump->input.set_focused(false, nullptr);
    m_jump.reset();
}

void ChatApp::jump_to(std::string channel)
{
    // jump_to leaves inbox mode and takes the keyboard back for the composer before opening the
    // channel.
    close_jump();
    m_state.selection.inbox = false;
    m_keyboard_released = false;
    open_channel(channel);
}

vrel_ui::EventResponse ChatApp::on_jump_key(vrel_ui::KeyDown const& key, vrel_ui::EventContext& context)
{
    using vrel_ui::Key;
    std::size_t const count = m_jump->results.size();
    switch (key.key) {
    case Key::Escape:
        close_jump();
        return vrel_ui::EventResponse::Handled;
    case Key::Down:
    case Key::Up:
    case Key::Tab: {
        bool const back = key.key == Key::Up || (key.key == Key::Tab && (key.mods & vrel_ui::ModShift));
        // With no results the highlight stays put, which also avoids a modulo by zero.
        if (count > 0)
            m_jump->highlighted = (m_jump->highlighted + (back ? count - 1 : 1)) % count;
        return vrel_ui::EventResponse::Handled;
    }
    default:
        return to_field(key, context);
    }
}

void ChatApp::move_focus(bool forward)
{
    auto& interaction = m_hits.interaction();
    // The picker handles Tab before the region list, so focus cannot leave it while it is open.
    if (m_state.emoji) {
        // The picker holds the focus while it is open: Tab walks its cells only.
        focus_emoji_cell(emoji_tab_step(m_state.emoji->focused_cell, forward));
        return;
    }
    auto const* region = forward ? interaction.focus_next() : interaction.focus_previous();
    // With no region to move to, focus and keyboard stay as they were.
    if (!region)
        return;
    HitTarget const& target = m_hits.target_of(*region);
    // The two composers take the keyboard when focused; any other region takes it from them.
    if (std::holds_alternative<target::FocusMain>(target)) {
        m_state.selection.thread_keyboard = false;
        m_keyboard_released = false;
    } else if (std::holds_alternative<target::FocusThread>(target)) {
        m_state.selection.thread_keyboard = true;
        m_keyboard_released = false;
    } else if (!is_text_field_target(target)) {
        m_keyboard_released = true;
    }
}

void ChatApp::focus_emoji_cell(std::size_t index)
{
    auto const cells = emoji_picker_cells();
    // An index past the picker's cells, or a closed picker, changes nothing.
    if (!m_state.emoji || index >= cells.size())
        return;
    m_state.emoji->focused_cell = index;
    // The focus id is built the same way the picker's regions are labelled. EmojiChoice's id
    // ignores the rect, so the empty one still matches.
    m_hits.interaction().set_focus(region_id(target::EmojiChoice { cells[index] }, {}));
    // The released keyboard keeps typed keys from reaching the composer while a cell holds focus.
    m_keyboard_released = true;
}

// Escape: the topmost open thing closes, and only that.
bool ChatApp::close_topmost()
{
    // Order runs menu, emoji picker, edit history, attach picker, expanded call, open thread, then
    // a released keyboard.
    if (m_open_menu) {
        m_open_menu.reset();
        m_menu.close();
    } else if (m_state.emoji) {
        m_state.emoji.reset();
        m_hits.interaction().clear_focus();
        m_keyboard_released = false;
    } else if (m_state.history) {
        m_state.history.reset();
    } else if (m_attach.state().open) {
        m_attach.close_picker();
    } else if (m_state.call.expanded) {
        m_state.call.expanded = false;
        m_redraw_requested = true;
    } else if (m_state.selection.thread) {
        m_state.selection.thread.reset();
        m_state.selection.thread_keyboard = false;
    } else if (m_keyboard_released) {
        // Nothing open: the keyboard goes back to the composer.
        m_hits.interaction().clear_focus();
        m_keyboard_released = false;
    } else {
        // false means nothing was open, so on_key goes on to its later steps with the Escape key.
        return false;
    }
    return true;
}

// ---- Pointer

// The tooltip of a region, for the few that explain themselves.
static std::optional<std::string> tooltip_of(HitTarget const& target, ChatState const& state)
{
    // Only these eight targets get a tooltip, and it is their region label; every other region
    // shows none.
    bool const explains = std::holds_alternative<target::Inbox>(target)
        || std::holds_alternative<target::CurrentContext>(target)
        || std::holds_alternative<target::AddReaction>(target) || std::holds_alternative<target::Send>(target)
        || std::holds_alternative<target::ComposerEmoji>(target)
        || std::holds_alternative<target::Attach>(target)
        || std::holds_alternative<target::ToggleLeftFlap>(target)
        || std::holds_alternative<target::ToggleRightFlap>(target);
    return explains ? region_label(target, state) : std::nullopt;
}

void ChatApp::on_pointer_move(vrel_ui::Point p, double now)
{
    m_state.last_pointer = p;
    auto const* region = m_hits.interaction().on_pointer_move(p);
    std::optional<std::string> tip = region ? tooltip_of(m_hits.target_of(*region), m_state) : std::nullopt;
    // Over the header with no region beneath, the tooltip is the selected channel's heading,
    // followed by " — " and the topic when there is one.
    if (!region && m_layout.header.contains(p))
        if (Channel const* channel = m_state.selected_channel()) {
            tip = channel_heading(*channel);
            if (!channel->topic.empty())
                *tip += " — " + channel->topic;
        }
    m_tooltips.on_pointer(std::move(tip), p, now);
}

void ChatApp::on_primary_release(vrel_ui::Point p)
{
    if (!m_state.drag)
        return;
    // The drag is copied and cleared first, so every path leaves no drag behind.
    RowDrag const drag = *m_state.drag;
    m_state.drag.reset();
    // Only leftward movement counts. With a press at x = 300, a release at 200 (100 px) deletes,
    // one at 297 (3 px) opens, and one at 250 (50 px) does neither.
    float const distance = std::max(drag.start.x - p.x, 0.f);
    if (distance >= drag_delete_distance) {
        if (writable() && m_state.channel(drag.channel)) {
            bool const selected = m_state.selection.channel == drag.channel;
            // The selection is cleared only when the delete was dispatched successfully and the
            // deleted channel was the selected one.
            if (dispatch(DeleteChannel { drag.channel }) && selected)
                m_state.selection.channel.clear();
        }
    } else if (distance < drag_click_distance) {
        m_state.history.reset();
        m_state.reveal.reset();
        open_channel(drag.channel);
    }
}

void ChatApp::open_channel(std::string const& id)
{
    Channel const* channel = m_state.channel(id);
    // An id not in the state is ignored, leaving the selection as it was.
    if (!channel)
        return;
    m_state.selection.workspace = channel->workspace;
    // return_workspace follows the opened channel, so leaving the inbox later returns to this
    // workspace.
    m_state.selection.return_workspace = channel->workspace;
    m_state.selection.channel = id;
    m_state.selection.thread.reset();
    m_state.selection.thread_keyboard = false;
    reset_view();
    // In narrow mode the sidebar covers the messages, so opening a channel collapses it.
    if (m_state.modes.narrow)
        m_state.sidebar.set_override(false);
    if (m_document)
        refresh(*m_document);
}

// Every menu opens at its point and is kept inside the window: one opened near an edge would
// otherwise hang out of it with items nobody can reach.
void ChatApp::open_menu(HitTarget const* hit, vrel_ui::Point at)
{
    // The menu's items come from the target under the point, or from no target when hit is null.
    MenuTarget target = menu_target_for(hit, m_state);
    std::vector<MenuCode> codes = menu_codes(target);
    m_state.history.reset();
    m_state.emoji.reset();
    m_menu.clear();
    fill_menu(m_menu, codes);
    m_menu.open_at_clamped(at, m_app_bounds);
    // m_open_menu is set only when the menu actually opened, so on_menu_event and close_topmost
    // see the same state as m_menu.
    if (m_menu.is_open())
        m_open_menu = OpenMenu { std::move(target), std::move(codes) };
    else
        m_open_menu.reset();
}

void ChatApp::on_press(HitTarget const& hit, vrel_ui::Point p)
{
    // Recorded before the reset below, because a Dismiss press that only closed the history
    // popover must stop there.
    bool const had_history = m_state.history.has_value();
    // Any press closes the menu, the edit history and whatever is revealed before the target acts.
    m_open_menu.reset();
    m_menu.close();
    m_state.history.reset();
    m_state.reveal.reset();
    auto& selection = m_state.selection;
    std::visit(base::Overload {
                   [&](target::Inbox const&) {
                       // The workspace is remembered only on entering the inbox, so a second Inbox
                       // press cannot overwrite it.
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
                   [&](target::VoiceChannel const& t) {
                       if (writable())
                           join_call(t.id);
                   },
                   [&](target::CategoryToggle const& t) {
                       // The category is looked up by id and its collapsed flag flipped. An
                       // unknown id, or a state that cannot be written to, does nothing.
                       for (Category const& category : m_state.snapshot.categories)
                           if (category.id == t.id && writable()) {
                               dispatch(SetCategoryCollapsed { category.id, !category.collapsed });
                               break;
                           }
                   },
                   [&](target::AddChannel const& t) {
                       if (writable())
                           create_channel(t.workspace, t.category, ChannelKind::Text);
                   },
                   [&](target::AddCategory const& t) {
                       if (writable())
                           create_category(t.workspace);
                   },
                   [&](target::Reaction const& t) {
                       if (writable())
                           toggle_reaction(t.message, t.emoji);
                   },
                   [&](target::AddReaction const& t) {
                       if (!writable())
                           return;
                       // A reaction picker opens at the press point for that message, with its
                       // first cell focused.
                       m_state.emoji = EmojiPicker { t.message, p, 0 };
                       focus_emoji_cell(0);
                   },
                   [&](target::OpenThread const& t) {
                       // Pressing the open thread's button again closes it; otherwise the thread
                       // opens with the keyboard and the right panel forced open.
                       if (selection.thread == t.message) {
                           selection.thread.reset();
                           selection.thread_keyboard = false;
                           return;
                       }
                       selection.thread = t.message;
                       selection.thread_keyboard = true;
                       m_keyboard_released = false;
                       m_hits.interaction().clear_focus();
                       m_state.right.set_override(true);
                   },
                   [&](target::EditHistory const& t) {
                       m_state.history = HistoryPopover { t.message, p };
                   },
                   [&](target::EditSave const&) { save_edit(); },
                   [&](target::EditCancel const&) { end_edit(); },
                   [&](target::EmojiChoice const& t) { pick_emoji(t.emoji); },
                   [&](target::FocusMain const&) {
                       selection.thread_keyboard = false;
                       m_keyboard_released = false;
                   },
                   [&](target::FocusThread const&) {
                       selection.thread_keyboard = true;
                       m_keyboard_released = false;
                   },
                   [&](target::Send const&) { send(); },
                   [&](target::JumpToLatest const&) { m_state.scroll.jump_to_latest(); },
                   [&](target::ComposerEmoji const& t) {
                       if (!writable())
                           return;
                       // The composer's picker has no message and opens at the button's anchor
                       // rather than the press point.
                       m_state.emoji = EmojiPicker { std::nullopt, t.anchor, 0 };
                       focus_emoji_cell(0);
                   },
                   [&](target::StartCall const&) { start_call(); },
                   [&](target::Attach const&) { press_attach(); },
                   [&](target::AttachPick const& t) {
                       // An attachment is imported only when a channel is selected to receive it.
                       if (!selection.channel.empty())
                           (void)start_import(selection.channel, t.path);
                   },
                   [&](target::CloseThread const&) {
                       selection.thread.reset();
                       selection.thread_keyboard = false;
                   },
                   [&](target::ToggleLeftFlap const&) { m_state.sidebar.toggle(); },
                   [&](target::ToggleRightFlap const&) { m_state.right.toggle(); },
                   [&](target::JumpTo const& t) { jump_to(t.channel); },
                   [](target::ShareStatus const&) {},
                   [&](target::CopyInvite const&) {
                       // Copying needs a clipboard seen in an earlier event and a share state. The
                       // copy time is recorded from the last frame's clock.
                       if (m_clipboard && m_state.share) {
                           m_clipboard->set_text(m_state.share->url);
                           m_state.invite_copied_at = m_last_now;
                       }
                   },
                   [&](target::Dismiss const&) {
                       // Closes the topmost thing only: an open popover before a panel.
                       if (m_jump) {
                           close_jump();
                       } else if (m_attach.state().open) {
                           m_attach.close_picker();
                       } else if (m_state.emoji) {
                           m_state.emoji.reset();
                           m_hits.interaction().clear_focus();
                       } else if (had_history) {
                           // The press already closed the history popover above, so nothing
                           // further closes.
                           return;
                       } else if (m_state.modes.narrow && m_state.sidebar.override_value() == true) {
                           m_state.sidebar.set_override(false);
                       } else if (m_state.modes.compact && m_state.right.override_value() == true) {
                           m_state.right.set_override(false);
                       }
                   },
                   [&](auto const&) {},
               },
        hit);
    // After any press the document view is refreshed, when there is one, and a redraw is asked
    // for.
    if (m_document)
        refresh(*m_document);
    m_redraw_requested = true;
}

} // namespace chat
