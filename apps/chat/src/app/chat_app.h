// The chat window's root widget: it owns the window's state, reads the workspace document into a
// snapshot every frame, draws the conversation UI and dispatches every change as a chat action.
#pragma once

#include <actions/chat_action.h>
#include <app/chat_state.h>
#include <app/conversation.h>
#include <app/layout.h>
#include <app/view.h>
#include <doc/snapshot.h>

#include <vrel_ui/image_store.h>
#include <vrel_ui/permissions.h>
#include <vrel_ui/text_input.h>
#include <vrel_ui/tooltip.h>
#include <vrel_ui/widget.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

class ChatApp final : public vrel_ui::Widget {
public:
    // The base state: the demonstration's "Acme" workspace with "design-crit" selected and its
    // thread open, the demonstration's local person. Screenshots use it as it is.
    ChatApp();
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
    [[nodiscard]] bool take_redraw_request() override;
    void draw_for_instance(std::string_view instance, vrel_ui::DrawContext& context) override;
    [[nodiscard]] vrel_ui::HitRegions const* hit_regions() const override { return &m_hits.regions(); }

    [[nodiscard]] ChatState const& state() const noexcept { return m_state; }
    [[nodiscard]] FrameLayout const& last_layout() const noexcept { return m_layout; }
    [[nodiscard]] Hits const& hits() const noexcept { return m_hits; }
    void set_permissions(vrel_ui::PermissionContext permissions) { m_permissions = permissions; }
    void set_presence(vrel_ui::PresenceCtx presence) { m_presence = std::move(presence); }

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

    // Input between frames: navigation over the regions of the last frame.
    void on_pointer_move(vrel_ui::Point p, double now);
    void on_press(HitTarget const& target, vrel_ui::Point p);
    void open_channel(std::string const& id);

    ChatState m_state;
    Seeding m_seeding { Seeding::Demo };
    bool m_live {};
    bool m_attachments_repaired {};
    bool m_redraw_requested {};
    bool m_panels_moving {};
    std::optional<std::string> m_pending_composer_text;
    std::optional<std::string> m_edit_loaded; // the message whose text the edit field holds
    double m_last_now {};

    // What the snapshot was last read for.
    struct RefreshKey {
        automerge::ObjectStamp root;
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
    std::unique_ptr<vrel_ui::ImageStore> m_images;
    vrel_ui::PermissionContext m_permissions { vrel_ui::PermissionContext::permissive() };
    vrel_ui::PresenceCtx m_presence;

    // The document and host of the last sync: events dispatch through them between frames.
    Document* m_document {};
    vrel_ui::ActionHost* m_actions {};
};

} // namespace chat
