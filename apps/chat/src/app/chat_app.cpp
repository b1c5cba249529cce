/*
 * Runs the chat window's frame cycle over one shared ChatState. sync comes first each frame: it
 * takes in server changes, seeds, rebuilds the snapshot, repairs the selection, marks the channel
 * read and sends this frame's writes. draw then lays out the frame, paints in stacking order and
 * refills the hit list that input reads. Drafts live in a private document kept apart from the
 * workspace document. dispatch routes every change through the toolkit's action registry when one
 * is present, and otherwise applies it to the document directly.
 */
#include <app/chat_app.h>

#include <actions/registry.h>
#include <actions/wire.h>
#include <app/attach_picker.h>
#include <app/conversation.h>
#include <app/emoji_picker.h>
#include <app/people_panel.h>
#include <app/sidebar.h>
#include <attachment_view.h>
#include <data_dir.h>
#include <doc/apply.h>
#include <doc/queries.h>
#include <doc/schema.h>
#include <doc/seed.h>
#include <image_loader.h>
#include <sharing.h>

#include <base/verify.h>
#include <vrel_ui/launch.h>
#include <vrel_ui/painters.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace chat {

namespace {

// The window opens on these ids; repair_selection replaces any that the snapshot does not contain,
// and create_live drops the thread.
constexpr std::string_view base_workspace = "ws_acme";
constexpr std::string_view base_channel = "c_crit";
constexpr std::string_view base_thread = "m_concept";

// The constructor uses this as the default, so a window whose data directory cannot be opened
// still keeps drafts.
std::unique_ptr<vrel_ui::PersistedDocument> in_memory_document()
{
    // An in-memory document cannot fail to open.
    auto opened = vrel_ui::persist::open(vrel_ui::PersistOptions {});
    // A failure here stops the program at once rather than carrying on with no private document.
    VERIFY(opened.has_value());
    return std::move(*opened);
}

// Opens the private document of the data directory, or says on the status line why drafts stay
// in memory (another window holds the file, the directory cannot be written).
void open_private_file(std::filesystem::path const& data_dir,
    std::unique_ptr<vrel_ui::PersistedDocument>& document, std::optional<std::string>& status)
{
    // On failure `document` keeps what it already held (the constructor's in-memory document), and
    // only `status` changes.
    vrel_ui::PersistOptions options;
    // Later write failures go where the workspace document's go: the program's error output.
    options.report = [](std::string_view line) {
        // A string_view need not end in a null, so its length is passed explicitly through %.*s.
        std::fprintf(stderr, "vrel-chat: %.*s\n", int(line.size()), line.data());
    };
    auto opened = vrel_ui::persist::open_file(options, private_file(data_dir));
    if (opened)
        document = std::move(*opened);
    else
        status = "Drafts are kept in memory only: " + opened.error().message;
}

} // namespace

// The attach flow's callback wakes the UI thread, so a listing or import finished in the
// background gets a frame without waiting for input.
ChatApp::ChatApp()
    : m_attach(AttachFlow::app_sources(), [] { vrel_ui::launch::wake_ui_thread(); })
    , m_images(std::make_unique<vrel_ui::ImageStore>(image_loader()))
{
    m_state.selection.workspace = base_workspace;
    m_state.selection.return_workspace = base_workspace;
    m_state.selection.channel = base_channel;
    m_state.selection.thread = std::string(base_thread);
    m_reply.set_placeholder("Reply…");
    m_edit.set_placeholder("Edit message…");
    // Starts in memory so that every ChatApp has a private document; create_live may swap in the
    // file-backed one.
    m_private = in_memory_document();
}

// A live window seeds the local person's own workspace, uses the saved identity and opens with no
// thread.
std::unique_ptr<ChatApp> ChatApp::create_live()
{
    auto app = std::make_unique<ChatApp>();
    app->m_live = true;
    app->m_seeding = Seeding::Personal;
    app->m_state.identity.identity = load_local_identity();
    app->m_state.selection.thread.reset();
    // With no data directory the in-memory document from the constructor stays in place and no
    // status is set.
    if (auto const dir = resolve_data_dir())
        open_private_file(*dir, app->m_private, app->m_status);
    return app;
}

ChatApp::~ChatApp() = default;

