#pragma once
// Minisign signatures (Ed25519, plain or over a BLAKE2b-512 hash of the file), checked with
// libsodium.
#include <string>
#include <string_view>

#include "base/result.h"

namespace marrowlark {

// Checks `signature_file` (the text of a .minisig file: untrusted comment, signature, trusted
// comment, global signature) over `message` with `public_key_file` (the text of a minisign public
// key file: comment, key). Both the signature and the trusted comment's signature must verify
// with the same key, and the key ids must match. Fails with the reason.
Status verify_minisign(std::string_view message, std::string_view signature_file, std::string_view public_key_file);

// The text of a base64 field (standard alphabet, padding optional, surrounding blanks ignored).
Result<std::string> decode_base64(std::string_view text);

}  // namespace marrowlark
