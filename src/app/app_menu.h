#pragma once
// The application menu: six menus with fixed item ids and built-in English labels, which the
// interface replaces with the labels of its language. The shell draws it; clicks come back here.
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/app_menu_bar.h"
#include "dispatch/dispatcher.h"
#include "base/product.h"

namespace marrowlark {

inline constexpr std::string_view kMenuEvent = "menu-event";
// The one item the host acts on itself: it ends the program.
inline constexpr std::string_view kQuitMenuItemId = "quit";

// The 27 keys of `labels` that are read: the menu keys, the item keys and `about`, in menu order.
std::vector<std::string_view> app_menu_label_keys();

// Each label is the text under its key in `labels` when given (an empty text included), else the
// English one. Keys are matched exactly; other keys are ignored.
AppMenuBar compose_app_menu(const json* labels);

// Composes the menu and installs it in place of the one shown before.
Status build_app_menu(AppHandle& app, const json* labels = nullptr);

// The shell's menu-click handler: `quit` ends the program; every other id goes to every window
// as `menu-event`.
void on_menu_event(AppHandle& app, std::string_view id);

// Command handler.
Result<ordered_json> rebuild_app_menu(CommandCall& call);

}  // namespace marrowlark