// The wrapping store is installed globally before the share exists, so blobs read while it starts
// already go through it.
void ChatApp::start_sharing(SharePlan plan)
{
    // Blobs on their way from the server show as loading rather than unavailable.
    auto blobs = std::make_shared<FetchingBlobStore>(vrel_doc::store());
    vrel_doc::set_store(blobs);
    // A workspace being joined is other people's: a "drafts" map in it is theirs, never ours.
    if (plan.record.joining)
        set_migrate_legacy_drafts(false);
    m_share = std::make_unique<WorkspaceShare>(
        std::move(plan), std::move(blobs), [] { vrel_ui::launch::wake_ui_thread(); });
}

// Null when no workspace is being shared.
ShareView const* ChatApp::share_view() const { return m_share ? &m_share->view() : nullptr; }

// Used when the selected channel changes: the list scrolls back to its bottom-anchored default and
// any pending reveal is dropped.
void ChatApp::reset_view()
{
    m_state.scroll = vrel_ui::BottomAnchoredScroll {};
    m_state.reveal.reset();
}

// ---- Frame cycle

void ChatApp::sync(vrel_ui::SyncContext& context)
{
    // Both pointers are taken again on every frame; with no document nothing below runs, and
    // dispatch refuses to act.
    m_document = context.document;
    m_actions = context.actions;
    if (!m_document)
        return;
    Document& doc = *m_document;
    // What the server sent is applied before anything reads the document, and what the last
    // frame's gestures wrote goes out.
    if (m_share) {
        if (m_share->pump(doc))
            m_redraw_requested = true;
        m_state.share = m_share->view();
    }
    // No seeding happens until a joined workspace's document has arrived.
    if (!m_share || !m_share->waiting_for_document())
        seed(doc);
    // std::exchange makes this check run only on the first synced frame, whether or not migration
    // is on.
    if (!std::exchange(m_legacy_drafts_checked, true) && m_migrate_legacy_drafts)
        (void)move_legacy_drafts(doc, private_document());
    if (m_pending_composer_text) {
        // A preset's composer text is a draft like any other: the private document holds it.
        refresh(doc);
        repair_selection(doc);
        set_draft(private_document(), m_state.selection.channel, *m_pending_composer_text);
        m_pending_composer_text.reset();
    }
    refresh(doc);
    repair_selection(doc);
    // What the background threads finished since the last frame: listings, then imports.
    share_attachments();
    mark_read(doc);
    // A rename or an edit whose row went away (another writer deleted it) ends here.
    if (m_state.editing && !m_state.message(*m_state.editing)) {
        end_edit();
        m_status = "The message being edited was deleted";
    }
    if (m_state.rename) {
        // Categories have no lookup on the state, so their ids are searched in the snapshot.
        bool const exists = m_state.rename->kind == RenameTarget::Kind::Channel
            ? m_state.channel(m_state.rename->id) != nullptr
            : std::any_of(m_state.snapshot.categories.begin(), m_state.snapshot.categories.end(),
                [&](Category const& c) { return c.id == m_state.rename->id; });
        if (!exists)
            end_rename();
    }
    update_field_focus(nullptr);
    // What this frame wrote (the seed, a read marker) goes out now: an idle window may draw no
    // other frame for a long time.
    if (m_share) {
        if (m_share->pump(doc))
            m_redraw_requested = true;
        m_state.share = m_share->view();
    }
}

// sync calls this on every frame that is not waiting for a shared document; the attachment repair
// runs once per app.
void ChatApp::seed(Document& doc)
{
    switch (m_seeding) {
    case Seeding::Personal: {
        LocalIdentity const& me = m_state.identity.identity;
        // The local identity joins the document as an online person.
        Person const local { me.id, me.name, me.initials, me.color_idx, PersonStatus::Online, false };
        seed_starter(doc, local);
        refresh_person(doc, local);
        break;
    }
    case Seeding::Starter:
        seed_starter(doc, std::nullopt);
        break;
    case Seeding::Demo:
        seed_demo(doc);
        break;
    }
    if (!m_attachments_repaired) {
        repair_attachments(doc);
        m_attachments_repaired = true;
    }
}

