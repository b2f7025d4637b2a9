// Appending pty output to the control session's tail must cost in proportion to the chunk:
// 200 MB in 4 KiB chunks, through the tail alone and through the session, next to memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "control_api/control_session.h"
#include "control_api/output_tail.h"

namespace {

using namespace marrowlark;

constexpr std::size_t kChunkBytes = 4096;                  // one pty read
constexpr std::size_t kTotalBytes = 200ull * 1024 * 1024;  // the amount each run appends
constexpr std::size_t kChunkCount = kTotalBytes / kChunkBytes;
constexpr std::size_t kDistinctChunks = 16;  // varied input without 200 MB of RAM

// ASCII text, or text with two- and three-byte characters mixed in.
std::vector<std::string> make_chunks(bool multibyte) {
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < kDistinctChunks; ++i) {
    std::string chunk;
    while (chunk.size() < kChunkBytes) {
      if (multibyte && chunk.size() % 7 == 0) chunk += chunk.size() % 2 ? "\u00e9" : "\u4e2d";
      else chunk.push_back(static_cast<char>('a' + (chunk.size() + i) % 26));
    }
    chunk.resize(kChunkBytes);
    // Do not end inside a character; the reader hands over whole ones.
    while ((static_cast<unsigned char>(chunk.back()) & 0x80) != 0) chunk.back() = 'x';
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

void BM_Memcpy(benchmark::State& state) {
  auto chunks = make_chunks(false);
  // A destination the size of a full tail, written round-robin like a ring.
  std::vector<char> ring(kControlOutputMaxChars * 4);
  for (auto _ : state) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < kChunkCount; ++i) {
      if (at + kChunkBytes > ring.size()) at = 0;
      std::memcpy(ring.data() + at, chunks[i % kDistinctChunks].data(), kChunkBytes);
      at += kChunkBytes;
    }
    benchmark::DoNotOptimize(ring.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

void BM_OutputTailAppend(benchmark::State& state) {
  auto chunks = make_chunks(state.range(0) != 0);
  for (auto _ : state) {
    OutputTail tail;
    for (std::size_t i = 0; i < kChunkCount; ++i) tail.append(chunks[i % kDistinctChunks]);
    benchmark::DoNotOptimize(tail.chars());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

void BM_AppendSessionOutput(benchmark::State& state) {
  auto chunks = make_chunks(false);
  for (auto _ : state) {
    ControlApiState control;
    register_session_tab(control, 1, "sh");
    for (std::size_t i = 0; i < kChunkCount; ++i) append_session_output(control, 1, chunks[i % kDistinctChunks]);
    benchmark::DoNotOptimize(control_tab_count(control));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

// For comparison: the whole tail rebuilt for every chunk (concatenate, then keep the end).
void BM_RebuildTailPerChunk(benchmark::State& state) {
  auto chunks = make_chunks(false);
  for (auto _ : state) {
    std::string output;
    for (std::size_t i = 0; i < kChunkCount; ++i) {
      output = tail_chars(output + chunks[i % kDistinctChunks], kControlOutputMaxChars).first;
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OutputTailAppend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AppendSessionOutput)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RebuildTailPerChunk)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
