// The PTY reader writes each output chunk as a JSON string with its own escaper; this compares it
// with the JSON library's writer on the same chunks (coloured `ls`-like lines, 4 KiB each).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace {

using namespace marrowlark;

constexpr std::size_t kChunkBytes = 4096;    // one pty read
constexpr std::size_t kDistinctChunks = 16;  // varied input that stays in the cache

// Lines as a terminal shows them: colour sequences (ESC, escaped as \u001b), CR LF, a tab and
// now and then a non-ASCII name.
std::vector<std::string> make_chunks() {
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < kDistinctChunks; ++i) {
    std::string chunk;
    for (std::size_t line = 0; chunk.size() < kChunkBytes; ++line) {
      chunk += "\x1b[01;34mfolder_" + std::to_string(i * 1000 + line) + "\x1b[0m\t";
      chunk += line % 5 == 0 ? "caf\xC3\xA9.txt" : "notes-" + std::to_string(line) + ".md";
      chunk += "\r\n";
    }
    chunk.resize(kChunkBytes);
    while ((static_cast<unsigned char>(chunk.back()) & 0x80) != 0) chunk.back() = 'x';
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

void BM_AppendJsonString(benchmark::State& state) {
  auto chunks = make_chunks();
  std::string payload;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& text = chunks[i++ % kDistinctChunks];
    payload.clear();
    payload.reserve(text.size() + text.size() / 8 + 2);
    append_json_string(payload, text);
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunkBytes));
}
BENCHMARK(BM_AppendJsonString);

void BM_LibraryDump(benchmark::State& state) {
  auto chunks = make_chunks();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string payload = nlohmann::json(chunks[i++ % kDistinctChunks]).dump();
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunkBytes));
}
BENCHMARK(BM_LibraryDump);

}  // namespace

BENCHMARK_MAIN();
