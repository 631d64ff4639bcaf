// Converting a recorded 100-item timeline answer into the JSON the page
// receives: parse, convert, serialise. Reports allocations per page too.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "services/feed/feed.h"

namespace {

// Total of allocations made through the replaced operator new below, on whichever thread;
// ConvertTimelinePage reads it before and after its loop and reports the difference.
std::atomic<size_t> allocations{0};

std::string ReadRecording() {
  std::ifstream in(LUMO_TIMELINE_RECORDING, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ConvertTimelinePage(benchmark::State& state) {
  const std::string answer = ReadRecording();
  // A file that cannot be opened also ends up here, since its stream yields no characters.
  if (answer.empty()) {
    state.SkipWithError("no recording: run node bench/record_timeline.mjs");
    return;
  }
  size_t posts = 0;
  // Taken after the recording is read, so that loading it is not counted.
  const size_t before = allocations.load();
  for (auto _ : state) {
    const auto parsed = lumo::JsonDocument::Parse(answer);
    const lumo::FeedDTO page = lumo::ConvertFeedPage(parsed->Root(), lumo::kTimelinePage);
    std::string out = lumo::ToJsonText(page);
    posts = page.posts ? page.posts->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["posts"] = static_cast<double>(posts);
  // kAvgIterations divides the total by the iterations run: 5000 allocations over 10 iterations
  // show as 500.
  state.counters["allocs_per_page"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ConvertTimelinePage)->Unit(benchmark::kMicrosecond);

}  // namespace

void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for exhausted memory, so an empty request takes
  // one byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Blocks come from malloc above, so both forms of delete must hand them to free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

BENCHMARK_MAIN();
