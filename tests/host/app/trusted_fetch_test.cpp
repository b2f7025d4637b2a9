#include "app/update/trusted_fetch.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>

#include <optional>

#include "site_fixture.h"

namespace marrowlark {
namespace {

ProductSite named_site() {
  ProductSite site;
  site.host = "site.test";
  return site;
}

boost::asio::awaitable<void> store(boost::asio::awaitable<Result<std::string>> task,
                                   std::optional<Result<std::string>>* out) {
  out->emplace(co_await std::move(task));
}

Result<std::string> fetch(const ProductSite& site, const std::string& url,
                          std::chrono::milliseconds timeout = kTrustedFetchTimeout) {
  boost::asio::io_context runtime;
  std::optional<Result<std::string>> out;
  boost::asio::co_spawn(runtime, store(run_trusted_fetch(url, site, timeout), &out), boost::asio::detached);
  runtime.run();
  return std::move(*out);
}

TEST(TrustedFetchAddress, AcceptsOnlyHttpsOnTheSiteUnderTheTwoFolders) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://site.test/dsp/onstart.json", true},
      {"https://www.site.test/featf/latest.json", true},
      {"HTTPS://SITE.TEST/dsp/onstart.json", true},
      {"https://site.test/dsp/", true},
      {"https://user@site.test:8443/dsp/a.md?x=1#top", true},
      {"http://site.test/dsp/onstart.json", false},
      {"https://site.test/other/onstart.json", false},
      {"https://site.test/dsp", false},
      {"https://site.test/DSP/onstart.json", false},
      {"https://cdn.site.test/dsp/onstart.json", false},
      {"https://site.test.evil.test/dsp/onstart.json", false},
      {"https://other.test/dsp/onstart.json", false},
      {"https://site.test/dsp/../private/key", false},
      {"https://site.test/dsp/%2e%2e/private/key", false},
      {"https://site.test:443@other.test/dsp/x", false},
  };
  for (const auto& c : cases) {
    auto result = accepted_trusted_url(c.url, named_site());
    EXPECT_EQ(result.ok(), c.accepted) << c.url;
    if (!c.accepted && !result) {
      EXPECT_EQ(result.error(), std::string("URL not permitted for fetch_trusted_url: ") + c.url);
    }
  }
}

TEST(TrustedFetchAddress, TextThatIsNoAbsoluteUrlIsInvalid) {
  for (const char* text : {"/dsp/onstart.json", "dsp/onstart.json", "", "https://site test/dsp/"}) {
    auto result = accepted_trusted_url(text, named_site());
    ASSERT_FALSE(result) << text;
    EXPECT_TRUE(result.error().starts_with("Invalid URL: ")) << result.error();
    EXPECT_GT(result.error().size(), std::string("Invalid URL: ").size());
  }
}

TEST(TrustedFetch, AnswersAndRefusalsFromTheSite) {
  testing::TestSite server;
  ASSERT_TRUE(server.ok());
  struct Case {
    const char* path;
    bool ok;
    std::string expected;  // the body, or the start of the error
  };
  const Case cases[] = {
      {"/dsp/hello.txt", true, "hello from the site"},
      {"/featf/hello.txt", true, "hello from featf"},
      {"/dsp/", true, "dsp index"},
      {"/dsp/to-www", true, "hello from the site"},
      {"/dsp/empty", true, ""},
      {"/dsp/latin1.txt", true, "caf\xEF\xBF\xBD na\xEF\xBF\xBDve"},
      {"/dsp/missing.json", false, "Request returned status 404"},
      {"/dsp/to-other-host", false,
       "Request failed: redirect to an address that is not permitted: https://other.test/dsp/hello.txt"},
      {"/dsp/to-http", false, "Request failed: redirect to an address that is not permitted: http://site.test/"},
      {"/dsp/to-other-path", false,
       "Request failed: redirect to an address that is not permitted: https://site.test/private/hello.txt"},
      {"/dsp/loop", false, "Request failed: more than 10 redirects"},
      {"/dsp/large.txt", false, "Failed to read response body: the body is larger than 2 MiB"},
  };
  for (const auto& c : cases) {
    auto result = fetch(server.site(), server.url(c.path));
    ASSERT_EQ(result.ok(), c.ok) << c.path << ": " << (result ? *result : result.error());
    if (c.ok) {
      EXPECT_EQ(*result, c.expected) << c.path;
    } else if (std::string(c.path) == "/dsp/missing.json") {
      EXPECT_EQ(result.error(), c.expected);
    } else {
      EXPECT_TRUE(result.error().starts_with(c.expected)) << c.path << ": " << result.error();
    }
  }
}

TEST(TrustedFetch, TimeLimitCoversTheHeadAndTheWholeBody) {
  testing::TestSite server;
  ASSERT_TRUE(server.ok());
  constexpr std::chrono::milliseconds kShortLimit{1000};
  auto slow_body = fetch(server.site(), server.url("/dsp/slow-body.txt"), kShortLimit);
  ASSERT_FALSE(slow_body);
  EXPECT_TRUE(slow_body.error().starts_with("Failed to read response body: ")) << slow_body.error();
  auto slow_head = fetch(server.site(), server.url("/dsp/slow-head.txt"), kShortLimit);
  ASSERT_FALSE(slow_head);
  EXPECT_TRUE(slow_head.error().starts_with("Request failed: ")) << slow_head.error();
}

TEST(TrustedFetch, CertificateIsCheckedAgainstTheTrustedRoots) {
  testing::TestSite server;
  ASSERT_TRUE(server.ok());
  ProductSite untrusting = server.site();
  untrusting.extra_ca_file.clear();
  auto result = fetch(untrusting, server.url("/dsp/hello.txt"));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Request failed: ")) << result.error();
  EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace marrowlark
