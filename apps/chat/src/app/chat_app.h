// The chat window's root widget: it owns the window's state, reads the workspace document into a
// snapshot every frame, draws the conversation UI and dispatches every change as a chat action.
#pragma once

#include <actions/chat_action.h>
#include <actions/registry.h>
#include <app/attach_flow.h>
#include <app/chat_state.h>
#include <app/conversation.h>
#include <app/jump.h>
#include <app/layout.h>
#include <app/menus.h>
#include <app/view.h>
#include <doc/snapshot.h>

#include <vrel_ui/context_menu.h>
#include <vrel_ui/image_store.h>
#include <vrel_ui/permissions.h>
#include <vrel_ui/persist.h>
#include <vrel_ui/text_input.h>
#include <vrel_ui/tooltip.h>
#include <vrel_ui/widget.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

struct SharePlan;
struct ShareView;
class WorkspaceShare;

class ChatApp final : public vrel_ui::Widget {
public:
    // The base state: the demonstration's "Acme" workspace with "design-crit" selected and its
    // thread open, the demonstration's local person. Screenshots use it as it is.
    ChatApp();
    ~ChatApp() override;
    // The live window: the user's own identity, the starter workspace on a first run, no thread.
    [[nodiscard]] static std::unique_ptr<ChatApp> create_live();

    // Puts the window into a named screenshot state before the first frame.
    void apply_scenario(std::string_view name);
    // The part of a scenario that needs a finished layout.
    void apply_scenario_after_layout(std::string_view name);
    // Every image the shown content refers to, requested from the image store (screenshots
    // wait for them so that no placeholder shows).
    void request_shown_images();
    [[nodiscard]] vrel_ui::ImageStore& images() noexcept { return *m_images; }

    void sync(vrel_ui::SyncContext& context) override;
    [[nodiscard]] vrel_ui::LayoutNode build_layout() const override;
    void apply_layout(vrel_ui::LaidOut const& laid_out) override;
    void draw(vrel_ui::DrawContext& context) override;
    vrel_ui::EventResponse handle_event(vrel_ui::Event const& event, vrel_ui::EventContext& context) override;

    [[nodiscard]] std::vector<std::string> handled_operation_kinds() const override;
    [[nodiscard]] std::string_view type_name() const override { return "ChatApp"; }
    [[nodiscard]] bool has_open_popup() const override;
    [[nodiscard]] std::optional<vrel_ui::Rect> popup_rect() const override;
    [[nodiscard]] bool accepts_keyboard_focus() const override { return true; }
    [[nodiscard]] bool accepts_text_input() const override { return true; }
    [[nodiscard]] bool serves_synthetic_accessibility() const override { return true; }
    [[nodiscard]] bool needs_animation_frame() const override;
    [[nodiscard]] std::vector<vrel_ui::AccessNode> accessibility() const override;
    [[nodiscard]] std::optional<vrel_ui::Rect> synthetic_accessibility_rect(
        std::span<std::size_t const> path) const override;
    bool focus_synthetic_accessibility(std::span<std::size_t const> path) override;
    bool perform_semantic_action(std::string_view node_id, vrel_ui::SemanticRequest const& request) override;
    base::Result<void> handle_operation(
        vrel_actions::EncodedAction const& operation, vrel_actions::OperationType type) override;
    [[nodiscard]] bool take_redraw_request() override;
    void draw_for_instance(std::string_view instance, vrel_ui::DrawContext& context) override;
    [[nodiscard]] vrel_ui::HitRegions const* hit_regions() const override { return &m_hits.regions(); }

