#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "base/atomic_file.h"
#include "app/debug_log.h"
#include "test_support.h"

namespace marrowlark {
namespace {

// A pair of temporary files standing in for stdout and stderr.
struct CapturedStreams {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ~CapturedStreams() {
    std::fclose(out);
    std::fclose(err);
  }
  DebugLogStreams streams() const { return {out, err}; }
  static std::string read(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
  }
  std::string out_text() const { return read(out); }
  std::string err_text() const { return read(err); }
};

TEST(DebugLogLine, EndsWithThePayloadOnlyWhenItIsPresentAndNotEmpty) {
  struct Case {
    std::optional<std::string_view> payload;
    const char* expected;
  } cases[] = {
      {std::nullopt, "[1700000000:marrowlark:warn:tabs] closed"},
      {"", "[1700000000:marrowlark:warn:tabs] closed"},
      {"null", "[1700000000:marrowlark:warn:tabs] closed | null"},
      {R"({"id":3})", R"([1700000000:marrowlark:warn:tabs] closed | {"id":3})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_debug_log_line(1700000000, {"warn", "tabs", "closed", c.payload}), c.expected);
  }
  // Written as given: nothing is escaped, a line feed continues the entry.
  EXPECT_EQ(format_debug_log_line(0, {"Odd Level", "a:b", "one\ntwo", "x | y\n"}),
            "[0:marrowlark:Odd Level:a:b] one\ntwo | x | y\n");
}

TEST(DebugLog, EchoesOnTheStreamOfItsLevelAndAppendsTheSameLine) {
  struct Case {
    const char* level;
    std::optional<std::string_view> payload;
    const char* tail;  // the line after "[<secs>:marrowlark:"
    bool on_err;
  } cases[] = {
      {"warn", std::nullopt, "warn:app] hello", true},    {"error", "", "error:app] hello", true},
      {"Warn", "null", "Warn:app] hello | null", false},  {"info", "{\"a\":1}", "info:app] hello | {\"a\":1}", false},
      {"debug", std::nullopt, "debug:app] hello", false},
  };
  testing::TempHome home;
  std::string expected_file;
  for (const auto& c : cases) {
    CapturedStreams captured;
    write_debug_log({c.level, "app", "hello", c.payload}, captured.streams());
    std::string echoed = c.on_err ? captured.err_text() : captured.out_text();
    std::string silent = c.on_err ? captured.out_text() : captured.err_text();
    std::regex shape("\\[[0-9]+:marrowlark:" + std::regex_replace(c.tail, std::regex(R"([\[\]{}|])"), "\\$&") + "\n");
    EXPECT_TRUE(std::regex_match(echoed, shape)) << c.level << ": " << echoed;
    EXPECT_EQ(silent, "") << c.level;
    expected_file += echoed;
  }
  auto path = home.data_dir() / "logs" / "debug.log";
  EXPECT_EQ(read_whole_file(path).value(), expected_file);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DebugLog, AFailedAppendIsReportedOnceAndTheEchoStands) {
  struct Case {
    const char* name;
    std::function<void(const testing::TempHome&)> arrange;
    const char* error;
  } cases[] = {
      {"logs is a file",
       [](const testing::TempHome& h) {
         std::filesystem::create_directories(h.data_dir());
         std::ofstream(h.data_dir() / "logs") << "in the way";
       },
       "File exists (os error 17)"},
      {"debug.log is a folder",
       [](const testing::TempHome& h) { std::filesystem::create_directories(h.data_dir() / "logs" / "debug.log"); },
       "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    c.arrange(home);
    CapturedStreams captured;
    write_debug_log({"info", "app", "kept", std::nullopt}, captured.streams());
    EXPECT_TRUE(std::regex_match(captured.out_text(), std::regex(R"(\[[0-9]+:marrowlark:info:app\] kept\n)")))
        << c.name;
    EXPECT_EQ(captured.err_text(),
              std::string("[marrowlark:warn:logging] Failed to append debug log file | ") + c.error + "\n")
        << c.name;
  }
}

TEST(DebugLog, WithoutAHomeFolderOnlyEchoes) {
  testing::TempHome home;
  setenv("HOME", "", 1);
  CapturedStreams captured;
  write_debug_log({"error", "app", "boom", std::nullopt}, captured.streams());
  EXPECT_NE(captured.err_text().find("] boom\n"), std::string::npos);
  EXPECT_EQ(captured.err_text().find("Failed to append"), std::string::npos);
  EXPECT_EQ(captured.out_text(), "");
}

struct Fixture {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  CallOrigin origin{"settings"};
  CommandAnswer call(std::string_view name, const json& args) {
    CommandAnswer answer = make_error("no answer");
    dispatch_command(host, origin, name, args, [&](CommandAnswer a) { answer = std::move(a); });
    return answer;
  }
};

TEST(DebugLogCommand, AnswersNullAndAnAbsentPayloadEndsTheLineAfterTheMessage) {
  testing::TempHome home;
  Fixture f;
  auto answer = f.call("debug_log", {{"level", "debug"}, {"scope", "app"}, {"message", "started"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer.value().is_null()) << answer.value().dump();
  auto text = read_whole_file(home.data_dir() / "logs" / "debug.log");
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(std::regex_match(*text, std::regex(R"(\[[0-9]+:marrowlark:debug:app\] started\n)"))) << *text;

  std::filesystem::create_directories(home.data_dir());
  std::filesystem::remove_all(home.data_dir() / "logs");
  std::ofstream(home.data_dir() / "logs") << "in the way";
  answer = f.call("debug_log", {{"level", "error"}, {"scope", "app"}, {"message", "m"}, {"payload", nullptr}});
  EXPECT_TRUE(answer.ok()) << "a failed append still answers null";
}

TEST(DebugLogCommand, PathDisplayNamesTheFileAndCreatesNothing) {
  testing::TempHome home;
  Fixture f;
  auto answer = f.call("get_debug_log_path_display", json::object());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), (home.data_dir() / "logs" / "debug.log").string());
  EXPECT_FALSE(std::filesystem::exists(home.data_dir()));

  // A home folder whose name is not valid UTF-8 is shown with a replacement character.
  setenv("HOME", (home.path() / "caf\xE9").c_str(), 1);
  answer = f.call("get_debug_log_path_display", json::object());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value(), (home.path() / "caf\xEF\xBF\xBD" / ".marrowlark" / "logs" / "debug.log").string());

  setenv("HOME", "", 1);
  answer = f.call("get_debug_log_path_display", json::object());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Unable to determine home directory: unknown path");
}

}  // namespace
}  // namespace marrowlark
