#include "app/update/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>

#include <optional>

#include <nlohmann/json.hpp>

#include <array>

#include "app/update/minisign.h"
#include "base/product.h"
#include "site_fixture.h"
#include "test_support.h"

namespace marrowlark {
namespace {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string detached(std::string_view message, const std::array<unsigned char, crypto_sign_SECRETKEYBYTES>& secret) {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret.data());
  return signature;
}

// A minisign key pair made for the test, writing key and signature files as minisign does.
struct TestKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::string id = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

  TestKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_key.data(), secret_key.data());
  }

  std::string public_file() const {
    std::string raw = "Ed" + id + std::string(reinterpret_cast<const char*>(public_key.data()), public_key.size());
    return "untrusted comment: minisign public key 0807060504030201\n" + base64(raw) + "\n";
  }

  std::string sign(std::string_view message, bool hashed = true, std::string comment = "timestamp:1 file:pkg") const {
    std::string signed_bytes(message);
    if (hashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), nullptr, 0);
      signed_bytes.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
    }
    std::string signature = detached(signed_bytes, secret_key);
    std::string global = detached(signature + comment, secret_key);
    return "untrusted comment: signature from minisign secret key\n" + base64((hashed ? "ED" : "Ed") + id + signature) +
           "\ntrusted comment: " + comment + "\n" + base64(global) + "\n";
  }
};

template <class T>
boost::asio::awaitable<void> store(boost::asio::awaitable<T> task, std::optional<T>* out) {
  out->emplace(co_await std::move(task));
}

template <class T>
T run(boost::asio::awaitable<T> task) {
  boost::asio::io_context runtime;
  std::optional<T> out;
  boost::asio::co_spawn(runtime, store(std::move(task), &out), boost::asio::detached);
  runtime.run();
  return std::move(*out);
}

TEST(Minisign, GoodSignaturesVerifyAndEveryAlterationFails) {
  TestKey key;
  TestKey other;
  const std::string package = "the package bytes \x01\x02";
  EXPECT_TRUE(verify_minisign(package, key.sign(package), key.public_file()));
  EXPECT_TRUE(verify_minisign(package, key.sign(package, false), key.public_file()));

  std::string forged_comment = key.sign(package);
  forged_comment.replace(forged_comment.find("file:pkg"), 8, "file:bad");
  struct Case {
    const char* what;
    std::string message;
    std::string signature;
    std::string public_file;
  };
  const Case cases[] = {
      {"another file", package + "!", key.sign(package), key.public_file()},
      {"another key", package, other.sign(package), key.public_file()},
      {"an altered trusted comment", package, forged_comment, key.public_file()},
      {"no signature at all", package, "", key.public_file()},
      {"a signature that is not base64", package, "c\n%%%\ntrusted comment: x\n%%%\n", key.public_file()},
  };
  // The test keys share their id, so "another key" is refused by the signature check itself.
  for (const auto& c : cases) EXPECT_FALSE(verify_minisign(c.message, c.signature, c.public_file)) << c.what;
}

TEST(Updater, VersionsCompareByTheirNumbers) {
  EXPECT_GT(compare_versions("1.10", "1.9"), 0);
  EXPECT_EQ(compare_versions("v1.2", "1.2"), 0);
  EXPECT_EQ(compare_versions("1.2.0", "1.2"), 0);
  EXPECT_LT(compare_versions("0.9.2", "0.9.3"), 0);
  EXPECT_GT(compare_versions("0.10.0", "0.9.3"), 0);
}

// The site's routes for release 0.10.0 of this platform, its package signed with `key`.
nlohmann::json signed_release_routes(const TestKey& key, const std::string& package) {
  const std::string platform(update_platform_key());
  nlohmann::json manifest = {
      {"version", "0.10.0"},
      {"notes", "Faster tabs"},
      {"platforms",
       {{platform, {{"url", "https://site.test/featf/pkg.bin"}, {"signature", base64(key.sign(package))}}}}}};
  return {
      {"/featf/latest.json", {{"json", manifest}}},
      {"/featf/pkg.bin", {{"bodyBase64", base64(package)}}},
  };
}