    [[nodiscard]] ChatState const& state() const noexcept { return m_state; }
    [[nodiscard]] FrameLayout const& last_layout() const noexcept { return m_layout; }
    [[nodiscard]] Hits const& hits() const noexcept { return m_hits; }
    // The field that has the keyboard, if any.
    [[nodiscard]] vrel_ui::TextInput const* keyboard_field() const;
    [[nodiscard]] vrel_ui::ContextMenu const& menu() const noexcept { return m_menu; }
    // A line under the composer saying why the last send or edit did not happen.
    [[nodiscard]] std::optional<std::string> const& composer_status() const noexcept { return m_status; }
    // The picker and the import of shared files.
    [[nodiscard]] AttachState const& attachments() const noexcept { return m_attach.state(); }
    // Waits for the picker's and the import's threads (tests and screenshots).
    void wait_for_attachments() const { m_attach.wait_idle(); }
    void set_permissions(vrel_ui::PermissionContext permissions) { m_permissions = permissions; }
    // Shares the workspace through a sync server from the next frame on.
    void start_sharing(SharePlan plan);
    // What the sharing status line shows; none when the workspace is not shared.
    [[nodiscard]] ShareView const* share_view() const;
    void set_presence(vrel_ui::PresenceCtx presence) { m_presence = std::move(presence); }
    // The person's own document, holding their drafts; it never leaves this machine.
    [[nodiscard]] Document& private_document() noexcept { return m_private->document(); }
    // Whether the first frame moves the drafts an older build kept in the workspace document into
    // the private one (on by default). Off for a workspace joined from others: its drafts are theirs.
    void set_migrate_legacy_drafts(bool migrate) noexcept { m_migrate_legacy_drafts = migrate; }

private:
    enum class Seeding : unsigned char { Demo, Starter, Personal };

    void seed(Document& doc);
    void refresh(Document const& doc);
    void repair_selection(Document const& doc);
    void mark_read(Document const& doc);
    bool dispatch(ChatAction const& action);
    void reset_view();
    [[nodiscard]] std::string const& local_id() const noexcept { return m_state.identity.identity.id; }

    [[nodiscard]] FrameLayout layout_for(vrel_ui::TextRenderer& text) const;
    void tick_panels(double now);
    void draw_composer(View& view, FrameLayout const& layout);
    void draw_toggle(View& view, FrameLayout const& layout);
    void draw_tooltip(View& view);

    // Input between frames, over the regions of the last frame.
    vrel_ui::EventResponse on_menu_event(vrel_ui::Event const& event, vrel_ui::EventContext& context);
    vrel_ui::EventResponse on_key(vrel_ui::KeyDown const& key, vrel_ui::EventContext& context);
    vrel_ui::EventResponse on_text(vrel_ui::Event const& event, vrel_ui::EventContext& context);
    vrel_ui::EventResponse to_field(vrel_ui::Event const& event, vrel_ui::EventContext& context);
    bool paste_within_limit(vrel_ui::TextInput& input, std::string_view text);
    void on_pointer_move(vrel_ui::Point p, double now);
    void on_primary_release(vrel_ui::Point p);
    void on_press(HitTarget const& target, vrel_ui::Point p);
    void move_focus(bool forward);
    void focus_emoji_cell(std::size_t index);
    bool close_topmost();
    vrel_ui::EventResponse on_jump_key(vrel_ui::KeyDown const& key, vrel_ui::EventContext& context);
    void open_jump();
    void close_jump();
    void jump_to(std::string channel);
    void open_channel(std::string const& id);
    void open_menu(HitTarget const* target, vrel_ui::Point at);

    // What the gestures do to the document (commands.cpp).
    [[nodiscard]] bool writable() const;
    void send();
    void save_draft(vrel_ui::TextInput const& field);
    void start_edit(std::string const& message);
    void save_edit();
    void end_edit();
    [[nodiscard]] std::optional<std::string> latest_own_message(bool in_thread) const;
    void start_rename(RenameTarget target);
    void commit_rename();
    void end_rename();
    void create_channel(std::string const& workspace, std::string const& category, ChannelKind kind);
    void create_category(std::string const& workspace);
    void toggle_reaction(std::string const& message, std::string const& emoji);
    void pick_emoji(std::string const& emoji);
    void run_menu_command(MenuCode code);
    void join_call(std::string const& channel);
    // Sharing files (attach.cpp).
    void press_attach();
    bool start_import(std::string const& channel, std::string const& path);
    void drop_file(std::string const& path);
    void paste_image();
    void share_attachments();
    void start_call();
    [[nodiscard]] std::vector<MentionCandidate> mention_candidates() const;

