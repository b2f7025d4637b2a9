#include "shell/menu.h"

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>

namespace marrowlark {

namespace {

constexpr const char* kItemIdKey = "marrowlark-menu-id";

void on_item_activate(GtkMenuItem* item, gpointer data) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (id != nullptr) static_cast<MenuBars*>(data)->clicked(id);
}

void on_box_destroy(GtkWidget* box, gpointer data) { static_cast<MenuBars*>(data)->box_destroyed(box); }

// The bar draws the toolkit theme's own background: its window may be painted in the page's
// colours behind it.
void keep_theme_background(GtkWidget* bar) {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* made = gtk_css_provider_new();
    gtk_css_provider_load_from_data(made, "menubar { background-color: @theme_bg_color; }", -1, nullptr);
    return made;
  }();
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Labels are shown as given: no mnemonics, so '_' and '&' stay visible characters.
GtkWidget* build_bar(const AppMenuBar& menu, MenuBars* owner) {
  GtkWidget* bar = gtk_menu_bar_new();
  keep_theme_background(bar);
  for (const auto& section : menu.menus) {
    GtkWidget* title = gtk_menu_item_new_with_label(section.label.c_str());
    GtkWidget* items = gtk_menu_new();
    for (const auto& entry : section.items) {
      GtkWidget* item =
          entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
      if (!entry.separator) {
        g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), owner);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(items), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

}  // namespace

void MenuBars::place(Slot& slot) {
  if (slot.bar != nullptr) gtk_widget_destroy(slot.bar);
  slot.bar = build_bar(*menu_, this);
  gtk_box_pack_start(GTK_BOX(slot.box), slot.bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(slot.box), slot.bar, 0);
  gtk_widget_show_all(slot.bar);
}

void MenuBars::attach(GtkWidget* box) {
  slots_.push_back({box, nullptr});
  g_signal_connect(box, "destroy", G_CALLBACK(on_box_destroy), this);
  if (menu_) place(slots_.back());
}

void MenuBars::box_destroyed(GtkWidget* box) {
  std::erase_if(slots_, [box](const Slot& slot) { return slot.box == box; });
}

Status MenuBars::install(const AppMenuBar& menu) {
  // Replacing the bars closes a menu the user has open; the same labels again change nothing.
  if (menu_ == menu) return {};
  if (spdlog::should_log(spdlog::level::debug)) {
    // The menu titles in the platform log: the labels of the language the interface sent.
    std::string titles;
    for (const auto& section : menu.menus) titles += (titles.empty() ? "" : " | ") + section.label;
    spdlog::debug("menu installed: {}", titles);
  }
  menu_ = menu;
  for (auto& slot : slots_) place(slot);
  return {};
}

}  // namespace marrowlark
