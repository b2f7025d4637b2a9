#pragma once
// The application menu drawn with GTK: every window gets its own GtkMenuBar above its page, and
// installing a new menu replaces the bar in all of them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_menu.h"

typedef struct _GtkWidget GtkWidget;

namespace marrowlark {

class MenuBars {
 public:
  using ClickHandler = std::function<void(const std::string& id)>;
  explicit MenuBars(ClickHandler on_click) : on_click_(std::move(on_click)) {}

  // `box` is a window's vertical content box; it shows the current menu at its top from now on.
  void attach(GtkWidget* box);
  Status install(const AppMenuBar& menu);

  // Internal, called from GTK callbacks.
  void clicked(const std::string& id) { on_click_(id); }
  void box_destroyed(GtkWidget* box);

 private:
  struct Slot {
    GtkWidget* box = nullptr;
    GtkWidget* bar = nullptr;
  };
  void place(Slot& slot);

  ClickHandler on_click_;
  std::optional<AppMenuBar> menu_;
  std::vector<Slot> slots_;
};

}  // namespace marrowlark