// Rebuilds the snapshot only when its inputs change, then brings the composer, reply and edit
// fields in line with the drafts and the message being edited.
void ChatApp::refresh(Document const& doc)
{
    // A frame where nothing changed keeps the snapshot it has: copying a long channel's
    // messages every frame would cost more than drawing them.
    std::vector<automerge::ObjectStamp> content;
    // Every top-level object except "drafts" adds its stamp, so typing a draft never forces a
    // fresh read.
    doc.view().for_each_entry([&](std::string_view name, automerge::ValueView value) {
        if (name != "drafts")
            content.push_back(value.object().stamp());
    });
    RefreshKey key { std::move(content), m_state.selection.channel, local_id(),
        m_state.identity.identity.name, m_state.identity.earlier_ids.size(),
        m_state.identity.presence_names.size() };
    if (key != m_refresh_key) {
        m_state.snapshot = m_reader.read(doc, m_state.selection.channel, local_id());
        // The local person is added after the read, so the people list includes the local person
        // even when the read did not return them.
        append_local_person(m_state.snapshot.people, m_state.identity);
        m_refresh_key = std::move(key);
    }

    Channel const* channel = m_state.selected_channel();
    std::string const channel_name = channel ? channel->name : std::string();
    std::string const& user = local_id();
    std::string const composer_draft = draft(private_document(), m_state.selection.channel);
    // Text is set only when it differs, so an unchanged draft is not written back into the field
    // every frame.
    if (m_composer.text() != composer_draft)
        m_composer.set_text(composer_draft);
    m_composer.set_placeholder("Message #" + channel_name);
    m_composer.set_local_author(user);
    std::string const reply_draft = m_state.selection.thread
        ? draft(private_document(), draft_key(m_state.selection.channel, *m_state.selection.thread))
        : std::string();
    if (m_reply.text() != reply_draft)
        m_reply.set_text(reply_draft);
    m_reply.set_local_author(user);
    // The edit field is loaded once per edited message, with the cursor at the end, so later
    // frames never overwrite what the user types there.
    if (m_state.editing != m_edit_loaded) {
        Message const* editing = m_state.editing ? m_state.message(*m_state.editing) : nullptr;
        m_edit.set_text(editing ? editing->text : std::string());
        m_edit.set_cursor_pos(m_edit.text().size());
        m_edit_loaded = m_state.editing;
    }
}

void ChatApp::repair_selection(Document const& doc)
{
    auto& selection = m_state.selection;
    auto const& workspaces = m_state.snapshot.workspaces;
    // A selected workspace that no longer exists falls back to the first one; clearing the channel
    // lets the step below choose a channel in it.
    if (!workspaces.empty() && !m_state.workspace(selection.workspace)) {
        selection.workspace = workspaces.front().id;
        selection.return_workspace = workspaces.front().id;
        selection.channel.clear();
        refresh(doc);
    }
    // A workspace opened without a conversation shows its first text channel, so the window
    // never opens on an empty pane when there is something to read.
    Channel const* selected = m_state.selected_channel();
    // The inbox view has no channel, so it is left alone.
    if (!selection.inbox && (!selected || selected->archived || selected->workspace != selection.workspace)) {
        auto const first = std::find_if(
            m_state.snapshot.channels.begin(), m_state.snapshot.channels.end(), [&](Channel const& c) {
                // Example: a workspace holding an archived channel, a voice channel and a text
                // channel in a deleted category selects no channel at all, and `wanted` stays
                // empty.
                return c.workspace == selection.workspace && !c.archived && c.kind == ChannelKind::Text
                    && (c.category.empty()
                        || std::any_of(m_state.snapshot.categories.begin(), m_state.snapshot.categories.end(),
                            [&](Category const& k) { return k.id == c.category; }));
            });
        std::string const wanted = first != m_state.snapshot.channels.end() ? first->id : std::string();
        if (wanted != selection.channel) {
            selection.channel = wanted;
            reset_view();
            refresh(doc);
        }
    }
    // A thread whose root message is gone closes, and keyboard focus leaves the thread.
    if (selection.thread && !m_state.message(*selection.thread)) {
        selection.thread.reset();
        selection.thread_keyboard = false;
    }
}

