// The control API's strict base64 reader: what it accepts is the one canonical encoding of what it
// answers (as libsodium writes it), and any bytes encoded read back unchanged.
#include <sodium.h>

#include "control_api/control_payload.h"
#include "fuzz_check.h"

namespace {

std::string encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marrowlark;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto decoded = decode_base64_strict(input);
  if (decoded) {
    FUZZ_CHECK(encode(*decoded) == input, "accepted a text that is not the canonical encoding");
  } else {
    FUZZ_CHECK_UTF8(decoded.error());
    // libsodium refuses it too: no valid padded encoding was turned away.
    std::string bytes(input.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    bool sodium_reads = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), input.data(),
                                          input.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) == 0 &&
                        end == input.data() + input.size();
    FUZZ_CHECK(!sodium_reads || encode(std::string_view(bytes.data(), length)) != input, decoded.error());
  }
  auto round = decode_base64_strict(encode(input));
  FUZZ_CHECK(round.ok() && *round == input, round ? "" : round.error());
  return 0;
}
