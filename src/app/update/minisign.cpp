/*
 * Checks minisign signatures with libsodium. verify_minisign splits the key and signature files
 * into lines, decodes their base64 fields with decode_base64, and checks lengths, the algorithm
 * tag and the key id. It then verifies the Ed25519 signature over the message, or over its
 * BLAKE2b-512 hash, and last the global signature over the signature bytes followed by the trusted
 * comment. The first failing step returns an error naming it.
 */
#include "app/update/minisign.h"

#include <sodium.h>

#include <array>
#include <vector>

namespace marrowlark {

namespace {

// Decoded layout: a 2-byte algorithm tag, an 8-byte key id, then 32 key bytes (42 in all) or 64
// signature bytes (74 in all).
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kPlainAlgorithm = "Ed";   // signature over the file itself
constexpr std::string_view kHashedAlgorithm = "ED";  // signature over BLAKE2b-512 of the file
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MAX;  // 64: BLAKE2b-512
static_assert(kHashBytes == 64);

// Splits on LF and drops one trailing CR, so CRLF files read the same; blank lines in the middle
// stay as empty entries, which keeps the indices fixed. "a\r\nb\n" gives ["a", "b"], with no empty
// last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// libsodium returns 0 for a valid signature; it reads exactly 64 signature bytes and 32 key bytes,
// which the callers' length checks guarantee.
bool verify(std::string_view signature, std::string_view message, std::string_view key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Room for a partial last group when padding is left out: 6 unpadded characters decode to 4
  // bytes, and 6 / 4 * 3 + 3 gives 6.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // The decoder stops at the first character it cannot use, so requiring end to reach the text's
  // end rejects trailing junk; no characters are skipped, since the ignore set is null.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    // Padding may be left out.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
      return make_error("not base64");
    }
  }
  out.resize(length);
  return out;
}

Status verify_minisign(std::string_view message, std::string_view signature_file, std::string_view public_key_file) {
  // sodium_init returns 1 when already initialised and only a negative value on failure, so
  // calling it on every check is harmless.
  if (sodium_init() < 0) return make_error("the signature library could not start");
  auto key_lines = lines_of(public_key_file);
  if (key_lines.size() < 2) return make_error("the public key is not a minisign key");
  auto key = decode_base64(key_lines[1]);
  // Only an "Ed" key is accepted, though the signature may carry either tag.
  if (!key || key->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
      key->substr(0, kAlgorithmBytes) != kPlainAlgorithm) {
    return make_error("the public key is not a minisign key");
  }
  std::string_view key_id = std::string_view(*key).substr(kAlgorithmBytes, kKeyIdBytes);
  std::string_view key_bytes = std::string_view(*key).substr(kAlgorithmBytes + kKeyIdBytes);

  auto lines = lines_of(signature_file);
  // Lines are 0 untrusted comment, 1 signature, 2 trusted comment, 3 global signature; any further
  // lines are ignored.
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedCommentPrefix)) {
    return make_error("the signature is not a minisign signature");
  }
  auto signature = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!signature || signature->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return make_error("the signature is not a minisign signature");
  }
  std::string_view algorithm = std::string_view(*signature).substr(0, kAlgorithmBytes);
  // The key ids are compared before any signature work, so a file made with another key fails with
  // that reason.
  if (std::string_view(*signature).substr(kAlgorithmBytes, kKeyIdBytes) != key_id) {
    return make_error("the signature was made with another key");
  }
  std::string_view signature_bytes = std::string_view(*signature).substr(kAlgorithmBytes + kKeyIdBytes);
  bool valid = false;
  if (algorithm == kPlainAlgorithm) {
    valid = verify(signature_bytes, message, key_bytes);
  } else if (algorithm == kHashedAlgorithm) {
    // Unkeyed BLAKE2b-512 of the whole message; the signature covers these 64 hash bytes.
    std::array<unsigned char, kHashBytes> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    valid =
        verify(signature_bytes, std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()), key_bytes);
  } else {
    return make_error("the signature uses an unknown algorithm");
  }
  if (!valid) return make_error("the signature does not match the file");
  // The trusted comment is signed together with the signature, so it cannot be swapped.
  std::string signed_comment(signature_bytes);
  // The comment text after its prefix, with any CR already removed by lines_of, follows the 64 raw
  // signature bytes.
  signed_comment += lines[2].substr(kTrustedCommentPrefix.size());
  // The global signature is checked only after the main signature has matched.
  if (!verify(*global, signed_comment, key_bytes)) return make_error("the trusted comment's signature does not match");
  return {};
}

}  // namespace marrowlark
