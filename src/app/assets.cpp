#include "app/assets.h"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

// The executable's packed blob and its end, where the build's packing step put it; absent (null)
// in a program built without the interface, such as the tests.
extern "C" const unsigned char marrowlark_packed_blob[] __attribute__((weak));
extern "C" const unsigned char marrowlark_packed_blob_end[] __attribute__((weak));

namespace marrowlark {

namespace {
constexpr std::string_view kEntryPage = "/index.html";

// A file's compressed bytes are read once per request; between requests they need not stay
// resident. They lie in the executable's read-only mapping, so their pages can be handed back and
// are read again from the page cache when the file is asked for again (a 14 MB font is 6 MB of
// them). A read maps the neighbouring pages too (the kernel faults around), so each hand-back
// covers the whole blob, not just the file read: what a read mapped of its neighbours goes back as
// well. Only whole pages of the executable's blob are handed back: in any other memory the same
// call would wipe the bytes.
void release_packed_pages(const unsigned char* data, std::size_t size) {
  auto first = reinterpret_cast<std::uintptr_t>(data);
  auto last = first + size;
  if (marrowlark_packed_blob == nullptr || first < reinterpret_cast<std::uintptr_t>(marrowlark_packed_blob) ||
      last > reinterpret_cast<std::uintptr_t>(marrowlark_packed_blob_end)) {
    return;
  }
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto begin = (reinterpret_cast<std::uintptr_t>(marrowlark_packed_blob) + page - 1) & ~(page - 1);
  auto end = reinterpret_cast<std::uintptr_t>(marrowlark_packed_blob_end) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

const PackedAsset* find_exact(std::span<const PackedAsset> table, std::string_view key) {
  // The table is sorted by key at build time.
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const PackedAsset& a, std::string_view k) { return a.key < k; });
  return it != table.end() && it->key == key ? &*it : nullptr;
}
}  // namespace

std::string_view asset_path_of(std::string_view uri_path) {
  auto cut = uri_path.find_first_of("?#");
  return cut == std::string_view::npos ? uri_path : uri_path.substr(0, cut);
}

const PackedAsset* find_asset(std::span<const PackedAsset> table, std::string_view path) {
  path = asset_path_of(path);
  if (auto* hit = find_exact(table, path)) return hit;
  std::string key(path);
  if (auto* hit = find_exact(table, key + ".html")) return hit;
  std::string with_index = key;
  if (!with_index.empty() && with_index.back() == '/') with_index.pop_back();
  if (auto* hit = find_exact(table, with_index + "/index.html")) return hit;
  return find_exact(table, kEntryPage);
}

std::optional<std::string> decode_asset(const PackedAsset& asset, const unsigned char* blob) {
  std::string out(asset.size, '\0');
  size_t decoded = out.size();
  auto rc = BrotliDecoderDecompress(asset.compressed_size, blob + asset.offset, &decoded,
                                    reinterpret_cast<uint8_t*>(out.data()));
  release_packed_pages(blob + asset.offset, asset.compressed_size);
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".md", "text/markdown; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
  }};
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) {
    auto extension = name.substr(dot);
    for (const auto& [ext, type] : kTypes) {
      if (ext == extension) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace marrowlark
