// The poller's cost per check against the local network, signed in as
// alice.test (her unread count and the first 30 of her timeline's 101
// items): SyncService::CheckForUpdates forced TICKS times in a row, its
// events counted and dropped. Then, as the floor, the same two remote calls
// made bare on the same client the same number of times (the answers parsed,
// nothing converted or written).
//
// Prints, for each side, the CPU time of the whole process per tick (user and
// system, from getrusage, so the transport's helper threads count too) and
// the wall time per tick; and the poller's resident memory (VmRSS) after the
// warm-up and every 100 ticks.
//
//   sync_bench [ticks]     (default 500; state from LUMO_NET_STATE)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "database/db.h"
#include "services/feed/feed.h"
#include "services/notifications/notifications.h"
#include "services/session/auth.h"
#include "services/session/bsky_client.h"
#include "services/sync/sync.h"

namespace {

using lumo::Json;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUps = 10;
constexpr int kMemoryEvery = 100;

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "sync_bench: " << what << std::endl;
  std::exit(1);
}

// Counts what the page would be sent and keeps nothing of it.
class CountingSink : public lumo::EventSink {
 public:
  void EmitEvent(const std::string& name, const std::string& payloadJson) override {
    if (name == "new_timeline_posts") ++timelines;
    bytes += payloadJson.size();
  }
  long timelines = 0;
  size_t bytes = 0;
};

struct CpuTime {
  double user, system;  // seconds
};

CpuTime ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// This process's resident memory in KiB.
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

struct Side {
  double userMsPerTick, systemMsPerTick;
  double wallMedianMs, wallMinMs, wallMaxMs;
};

// Runs `tick` the given number of times; afterEach is told each tick's number.
template <typename Tick, typename AfterEach>
Side Measure(int ticks, Tick tick, AfterEach afterEach) {
  std::vector<double> wall;
  const CpuTime before = ProcessCpu();
  for (int i = 1; i <= ticks; ++i) {
    const auto start = Clock::now();
    tick();
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    afterEach(i);
  }
  const CpuTime after = ProcessCpu();
  std::sort(wall.begin(), wall.end());
  return {(after.user - before.user) * 1000 / ticks, (after.system - before.system) * 1000 / ticks,
          wall[wall.size() / 2], wall.front(), wall.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 500;
  if (ticks < 1) Fail("usage: sync_bench [ticks]");

  const char* statePath = std::getenv("LUMO_NET_STATE");
  std::ifstream stateFile(statePath != nullptr ? statePath : LUMO_NET_STATE_DEFAULT);
  const Json state = Json::parse(stateFile, nullptr, false);
  if (!state.is_object()) Fail("the local network is not up (tests/net/up)");
  Json alice;
  for (const Json& account : state["accounts"]) {
    if (account["handle"] == "alice.test") alice = account;
  }
  if (alice.is_null()) Fail("no alice.test in the network's state");

  char dirTemplate[] = "/tmp/lumo-bench-XXXXXX";
  const std::string dir = mkdtemp(dirTemplate);
  auto db = lumo::DB::InitDB(dir + "/lumo_data.sqlite", std::make_unique<lumo::TokenSealer>(dir));
  if (!db.ok()) Fail(db.error().text);
  lumo::BSkyClient manager(**db, state.value("accountServer", ""), std::make_shared<lumo::CurlTransport>());
  auto signedIn = lumo::AuthService(manager).Login(alice["handle"].get<std::string>(),
                                                    alice["password"].get<std::string>(), false);
  if (!signedIn.ok()) Fail("cannot sign in alice.test: " + signedIn.error().text);

  lumo::FeedService feed(manager);
  lumo::NotificationsService notifications(manager);
  // An hour: the thread is never started here; every check is forced.
  lumo::SyncService poller(manager, feed, notifications, std::chrono::hours(1));
  CountingSink sink;
  for (int i = 0; i < kWarmUps; ++i) poller.CheckForUpdates(sink);
  if (sink.timelines != kWarmUps) Fail("a warm-up check sent no timeline");

  std::vector<std::pair<int, long>> resident{{0, ResidentKib()}};
  const long timelinesBefore = sink.timelines;
  const size_t bytesBefore = sink.bytes;
  const Side polled = Measure(
      ticks, [&] { poller.CheckForUpdates(sink); },
      [&](int tick) {
        if (tick % kMemoryEvery == 0 || tick == ticks) resident.emplace_back(tick, ResidentKib());
      });
  if (sink.timelines - timelinesBefore != ticks) Fail("a check sent no timeline");

  const auto client = *manager.GetClient();
  const lumo::QueryParams timelinePage =
      lumo::Params().Add("algorithm", "reverse-chronological").Add("limit", lumo::SyncService::kTimelinePosts);
  const Side bare = Measure(
      ticks,
      [&] {
        if (!client->QueryDocument("app.bsky.notification.getUnreadCount").ok() ||
            !client->QueryDocument("app.bsky.feed.getTimeline", timelinePage).ok()) {
          Fail("a bare call failed");
        }
      },
      [](int) {});

  (void)(*db)->Close();
  std::filesystem::remove_all(dir);

  std::printf("Ticks: %d of each side, after %d warm-up checks; %.0f bytes of events per check.\n\n",
              ticks, kWarmUps, static_cast<double>(sink.bytes - bytesBefore) / ticks);
  std::printf("| what | CPU ms per tick | user ms | system ms | wall median ms | wall min ms | wall max ms |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  const auto row = [](const char* what, const Side& side) {
    std::printf("| %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f |\n", what,
                side.userMsPerTick + side.systemMsPerTick, side.userMsPerTick, side.systemMsPerTick,
                side.wallMedianMs, side.wallMinMs, side.wallMaxMs);
  };
  row("bare getUnreadCount + getTimeline(30) (floor)", bare);
  row("CheckForUpdates", polled);
  std::printf("\n| after tick | RSS KiB |\n|---|---|\n");
  for (const auto& [tick, kib] : resident) std::printf("| %d | %ld |\n", tick, kib);
  return 0;
}