// Only while the view follows the newest message: a channel scrolled up to older messages stays
// unread.
void ChatApp::mark_read(Document const& doc)
{
    auto const& channel = m_state.selection.channel;
    if (channel.empty() || !m_state.scroll.following())
        return;
    // The marker counts top-level messages only; thread replies do not count. Example: 12
    // top-level messages against a marker of 10 dispatch MarkRead with 12, and a marker of 12 or
    // more sends nothing.
    auto const count = std::int64_t(std::count_if(m_state.snapshot.messages.begin(),
        m_state.snapshot.messages.end(), [](Message const& m) { return !m.parent; }));
    if (count <= read_marker(doc, channel, local_id()))
        return;
    dispatch(MarkRead { channel, local_id(), count });
    // The local copy clears at once, so the list drops the badge without waiting for a new
    // snapshot.
    for (auto& c : m_state.snapshot.channels)
        if (c.id == channel)
            c.unread = 0;
}

// Returns false with no document. With a registry, the result is whether it accepted the encoded
// action; direct application always reports true.
bool ChatApp::dispatch(ChatAction const& action)
{
    if (!m_document)
        return false;
    bool ok = true;
    if (m_actions)
        ok = m_actions->dispatch(wire::encode_action(action)).has_value();
    else
        apply_action(*m_document, action);
    // Refreshes at once so that code running later in the same frame reads the action's effect.
    refresh(*m_document);
    return ok;
}

// ---- Layout

vrel_ui::LayoutNode ChatApp::build_layout() const
{
    vrel_ui::LayoutNode app;
    // The call video's node, placed where the call card would show it; it stays empty until a
    // call runs.
    vrel_ui::LayoutNode video;
    // The video node takes 25% by 23% of the app, with its top-left corner at 50.5% across and 30%
    // down.
    video.left = vrel_ui::Length::percent(50.5f);
    video.top = vrel_ui::Length::percent(30);
    video.width = vrel_ui::Length::percent(25);
    video.height = vrel_ui::Length::percent(23);
    app.children.push_back(video);
    return app;
}

void ChatApp::apply_layout(vrel_ui::LaidOut const& laid_out)
{
    m_bounds = laid_out.rect;
    m_app_bounds = laid_out.rect;
}

// Builds this frame's layout from the window, scale, modes, panel easing and the composer's
// wrapped text height.
FrameLayout ChatApp::layout_for(vrel_ui::TextRenderer& text) const
{
    LayoutInput in;
    in.window = m_app_bounds;
    in.s = m_state.s;
    in.modes = m_state.modes;
    in.sidebar_shown = m_state.sidebar.shown();
    // A right panel that is closing but still easing out counts as shown, so it stays drawn while
    // it slides away.
    in.right_shown = m_state.right.shown() || m_state.right.eased() > 0;
    in.sidebar_eased = m_state.sidebar.eased();
    in.right_eased = m_state.right.eased();
    in.thread_open = m_state.selection.thread.has_value();
    float const wrap = composer_wrap_width(content_left_of(in), content_right_of(in));
    // An empty composer is one line high; otherwise its text is measured at 15 px, wrapped to the
    // width between the content edges.
    in.composer_text_height = m_composer.text().empty()
        ? text.line_height(15)
        : text.measure_weighted(m_composer.text(), 15, vrel_ui::Weight::Regular, wrap).h;
    return compute_layout(in);
}

void ChatApp::tick_panels(double now)
{
    // modes_for yields nothing while the width is unknown; the old modes then stay, and the panels
    // do not advance.
    bool const width_known = modes_for(m_app_bounds.w, m_state.s).has_value();
    if (auto const modes = modes_for(m_app_bounds.w, m_state.s))
        m_state.modes = *modes;
    if (!width_known)
        return;
    bool const left = m_state.sidebar.tick(m_state.modes.narrow, now);
    bool const right = m_state.right.tick(m_state.modes.compact, now);
    // Drives needs_animation_frame: frames keep coming while either panel is moving.
    m_panels_moving = left || right;
}

// ---- Drawing

