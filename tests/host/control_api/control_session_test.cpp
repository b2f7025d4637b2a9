/*
 * Tests the per-tab control session state and the helpers it is built on. tail_chars and
 * OutputTail keep the last N Unicode code points of the output, not the last N bytes. Producers
 * create or update tab entries keyed by PTY id: register_session_tab, append_session_output,
 * record_tab_input and remove_control_tab. A sync payload from the interface then overlays
 * identity, titles and the active flag through read_control_sync_payload and apply_control_sync.
 * The sync_control_state command is driven through dispatch_command to check its exact error
 * strings and that a refused payload changes nothing. The clock clamp and ASCII-only title
 * matching are tested last.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "control_api/control_pipeline.h"
#include "control_api/control_session.h"
#include "control_api/output_tail.h"
#include "dispatch/dispatcher.h"
#include "test_support.h"

namespace marrowlark {
namespace {

TEST(TailChars, CountsCodePointsNotBytes) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string tail;
    bool truncated;
  } cases[] = {
      {"a\u00e9cde", 3, "cde", true},  // é takes two bytes
      {"a\u00e9cde", 5, "a\u00e9cde", false},
      {"ab\u00e9\U0001F600", 2, "\u00e9\U0001F600", true},  // above U+FFFF: one character
      {"\U0001F600x", 2, "\U0001F600x", false},
      {"abc", 0, "", true},
      {"", 0, "", false},
  };
  for (const auto& c : cases) {
    auto [tail, truncated] = tail_chars(c.text, c.max);
    EXPECT_EQ(tail, c.tail) << c.text << " max " << c.max;
    EXPECT_EQ(truncated, c.truncated) << c.text << " max " << c.max;
  }
}

TEST(TailChars, CountsLongTextExactly) {
  std::string text;
  for (int i = 0; i < 700; ++i) text += i % 2 ? "\u00e9" : "a\U0001F600";  // 1,050 characters
  EXPECT_EQ(count_chars(text), 1050u);
  auto [tail, truncated] = tail_chars(text, 1049);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(tail, text.substr(1));
}

// Appending chunk by chunk must keep exactly what one tail of the whole text keeps.
TEST(OutputTail, KeepsWhatATailOfTheWholeTextKeeps) {
  // Chunks mix two-, three- and four-byte characters, so once 1000 characters are reached the cut
  // lands among multi-byte sequences. After every chunk the result is compared against a fresh
  // tail_chars of the whole text.
  OutputTail tail(1000);
  std::string whole;
  bool any_dropped = false;
  for (int i = 0; i < 5000; ++i) {
    std::string chunk = std::to_string(i) + (i % 3 == 0 ? "\u00e9" : i % 3 == 1 ? "\U0001F600" : "\u4e2d") + "|";
    whole += chunk;
    // append reports a drop only for its own call, so OR-ing the results gives "ever dropped",
    // which must match whether the whole-text tail is truncated.
    any_dropped |= tail.append(chunk);
    auto [expected, dropped] = tail_chars(whole, 1000);
    ASSERT_EQ(tail.text(), expected) << "after chunk " << i;
    ASSERT_EQ(tail.chars(), count_chars(expected));
    ASSERT_EQ(any_dropped, dropped) << "after chunk " << i;
  }
  // The copy must carry both the text and its character count.
  OutputTail copy = tail;
  EXPECT_EQ(copy.text(), tail.text());
  EXPECT_EQ(copy.chars(), 1000u);
}

TEST(OutputTail, AChunkLargerThanTheBoundKeepsItsOwnEnd) {
  OutputTail tail(4);
  EXPECT_FALSE(tail.append("ab"));
  EXPECT_TRUE(tail.append("\u00e9\u00e9xyz"));
  EXPECT_EQ(tail.text(), "\u00e9xyz");
}

// Each test gets a fresh ControlApiState. entry copies a tab while holding the session lock, so
// assertions read a snapshot; at throws for an absent id, failing the test.
struct SessionFixture : ::testing::Test {
  ControlApiState state;

  ControlSessionTab entry(std::uint32_t id) {
    std::lock_guard lock(state.control_session.lock);
    return state.control_session.tabs.at(id);
  }
  std::size_t size() { return control_tab_count(state); }
};

TEST_F(SessionFixture, OutputBeyondTheBoundIsDroppedAndTheFlagStays) {
  register_session_tab(state, 1, "bash");
  std::string chunk(4096, 'x');
  // Already past the 200,000-character bound that the assertions below expect, so the final 144
  // 'y' characters must end the kept tail.
  for (int i = 0; i < 61; ++i) append_session_output(state, 1, chunk);  // 249,856 characters
  append_session_output(state, 1, std::string(144, 'y'));
  auto tab = entry(1);
  EXPECT_EQ(tab.output.chars(), 200'000u);
  EXPECT_TRUE(tab.outputTruncated);
  EXPECT_EQ(tab.output.text().substr(tab.output.text().size() - 144), std::string(144, 'y'));
  EXPECT_EQ(tab_summary(tab).storedOutputChars, 200'000u);

  // outputTruncated is sticky: once set, later small appends do not clear it.
  append_session_output(state, 1, "z");  // later output: still truncated
  EXPECT_TRUE(entry(1).outputTruncated);
}

// Output and input for unknown PTY ids create entries titled "PTY <id>" with empty shell and tabId
// and not active. lastInput holds only the latest input, not an accumulation.
TEST_F(SessionFixture, ProducersCreateMissingEntriesTitledByTheirId) {
  append_session_output(state, 5, "hello");
  record_tab_input(state, 6, "ls\r");
  for (std::uint32_t id : {5u, 6u}) {
    auto tab = entry(id);
    EXPECT_EQ(tab.title, "PTY " + std::to_string(id));
    EXPECT_EQ(tab.shell, "");
    EXPECT_EQ(tab.tabId, "");
    EXPECT_EQ(tab.ptyId, id);
    EXPECT_FALSE(tab.isActive);
  }
  EXPECT_EQ(entry(5).output.text(), "hello");
  EXPECT_EQ(entry(6).lastInput, "ls\r");
  record_tab_input(state, 6, "pwd\r");
  EXPECT_EQ(entry(6).lastInput, "pwd\r");

  // Removing an absent id is a no-op, so only entry 6 remains.
  remove_control_tab(state, 5);
  remove_control_tab(state, 5);  // gone already: nothing happens
  EXPECT_EQ(size(), 1u);
}

// Re-registering a known id with a shell line of only whitespace, including U+3000, keeps the
// stored shell, while a non-blank line replaces it.
TEST_F(SessionFixture, ASpawnWithABlankShellLineKeepsTheKnownShell) {
  register_session_tab(state, 2, "zsh -l");
  register_session_tab(state, 2, " \t\u3000");
  EXPECT_EQ(entry(2).shell, "zsh -l");
  register_session_tab(state, 2, "fish");
  EXPECT_EQ(entry(2).shell, "fish");
  register_session_tab(state, 3, "  ");
  EXPECT_EQ(entry(3).shell, "  ");  // a new entry takes the line as given
}

TEST_F(SessionFixture, SyncTakesIdentityTitlesAndTheActiveFlag) {
  register_session_tab(state, 1, "bash");
  append_session_output(state, 1, "out");
  register_session_tab(state, 9, "sh");  // never named by the interface
  // Tab items may be objects, where unknown keys such as "extra" are ignored, or four-element
  // arrays of tabId, ptyId, title and shell. PTY 9 exists but is not listed.
  auto payload = read_control_sync_payload(json::parse(R"({"tabs":[
      {"tabId":"t1","ptyId":1,"title":"  Build  ","shell":"bash -l","extra":true},
      ["t2", 2, " \u2003 ", "pwsh"]],
      "activeTabId":"t2"})"));
  ASSERT_TRUE(payload.ok()) << payload.error();
  apply_control_sync(state, *payload);

  auto one = entry(1);
  EXPECT_EQ(one.tabId, "t1");
  EXPECT_EQ(one.title, "  Build  ");  // blanks around other characters are kept
  EXPECT_EQ(one.shell, "bash -l");
  EXPECT_EQ(one.output.text(), "out");
  EXPECT_FALSE(one.isActive);
  auto two = entry(2);  // unknown PTY id: created from the item
  EXPECT_EQ(two.tabId, "t2");
  EXPECT_EQ(two.title, "PTY 2");  // only blanks
  EXPECT_EQ(two.shell, "pwsh");
  EXPECT_TRUE(two.isActive);
  EXPECT_EQ(two.output.chars(), 0u);
  // Entries not listed keep their fields; isActive is false because the active tab id belongs to
  // PTY 2.
  auto nine = entry(9);
  EXPECT_EQ(nine.title, "PTY 9");
  EXPECT_EQ(nine.shell, "sh");
  EXPECT_FALSE(nine.isActive);

  // All four payloads name only t1 and set no matching active tab: the key is missing, null or
  // unknown, or the top-level array form is used. In each case every isActive flag is cleared,
  // while the unlisted PTY 2 keeps its tabId.
  for (const char* text : {R"({"tabs":[{"tabId":"t1","ptyId":1,"title":"A","shell":""}]})",
                           R"({"tabs":[{"tabId":"t1","ptyId":1,"title":"A","shell":""}],"activeTabId":null})",
                           R"({"tabs":[{"tabId":"t1","ptyId":1,"title":"A","shell":""}],"activeTabId":"zz"})",
                           R"([[{"tabId":"t1","ptyId":1,"title":"A","shell":""}],null])"}) {
    auto again = read_control_sync_payload(json::parse(text));
    ASSERT_TRUE(again.ok()) << text;
    apply_control_sync(state, *again);
    EXPECT_FALSE(entry(1).isActive) << text;
    EXPECT_FALSE(entry(2).isActive) << text;
    EXPECT_EQ(entry(2).tabId, "t2") << text;  // not named: kept
  }
}

// Two items share PTY 4, so the later item overwrites the earlier one. activeTabId "a" then names
// no tab, so nothing is active and one entry exists.
TEST_F(SessionFixture, TheLaterOfTwoItemsForOnePtyWins) {
  auto payload = read_control_sync_payload(json::parse(
      R"({"tabs":[{"tabId":"a","ptyId":4,"title":"A","shell":"x"},{"tabId":"b","ptyId":4,"title":"B","shell":"y"}],"activeTabId":"a"})"));
  ASSERT_TRUE(payload.ok());
  apply_control_sync(state, *payload);
  auto tab = entry(4);
  EXPECT_EQ(tab.tabId, "b");
  EXPECT_EQ(tab.title, "B");
  EXPECT_FALSE(tab.isActive);
  EXPECT_EQ(size(), 1u);
}

// Each malformed argument set must produce a non-ok answer whose error is the fixed prefix plus
// the decoder's message; 4294967296 is 2^32, one past the u32 maximum. Afterwards tab 1 still has
// its produced title "PTY 1", showing that nothing was applied.
TEST(SyncCommand, RefusesPayloadsThatDoNotFitAndChangesNothing) {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  host.control = std::make_shared<ControlApiState>();
  register_session_tab(*host.control, 1, "bash");
  const std::string prefix = "invalid args `payload` for command `sync_control_state`: ";
  struct Case {
    const char* args;
    std::string error;
  } cases[] = {
      {R"({})", "command sync_control_state missing required key payload"},
      {R"({"payload":{}})", "missing field `tabs`"},
      {R"({"payload":"x"})", "invalid type: string \"x\", expected struct ControlSyncPayload"},
      {R"({"payload":{"tabs":{}}})", "invalid type: map, expected a sequence"},
      {R"({"payload":{"tabs":[{"ptyId":1,"title":"A","shell":""}]}})", "missing field `tabId`"},
      {R"({"payload":{"tabs":[{"tabId":"a","title":"A","shell":""}]}})", "missing field `ptyId`"},
      {R"({"payload":{"tabs":[{"tabId":"a","ptyId":4294967296,"title":"A","shell":""}]}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"payload":{"tabs":[{"tabId":"a","ptyId":-1,"title":"A","shell":""}]}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"payload":{"tabs":[{"tabId":"a","ptyId":1.5,"title":"A","shell":""}]}})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"payload":{"tabs":[{"tabId":"a","ptyId":1,"title":"A"}]}})", "missing field `shell`"},
      {R"({"payload":{"tabs":[["a",1,"A"]]}})", "invalid length 3, expected struct ControlTabSyncItem with 4 elements"},
      {R"({"payload":{"tabs":[],"activeTabId":7}})", "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    // The answer arrives through the callback, so has_value checks that dispatch_command called it
    // before returning.
    std::optional<CommandAnswer> answer;
    dispatch_command(host, CallOrigin{"main"}, "sync_control_state", json::parse(c.args),
                     [&](CommandAnswer a) { answer = std::move(a); });
    ASSERT_TRUE(answer.has_value()) << c.args;
    ASSERT_FALSE(answer->ok()) << c.args;
    EXPECT_EQ(answer->error(), prefix + c.error) << c.args;
  }
  std::lock_guard lock(host.control->control_session.lock);
  EXPECT_EQ(host.control->control_session.tabs.at(1).title, "PTY 1");
}

// A valid payload answers with a JSON null value and marks PTY 3 active.
TEST(SyncCommand, AnswersNullAndUpdatesTheSession) {
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  host.control = std::make_shared<ControlApiState>();
  std::optional<CommandAnswer> answer;
  dispatch_command(
      host, CallOrigin{"main"}, "sync_control_state",
      json::parse(R"({"payload":{"tabs":[{"tabId":"a","ptyId":3,"title":"Logs","shell":"sh"}],"activeTabId":"a"}})"),
      [&](CommandAnswer a) { answer = std::move(a); });
  ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->error() : "no answer");
  EXPECT_TRUE(answer->value().is_null());
  std::lock_guard lock(host.control->control_session.lock);
  EXPECT_TRUE(host.control->control_session.tabs.at(3).isActive);
}

// Times before the epoch clamp to 0 rather than going negative, even at -1 microsecond. Later
// times are cut to whole milliseconds: 1,234,567,890,999 µs gives 1,234,567,890 ms. now_ms is only
// checked to be well past the epoch.
TEST(NowMs, IsZeroBefore1970AndWholeMillisecondsAfter) {
  using namespace std::chrono;
  EXPECT_EQ(ms_since_epoch(system_clock::time_point(-hours(24 * 365))), 0u);
  EXPECT_EQ(ms_since_epoch(system_clock::time_point(microseconds(-1))), 0u);
  EXPECT_EQ(ms_since_epoch(system_clock::time_point(microseconds(1'234'567'890'999))), 1'234'567'890u);
  EXPECT_GT(now_ms(), 1'600'000'000'000u);
}

TEST(TabsWithTitle, FoldsOnlyAsciiLetters) {
  ControlSession session;
  auto add = [&](std::uint32_t id, std::string title) {
    auto tab = new_control_tab(id, "");
    tab.title = std::move(title);
    session.tabs.emplace(id, std::move(tab));
  };
  add(1, "Build");
  add(2, "BUILD");
  add(3, "\u00c9mile");
  add(4, "build ");
  EXPECT_EQ(tabs_with_title(session, "build").size(), 2u);
  EXPECT_EQ(tabs_with_title(session, "\u00e9mile").size(), 0u);  // É and é differ
  EXPECT_EQ(tabs_with_title(session, "\u00c9MILE").size(), 1u);
  EXPECT_EQ(tabs_with_title(session, "nothing").size(), 0u);
}

}  // namespace
}  // namespace marrowlark
