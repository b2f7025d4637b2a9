#pragma once
// The user's preferred interface language as a BCP 47 name ("de-CH"), or nothing.
#include <optional>
#include <string>

namespace marrowlark::platform {

using EnvLookup = const char* (*)(const char* name);

// Reads LANGUAGE, then LC_ALL, LC_MESSAGES and LANG through `lookup` (getenv by default).
std::optional<std::string> preferred_ui_language(EnvLookup lookup = nullptr);

}  // namespace marrowlark::platform
