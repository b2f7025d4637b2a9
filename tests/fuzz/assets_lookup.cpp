// The packed-asset lookup by request path, over a table packed the way the build packs it: the
// answer is the first of the exact path, path.html, path/index.html and the entry page that the
// table holds, it decodes to the file's bytes, and its content type is one of the known ones.
#include <brotli/encode.h>

#include <algorithm>
#include <map>

#include "app/assets.h"
#include "fuzz_check.h"

namespace {

using namespace marrowlark;

// Brotli's strongest setting, as the packing step uses.
constexpr int kQuality = 11;
constexpr int kWindowBits = 22;

// Files like those of the web build, by their keys.
const std::map<std::string, std::string> kFiles = {
    {"/index.html", "<!doctype html><title>entry</title>"},
    {"/settings.html", "<!doctype html><title>settings</title>"},
    {"/assistant/index.html", "<!doctype html><title>assistant</title>"},
    {"/assets/index-DgfkiUVu.js", "export default 1;"},
    {"/assets/index-B1x2y3z4.css", "body{margin:0}"},
    {"/fonts/saxmono.ttf", std::string("\0\1\0\0", 4)},
    {"/marrowlark.svg", "<svg/>"},
    {"/a.b/c", "no extension after the dot"},
};

struct PackedTable {
  std::string blob;
  std::vector<PackedAsset> entries;  // sorted by key, like the build's
};

const PackedTable& packed_table() {
  static const PackedTable table = [] {
    PackedTable packed;
    for (const auto& [key, content] : kFiles) {
      std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
      packed.entries.push_back({key, static_cast<std::uint32_t>(packed.blob.size()), static_cast<std::uint32_t>(size),
                                static_cast<std::uint32_t>(content.size())});
      packed.blob.append(out.data(), size);
    }
    return packed;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto& table = packed_table();
  std::string_view bare = asset_path_of(path);
  FUZZ_CHECK(path.starts_with(bare) && bare.find_first_of("?#") == std::string_view::npos);

  const PackedAsset* asset = find_asset(table.entries, path);
  FUZZ_CHECK(asset != nullptr, "the entry page is always found");
  std::string with_index(bare);
  if (!with_index.empty() && with_index.back() == '/') with_index.pop_back();
  std::string expected;
  for (const auto& key :
       {std::string(bare), std::string(bare) + ".html", with_index + "/index.html", std::string("/index.html")}) {
    if (kFiles.contains(key)) {
      expected = key;
      break;
    }
  }
  FUZZ_CHECK(asset->key == expected, std::string(asset->key) + " for " + std::string(path));

  auto bytes = decode_asset(*asset, reinterpret_cast<const unsigned char*>(table.blob.data()));
  FUZZ_CHECK(bytes && *bytes == kFiles.at(expected));
  auto type = mime_type_for(asset->key);
  FUZZ_CHECK(!type.empty() && type.find('/') != std::string_view::npos);
  return 0;
}
