/*
 * Builds the application menu from one fixed layout table. compose_app_menu walks that table and
 * takes each label from the given labels object, falling back to the English text, and
 * build_app_menu installs the result through the app handle. app_menu_label_keys walks the same
 * table, so the keys it lists are exactly those compose_app_menu looks up. Clicks return through
 * on_menu_event by item id, and rebuild_app_menu is the command form of build_app_menu.
 */
#include "app/app_menu.h"

namespace marrowlark {

namespace {

// The id is stored in the drawn item; the exit item's id "quit" is the one on_menu_event ends the
// program on.
struct ItemSpec {
  std::string_view key;  // empty: a separator
  std::string_view id;
  std::string_view english;
};

struct MenuSpec {
  std::string_view key;
  std::string_view english;
  std::vector<ItemSpec> items;
};

// Value-initialised, so its key is empty, which is what both walkers test to spot a separator.
constexpr ItemSpec kSeparator{};
// Its English label names the product, so it is composed rather than written here.
constexpr std::string_view kAboutKey = "about";

// Built once on first call and shared by every later call, so keys and menus always follow the
// same order.
const std::vector<MenuSpec>& menu_layout() {
  static const std::vector<MenuSpec> layout = {
      {"file", "File", {{"newTab", "new-tab", "New Tab"}, kSeparator, {"exit", "quit", "Exit"}}},
      {"edit",
       "Edit",
       {{"copy", "copy", "Copy"}, {"paste", "paste", "Paste"}, kSeparator, {"selectAll", "select-all", "Select All"}}},
      {"view",
       "View",
       {{"zoomIn", "zoom-in", "Zoom In"},
        {"zoomOut", "zoom-out", "Zoom Out"},
        {"zoomReset", "zoom-reset", "Reset Zoom"},
        kSeparator,
        {"splitToggle", "split-toggle", "Toggle Split View"}}},
      {"terminal",
       "Terminal",
       {{"clear", "clear", "Clear"},
        {"reset", "reset", "Reset"},
        kSeparator,
        {"settings", "settings", "Settings..."},
        {"languageRegion", "language-region", "Language & Region..."}}},
      {"coolStuff",
       "Cool Stuff",
       {{"installAiCodingTools", "install-ai-coding-tools", "Open zest install guide"},
        kSeparator,
        {"coolStuffAiOpenrouter", "cool-stuff-ai-openrouter", "Free/low-cost AI: OpenRouter"},
        {"coolStuffAiOpenaiSharing", "cool-stuff-ai-openai-sharing", "Free/low-cost AI: OpenAI data sharing"},
        {"coolStuffAiNvidiaBuild", "cool-stuff-ai-nvidia-build", "Free/low-cost AI: NVIDIA Build"},
        {"coolStuffAiGroq", "cool-stuff-ai-groq", "Free/low-cost AI: Groq"},
        {"coolStuffAiMistral", "cool-stuff-ai-mistral", "Free/low-cost AI: Mistral"}}},
      {"help",
       "Help",
       {{"privacyMetrics", "privacy-metrics", "Privacy and Metrics"}, kSeparator, {kAboutKey, "about", ""}}},
  };
  return layout;
}

std::string english_label(const ItemSpec& item) {
  if (item.key == kAboutKey) return "About " + std::string(kProductDisplayName);
  return std::string(item.english);
}

// Falls back when labels is null or not an object, or when the key is missing or not a string; an
// empty string is kept. With labels {"file":"Datei","edit":3}, the menus read "Datei" and "Edit".
std::string choose_label(const json* labels, std::string_view key, std::string fallback) {
  if (labels == nullptr || !labels->is_object()) return fallback;
  auto found = labels->find(std::string(key));
  if (found == labels->end() || !found->is_string()) return fallback;
  return found->get<std::string>();
}

}  // namespace

std::vector<std::string_view> app_menu_label_keys() {
  std::vector<std::string_view> keys;
  for (const auto& menu : menu_layout()) {
    keys.push_back(menu.key);
    for (const auto& item : menu.items) {
      // Separators are skipped, but the about key is listed because it is non-empty.
      if (!item.key.empty()) keys.push_back(item.key);
    }
  }
  return keys;
}

AppMenuBar compose_app_menu(const json* labels) {
  AppMenuBar bar;
  for (const auto& spec : menu_layout()) {
    AppMenu menu{choose_label(labels, spec.key, std::string(spec.english)), {}};
    for (const auto& item : spec.items) {
      if (item.key.empty()) {
        menu.items.push_back({.id = {}, .label = {}, .separator = true});
        continue;
      }
      menu.items.push_back({std::string(item.id), choose_label(labels, item.key, english_label(item))});
    }
    bar.menus.push_back(std::move(menu));
  }
  return bar;
}

Status build_app_menu(AppHandle& app, const json* labels) { return app.install_app_menu(compose_app_menu(labels)); }

void on_menu_event(AppHandle& app, std::string_view id) {
  if (id == kQuitMenuItemId) {
    app.request_exit();
    return;
  }
  // The id goes out JSON-encoded, so new-tab arrives as the payload "new-tab" in quotes.
  app.emit(std::string(kMenuEvent), json(std::string(id)).dump(), EventTarget::AllWindows);
}

Result<ordered_json> rebuild_app_menu(CommandCall& call) {
  // A failed install comes back as its error text; success answers JSON null.
  if (auto status = build_app_menu(*call.host.app, &call.args.value("labels")); !status) {
    return make_error(status.error());
  }
  return json(nullptr);
}

}  // namespace marrowlark
