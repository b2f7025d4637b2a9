#pragma once
// The trusted fetch: text read over HTTPS from the product's own site, under /dsp/ and /featf/.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>

#include "app/update/product_site.h"
#include "base/result.h"
#include "dispatch/dispatcher.h"

namespace marrowlark {

// The whole exchange, from sending the request until the body is read, across redirects.
inline constexpr std::chrono::milliseconds kTrustedFetchTimeout{15'000};
// A feed page is a few kilobytes; the cap keeps a broken or hostile answer out of memory.
inline constexpr std::size_t kTrustedFetchMaxBody = 2 * 1024 * 1024;
// Redirects followed in a row before the fetch gives up.
inline constexpr int kTrustedFetchMaxRedirects = 10;

// Parses `url` and answers its normalised form when it is an accepted address (https, the site
// host or its www form, a path under /dsp/ or /featf/); else the command's error text.
Result<std::string> accepted_trusted_url(std::string_view url, const ProductSite& site);

struct SiteGetLimits {
  std::chrono::milliseconds timeout;  // the whole exchange, across redirects
  std::size_t max_body;               // bytes; a longer body fails while it is read
};

// One GET of an accepted address; every redirect hop must itself be accepted. Answers the body's
// bytes or the command's error text.
boost::asio::awaitable<Result<std::string>> run_site_get(std::string url, ProductSite site, SiteGetLimits limits);

// run_site_get with the trusted fetch's body cap, answering the body as text (malformed UTF-8
// replaced).
boost::asio::awaitable<Result<std::string>> run_trusted_fetch(std::string url, ProductSite site,
                                                              std::chrono::milliseconds timeout);

// Command `fetch_trusted_url` {url}.
boost::asio::awaitable<Result<ordered_json>> fetch_trusted_url(TaskCall call);

}  // namespace marrowlark