    // Which field has the keyboard, as the rules give it from the state.
    enum class Field : std::uint8_t { None, Composer, Reply, Rename, Edit, Jump };
    [[nodiscard]] Field field_with_keyboard() const;
    [[nodiscard]] vrel_ui::TextInput* field(Field field);
    void update_field_focus(vrel_ui::EventContext* context);

    ChatState m_state;
    Seeding m_seeding { Seeding::Demo };
    bool m_live {};
    bool m_attachments_repaired {};
    bool m_redraw_requested {};
    bool m_panels_moving {};
    std::optional<std::string> m_pending_composer_text;
    bool m_migrate_legacy_drafts { true };
    bool m_legacy_drafts_checked {};
    // In memory until create_live opens the file in the data directory.
    std::unique_ptr<vrel_ui::PersistedDocument> m_private;
    std::optional<std::string> m_edit_loaded; // the message whose text the edit field holds
    double m_last_now {};

    // What the snapshot was last read for.
    struct RefreshKey {
        // The root's objects but the drafts, which change with every key and show in no list.
        std::vector<automerge::ObjectStamp> content;
        std::string channel;
        std::string user;
        std::string name;
        std::size_t earlier_ids {};
        std::size_t presence_names {};
        friend bool operator==(RefreshKey const&, RefreshKey const&) = default;
    };
    RefreshKey m_refresh_key;
    SnapshotReader m_reader;
    ConversationCache m_conversation_cache;
    Hits m_hits;
    FrameLayout m_layout;
    vrel_ui::Rect m_app_bounds;
    vrel_ui::TextInput m_composer { vrel_ui::TextInput::local() };
    vrel_ui::TextInput m_reply { vrel_ui::TextInput::local() };
    vrel_ui::TextInput m_rename { vrel_ui::TextInput::local() };
    vrel_ui::TextInput m_edit { vrel_ui::TextInput::local() };
    vrel_ui::TooltipHost m_tooltips;
    // The open context menu's target and item codes, kept with the toolkit menu that shows them.
    struct OpenMenu {
        MenuTarget target;
        std::vector<MenuCode> codes;
    };
    vrel_ui::ContextMenu m_menu;
    std::optional<OpenMenu> m_open_menu;
    // Keyboard focus sits on a region that is not a text field, so no field has the keyboard.
    bool m_keyboard_released {};
    vrel_ui::TextInput const* m_input_method_field {}; // the field the input method was started for
    std::optional<std::string> m_status;
    AttachFlow m_attach;
    // Files dropped while an import ran, each waiting for its turn, with the channel it was
    // dropped on.
    std::vector<std::pair<std::string, std::string>> m_dropped;
    std::optional<JumpState> m_jump; // the conversation switcher, while open
    // A menu a screenshot preset opens, at the first frame, once the window's size is known.
    struct PresetMenu {
        HitTarget target;
        vrel_ui::Point at;
    };
    std::optional<PresetMenu> m_preset_menu;
    std::unique_ptr<vrel_ui::ImageStore> m_images;
    vrel_ui::PermissionContext m_permissions { vrel_ui::PermissionContext::permissive() };
    vrel_ui::PresenceCtx m_presence;

    std::unique_ptr<WorkspaceShare> m_share;
    vrel_ui::Clipboard* m_clipboard {}; // the window's, from the last event

    // The document and host of the last sync: events dispatch through them between frames.
    Document* m_document {};
    vrel_ui::ActionHost* m_actions {};
};

} // namespace chat
