// NotificationsService.GetNotifications for a page of 50 like notifications,
// against the local network, side by side with its floor: one bare
// listNotifications and one getPosts of 25 on the same client. Two more rows
// make the same calls as the service, bare: the page's two getPosts one
// after the other (what reading the groups in turn would cost) and both at
// once (the service without its conversion).
//
// Makes its own accounts through the account server: an owner with 50 posts
// and a fan who likes each of them. Prints a Markdown table of wall times
// (median, min, max) and the ratio of each median to the floor's.
//
//   notifications_bench [runs]     (default 30; state from LUMO_NET_STATE)
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "database/db.h"
#include "local_account.h"
#include "services/feed/feed.h"
#include "services/notifications/notifications.h"
#include "services/session/bsky_client.h"

namespace {

using lumo::Json;
using Clock = std::chrono::steady_clock;

constexpr int kLikes = 50;
constexpr int kWarmUps = 5;

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "notifications_bench: " << what << std::endl;
  std::exit(1);
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A new account, or the end of the run.
std::shared_ptr<lumo::AtpClient> CreateAccount(const lumo::BSkyClient& manager, const std::string& prefix) {
  auto made = lumo::bench::CreateAccount(manager, prefix);
  if (!made.ok()) Fail(made.error().text);
  return *made;
}

Json CreateRecord(const lumo::AtpClient& client, const char* collection, Json record) {
  record["$type"] = collection;
  record["createdAt"] = Now();
  auto made = client.Procedure("com.atproto.repo.createRecord",
                               Json{{"repo", client.session()->did},
                                    {"collection", collection},
                                    {"record", std::move(record)}});
  if (!made.ok()) Fail(std::string("cannot create a ") + collection + ": " + made.error().text);
  return Json{{"uri", (*made)["uri"]}, {"cid", (*made)["cid"]}};
}

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

struct Summary {
  double median, min, max;
};

Summary Summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  return {median, times.front(), times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  if (runs < 1 || sodium_init() < 0) Fail("usage: notifications_bench [runs]");

  const auto accountServer = lumo::bench::LocalAccountServer(LUMO_NET_STATE_DEFAULT);
  if (!accountServer.ok()) Fail(accountServer.error().text);

  char dirTemplate[] = "/tmp/lumo-bench-XXXXXX";
  const std::string dir = mkdtemp(dirTemplate);
  auto db = lumo::DB::InitDB(dir + "/lumo_data.sqlite", std::make_unique<lumo::TokenSealer>(dir));
  if (!db.ok()) Fail(db.error().text);
  lumo::BSkyClient manager(**db, *accountServer, std::make_shared<lumo::CurlTransport>());

  // --- an owner with 50 posts, each liked by one fan ---------------------------
  auto owner = CreateAccount(manager, "nbench");
  auto fan = CreateAccount(manager, "nbfan");
  for (int i = 0; i < kLikes; ++i) {
    const Json post = CreateRecord(*owner, "app.bsky.feed.post",
                                   {{"text", "Postagem de medida " + std::to_string(i + 1) + "."}});
    CreateRecord(*fan, "app.bsky.feed.like", {{"subject", post}});
  }
  manager.SetClient(owner);

  const lumo::QueryParams page = lumo::Params().Add("limit", kLikes);
  Json notifications;
  for (int attempt = 0; attempt < 300; ++attempt) {
    auto listed = owner->Query("app.bsky.notification.listNotifications", page);
    if (listed.ok() && (*listed)["notifications"].size() == kLikes) {
      notifications = (*listed)["notifications"];
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (notifications.is_null()) Fail("the AppView did not show the 50 likes");
  // The URIs the service reads: each liked post once (the reasonSubject and
  // the record's subject name the same post), in groups of 25.
  std::vector<std::string> uris;
  for (const Json& like : notifications) uris.push_back(like["reasonSubject"]);
  std::vector<lumo::QueryParams> groups;
  for (size_t start = 0; start < uris.size(); start += 25) {
    groups.push_back(lumo::Params().AddEach(
        "uris", std::vector<std::string>(uris.begin() + start, uris.begin() + start + 25)));
  }

  // --- the two sides, interleaved --------------------------------------------
  lumo::NotificationsService service(manager);
  auto runService = [&] {
    auto result = service.GetNotifications("");
    if (!result.ok()) Fail("GetNotifications: " + result.error().text);
    if (!result->notifications || result->notifications->size() != kLikes ||
        result->notifications->back().text.empty()) {
      Fail("GetNotifications did not give 50 notifications with their texts");
    }
  };
  auto bareCalls = [&](size_t fetches) {
    auto listed = owner->Query("app.bsky.notification.listNotifications", page);
    if (!listed.ok()) Fail("listNotifications: " + listed.error().text);
    for (size_t i = 0; i < fetches; ++i) {
      auto fetched = owner->Query("app.bsky.feed.getPosts", groups[i]);
      if (!fetched.ok()) Fail("getPosts: " + fetched.error().text);
    }
  };
  auto runBare = [&] { bareCalls(1); };
  auto runBareInTurn = [&] { bareCalls(groups.size()); };
  auto runBareTogether = [&] {
    auto listed = owner->Query("app.bsky.notification.listNotifications", page);
    if (!listed.ok()) Fail("listNotifications: " + listed.error().text);
    std::vector<std::future<lumo::Result<Json>>> fetches;
    for (const auto& group : groups) {
      fetches.push_back(std::async(std::launch::async,
                                   [&] { return owner->Query("app.bsky.feed.getPosts", group); }));
    }
    for (auto& fetched : fetches) {
      if (!fetched.get().ok()) Fail("getPosts failed");
    }
  };
  auto timed = [](auto& run) {
    const auto start = Clock::now();
    run();
    return Milliseconds(Clock::now() - start);
  };

  for (int i = 0; i < kWarmUps; ++i) {
    runBare();
    runBareInTurn();
    runBareTogether();
    runService();
  }
  std::vector<double> bare, inTurn, together, full;
  for (int i = 0; i < runs; ++i) {
    // Rotate which side goes first, so none always follows the same one.
    for (int side = 0; side < 4; ++side) {
      switch ((i + side) % 4) {
        case 0: bare.push_back(timed(runBare)); break;
        case 1: inTurn.push_back(timed(runBareInTurn)); break;
        case 2: together.push_back(timed(runBareTogether)); break;
        default: full.push_back(timed(runService)); break;
      }
    }
  }
  (void)(*db)->Close();
  std::filesystem::remove_all(dir);

  const Summary floor = Summarise(bare);
  std::printf("Runs: %d of each, interleaved, after %d warm-ups.\n\n", runs, kWarmUps);
  std::printf("| what | median ms | min ms | max ms | ratio to floor |\n");
  std::printf("|---|---|---|---|---|\n");
  auto row = [&](const char* what, const Summary& summary) {
    std::printf("| %s | %.1f | %.1f | %.1f | %.2f |\n", what, summary.median, summary.min,
                summary.max, summary.median / floor.median);
  };
  row("bare listNotifications + one getPosts of 25 (floor)", floor);
  row("bare listNotifications + two getPosts of 25 in turn", Summarise(inTurn));
  row("bare listNotifications + two getPosts of 25 together", Summarise(together));
  row("GetNotifications (two getPosts of 25 together)", Summarise(full));
  return 0;
}
