/*
 * Checks that preferred_ui_language, which reads variables only through the lookup it is given,
 * turns the POSIX locale variables into a hyphenated language tag, or no answer.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/locale.h"

namespace marrowlark {
namespace {

std::map<std::string, std::string> environment;
// Answers like getenv: nullptr for an unset name, otherwise a pointer into the map that stays
// valid until the next case reassigns it.
const char* lookup(const char* name) {
  auto found = environment.find(name);
  return found == environment.end() ? nullptr : found->second.c_str();
}

TEST(SystemLocale, FollowsThePosixLocaleVariables) {
  // The rows expect LANGUAGE's first entry other than C to win, an empty LANGUAGE to be skipped,
  // and C and POSIX to give no answer.
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> expected;
  } cases[] = {
      {{{"LANGUAGE", "de_CH:en"}}, "de-CH"},
      {{{"LANGUAGE", ""}, {"LANG", "fr_FR.UTF-8"}}, "fr-FR"},
      {{{"LANGUAGE", "C:pt_BR"}}, "pt-BR"},
      {{{"LC_ALL", "sr_RS@latin"}, {"LANG", "en_US.UTF-8"}}, "sr-RS"},
      {{{"LC_MESSAGES", "ja_JP.eucJP"}, {"LANG", "en_US"}}, "ja-JP"},
      {{{"LANG", "C.UTF-8"}}, std::nullopt},
      {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}}, std::nullopt},
      {{{"LANG", "es"}}, "es"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    environment = c.env;
    EXPECT_EQ(platform::preferred_ui_language(lookup), c.expected)
        << (c.env.empty() ? "(empty)" : c.env.begin()->second);
  }
}

}  // namespace
}  // namespace marrowlark
