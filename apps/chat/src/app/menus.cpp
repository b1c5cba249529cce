/*
 * Decides what a right-click menu offers and how each item looks. menu_target_for turns the hit
 * region under the pointer into a MenuTarget. menu_codes lists that target's codes in display
 * order. fill_menu then writes each code's label, icon and destructive flag into a ContextMenu.
 * The label, icon and destructive lookups depend only on the code, so a code looks the same in
 * every menu that offers it.
 */
#include <app/menus.h>

#include <base/overload.h>

namespace chat {

std::string_view menu_label(MenuCode code) noexcept
{
    switch (code) {
    case MenuCode::Rename:
        return "Rename";
    case MenuCode::Delete:
        return "Delete";
    case MenuCode::MoveUp:
        return "Move up";
    case MenuCode::MoveDown:
        return "Move down";
    case MenuCode::NewTextChannel:
        return "New text channel";
    case MenuCode::NewVoiceChannel:
        return "New voice channel";
    case MenuCode::NewCategory:
        return "New category";
    case MenuCode::Collapse:
        return "Collapse / expand";
    case MenuCode::Archive:
        return "Archive / unarchive";
    case MenuCode::EditMessage:
        return "Edit message";
    case MenuCode::Pin:
        return "Pin / unpin";
    case MenuCode::DeleteMessage:
        return "Delete message";
    }
    // The enum's underlying type is uint8_t, so a cast can produce a value that matches no case;
    // such a value falls out of the switch and gets an empty label.
    return {};
}

bool menu_destructive(MenuCode code) noexcept
{
    // Only the two delete codes are flagged; fill_menu passes the flag along with each item.
    return code == MenuCode::Delete || code == MenuCode::DeleteMessage;
}

vrel_ui::Icon menu_icon(MenuCode code) noexcept
{
    switch (code) {
    case MenuCode::Rename:
    case MenuCode::EditMessage:
        return vrel_ui::Icon::Edit;
    case MenuCode::Delete:
    case MenuCode::DeleteMessage:
        return vrel_ui::Icon::Delete;
    case MenuCode::NewTextChannel:
    case MenuCode::NewVoiceChannel:
    case MenuCode::NewCategory:
        return vrel_ui::Icon::Add;
    case MenuCode::MoveUp:
        return vrel_ui::Icon::Up;
    case MenuCode::MoveDown:
        return vrel_ui::Icon::Down;
    case MenuCode::Collapse:
        return vrel_ui::Icon::Collapse;
    case MenuCode::Archive:
        return vrel_ui::Icon::Archive;
    case MenuCode::Pin:
        return vrel_ui::Icon::Pin;
    }
    // A value that matches no case gets no icon, in the same way that menu_label returns an empty
    // label.
    return vrel_ui::Icon::None;
}

std::vector<MenuCode> menu_codes(MenuTarget const& target)
{
    using enum MenuCode;
    // Each call builds a fresh vector whose order is the display order; for example, a channel's
    // menu lists Delete first and Move down last.
    return std::visit(
        base::Overload {
            [](menu_target::Channel const&) {
                return std::vector { Delete, Archive, Rename, MoveUp, MoveDown };
            },
            [](menu_target::Category const&) {
                return std::vector { NewTextChannel, NewVoiceChannel, Rename, Collapse, Delete };
            },
            [](menu_target::Message const&) {
                return std::vector { EditMessage, Pin, DeleteMessage };
            },
            [](menu_target::Workspace const&) { return std::vector { NewCategory }; },
        },
        target);
}

MenuTarget menu_target_for(HitTarget const* hit, ChatState const& state)
{
    // This is built up front because it answers three cases: no hit at all, hit kinds that have no
    // menu of their own, and an add-channel button with an empty category.
    MenuTarget const workspace = menu_target::Workspace { state.selection.workspace };
    if (!hit)
        return workspace;
    // A linear scan over the snapshot's categories gives the target the category's own workspace;
    // if the id is not found, the id is kept and paired with the fallback workspace.
    auto const category = [&](std::string const& id, std::string const& fallback_workspace) -> MenuTarget {
        for (Category const& c : state.snapshot.categories)
            if (c.id == id)
                return menu_target::Category { c.workspace, c.id };
        return menu_target::Category { fallback_workspace, id };
    };
    return std::visit(
        base::Overload {
            [](target::Channel const& t) -> MenuTarget { return menu_target::Channel { t.id }; },
            [](target::VoiceChannel const& t) -> MenuTarget { return menu_target::Channel { t.id }; },
            [&](target::CategoryToggle const& t) -> MenuTarget {
                // The heading toggle carries no workspace, so an unknown category falls back to
                // the selected workspace.
                return category(t.id, state.selection.workspace);
            },
            [&](target::AddChannel const& t) -> MenuTarget {
                // An add-channel button with an empty category opens the workspace menu; otherwise
                // it opens its category's menu, falling back to the button's own workspace.
                return t.category.empty() ? workspace : category(t.category, t.workspace);
            },
            [](target::MessageMenu const& t) -> MenuTarget { return menu_target::Message { t.id }; },
            [](target::Reaction const& t) -> MenuTarget { return menu_target::Message { t.message }; },
            [](target::AddReaction const& t) -> MenuTarget { return menu_target::Message { t.message }; },
            [](target::OpenThread const& t) -> MenuTarget { return menu_target::Message { t.message }; },
            [](target::EditHistory const& t) -> MenuTarget { return menu_target::Message { t.message }; },
            [&](auto const&) { return workspace; },
        },
        *hit);
}

void fill_menu(vrel_ui::ContextMenu& menu, std::span<MenuCode const> codes)
{
    // Clearing first means a reused menu never keeps the items of the previous target.
    menu.clear();
    for (MenuCode code : codes)
        menu.push(std::string(menu_label(code)), menu_icon(code), menu_destructive(code));
}

} // namespace chat