TEST(Updater, OffersOnlyASignedNewerReleaseAndOpensOnlyAVerifiedPackage) {
  TestKey key;
  TestKey intruder;
  const std::string package = "pretend installer";
  testing::TestSite server(signed_release_routes(key, package).dump());
  ASSERT_TRUE(server.ok());
  ProductSite site = server.site();
  site.update_public_key = base64(key.public_file());

  auto offered = run(check_for_release(site, "0.9.3"));
  ASSERT_TRUE(offered) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "0.10.0");
  EXPECT_EQ((*offered)->notes, "Faster tabs");

  auto none = run(check_for_release(site, "0.10.0"));
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());

  auto verified = run(download_verified_package(**offered, site));
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(*verified, package);

  ReleaseInfo forged = **offered;
  forged.signature = intruder.sign(package);
  auto refused = run(download_verified_package(forged, site));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("The update package's signature could not be verified: ")) << refused.error();

  // A package elsewhere than the site's folders is not fetched at all.
  ReleaseInfo elsewhere = **offered;
  elsewhere.url = "https://other.test/featf/pkg.bin";
  auto outside = run(download_verified_package(elsewhere, site));
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().starts_with("URL not permitted")) << outside.error();
}

TEST(Updater, PageCommandsInstallOnlyTheCheckedReleaseOneAtATime) {
  TestKey key;
  testing::TestSite server(signed_release_routes(key, "pretend installer").dump());
  ASSERT_TRUE(server.ok());
  ProductSite site = server.site();
  site.update_public_key = base64(key.public_file());
  testing::FakeApp app;
  HostState host = make_host_state(&app);
  host.site = std::make_shared<const ProductSite>(site);
  host.updates = std::make_shared<UpdateState>();
  std::vector<CommandAnswer> answers;
  auto call = [&](std::string_view command) {
    dispatch_command(host, CallOrigin{"main"}, command, json::object(),
                     [&](CommandAnswer answer) { answers.push_back(std::move(answer)); });
  };
  auto error_of = [](const CommandAnswer& answer) {
    return answer.ok() ? "answered " + answer.value().dump() : answer.error();
  };

  call("updater:download");
  app.drain();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(error_of(answers[0]), "no update was found to install; check for one first");

  call("updater:check");
  app.drain();
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[1].ok()) << answers[1].error();
  EXPECT_EQ(json(answers[1].value()),
            json::parse(R"({"version":"0.10.0","currentVersion":")" + std::string(kProductVersion) +
                        R"(","body":"Faster tabs","date":""})"));

  // Two at once: the first fetches and verifies the package (and cannot install it here).
  call("updater:download_and_install");
  call("updater:install");
  app.drain();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(error_of(answers[2]), "an update is already being installed");
  EXPECT_EQ(error_of(answers[3]), kInstallNotAvailable);

  call("updater:download_and_install");
  app.drain();
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(error_of(answers[4]), kInstallNotAvailable) << "a finished install frees the next";
}

TEST(Updater, ManifestsThatOfferNothing) {
  const std::string platform(update_platform_key());
  struct Case {
    const char* what;
    nlohmann::json manifest;
    bool ok;
  };
  const Case cases[] = {
      {"the running version", {{"version", "0.9.3"}}, true},
      {"no entry for this platform", {{"version", "1.0.0"}, {"platforms", {{"other-os", {{"url", "u"}}}}}}, true},
      {"no version", {{"platforms", nlohmann::json::object()}}, false},
      {"an entry without a signature", {{"version", "1.0.0"}, {"platforms", {{platform, {{"url", "u"}}}}}}, false},
  };
  for (const auto& c : cases) {
    auto read = read_release_manifest(c.manifest.dump(), "0.9.3");
    EXPECT_EQ(read.ok(), c.ok) << c.what;
    if (read) {
      EXPECT_FALSE(read->has_value()) << c.what;
    }
  }
  EXPECT_FALSE(read_release_manifest("not json", "0.9.3"));
}

}  // namespace
}  // namespace marrowlark
