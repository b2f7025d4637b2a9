#pragma once
// The interface's files, Brotli-compressed into the executable at build time.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marrowlark {

struct PackedAsset {
  std::string_view key;  // "/index.html", "/assets/index-<hash>.js"
  std::uint32_t offset;  // into the packed blob
  std::uint32_t compressed_size;
  std::uint32_t size;  // decoded size
};

// The table and the blob written by the build's packing step.
std::span<const PackedAsset> packed_assets();
const unsigned char* packed_blob();
// 'sha256-…' source expressions of the scripts the shell injects into its pages.
std::span<const std::string_view> content_security_hashes();
// The script injected at document start into the application's own pages.
std::string_view bridge_script();
// Its relay to the host, injected into the top frame only, in the host's own script world.
std::string_view bridge_relay_script();

// Exact lookup, then path + ".html", path + "/index.html", and last the entry page.
const PackedAsset* find_asset(std::span<const PackedAsset> table, std::string_view path);

// The request path without query or fragment ("/index.html?settingsTab=x" → "/index.html").
std::string_view asset_path_of(std::string_view uri_path);

// Decodes an entry in full; nullopt only for a damaged build.
std::optional<std::string> decode_asset(const PackedAsset& asset, const unsigned char* blob);

// Content type from the file extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace marrowlark
