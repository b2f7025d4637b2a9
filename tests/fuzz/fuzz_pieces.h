#pragma once
// A fuzz input read as a stream cut into pieces, as a pty or a socket delivers it: the cuts come
// from the input's end and the bytes from its front, so the front of a seed reads as written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

namespace marrowlark::fuzz {

inline std::vector<std::string> cut_into_pieces(const std::uint8_t* data, std::size_t size, std::size_t max_piece) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> pieces;
  while (input.remaining_bytes() > 0) {
    auto length = input.ConsumeIntegralInRange<std::size_t>(1, max_piece);
    pieces.push_back(input.ConsumeBytesAsString(length));
  }
  return pieces;
}

inline std::string joined(const std::vector<std::string>& pieces) {
  std::string whole;
  for (const auto& piece : pieces) whole += piece;
  return whole;
}

}  // namespace marrowlark::fuzz
