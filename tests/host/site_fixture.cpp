/*
 * Runs the test site's node script as a child process, with the child's standard input and output
 * joined to this process through two pipes. When canned routes are given, they go through a
 * temporary file whose path becomes the script's one argument. The child's first output line is
 * parsed as a JSON object, and its host, proxy URL, CA file and certificate file fill the
 * ProductSite. Any failure is reported with ADD_FAILURE and leaves the proxy empty, so ok()
 * answers false. The destructor closes the child's input, waits for the child, and removes the
 * routes file.
 */
#include "site_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace marrowlark::testing {

TestSite::TestSite(const std::string& routes_json) {
  if (!routes_json.empty()) {
    // mkstemp replaces the trailing Xs in this array in place, so `path` ends up holding the name
    // of the file it actually created.
    char path[] = "/tmp/marrowlark-site-routes-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, routes_json.data(), routes_json.size()) != static_cast<ssize_t>(routes_json.size())) {
      ADD_FAILURE() << "cannot write the routes file";
      return;
    }
    close(fd);
    routes_file_ = path;
  }
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // In the child, the pipe ends become standard input and output, and the parent's ends are
    // closed so they are not held open here.
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    const char* script = MARROWLARK_SOURCE_DIR "/tests/site/testSite.mjs";
    const char* routes = routes_file_.empty() ? nullptr : routes_file_.c_str();
    // When there is no routes file, `routes` is null, which ends execlp's argument list early, so
    // the script runs with no argument.
    execlp("node", "node", script, routes, static_cast<char*>(nullptr));
    // Reached only if exec failed. _exit leaves the forked copy without running the test program's
    // exit handlers. The parent then reads end-of-file and reports that the site did not start.
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  input_ = to_child[1];
  FILE* output = fdopen(from_child[0], "r");
  char line[4096] = {};
  // Only one line is read, so the JSON must fit in 4096 bytes and end in a newline.
  if (output == nullptr || fgets(line, sizeof line, output) == nullptr) {
    ADD_FAILURE() << "the test site did not start (is node installed?)";
    if (output != nullptr) fclose(output);
    return;
  }
  fclose(output);
  auto info = nlohmann::json::parse(line, nullptr, false);
  if (!info.is_object()) {
    ADD_FAILURE() << "the test site printed " << line;
    return;
  }
  site_.host = info.value("host", "");
  site_.proxy = info.value("proxyUrl", "");
  site_.extra_ca_file = info.value("caFile", "");
  site_.pinned_certificate_file = info.value("certFile", "");
}

TestSite::~TestSite() {
  if (input_ >= 0) close(input_);
  // Waits for and reaps the child, so no zombie is left behind once the test ends.
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  if (!routes_file_.empty()) unlink(routes_file_.c_str());
}

}  // namespace marrowlark::testing
