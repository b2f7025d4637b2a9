#pragma once
// The application menu as the shell draws it: menus of items with fixed ids and chosen labels.
#include <string>
#include <vector>

namespace marrowlark {

struct AppMenuItem {
  std::string id;  // empty for a separator
  std::string label;
  bool separator = false;
  bool operator==(const AppMenuItem&) const = default;
};

struct AppMenu {
  std::string label;
  std::vector<AppMenuItem> items;
  bool operator==(const AppMenu&) const = default;
};

// File, Edit, View, Terminal, Cool Stuff, Help, with their labels chosen.
struct AppMenuBar {
  std::vector<AppMenu> menus;
  bool operator==(const AppMenuBar&) const = default;
};

}  // namespace marrowlark