void ChatApp::draw(vrel_ui::DrawContext& context)
{
    // A theme scale of zero or below is treated as 1.
    m_state.s = context.theme.scale > 0 ? context.theme.scale : 1;
    m_last_now = context.now;
    tick_panels(context.now);
    m_tooltips.tick(context.now);
    // Hit targets are rebuilt from scratch by each frame's drawing, so only what was drawn this
    // frame can be hit.
    m_hits.clear();

    // A menu asked for by a preset opens once, on the first frame that draws.
    if (m_preset_menu) {
        open_menu(&m_preset_menu->target, m_preset_menu->at);
        m_preset_menu.reset();
    }
    FrameLayout const layout = layout_for(context.text);
    m_layout = layout;
    View view { context, context.scene, context.text, context.theme, m_state.s, context.now, m_hits,
        *m_images, m_permissions, m_app_bounds };
    ConversationFields fields { m_edit, m_reply, m_conversation_cache };

    // Drawing order sets stacking: the sidebar and its scrim cover the panels, and the popups, the
    // jump and last the tooltip cover everything.
    draw_header(view, m_state, layout);
    draw_message_list(view, m_state, layout, fields);
    draw_composer(view, layout);
    if (layout.right_panel) {
        if (m_state.selection.thread)
            draw_thread_panel(view, m_state, *layout.right_panel, fields);
        else
            draw_people_panel(view, m_state, *layout.right_panel);
    }
    if (layout.sidebar_visible) {
        draw_scrim(view, m_state, layout);
        draw_sidebar(view, m_state, layout, m_rename);
    }
    draw_toggle(view, layout);
    draw_edit_history(view, m_state);
    if (m_state.emoji)
        draw_emoji_picker(view, *m_state.emoji, m_state.last_pointer);
    if (m_menu.is_open()) {
        // Nothing under the menu is hit while it is open; it takes every event first.
        view.scene.begin_layer(vrel_ui::Layer::Popover);
        m_menu.draw(view.draw);
        view.scene.end_layer();
    }
    // The picker is drawn only while the workspace is writable, even if the attach flow has it
    // open.
    if (m_attach.state().open && writable())
        draw_attach_picker(
            view, m_attach.state(), layout.composer, attach_dir().native(), m_state.last_pointer);
    if (m_jump)
        draw_jump(view, *m_jump);
    draw_tooltip(view);
}

void ChatApp::draw_composer(View& view, FrameLayout const& layout)
{
    auto const& theme = view.theme;
    vrel_ui::Rect const box = layout.composer;
    // Without write access the box holds only a notice and adds no hit targets, and the composer
    // field is neither laid out nor drawn.
    if (!m_permissions.check(vrel_ui::Access::Write)) {
        vrel_ui::painters::card(view.scene, theme, box, 14);
        std::string const text = "🔒 View-only access to this workspace";
        float const h = view.text.line_height(14);
        view.text.draw_fitted(view.scene, text, { box.x + 18, box.y + (box.h - h) / 2 }, box.w - 36, 14,
            vrel_ui::Weight::Regular, theme.text_muted);
        return;
    }
    vrel_ui::painters::card(view.scene, theme, box, 14);
    bool const focused = m_composer.focused();
    view.scene.stroke_round_rect(box, 14, focused ? 1.6f : 1.f, focused ? theme.accent : theme.hairline);
    view.hits.add(box, target::FocusMain {});

    // The attach button at the left, emoji and send at the right; the text between them.
    vrel_ui::Rect const attach { box.x + 10, box.y + 10, 32, 32 };
    view.scene.fill_round_rect(attach, 8, vrel_ui::Colors::lift(theme.accent, 0.72f));
    view.text.draw_text_weighted(
        view.scene, "+", { attach.x + 10, attach.y + 4 }, 18, vrel_ui::Weight::Semibold, theme.accent);
    view.hits.add(attach, target::Attach {});

    vrel_ui::Rect const send { box.right() - 44 - 8, box.y + 10, 44, 32 };
    // A draft of only whitespace counts as empty, and the send button shows greyed.
    bool const empty = trim(m_composer.text()).empty();
    view.scene.fill_round_rect(send, 9, empty ? theme.subtle_surface : theme.accent);
    view.text.draw_text_weighted(view.scene, "➤", { send.x + 14, send.y + 6 }, 16, vrel_ui::Weight::Regular,
        empty ? theme.text_muted : theme.on_accent);
    view.hits.add(send, target::Send {});

    vrel_ui::Rect const emoji { send.x - 38, box.y + 10, 32, 32 };
    view.text.draw_text_weighted(
        view.scene, "🙂", { emoji.x + 7, emoji.y + 6 }, 16, vrel_ui::Weight::Regular, theme.text);
    view.hits.add(emoji, target::ComposerEmoji { { emoji.x, emoji.y } });

    float const text_left = attach.right() + 6;
    // The text area keeps at least 40 px even if the emoji button would squeeze it further.
    float const text_right = std::max(emoji.x - 4, text_left + 40);
    m_composer.apply_layout_external(
        vrel_ui::Rect::from_edges(text_left, box.y + 4, text_right, box.bottom() - 4));
    m_composer.draw(view.draw);

    // The app's own status wins over the attach status; the attach status shows here only while
    // the picker is closed.
    if (m_status) {
        // Why the last send or edit did not happen, just above the box; the draft stays in it.
        float const h = view.text.line_height(12);
        view.text.draw_fitted(view.scene, *m_status, { box.x + 14, box.y - h - 4 }, box.w - 28, 12,
            vrel_ui::Weight::Semibold, theme.error);
    } else if (auto const& status = m_attach.state().status; status && !m_attach.state().open) {
        // A dropped or pasted file's progress, where the picker would show it.
        bool const bad = is_failure_status(*status);
        float const h = view.text.line_height(12);
        view.text.draw_fitted(view.scene, *status, { box.x + 14, box.y - h - 4 }, box.w - 28, 12,
            vrel_ui::Weight::Regular, bad ? theme.error : theme.text_muted);
    }
}

