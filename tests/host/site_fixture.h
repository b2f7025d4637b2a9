#pragma once
// The local stand-in of the product site (tests/site/testSite.mjs), run as a child for one test:
// an HTTPS server with a CA made at start, reached through its proxy.
#include <string>

#include "app/update/product_site.h"

namespace marrowlark::testing {

class TestSite {
 public:
  // Starts the server and waits for its address line; fails the test if it cannot. `routes_json`
  // adds canned routes ({"/path": {"status":…, "body":…, "bodyBase64":…, "json":…}}).
  explicit TestSite(const std::string& routes_json = "");
  ~TestSite();  // closes its input, which ends it, and reaps it
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  bool ok() const { return pid_ > 0 && !site_.proxy.empty(); }
  // The site as the program's test build sees it: host "site.test", the proxy, the CA.
  const ProductSite& site() const { return site_; }
  std::string url(const std::string& path) const { return "https://" + site_.host + path; }

 private:
  int pid_ = -1;
  int input_ = -1;
  std::string routes_file_;
  ProductSite site_;
};

}  // namespace marrowlark::testing
