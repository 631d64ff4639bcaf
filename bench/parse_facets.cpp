// ParseFacets on a 300-character post with three links, three mentions and
// three tags. The mentions' handle look-ups go through a transport that
// answers at once from memory, so no network time is counted; what is left of
// them is the client's own work for each look-up (the request built, the
// answer parsed), measured apart by ThreeLookups so that it can be taken out.
// Reports allocations per call too.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "services/post/facets.h"

namespace {

// This thread's allocations; a plain counter, since a locked increment on
// each of some 500 allocations would itself show in the time.
thread_local size_t allocations = 0;

// An account server that knows the three handles and answers from memory.
class InstantResolver : public lumo::HttpTransport {
 public:
  lumo::Result<lumo::HttpResponse> Send(const lumo::HttpRequest& request) override {
    const std::string handle = request.url.substr(request.url.find("handle=") + 7);
    auto found = answers_.find(handle);
    if (found == answers_.end()) {
      return lumo::HttpResponse{400, "application/json",
                                R"({"error":"InvalidRequest","message":"Unable to resolve handle"})"};
    }
    return lumo::HttpResponse{200, "application/json", found->second};
  }

 private:
  std::map<std::string, std::string> answers_{
      {"alice.bsky.social", R"({"did":"did:plc:ewvi7nxzyoun6zhxrhs64oiz"})"},
      {"bob.example.com", R"({"did":"did:plc:2xau7wbgdq4phuou2ypwuen7"})"},
      {"carol.test", R"({"did":"did:plc:vwzwgnygau7ed7b7wt5ux7y2"})"},
  };
};

// 300 characters, 303 bytes (three letters take two bytes each).
const std::string kPost =
    "Fotos do passeio de sábado com @alice.bsky.social e @bob.example.com: "
    "https://example.com/albuns/26/passeio-de-sabado?foto=12 e o mapa em "
    "https://maps.example.org/rota/8841. Quem quiser, a inscrição segue aberta em "
    "https://eventos.example.net/trilha. Valeu, @carol.test! #trilha #natureza #fotografia";

const lumo::AtpClient& Client() {
  static const lumo::AtpClient client(
      "http://pds.local", std::make_shared<InstantResolver>(),
      std::make_shared<const lumo::AtpSession>(lumo::AtpSession{"did:plc:me", "me.test", "access", "refresh"}));
  return client;
}

void ParseFacets(benchmark::State& state) {
  size_t facets = 0;
  const size_t before = allocations;
  for (auto _ : state) {
    lumo::Json parsed = lumo::ParseFacets(Client(), kPost);
    facets = parsed.size();
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["facets"] = static_cast<double>(facets);
  state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                         benchmark::Counter::kAvgIterations);
  size_t characters = 0;
  for (const unsigned char c : kPost) characters += (c & 0xC0) != 0x80;
  state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(ParseFacets)->Unit(benchmark::kNanosecond);

// The three look-ups alone, as ParseFacets makes them.
void ThreeLookups(benchmark::State& state) {
  const size_t before = allocations;
  for (auto _ : state) {
    for (const char* handle : {"alice.bsky.social", "bob.example.com", "carol.test"}) {
      auto answer = Client().Query("com.atproto.identity.resolveHandle", {{"handle", handle}});
      std::string did = answer.ok() ? lumo::json_read::Text(*answer, "did") : std::string();
      benchmark::DoNotOptimize(did);
    }
  }
  state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(ThreeLookups)->Unit(benchmark::kNanosecond);

}  // namespace

void* operator new(size_t size) {
  ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

BENCHMARK_MAIN();
