// The context menus: which items a right-clicked thing offers, their codes, labels and icons. The
// window keeps the open menu's target with its codes and runs the chosen code's command.
#pragma once

#include <app/chat_state.h>
#include <app/hit_target.h>

#include <vrel_ui/context_menu.h>
#include <vrel_ui/icons.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace chat {

enum class MenuCode : std::uint8_t {
    Rename = 0,
    Delete = 1,
    MoveUp = 2,
    MoveDown = 3,
    NewTextChannel = 4,
    NewVoiceChannel = 5,
    NewCategory = 6,
    Collapse = 7,
    Archive = 8,
    EditMessage = 9,
    Pin = 10,
    DeleteMessage = 11,
};

[[nodiscard]] std::string_view menu_label(MenuCode code) noexcept;
[[nodiscard]] bool menu_destructive(MenuCode code) noexcept;
[[nodiscard]] vrel_ui::Icon menu_icon(MenuCode code) noexcept;

namespace menu_target {
struct Channel {
    std::string id;
    friend bool operator==(Channel const&, Channel const&) = default;
};
struct Category {
    std::string workspace;
    std::string id;
    friend bool operator==(Category const&, Category const&) = default;
};
struct Message {
    std::string id;
    friend bool operator==(Message const&, Message const&) = default;
};
struct Workspace {
    std::string id;
    friend bool operator==(Workspace const&, Workspace const&) = default;
};
} // namespace menu_target

// What an open menu acts on.
using MenuTarget
    = std::variant<menu_target::Channel, menu_target::Category, menu_target::Message, menu_target::Workspace>;

// The items of the menu for `target`, in the order they are shown.
[[nodiscard]] std::vector<MenuCode> menu_codes(MenuTarget const& target);
// The menu a right-click on `hit` opens: a channel row's, a category's (its heading or its "+"),
// a message's (its row or anything drawn for that message), else the selected workspace's.
[[nodiscard]] MenuTarget menu_target_for(HitTarget const* hit, ChatState const& state);
// Replaces the menu's items with these codes' labels and icons.
void fill_menu(vrel_ui::ContextMenu& menu, std::span<MenuCode const> codes);

} // namespace chat
