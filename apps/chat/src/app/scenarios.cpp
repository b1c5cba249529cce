// The named states the screenshot mode puts the window in before its first frame.
#include <app/chat_app.h>

namespace chat {

// Puts the app into the named setup by comparing `name` against each known scenario; a name that
// matches none changes nothing. Most branches start from reset_view and then adjust the selection,
// the right panel's override, the local call, the attachment picker, a preset menu or the pending
// composer text. show_right forces the right panel open and snaps it, and join_huddle marks the
// local call as joined in the huddle channel. The after-layout hook does nothing for any name.
void ChatApp::apply_scenario(std::string_view name)
{
    auto& selection = m_state.selection;
    auto show_right = [&] {
        // The override is set before snap(), so the snap settles on the forced-open position.
        m_state.right.set_override(true);
        m_state.right.snap();
    };
    auto join_huddle = [&] {
        m_state.call.joined = true;
        m_state.call.channel = "c_huddle";
    };
    if (name == "narrow") {
        // Both panels are forced closed and snapped, so the first frame shows only the content
        // column.
        m_state.sidebar.set_override(false);
        m_state.right.set_override(false);
        m_state.sidebar.snap();
        m_state.right.snap();
        reset_view();
    } else if (name == "history") {
        reset_view();
        m_state.scroll.set_offset(220);
    } else if (name == "compact") {
        reset_view();
    } else if (name == "attach" || name == "attach-loading" || name == "attach-error") {
        // The picker as it shows two shared pictures of the demonstration.
        reset_view();
        AttachState& attach = m_attach.preset_state();
        attach.open = true;
        // The plain "attach" scenario shows no status line; the loading and error variants set
        // their status after this reset.
        attach.status.reset();
        attach.entries = {
            { "vrel-demo://call-grid", "call-overlay-v3.png", 84992, false },
            { "vrel-demo://shared-shot", "design-handoff.png", 132480, false },
        };
        if (name == "attach-loading") {
            // The post-increment gives the listing the counter's current value and then advances
            // the counter, so the next listing gets a new number.
            attach.listing = attach.picker_counter++;
            attach.status = "Loading attachments…";
        } else if (name == "attach-error") {
            attach.status = "Attachment import failed: file is unavailable";
        }
    } else if (name == "people") {
        // With no thread open, the right panel shows the people panel.
        selection.thread.reset();
        show_right();
    } else if (name == "thread-narrow") {
        selection.thread = "m_concept";
        show_right();
    } else if (name == "collaboration") {
        selection.thread = "m_concept";
        show_right();
        join_huddle();
    } else if (name == "starter") {
        m_seeding = Seeding::Starter;
        reset_view();
    } else if (name == "context") {
        selection.channel = "c_frontend";
        m_preset_menu = PresetMenu { target::Channel { "c_frontend" }, { 240, 230 } };
    } else if (name == "call" || name == "share" || name.starts_with("floating-call")) {
        selection.thread.reset();
        join_huddle();
        m_state.call.expanded = name == "call" || name == "share";
        m_state.call.sharing = name == "share";
    } else if (name == "edit") {
        reset_view();
        m_state.editing = "m_me2";
    } else if (name == "msgmenu") {
        m_preset_menu = PresetMenu { target::MessageMenu { "m_me2" }, { 360, 300 } };
    } else if (name == "composer") {
        m_pending_composer_text
            = "Shipping the composer on the shared TextInput — real caret, selection, and "
              "Ctrl+C/V now.\nEnter sends, Shift+Enter for a new line.\nPlease check teh adress";
    }
}

// Takes no name and does nothing for any scenario.
void ChatApp::apply_scenario_after_layout(std::string_view) { }

} // namespace chat
