// Terminal sessions with real shells in real pseudo-terminals, and the reader against a
// scripted terminal where the exact chunking matters.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "control_api/control_state.h"
#include "dispatch/dispatcher.h"
#include "platform/environment.h"
#include "terminal/command_line.h"
#include "terminal/pty_channel.h"
#include "terminal/pty_manager.h"
#include "test_support.h"

namespace marrowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a loaded machine; a test that needs it has already failed.
constexpr auto kPatience = 20s;
// How long a paused reader is watched: one that did not stop reads far past the mark meanwhile.
constexpr auto kPauseWatch = 100ms;
// The reader may finish the one read it began before the mark was crossed (up to 64 KiB).
constexpr std::size_t kOneRead = 64 * 1024;

// Records events (the text of each session's output as it arrives) and wakes whoever waits.
class WaitingApp : public testing::FakeApp {
 public:
  // Every session event must go to all windows. Output payloads are JSON strings, appended per
  // event name. Exit payloads must be null and are counted. The event is also passed on to FakeApp
  // so its ordered events() list, which chunks() reads, holds it too.
  void emit(const std::string& event, std::string payload_json, EventTarget target) override {
    EXPECT_EQ(target, EventTarget::AllWindows) << event;
    {
      std::lock_guard lock(lock_);
      if (event.starts_with("pty-output-")) {
        outputs_[event] += nlohmann::json::parse(payload_json).get<std::string>();
      } else if (event.starts_with("pty-exit-")) {
        EXPECT_EQ(payload_json, "null");
        exits_[event]++;
      }
      last_event_ = event;
    }
    FakeApp::emit(event, std::move(payload_json), target);
    // Notifies under the lock after FakeApp has recorded the event. A waiter that checks the
    // predicate cannot then miss the wake-up, and it sees this event in events().
    std::lock_guard lock(lock_);
    changed_.notify_all();
  }

