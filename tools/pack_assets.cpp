// Build step: Brotli-compresses every file of the web build into one blob and writes the table
// that the host compiles in. Identical files share one stream.
//   pack_assets <dist folder> <bridge script> <relay script> <out folder>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Large windows compress the big fonts far better; the decoder needs no extra setup for them.
constexpr int kBrotliWindowBits = 22;
constexpr int kBrotliQuality = 11;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_if_changed(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    if (read_file(path) == bytes) return;  // keeps the object files of an unchanged table
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string compress(const std::string& input) {
  size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) size = input.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(kBrotliQuality, kBrotliWindowBits, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string hex_sha256(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Quality 11 takes minutes on the big fonts: a stream already made for the same bytes (and the
// same settings) is taken from the cache folder instead of being made again.
std::string compress_cached(const std::string& input, const fs::path& cache) {
  fs::path entry = cache / (hex_sha256(input) + "-q" + std::to_string(kBrotliQuality) + "w" +
                            std::to_string(kBrotliWindowBits) + ".br");
  std::error_code ec;
  if (fs::exists(entry, ec)) return read_file(entry);
  std::string packed = compress(input);
  fs::create_directories(cache, ec);
  fs::path partial = entry;
  partial += ".part";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(packed.data(), static_cast<std::streamsize>(packed.size()));
    if (!file) return packed;  // a cache that cannot be written only costs time
  }
  fs::rename(partial, entry, ec);
  return packed;
}

std::string sha256_source(const std::string& text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::string cpp_string(const std::string& text) {
  // A raw string with a delimiter that the script cannot contain by construction.
  if (text.find(")marrowlark\"") != std::string::npos) throw std::runtime_error("bad script text");
  return "R\"marrowlark(" + text + ")marrowlark\"";
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 5) {
    std::cerr << "usage: pack_assets <dist folder> <bridge script> <relay script> <out folder>\n";
    return 2;
  }
  if (sodium_init() < 0) throw std::runtime_error("libsodium init failed");
  fs::path dist = argv[1];
  fs::path bridge = argv[2];
  fs::path relay = argv[3];
  fs::path out = argv[4];
  if (!fs::is_directory(dist)) throw std::runtime_error("no web build at " + dist.string());
  if (!fs::exists(dist / "index.html")) throw std::runtime_error("web build lacks index.html");

  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    auto relative = fs::relative(entry.path(), dist).generic_string();
    files.emplace_back("/" + relative, entry.path());
  }
  std::sort(files.begin(), files.end());

  std::string blob;
  std::map<std::string, std::pair<size_t, size_t>> streams;  // content → (offset, size)
  std::ostringstream table;
  size_t raw_total = 0;
  for (const auto& [key, path] : files) {
    std::string content = read_file(path);
    raw_total += content.size();
    auto found = streams.find(content);
    if (found == streams.end()) {
      std::string packed = compress_cached(content, out / "brotli-cache");
      found = streams.emplace(content, std::make_pair(blob.size(), packed.size())).first;
      blob += packed;
    }
    table << "    {" << cpp_string(key) << ", " << found->second.first << "u, " << found->second.second << "u, "
          << content.size() << "u},\n";
  }

  std::string script = read_file(bridge);
  std::string relay_script = read_file(relay);
  std::ostringstream source;
  source << "// Written by the build's packing step; do not edit.\n"
         << "#include \"app/assets.h\"\n\n"
         << "extern \"C\" const unsigned char marrowlark_packed_blob[];\n\n"
         << "namespace marrowlark {\n\nnamespace {\n"
         << "constexpr PackedAsset kAssets[] = {\n"
         << table.str() << "};\n"
         << "constexpr std::string_view kHashes[] = {" << cpp_string(sha256_source(script)) << "};\n"
         << "constexpr std::string_view kBridgeScript = " << cpp_string(script) << ";\n"
         << "constexpr std::string_view kRelayScript = " << cpp_string(relay_script) << ";\n"
         << "}  // namespace\n\n"
         << "std::span<const PackedAsset> packed_assets() { return kAssets; }\n"
         << "const unsigned char* packed_blob() { return marrowlark_packed_blob; }\n"
         << "std::span<const std::string_view> content_security_hashes() { return kHashes; }\n"
         << "std::string_view bridge_script() { return kBridgeScript; }\n"
         << "std::string_view bridge_relay_script() { return kRelayScript; }\n\n"
         << "}  // namespace marrowlark\n";

  fs::create_directories(out);
  write_if_changed(out / "packed_assets.bin", blob);
  write_if_changed(out / "packed_assets.cpp", source.str());
  std::ostringstream assembly;
  // The end symbol lets the host tell the blob's pages from any other memory.
  assembly << "  .section .rodata\n  .global marrowlark_packed_blob\n  .global marrowlark_packed_blob_end\n"
           << "  .balign 16\nmarrowlark_packed_blob:\n  .incbin \"" << (out / "packed_assets.bin").string()
           << "\"\nmarrowlark_packed_blob_end:\n  .byte 0\n  .section .note.GNU-stack,\"\",@progbits\n";
  write_if_changed(out / "packed_blob.S", assembly.str());
  std::cout << "packed " << files.size() << " files, " << raw_total << " bytes into " << blob.size() << " bytes\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << "pack_assets: " << e.what() << "\n";
  return 1;
}
