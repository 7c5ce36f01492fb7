// The main window's menu bar and tool bar as data: every command by its name
// and caption, in menu order. The window builds its widgets from these
// tables; a command whose subsystem is not part of the program yet is shown
// with its caption but disabled.
#pragma once

#include <span>
#include <string>

namespace movanta::app {

enum class ItemKind { Command, Separator, SubmenuBegin, SubmenuEnd };

enum ItemFlag : unsigned {
    kCheckable = 1u << 0,
    kChecked = 1u << 1,   // checked at creation
    kHidden = 1u << 2,    // hidden at creation
    kWired = 1u << 3,     // handled by the window (enabled)
    kExclusive = 1u << 4, // one of a group of radio items (consecutive)
};

struct MenuItem {
    ItemKind kind;
    const char* name;     // objectName; may be empty for a separator or submenu
    const char* caption;  // "%T" stands for the title text
    unsigned flags = 0;
};

struct MainMenu {
    const char* name;  // objectName of the menu's own action
    const char* caption;
    std::span<const MenuItem> items;
};

struct ToolButton {
    const char* name;
    const char* text;  // the button's label
    const char* hint;  // "%T" stands for the title text
    unsigned flags = 0;
};

/// The seven menus of the menu bar, left to right.
std::span<const MainMenu> mainMenus();
/// The tool bar's buttons, left to right (empty names are separators).
std::span<const ToolButton> toolButtons();

/// A caption with "%T" replaced by the title text.
std::string expandCaption(const char* caption, const std::string& title);

}  // namespace movanta::app
