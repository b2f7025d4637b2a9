/*
 * Fetches text over HTTPS from the product site, and only from addresses that use https, name the
 * site host or its www form, and have a path under /dsp/ or /featf/. check_url parses, normalises
 * and rules on an address, and accepted_trusted_url turns that ruling into the normalised text or
 * an error. run_site_get follows redirects under one deadline, rechecks every hop and reads the
 * body under a byte cap. run_trusted_fetch and the fetch_trusted_url command are built on it.
 */
#include "app/update/trusted_fetch.h"

#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>

#include "platform/http_transfer.h"
#include "base/utf8.h"

// GCC 12 pairs the runtime's aligned coroutine-frame allocation with its sized delete wrongly
// when inlining; the frame is freed by the matching function.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace marrowlark {

namespace {

constexpr std::string_view kAccept = "Accept: application/json, text/plain, text/markdown, */*";
constexpr std::string_view kAllowedPrefixes[] = {"/dsp/", "/featf/"};

enum class UrlCheck { Accepted, Refused };

// Scheme and host compare without regard to case; the path, once its dot segments are resolved,
// compares exactly.
Result<std::pair<UrlCheck, std::string>> check_url(std::string_view text, const ProductSite& site) {
  // parse_uri wants an absolute address with a scheme, so a relative reference fails here as an
  // error, not as a refusal.
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return make_error(parsed.error().message());
  boost::urls::url url(*parsed);
  // Dot segments are resolved before the prefix test, so "/featf/../x" becomes "/x" and is refused
  // instead of passing as an allowed prefix.
  url.normalize_path();
  std::string scheme = ascii_lowercase(url.scheme());
  std::string host = ascii_lowercase(url.encoded_host());
  std::string site_host = ascii_lowercase(site.host);
  // An address with no authority part has no host to compare and is refused.
  bool host_ok = url.has_authority() && (host == site_host || host == "www." + site_host);
  std::string_view path = url.encoded_path();
  // Each prefix ends in a slash, so "/dspx/a" and a bare "/dsp" are both refused.
  bool path_ok = std::any_of(std::begin(kAllowedPrefixes), std::end(kAllowedPrefixes),
                             [&](std::string_view prefix) { return path.starts_with(prefix); });
  bool ok = scheme == "https" && host_ok && path_ok;
  // The normalised text comes back with either verdict; callers use it only when it is Accepted.
  return std::pair{ok ? UrlCheck::Accepted : UrlCheck::Refused, std::string(url.buffer())};
}

HttpRequestSpec fetch_request(const std::string& url, const ProductSite& site, std::chrono::milliseconds timeout) {
  HttpRequestSpec spec;
  spec.method = "GET";
  spec.url = url;
  spec.headers = {std::string(kAccept)};
  // Keeps the transfer's timeout at 1 ms or more.
  spec.timeout = std::max(timeout, std::chrono::milliseconds(1));
  spec.protocols = "https";
  spec.extra_ca_file = site.extra_ca_file;
  spec.proxy = site.proxy;
  return spec;
}

}  // namespace

Result<std::string> accepted_trusted_url(std::string_view url, const ProductSite& site) {
  auto checked = check_url(url, site);
  // A parse failure and a refusal get different messages; the refusal quotes the address as given,
  // not its normalised form.
  if (!checked) return make_error("Invalid URL: " + checked.error());
  if (checked->first != UrlCheck::Accepted) {
    return make_error("URL not permitted for fetch_trusted_url: " + std::string(url));
  }
  return std::move(checked->second);
}

boost::asio::awaitable<Result<std::string>> run_site_get(std::string url, ProductSite site, SiteGetLimits limits) {
  const auto timeout = limits.timeout;
  auto current = accepted_trusted_url(url, site);
  if (!current) co_return make_error(current.error());
  // One deadline covers every hop. With the 15 s trusted-fetch timeout, a first hop that takes 4 s
  // leaves the next hop about 11 s.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto executor = co_await boost::asio::this_coro::executor;
  for (int redirects = 0;; ++redirects) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) co_return make_error("Request failed: the request timed out");
    HttpTransfer transfer(executor);
    if (auto started = transfer.start(fetch_request(*current, site, left)); !started) {
      co_return make_error("Failed to create HTTP client: " + started.error());
    }
    // Chunks that arrive before the headers are discarded.
    HttpEvent head = co_await transfer.next(false);
    while (head.kind == HttpEvent::Kind::Chunk) head = co_await transfer.next(false);
    // Any other event before the headers, such as a failed finish, ends the fetch with that
    // event's error text.
    if (head.kind != HttpEvent::Kind::Headers) co_return make_error("Request failed: " + head.error);

    // A 3xx answer without a redirect address is not followed; it fails below as a status outside
    // 200..299.
    if (head.status >= 300 && head.status <= 399 && !head.redirect_url.empty()) {
      // Each hop is checked like the first address: the site cannot send the fetch elsewhere.
      if (redirects == kTrustedFetchMaxRedirects) {
        // redirects counts the hops already followed, so with a limit of 10 the eleventh redirect
        // fails.
        co_return make_error("Request failed: more than " + std::to_string(kTrustedFetchMaxRedirects) + " redirects");
      }
      auto base = boost::urls::parse_uri(*current);
      auto reference = boost::urls::parse_uri_reference(head.redirect_url);
      boost::urls::url target;
      if (!base || !reference || !boost::urls::resolve(*base, *reference, target)) {
        co_return make_error("Request failed: the redirect's address is not a URL: " + head.redirect_url);
      }
      auto checked = check_url(target.buffer(), site);
      if (!checked || checked->first != UrlCheck::Accepted) {
        co_return make_error("Request failed: redirect to an address that is not permitted: " +
                             std::string(target.buffer()));
      }
      *current = std::move(checked->second);
      continue;
    }
    if (head.status < 200 || head.status > 299) {
      co_return make_error("Request returned status " + std::to_string(head.status));
    }
    std::string body;
    for (;;) {
      HttpEvent event = co_await transfer.next(false);
      if (event.kind == HttpEvent::Kind::Chunk) {
        // The check runs before appending, so the body never grows past max_body. The message
        // rounds down to whole MiB, which is 2 for the trusted fetch's cap.
        if (body.size() + event.bytes.size() > limits.max_body) {
          co_return make_error("Failed to read response body: the body is larger than " +
                               std::to_string(limits.max_body / (1024 * 1024)) + " MiB");
        }
        body += event.bytes;
      } else if (event.kind == HttpEvent::Kind::Finished) {
        if (!event.error.empty()) co_return make_error("Failed to read response body: " + event.error);
        co_return body;
      }
    }
  }
}

boost::asio::awaitable<Result<std::string>> run_trusted_fetch(std::string url, ProductSite site,
                                                              std::chrono::milliseconds timeout) {
  auto body = co_await run_site_get(std::move(url), std::move(site), {timeout, kTrustedFetchMaxBody});
  if (!body) co_return make_error(body.error());
  co_return lossy_utf8(*body);
}

boost::asio::awaitable<Result<ordered_json>> fetch_trusted_url(TaskCall call) {
  // When the host has a site of its own, it replaces the release build's site.
  ProductSite site = call.host.site ? *call.host.site : release_product_site();
  auto body = co_await run_trusted_fetch(call.args.text("url"), std::move(site), kTrustedFetchTimeout);
  if (!body) co_return make_error(body.error());
  // The body text is answered as a JSON string.
  co_return ordered_json(std::move(*body));
}

}  // namespace marrowlark