  // Waits, re-checking after every event, until `done` holds; false when patience runs out.
  template <class Pred>
  bool wait_for(Pred done) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, kPatience, [&] {
      // The predicate runs with the lock released, because output() and exits() take lock_
      // themselves, and std::mutex cannot be locked twice by one thread.
      lock.unlock();
      bool result = done();
      lock.lock();
      return result;
    });
  }

  std::string output(std::uint32_t id) {
    std::lock_guard lock(lock_);
    // operator[] makes an empty entry for an id that has printed nothing yet, so the answer is ""
    // rather than an exception.
    return outputs_[pty_output_event(id)];
  }
  std::size_t output_size(std::uint32_t id) {
    std::lock_guard lock(lock_);
    return outputs_[pty_output_event(id)].size();
  }
  int exits(std::uint32_t id) {
    std::lock_guard lock(lock_);
    return exits_[pty_exit_event(id)];
  }
  std::string last_event() {
    std::lock_guard lock(lock_);
    return last_event_;
  }

  bool wait_for_output(std::uint32_t id, const std::string& text) {
    return wait_for([&] { return output(id).find(text) != std::string::npos; });
  }
  bool wait_for_exits(std::uint32_t id, int count) {
    return wait_for([&] { return exits(id) >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, std::string> outputs_;
  std::map<std::string, int> exits_;
  std::string last_event_;
};

struct Host {
  WaitingApp app;
  // The control state doubles as the terminal sink, which makes written input show up in
  // control_session tabs, where the lastInput tests read it.
  HostState host = make_host_state(&app);
  CallOrigin origin{"main"};

  Host() {
    host.control = std::make_shared<ControlApiState>();
    host.pty_sink = host.control;
  }
  ~Host() {
    // No session thread may outlive the fake shell it emits to.
    std::vector<std::uint32_t> ids;
    {
      // Ids are copied under the manager's lock first. Each session is then closed, and every
      // session thread is waited for, before the members are destroyed.
      std::lock_guard lock(host.pty->lock);
      for (const auto& [id, _] : host.pty->pty_sessions) ids.push_back(id);
    }
    for (auto id : ids) close_pty_session(*host.pty, id);
    wait_for_session_threads(*host.pty);
  }

  CommandAnswer call(std::string_view name, const json& args) {
    std::optional<CommandAnswer> answer;
    // Through text, so numbers arrive typed as they do from a page.
    dispatch_command(host, origin, name, json::parse(args.dump()), [&](CommandAnswer a) { answer = std::move(a); });
    return std::move(*answer);
  }
  void spawn(std::uint32_t id, const std::string& shell, int cols = 80, int rows = 24) {
    auto answer = call("spawn_pty_with_shell", {{"id", id}, {"cols", cols}, {"rows", rows}, {"shell", shell}});
    // An ASSERT here only leaves this helper, so the calling test goes on after a failed spawn.
    ASSERT_TRUE(answer.ok()) << answer.error();
  }
  void write(std::uint32_t id, const std::string& data) {
    auto answer = call("write_to_pty", {{"id", id}, {"data", data}});
    ASSERT_TRUE(answer.ok()) << answer.error();
  }
  // The shell's own pid, asked through the terminal.
  int shell_pid(std::uint32_t id) {
    // The dot after $$ marks the end of the number. A regex match therefore cannot stop on a pid
    // that has only partly arrived.
    write(id, "echo pid=$$.\n");
    EXPECT_TRUE(app.wait_for([&] { return std::regex_search(app.output(id), std::regex("pid=\\d+\\.")); }));
    std::smatch match;
    std::string text = app.output(id);
    EXPECT_TRUE(std::regex_search(text, match, std::regex("pid=(\\d+)\\.")));
    // The first pid= line in the session's output is taken, so this must run before any other pid=
    // line is printed under the same id.
    return std::stoi(match[1]);
  }
};

// A zombie still has a /proc entry, so this is true only once the process has ended and been
// reaped.
bool process_gone(int pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

// Polls every 10 ms until `done` holds. It gives up with false after kPatience.
bool wait_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(PtyIds, StartAtZeroAndCountUp) {
  Host h;
  EXPECT_EQ(h.call("create_pty_id", json::object()).value(), 0);
  EXPECT_EQ(h.call("create_pty_id", json::object()).value(), 1);
  // Starting at the largest 32-bit value shows that the counter hands out 4294967295 and then
  // wraps to 0.
  h.host.pty->next_id = 4294967295u;
  EXPECT_EQ(h.call("create_pty_id", json::object()).value(), 4294967295u);
  EXPECT_EQ(h.call("create_pty_id", json::object()).value(), 0) << "ids wrap";
}

TEST(PtySession, EchoesInputWithTheTerminalEnvironment) {
  Host h;
  h.spawn(1, "/bin/sh");
  // The shell drops the empty quotes, so "okay" appears only in the command's output and never in
  // the terminal's echo of the typed line. Later tests use the same trick, as do the $((…)) sums.
  h.write(1, "echo \"[$TERM|$COLORTERM]\" ok''ay\n");
  EXPECT_TRUE(h.app.wait_for_output(1, "[xterm-256color|truecolor] okay"));
}

// What the host sets for the web view's processes stays out of the shells; a value the user's
// environment already held is theirs and is passed on.
TEST(PtySession, ShellsDoNotInheritWhatTheHostSetForTheToolkitOnly) {
  ::setenv("MARROWLARK_TEST_GIVEN", "mine", 1);
  platform::set_for_toolkit_processes("MARROWLARK_TEST_GIVEN", "toolkit");
  platform::set_for_toolkit_processes("MARROWLARK_TEST_TOOLKIT", "toolkit");
  // Both calls leave their value visible in this process, and MARROWLARK_TEST_GIVEN keeps the
  // value it already held.
  EXPECT_STREQ(std::getenv("MARROWLARK_TEST_GIVEN"), "mine");
  EXPECT_STREQ(std::getenv("MARROWLARK_TEST_TOOLKIT"), "toolkit");
  Host h;
  h.spawn(17, "/bin/sh");
  // ${VAR-unset} prints "unset" only when the variable is not set at all, which tells an unset
  // variable from an empty one.
  h.write(17, "echo \"[${MARROWLARK_TEST_TOOLKIT-unset}|$MARROWLARK_TEST_GIVEN]\" do''ne\n");
  EXPECT_TRUE(h.app.wait_for_output(17, "[unset|mine] done"));
}

TEST(PtySession, SizeFollowsSpawnAndResize) {
  Host h;
  h.spawn(2, "/bin/sh", 91, 17);
  // stty size prints rows before columns, so a 91×17 spawn prints "17 91".
  h.write(2, "stty size\n");
  EXPECT_TRUE(h.app.wait_for_output(2, "17 91"));
  ASSERT_TRUE(h.call("resize_pty", {{"id", 2}, {"cols", 120}, {"rows", 40}}).ok());
  h.write(2, "stty size\n");
  EXPECT_TRUE(h.app.wait_for_output(2, "40 120"));
}

TEST(PtySession, EndedOutputGivesOneExitAndTheSessionStaysUntilClosed) {
  Host h;
  // A line with arguments runs through /bin/sh -c, so this session prints one line and ends by
  // itself.
  h.spawn(3, "printf 'last words\\n'");
  ASSERT_TRUE(h.app.wait_for_exits(3, 1));
  EXPECT_NE(h.app.output(3).find("last words"), std::string::npos) << "output before the end arrives";
  auto late = h.call("write_to_pty", {{"id", 3}, {"data", "x"}});
  // After the program ends, a write may succeed or fail for another reason, but the id must still
  // be known.
  EXPECT_TRUE(late.ok() || late.error() != "PTY not found") << "the session stays until close_pty";
  EXPECT_TRUE(h.call("close_pty", {{"id", 3}}).ok());
  EXPECT_TRUE(h.call("close_pty", {{"id", 3}}).ok()) << "closing twice is no error";
  EXPECT_EQ(h.call("write_to_pty", {{"id", 3}, {"data", "x"}}).error(), "PTY not found");
  // The session threads are waited for before counting, so a late second exit event would be seen.
  wait_for_session_threads(*h.host.pty);
  EXPECT_EQ(h.app.exits(3), 1);
}

TEST(PtySession, UnknownIdsAreNotFound) {
  Host h;
  EXPECT_EQ(h.call("write_to_pty", {{"id", 99}, {"data", "x"}}).error(), "PTY not found");
  EXPECT_EQ(h.call("resize_pty", {{"id", 99}, {"cols", 80}, {"rows", 24}}).error(), "PTY not found");
  EXPECT_TRUE(h.call("close_pty", {{"id", 99}}).ok());
  EXPECT_TRUE(h.call("ack_pty_output", {{"id", 99}, {"bytes", 5}}).ok());
}

TEST(PtySession, SpawnUnderAUsedIdReplacesTheOldSessionWithOneExit) {
  Host h;
  h.spawn(4, "/bin/sh");
  int old_pid = h.shell_pid(4);
  h.spawn(4, "/bin/sh");
  // Spawning under a used id gives the old session its one exit event, under the same event name
  // that the new session also uses.
  EXPECT_TRUE(h.app.wait_for_exits(4, 1));
  EXPECT_TRUE(wait_until([&] { return process_gone(old_pid); })) << "the old shell is hung up and reaped";
  h.write(4, "echo new''one\n");
  EXPECT_TRUE(h.app.wait_for_output(4, "newone"));
  EXPECT_EQ(h.app.exits(4), 1);
  close_pty_session(*h.host.pty, 4);
  wait_for_session_threads(*h.host.pty);
  // Closing the replacement adds the second exit, because both sessions share the id's exit event.
  EXPECT_EQ(h.app.exits(4), 2);
}

std::vector<std::string> open_descriptors(int pid) {
  std::vector<std::string> targets;
  fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  // With the error_code form, a process that has gone gives an empty list instead of throwing.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    targets.push_back(fs::read_symlink(entry.path(), ec).string());
  }
  return targets;
}

TEST(PtySession, ClosingOneOfTwoHangsItUpAndReapsItWhileTheOtherRuns) {
  Host h;
  h.spawn(5, "/bin/sh");
  h.spawn(6, "/bin/sh");
  int first = h.shell_pid(5);
  int second = h.shell_pid(6);
  for (const auto& target : open_descriptors(second)) {
    // On Linux, a pseudo-terminal master shows up as /dev/ptmx and a socket as socket:[…]. The
    // shell should hold neither, only its own terminal side.
    EXPECT_EQ(target.find("ptmx"), std::string::npos) << "a shell holds a master end: " << target;
    EXPECT_EQ(target.find("socket:"), std::string::npos) << "a shell holds a host socket: " << target;
  }
  ASSERT_TRUE(h.call("close_pty", {{"id", 5}}).ok());
  EXPECT_TRUE(h.app.wait_for_exits(5, 1));
  EXPECT_TRUE(wait_until([&] { return process_gone(first); })) << "closed shell left behind (zombie or alive)";
  // The other shell is still alive and has had no exit event.
  EXPECT_FALSE(process_gone(second));
  h.write(6, "echo still''here\n");
  EXPECT_TRUE(h.app.wait_for_output(6, "stillhere"));
  EXPECT_EQ(h.app.exits(6), 0);
}

TEST(PtySession, ACharacterAfterAFullReadArrivesWhole) {
  Host h;
  // The 4095 'a's plus the first byte of the three-byte character make 4096 bytes, so a 4096-byte
  // read would cut the character in two. The test expects it whole, with no replacement character.
  h.spawn(7, "head -c 4095 /dev/zero | tr '\\0' a; printf '\\342\\202\\254|'");
  ASSERT_TRUE(h.app.wait_for_exits(7, 1));
  std::string text = h.app.output(7);
  EXPECT_NE(text.find(std::string(4095, 'a') + "\xE2\x82\xAC|"), std::string::npos);
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(PtySession, AProgramThatDoesNotReadFreezesNothing) {
  Host h;
  h.spawn(8, "sleep 60");
  h.spawn(9, "/bin/sh");
  // 5 MiB of input for a program that never reads.
  std::string big(5 << 20, 'x');
  h.write(8, big);  // returns although the terminal cannot take it
  h.write(8, "more");
  h.write(9, "echo other''tab\n");
  // The other session is not held up by the stalled one.
  EXPECT_TRUE(h.app.wait_for_output(9, "othertab"));
  // Resize and close still answer for the stalled session.
  ASSERT_TRUE(h.call("resize_pty", {{"id", 8}, {"cols", 100}, {"rows", 30}}).ok());
  ASSERT_TRUE(h.call("close_pty", {{"id", 8}}).ok());
  EXPECT_TRUE(h.app.wait_for_exits(8, 1));
}

TEST(PtySession, InputWaitingForAProgramThatDoesNotReadIsBounded) {
  Host h;
  // Raw mode: the terminal stops taking input once its own small buffer is full (a line
  // buffer would drop the excess instead).
  h.spawn(16, "stty raw -echo; echo rea''dy; exec sleep 60");
  // Waiting for "ready" makes sure stty has taken effect before any input is sent.
  ASSERT_TRUE(h.app.wait_for_output(16, "ready"));
  std::string half(kMaxQueuedInputBytes / 2, 'x');
  h.write(16, half);
  // Refused whole, although the terminal took a few KiB of the first write.
  EXPECT_EQ(h.call("write_to_pty", {{"id", 16}, {"data", half + half}}).error(), kInputQueueFullError);
  // Another half fits again: the first half, less what the terminal already took, plus this half
  // stays within kMaxQueuedInputBytes.
  h.write(16, half);
  EXPECT_EQ(h.call("write_to_pty", {{"id", 16}, {"data", std::string(1 << 20, 'z')}}).error(), kInputQueueFullError);
}

TEST(PtySession, QueuedWritesArriveWholeAndInOrder) {
  Host h;
  // stty -echo keeps the input from coming back as output. head takes the three 2000-line blocks.
  // uniq -c -w1 counts the runs of lines that share a first character, and tr and cut trim each
  // count line. For example, "   2000 AAAA…" becomes " 2000 AA". Blocks that were torn apart or
  // reordered would give other counts, or more runs.
  h.spawn(10, "stty -echo; head -n 6000 | uniq -c -w1 | tr -s ' ' | cut -c1-8; echo end''ed");
  constexpr int kLines = 2000;
  for (char mark : {'A', 'B', 'C'}) {
    std::string block;
    // Each line is 99 marks plus a newline, 100 bytes, so each block is 200,000 bytes.
    for (int i = 0; i < kLines; ++i) block += std::string(99, mark) + "\n";
    h.write(10, block);
  }
  ASSERT_TRUE(h.app.wait_for_output(10, "ended"));
  std::string text = h.app.output(10);
  // The terminal turns each newline into \r\n on output, so the matched lines end that way.
  auto a = text.find("2000 AA\r\n"), b = text.find("2000 BB\r\n"), c = text.find("2000 CC\r\n");
  ASSERT_NE(a, std::string::npos) << text.substr(text.size() > 400 ? text.size() - 400 : 0);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

TEST(PtySession, ComposedFolderLineRunsNothingFromTheFolderName) {
  testing::TempHome home;
  // The folder name holds $(…) and backquote commands. If any shell expanded the name, touch would
  // create pwned or pwned2.
  fs::path folder = home.path() / "a$(touch pwned)`touch pwned2`b";
  fs::create_directories(folder);
  auto saved = fs::current_path();
  // The current folder is home, so a command run from the name would leave its file either here or
  // in the folder.
  fs::current_path(home.path());
  Host h;
  // The quoted folder goes into a cd /d line, which is split into a start folder, as the resolve
  // table shows. The name is therefore never handed to a shell.
  h.spawn(11, "cd /d " + quote_command_argument(folder.string()) + " && /bin/sh -c \"pwd; ls -a\"");
  EXPECT_TRUE(h.app.wait_for_exits(11, 1));
  fs::current_path(saved);
  EXPECT_NE(h.app.output(11).find(folder.string()), std::string::npos) << "starts in the folder";
  EXPECT_FALSE(fs::exists(home.path() / "pwned"));
  EXPECT_FALSE(fs::exists(home.path() / "pwned2"));
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(fs::exists(folder / "pwned2"));
}

TEST(PtySession, TheGivenFolderIsWhereTheShellStarts) {
  testing::TempHome home;
  fs::path folder = home.path() / "work dir";
  fs::create_directories(folder);
  Host h;
  auto answer = h.call("spawn_pty_with_shell",
                       {{"id", 13}, {"cols", 80}, {"rows", 24}, {"shell", "/bin/sh -c pwd"}, {"cwd", folder.string()}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(h.app.wait_for_exits(13, 1));
  EXPECT_NE(h.app.output(13).find(folder.string()), std::string::npos) << h.app.output(13);
}

TEST(PtySession, AProgramThatCannotStartAnswersTheSpawnError) {
  Host h;
  auto answer = h.call("spawn_pty_with_shell",
                       {{"id", 12}, {"cols", 80}, {"rows", 24}, {"shell", "cd /d \"/nonexistent-dir\" && sh"}});
  ASSERT_FALSE(answer.ok());
  // The error names the program and the folder, and ends with the system's message and error
  // number.
  EXPECT_EQ(answer.error().rfind("CreateProcessW `", 0), 0u) << answer.error();
  EXPECT_NE(answer.error().find("` in cwd `"), std::string::npos) << answer.error();
  EXPECT_NE(answer.error().find("` failed: No such file or directory (os error 2)"), std::string::npos)
      << answer.error();
  // A failed spawn leaves no session under its id.
  EXPECT_EQ(h.call("write_to_pty", {{"id", 12}, {"data", "x"}}).error(), "PTY not found");
}

TEST(PtySession, AnEmptyWriteSucceedsAndIsRecordedAsTheLastInput) {
  Host h;
  h.spawn(13, "/bin/sh");
  auto last_input = [&] {
    // lastInput is read under the control session's lock, because writes update it from the
    // dispatch path.
    std::lock_guard lock(h.host.control->control_session.lock);
    return h.host.control->control_session.tabs.at(13).lastInput;
  };
  h.write(13, "echo one\n");
  EXPECT_EQ(last_input(), "echo one\n");
  h.write(13, "");
  // An empty write is still recorded, and it replaces the previous input with "".
  EXPECT_EQ(last_input(), "");
}

TEST(PtySession, AWriteThatAsksNotToBeRecordedReachesTheShellAndLeavesTheLastInput) {
  Host h;
  h.spawn(14, "/bin/sh");
  auto tab = [&] {
    std::lock_guard lock(h.host.control->control_session.lock);
    return h.host.control->control_session.tabs.at(14);
  };
  h.write(14, "echo one\n");
  // With recordInput false, the data still reaches the shell, as hidden-42 shows, but lastInput
  // keeps the earlier write.
  auto hidden = h.call("write_to_pty", {{"id", 14}, {"data", "echo hidden-$((6*7))\n"}, {"recordInput", false}});
  ASSERT_TRUE(hidden.ok()) << hidden.error();
  EXPECT_TRUE(h.app.wait_for_output(14, "hidden-42"));
  EXPECT_EQ(tab().lastInput, "echo one\n");
  ASSERT_TRUE(h.call("write_to_pty", {{"id", 14}, {"data", "echo two\n"}, {"recordInput", true}}).ok());
  EXPECT_EQ(tab().lastInput, "echo two\n");
}

TEST(PtySession, TheForegroundIsTheShellAtItsPromptAndAnotherProgramWhileOneRuns) {
  Host h;
  h.spawn(15, "/bin/sh");
  auto foreground = [&](const json& program = nullptr) {
    auto answer = h.call("get_pty_foreground", {{"id", 15}, {"program", program}});
    EXPECT_TRUE(answer.ok()) << answer.error();
    // The answer value is turned into text and parsed again, so its fields can be indexed as JSON.
    return answer.ok() ? json::parse(answer.value().dump()) : json();
  };
  auto holder_becomes = [&](const char* holder) {
    // Polled, because the foreground changes only once the shell has started or reaped the child.
    return wait_until([&] { return foreground()["foreground"] == holder; });
  };
  h.write(15, "echo ready-$((1+1))\n");
  ASSERT_TRUE(h.app.wait_for_output(15, "ready-2"));
  EXPECT_TRUE(holder_becomes("shell")) << "idle at its prompt";
  EXPECT_EQ(foreground()["programFound"], false) << "no program asked about";

  h.write(15, "sleep 30\n");
  EXPECT_TRUE(holder_becomes("other")) << "a running sleep";
  // Ctrl-C, sent as the terminal's interrupt character, stops the running sleep.
  h.write(15, "\x03");
  EXPECT_TRUE(holder_becomes("shell")) << "back at the prompt after Ctrl-C";

  h.write(15, "sh -c 'read answer; echo got-$answer'\n");
  EXPECT_TRUE(holder_becomes("other")) << "a child waiting in read";
  EXPECT_EQ(foreground("sleep")["programFound"], true);
  EXPECT_EQ(foreground("no-such-program-anywhere")["programFound"], false);
  h.write(15, "fine\n");
  EXPECT_TRUE(h.app.wait_for_output(15, "got-fine"));
  EXPECT_TRUE(holder_becomes("shell")) << "the answered child has ended";

  EXPECT_EQ(h.call("get_pty_foreground", {{"id", 99}}).error(), "PTY not found");
}

TEST(PtyOpen, RunningOutOfDescriptorsAnswersTheSystemsError) {
  // Run in a fresh copy of the test program: the limit must not starve this one's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        auto opened = platform::open_pseudo_terminal(80, 24);
        std::fprintf(stderr, "[%s]\n", opened ? "opened" : opened.error().c_str());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[Too many open files \\(os error 24\\)\\]");
}

TEST(PtyOpen, KeepsDescriptorsForTheRestOfTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto open = static_cast<rlim_t>(
            std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = open + 8;  // room for a terminal, not for a terminal and the rest
        ::setrlimit(RLIMIT_NOFILE, &limit);
        auto opened = platform::open_pseudo_terminal(80, 24);
        int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::fprintf(stderr, "[%s] [%s]\n", opened ? "opened" : opened.error().c_str(), spare >= 0 ? "spare" : "none");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[Too many open files \\(os error 24\\)\\] \\[spare\\]");
}

TEST(PtyOpen, AReadTakesAllTheOutputThatIsReadyNotOneLineBufferOfIt) {
  auto opened = platform::open_pseudo_terminal(80, 24);
  ASSERT_TRUE(opened) << opened.error();
  auto& terminal = **opened;
  // The spawn command is the program, its arguments and no start folder, with an empty extra
  // environment.
  ASSERT_TRUE(terminal.spawn({"/bin/sh", {"-c", "head -c 20000 /dev/zero | tr '\\0' a; sleep 5"}, std::nullopt}, {}));
  std::this_thread::sleep_for(2s);  // all of it waits in the terminal, even on a loaded machine
  std::vector<char> buffer(64 * 1024);
  auto read = terminal.read(buffer.data(), buffer.size());
  ASSERT_EQ(read.outcome, platform::ReadOutcome::Data);
  // Over 4096 bytes in one read shows the read takes all the output that is waiting, not one line
  // buffer of it.
  EXPECT_GT(read.bytes, 4096u) << "one read gave only one line-discipline buffer";
}

// Flow control with a real flood: the reader stops above the high mark, Ctrl-C still reaches
// the program at once, and acknowledgements let the rest through.
TEST(PtyFlow, AFloodPausesAtTheHighMarkAndCtrlCStillWorks) {
  Host h;
  h.spawn(14, "yes");
  ASSERT_TRUE(h.app.wait_for([&] { return h.app.output_size(14) > kOutputInFlightHigh; }));
  std::this_thread::sleep_for(kPauseWatch);
  // The reader may finish at most one read that it began below the mark.
  EXPECT_LE(h.app.output_size(14), kOutputInFlightHigh + kOneRead) << "reading went on without acknowledgements";
  h.write(14, "\x03");
  // Acknowledges the largest 32-bit count, so everything sent so far counts as taken.
  ASSERT_TRUE(h.call("ack_pty_output", {{"id", 14}, {"bytes", 4294967295u}}).ok());
  // What the terminal held when the program died drains while the interface keeps up.
  EXPECT_TRUE(h.app.wait_for([&] {
    // Each poll acknowledges another high mark's worth. The reader then keeps draining what the
    // terminal still held, until the exit event arrives.
    acknowledge_pty_output(*h.host.pty, 14, kOutputInFlightHigh);
    return h.app.exits(14) == 1;
  }));
}

TEST(PtyFlow, ClosingAPausedSessionEndsItsReaderWithOneExitAndHangsUpTheProgram) {
  Host h;
  // exec makes yes take over the shell's pid, so the printed pid is the pid of the process that
  // must be hung up.
  h.spawn(15, "echo pid=$$.; exec yes");
  ASSERT_TRUE(h.app.wait_for([&] { return h.app.output_size(15) > kOutputInFlightHigh; }));
  std::smatch match;
  std::string text = h.app.output(15);
  ASSERT_TRUE(std::regex_search(text, match, std::regex("pid=(\\d+)\\.")));
  int pid = std::stoi(match[1]);
  ASSERT_TRUE(h.call("close_pty", {{"id", 15}}).ok());
  // The paused reader must end on close, or this wait would not return.
  wait_for_session_threads(*h.host.pty);
  EXPECT_EQ(h.app.exits(15), 1);
  EXPECT_TRUE(wait_until([&] { return process_gone(pid); }));
}

// A terminal whose reads are scripted, to check the reader's chunking exactly.
class ScriptedTerminal : public platform::PseudoTerminal {
 public:
  void push(std::string bytes) {
    std::lock_guard lock(lock_);
    reads_.push_back(std::move(bytes));
    changed_.notify_all();
  }
  void end() {
    std::lock_guard lock(lock_);
    ended_ = true;
    changed_.notify_all();
  }

  Result<int> spawn(const platform::SpawnCommand&, const std::vector<std::string>&) override { return 0; }
  // Blocks until an interrupt, the end, or queued data. An interrupt wins over pending data, and
  // End comes only once the queue is empty. Each read returns at most `capacity` bytes from the
  // front chunk and never joins two chunks, so every push starts a new read.
  platform::ReadResult read(char* buffer, std::size_t capacity) override {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return interrupted_ || ended_ || !reads_.empty(); });
    if (interrupted_) return {platform::ReadOutcome::Interrupted};
    if (reads_.empty()) return {platform::ReadOutcome::End};
    std::string& front = reads_.front();
    std::size_t n = std::min(capacity, front.size());
    std::memcpy(buffer, front.data(), n);
    front.erase(0, n);
    if (front.empty()) reads_.pop_front();
    return {platform::ReadOutcome::Data, n};
  }
  Result<std::size_t> write_some(const char*, std::size_t size) override { return size; }
  bool wait_writable() override { return true; }
  Status resize(std::uint16_t, std::uint16_t) override { return {}; }
  void interrupt() override {
    std::lock_guard lock(lock_);
    interrupted_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::string> reads_;
  bool ended_ = false;
  bool interrupted_ = false;
};

struct ScriptedSession {
  WaitingApp app;
  PtyManager manager;
  ScriptedTerminal* terminal = nullptr;  // owned by `channel`
  std::shared_ptr<PtyChannel> channel;
  std::shared_ptr<PtySession> session = std::make_shared<PtySession>();

  ScriptedSession() {
    auto owned = std::make_unique<ScriptedTerminal>();
    terminal = owned.get();
    channel = std::make_shared<PtyChannel>(std::move(owned));
    session->channel = channel;
    {
      std::lock_guard lock(manager.lock);
      // The session is registered under id 0, so acknowledge_pty_output, write_pty and
      // close_pty_session can find it.
      manager.pty_sessions[0] = session;
    }
    // The guard is registered in manager.threads, which lets wait_for_session_threads wait for the
    // detached reader.
    PtyReaderContext context{SessionThreadGuard(manager.threads),
                             session->channel,
                             0,
                             pty_output_event(0),
                             pty_exit_event(0),
                             &app,
                             nullptr};
    std::thread([context = std::move(context)]() mutable { pty_reader_loop(std::move(context)); }).detach();
  }
  ~ScriptedSession() {
    // end() lets a reader blocked in read() return End. The session is then dropped, closed and
    // waited for, before the app is destroyed.
    terminal->end();
    session.reset();
    close_pty_session(manager, 0);
    wait_for_session_threads(manager);
  }
  std::vector<std::string> chunks() {
    std::vector<std::string> out;
    // One chunk per output event, in the order in which FakeApp recorded them.
    for (const auto& e : app.events()) {
      if (e.event == "pty-output-0") out.push_back(nlohmann::json::parse(e.payload_json).get<std::string>());
    }
    return out;
  }
};

TEST(PtyReader, SplitCharactersArriveWholeAndInvalidBytesAsReplacements) {
  ScriptedSession s;
  s.terminal->push(std::string(4095, 'a') + "\xE2");
  s.terminal->push("\x82\xAC");
  s.terminal->push("\xF0\x80x");
  s.terminal->push("\xE2\x82");
  s.terminal->end();
  ASSERT_TRUE(s.app.wait_for_exits(0, 1));
  // The 0xE2 left at the end of the first read is held back until its other two bytes arrive, and
  // then sent as one character. "\xF0\x80" cannot start a valid character, so it becomes two
  // replacements before "x". The unfinished "\xE2\x82" at the end becomes one replacement.
  std::vector<std::string> expected = {std::string(4095, 'a'), "\xE2\x82\xAC", "\xEF\xBF\xBD\xEF\xBF\xBDx",
                                       "\xEF\xBF\xBD"};
  EXPECT_EQ(s.chunks(), expected);
  EXPECT_EQ(s.app.last_event(), "pty-exit-0") << "the exit event comes last";
}

TEST(PtyReader, StopsAboveTheHighMarkAndResumesOnAcknowledgement) {
  ScriptedSession s;
  const std::size_t total = 2 * kOutputInFlightHigh;
  s.terminal->push(std::string(total, 'z'));
  auto emitted = [&] { return s.app.output_size(0); };
  ASSERT_TRUE(s.app.wait_for([&] { return emitted() > kOutputInFlightHigh; }));
  std::this_thread::sleep_for(kPauseWatch);
  EXPECT_LE(emitted(), kOutputInFlightHigh + kOneRead) << "reading went on without acknowledgements";
  // Worked example: with E above H, acknowledging H − L leaves E − (H − L) in flight. That is
  // still above L, so the reader must stay paused.
  acknowledge_pty_output(s.manager, 0, kOutputInFlightHigh - kOutputInFlightLow);
  std::this_thread::sleep_for(kPauseWatch);
  EXPECT_LE(emitted(), kOutputInFlightHigh + kOneRead) << "resumed above the low mark";
  // Acknowledging all that was sent lets the reader finish, and every pushed byte arrives.
  acknowledge_pty_output(s.manager, 0, emitted());
  s.terminal->end();
  ASSERT_TRUE(s.app.wait_for_exits(0, 1));
  EXPECT_EQ(emitted(), total);
}

// What a program prints after a Ctrl-C must reach the control tail without waiting for the
// widget to work through the window; the page still never holds more than a bounded extra.
TEST(PtyReader, ACtrlCLetsThePausedReaderOnByTheGraceOnly) {
  ScriptedSession s;
  s.terminal->push(std::string(4 * kOutputInFlightHigh, 'z'));
  auto emitted = [&] { return s.app.output_size(0); };
  ASSERT_TRUE(s.app.wait_for([&] { return emitted() > kOutputInFlightHigh; }));
  // Ctrl-C goes through write_pty, which lets the paused reader go on by kOutputInterruptGrace.
  ASSERT_TRUE(write_pty(s.manager, 0, "\x03").ok());
  ASSERT_TRUE(s.app.wait_for([&] { return emitted() > kOutputInFlightHigh + kOutputInterruptGrace; }));
  std::this_thread::sleep_for(kPauseWatch);
  // Each pause may overshoot its mark by one read; the grace counts from the pause.
  EXPECT_LE(emitted(), kOutputInFlightHigh + kOutputInterruptGrace + 2 * kOneRead) << "the grace is bounded";
  // Another Ctrl-C while the page is still behind: as much again, never beyond the maximum.
  for (int press = 2; press <= 6; ++press) {
    // For press p, the reader may reach H + p·G, but never beyond kOutputInFlightMax.
    auto expected = std::min<std::uint64_t>(kOutputInFlightHigh + press * kOutputInterruptGrace, kOutputInFlightMax);
    ASSERT_TRUE(write_pty(s.manager, 0, "\x03").ok());
    ASSERT_TRUE(s.app.wait_for([&] { return emitted() > expected; })) << "press " << press;
    std::this_thread::sleep_for(kPauseWatch);
    // Each earlier pause may have overshot by one read, so the allowance grows with the press
    // count.
    EXPECT_LE(emitted(), expected + (press + 1) * kOneRead) << "press " << press;
  }
  // Drained to the low mark, the grace is spent: the next pause is at the high mark again.
  auto drained = emitted();
  // Acknowledging everything empties the window and spends the grace, so the next pause is a plain
  // high mark above `drained`.
  acknowledge_pty_output(s.manager, 0, drained);
  ASSERT_TRUE(s.app.wait_for([&] { return emitted() > drained + kOutputInFlightHigh; }));
  std::this_thread::sleep_for(kPauseWatch);
  EXPECT_LE(emitted(), drained + kOutputInFlightHigh + kOneRead);
}

TEST(PtyReader, ReleasingAPausedSessionEndsTheReaderWithOneExit) {
  ScriptedSession s;
  s.terminal->push(std::string(2 * kOutputInFlightHigh, 'z'));
  ASSERT_TRUE(s.app.wait_for([&] { return s.app.output_size(0) > kOutputInFlightHigh; }));
  // The session is dropped first, so only the manager holds it. Closing it must then end the
  // paused reader with one exit.
  s.session.reset();
  close_pty_session(s.manager, 0);
  wait_for_session_threads(s.manager);
  EXPECT_EQ(s.app.exits(0), 1);
}

}  // namespace
}  // namespace marrowlark