void ChatApp::draw_toggle(View& view, FrameLayout const& layout)
{
    // Draws only when the layout places a toggle, which opens the left flap.
    if (!layout.toggle_present)
        return;
    vrel_ui::painters::card(view.scene, view.theme, layout.toggle, 8);
    view.text.draw_text_weighted(view.scene, "☰", { layout.toggle.x + 8, layout.toggle.y + 6 }, 16,
        vrel_ui::Weight::Regular, view.theme.text);
    view.hits.add(layout.toggle, target::ToggleLeftFlap {});
}

void ChatApp::draw_tooltip(View& view) { vrel_ui::draw_hover_tooltip(view.draw, m_tooltips, m_app_bounds); }

void ChatApp::draw_for_instance(std::string_view, vrel_ui::DrawContext& context)
{
    // The identity is brought up to date from presence before the frame is drawn.
    refresh_identity_from_presence(m_state.identity, m_presence);
    draw(context);
}

// ---- Queries of the toolkit

std::vector<std::string> ChatApp::handled_operation_kinds() const
{
    return { std::string(wire::operation_kind) };
}

// The history view and the jump count as popups here, yet popup_rect gives a rect only for the
// menu or the emoji picker.
bool ChatApp::has_open_popup() const
{
    return m_menu.is_open() || m_state.emoji.has_value() || m_state.history.has_value() || m_jump.has_value();
}

std::optional<vrel_ui::Rect> ChatApp::popup_rect() const
{
    if (m_menu.is_open())
        return m_menu.rect();
    if (m_state.emoji)
        return emoji_picker_rect(m_state.emoji->anchor, m_app_bounds);
    return std::nullopt;
}

bool ChatApp::needs_animation_frame() const
{
    // Frames keep coming while the "invite copied" feedback is inside its window of
    // kInviteCopiedSeconds.
    return m_panels_moving || m_tooltips.needs_frame(m_last_now) || !m_images->is_idle()
        || (m_state.share && m_last_now - m_state.invite_copied_at < kInviteCopiedSeconds);
}

// Returns the request and clears it, so each request leads to one redraw.
bool ChatApp::take_redraw_request() { return std::exchange(m_redraw_requested, false); }

// Calling get for each key starts loading for images the messages show and for the picker's image
// thumbnails; videos and other files are skipped.
void ChatApp::request_shown_images()
{
    for (auto const& key : image_keys(m_state.snapshot.messages, m_permissions))
        (void)m_images->get(key);
    if (m_attach.state().open)
        for (PickerEntry const& entry : m_attach.state().entries)
            if (!entry.video && is_image_name(entry.name))
                (void)m_images->get(thumbnail_key(entry));
}

} // namespace chat
