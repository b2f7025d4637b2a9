#include <cstdlib>
#include <string_view>

#include "platform/locale.h"

namespace marrowlark::platform {

namespace {

// "de_CH.UTF-8@euro" → "de-CH"; "C" and "POSIX" name no language.
std::optional<std::string> posix_locale_to_language(std::string_view name) {
  auto cut = name.find_first_of(".@");
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string out(name);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

}  // namespace

std::optional<std::string> preferred_ui_language(EnvLookup lookup) {
  if (lookup == nullptr) lookup = [](const char* n) -> const char* { return std::getenv(n); };
  // LANGUAGE is a colon-separated priority list; GNU gettext ignores it for the C locale,
  // but its first usable entry is still the user's first choice of interface language.
  if (const char* list = lookup("LANGUAGE"); list != nullptr) {
    std::string_view rest(list);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      auto entry = rest.substr(0, colon);
      if (auto language = posix_locale_to_language(entry)) return language;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = lookup(variable);
    if (value == nullptr || *value == '\0') continue;
    // The first variable that is set decides, as in setlocale(); "C" there means no language.
    return posix_locale_to_language(value);
  }
  return std::nullopt;
}

}  // namespace marrowlark::platform
