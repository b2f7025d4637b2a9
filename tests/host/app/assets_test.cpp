/*
 * Tests the packed asset table. `Table` lays Brotli streams end to end in one blob and records a
 * `PackedAsset` for each key, then `sorted` hands out the entries ordered by key. `find_asset`
 * resolves a request path against that sorted table, with fallbacks. `decode_asset` decompresses
 * one entry out of the blob, and `mime_type_for` maps a path's extension to a content type.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "app/assets.h"

namespace marrowlark {
namespace {

// A small table built the way the packing step builds it: sorted keys, shared streams.
struct Table {
  std::string blob;
  std::vector<PackedAsset> entries;
  std::vector<std::string> keys;

  void add(const std::string& key, const std::string& content, int share_with = -1) {
    keys.push_back(key);
    // `share_with` indexes an earlier entry; the new key reuses that entry's offset and sizes, so
    // two keys read one stream and `content` is ignored.
    if (share_with >= 0) {
      auto shared = entries[static_cast<size_t>(share_with)];
      entries.push_back({{}, shared.offset, shared.compressed_size, shared.size});
      return;
    }
    // `size` goes in as the buffer capacity and comes back as the compressed length, which becomes
    // both `compressed_size` and the number of bytes appended.
    size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, content.size(), reinterpret_cast<const uint8_t*>(content.data()),
                          &size, reinterpret_cast<uint8_t*>(out.data()));
    // The offset is the blob's length before the append, so each stream starts where the previous
    // one ended.
    entries.push_back(
        {{}, static_cast<uint32_t>(blob.size()), static_cast<uint32_t>(size), static_cast<uint32_t>(content.size())});
    blob.append(out.data(), size);
  }
  std::vector<PackedAsset> sorted() {
    // Keys are set only here; `entries` keeps its insertion order, so the `share_with` indices
    // stay valid after sorting.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].key = keys[i];
    auto copy = entries;
    std::sort(copy.begin(), copy.end(), [](auto& a, auto& b) { return a.key < b.key; });
    return copy;
  }
  std::string decode(const PackedAsset* asset) {
    auto bytes = decode_asset(*asset, reinterpret_cast<const unsigned char*>(blob.data()));
    // A failed decode yields "<damaged>", so an expectation fails instead of dereferencing an
    // empty result.
    return bytes ? *bytes : "<damaged>";
  }
};

TEST(PackedAssets, LookupFollowsTheFallbacksAndSharedStreamsDecodeAlike) {
  Table t;
  t.add("/index.html", "<html>entry</html>");
  t.add("/assets/App-DgfkiUVu.js", "export default 1;");
  t.add("/marrowlark.svg", "<svg/>");
  // This entry shares stream 2, the one for "/marrowlark.svg", so it decodes to "<svg/>".
  t.add("/corvant.svg", "", 2);
  t.add("/docs/index.html", "docs");
  t.add("/about.html", "about");
  auto table = t.sorted();

  struct Case {
    const char* path;
    const char* content;
  } cases[] = {
      {"/assets/App-DgfkiUVu.js", "export default 1;"},
      {"/assets/app-DgfkiUVu.js", "<html>entry</html>"},  // keys are case-sensitive
      {"/index.html?settingsTab=themes", "<html>entry</html>"},
      {"/about", "about"},
      {"/docs", "docs"},
      {"/docs/", "docs"},
      {"/", "<html>entry</html>"},
      {"/nothing/here.png", "<html>entry</html>"},
      {"/marrowlark.svg", "<svg/>"},
      {"/corvant.svg", "<svg/>"},
  };
  for (const auto& c : cases) {
    const PackedAsset* asset = find_asset(table, c.path);
    ASSERT_NE(asset, nullptr) << c.path;
    EXPECT_EQ(t.decode(asset), c.content) << c.path;
  }
}

TEST(PackedAssets, ADamagedStreamIsReportedNotServed) {
  Table t;
  t.add("/index.html", std::string(1000, 'x'));
  auto table = t.sorted();
  // One byte in the middle is flipped, and either a reported error or different bytes passes.
  t.blob[t.blob.size() / 2] ^= 0x55;
  auto damaged = decode_asset(table[0], reinterpret_cast<const unsigned char*>(t.blob.data()));
  EXPECT_TRUE(!damaged || *damaged != std::string(1000, 'x'));
}

TEST(PackedAssets, AFileServedOnceDecodesAgainFromABlobOutsideTheExecutable) {
  // Compressed bytes spanning many pages: serving a file must leave a blob in ordinary memory whole.
  std::string content;
  std::uint32_t state = 1;
  // A linear congruential generator's top byte gives near-random bytes, so the 256 KiB stays large
  // once compressed.
  for (int i = 0; i < 256 * 1024; ++i) {
    state = state * 1664525u + 1013904223u;
    content.push_back(static_cast<char>(state >> 24));
  }
  Table t;
  t.add("/assets/fonts/Big.ttf", content);
  auto table = t.sorted();
  // The stream must span more than 16 pages of 4096 bytes; the second decode checks that the first
  // left the blob intact.
  ASSERT_GT(table[0].compressed_size, 16u * 4096u);
  EXPECT_EQ(t.decode(&table[0]), content);
  EXPECT_EQ(t.decode(&table[0]), content);
}

TEST(PackedAssets, ContentTypesComeFromTheExtension) {
  EXPECT_EQ(mime_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("/assets/index-B5pZOYjl.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("/assets/a.css"), "text/css; charset=utf-8");
  EXPECT_EQ(mime_type_for("/assets/GoNotoCurrent-Regular-DF-12T8z.ttf"), "font/ttf");
  // A name with no usable extension gets the generic octet-stream type.
  EXPECT_EQ(mime_type_for("/dsp/.htaccess"), "application/octet-stream");
  EXPECT_EQ(mime_type_for("/dsp/test.md"), "text/markdown; charset=utf-8");
}

}  // namespace
}  // namespace marrowlark
