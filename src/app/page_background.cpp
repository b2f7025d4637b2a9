/*
 * Finds the window background colour in stored configuration text. configured_page_background
 * loads the text, and page_background_of walks theme, app, shell, background, returning the
 * default at the first missing key or non-object, and for a final value that is not a string, is
 * empty or exceeds 64 characters.
 */
#include "app/page_background.h"

#include <nlohmann/json.hpp>

#include "settings/profiles.h"

namespace marrowlark {

namespace {
// A CSS colour is short; anything longer is not one the window should try to parse.
constexpr std::size_t kMaxColourLength = 64;
}  // namespace

std::string page_background_of(std::string_view config_text) {
  // With exceptions off, text that is not JSON parses to a discarded value, which is not an
  // object, so the first loop step returns the default.
  auto config = nlohmann::json::parse(config_text, nullptr, /*allow_exceptions=*/false);
  const nlohmann::json* value = &config;
  for (const char* key : {"theme", "app", "shell", "background"}) {
    if (!value->is_object()) return std::string(kDefaultPageBackground);
    auto found = value->find(key);
    if (found == value->end()) return std::string(kDefaultPageBackground);
    value = &*found;
  }
  if (!value->is_string()) return std::string(kDefaultPageBackground);
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty() || text.size() > kMaxColourLength) return std::string(kDefaultPageBackground);
  return text;
}

std::string configured_page_background() {
  auto text = load_config_text();
  return text ? page_background_of(*text) : std::string(kDefaultPageBackground);
}

}  // namespace marrowlark
