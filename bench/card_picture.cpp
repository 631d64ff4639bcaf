// A link card's picture, as the app meets it: in the composer's preview
// (FetchLinkCard) and when publishing (CreatePost with the card's address,
// which fetches the page and uploads its picture as the thumbnail). The page
// and its picture are served from memory; publishing goes to the local
// network's account server. One preparation per process, so that the
// process's peak memory is the call's.
//
//   card_picture inputs DIR        hostile-10000x10000-progressive.jpg and
//                                  photo-2400x1260.jpg in DIR
//   card_picture preview PICTURE   FetchLinkCard
//   card_picture publish PICTURE   CreatePost (state from LUMO_NET_STATE)
//
// Prints one line: "<ms> ms, peak <MiB> MiB (<MiB> MiB before the call),
// picture <kept|left out>".
#include <sodium.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "database/db.h"
#include "local_account.h"
#include "services/post/post_builder.h"
#include "services/session/bsky_client.h"

namespace {

using lumo::Json;

constexpr char kPage[] = "https://card.bench/artigo";
constexpr char kPicture[] = "https://card.bench/figura.jpg";

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "card_picture: " << what << std::endl;
  std::exit(1);
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// ---- Inputs ------------------------------------------------------------------

// A smooth picture (what cameras and drawings give), as a JPEG.
void WriteJpeg(const std::string& path, int width, int height, int flags) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      pixel[0] = static_cast<unsigned char>(x * 255 / width);
      pixel[1] = static_cast<unsigned char>(y * 255 / height);
      pixel[2] = static_cast<unsigned char>(128 + 60 * std::sin((x + y) / 40.0));
    }
  }
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 85, flags) != 0) {
    Fail(tjGetErrorStr2(encoder));
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
  tjFree(out);
  tjDestroy(encoder);
}

// ---- The page and its picture, from memory -------------------------------------

class PageWithPicture : public lumo::HttpTransport {
 public:
  explicit PageWithPicture(std::string picture) : picture_(std::move(picture)) {}
  lumo::Result<lumo::HttpResponse> Send(const lumo::HttpRequest& request) override {
    if (request.url == kPage) {
      return lumo::HttpResponse{200, "text/html; charset=utf-8",
                                std::string("<meta property=\"og:title\" content=\"Medida\">"
                                            "<meta property=\"og:image\" content=\"") +
                                    kPicture + "\">"};
    }
    if (request.url == kPicture) return lumo::HttpResponse{200, "image/jpeg", picture_};
    return lumo::HttpResponse{404, "text/plain", ""};
  }

 private:
  std::string picture_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh account on the local network, its session in the manager.
void SignInNewAccount(lumo::BSkyClient& manager) {
  auto client = lumo::bench::CreateAccount(manager, "cardbench");
  if (!client.ok()) Fail(client.error().text);
  manager.SetClient(*client);
}

std::string AccountServer() {
  auto server = lumo::bench::LocalAccountServer(LUMO_NET_STATE_DEFAULT);
  if (!server.ok()) Fail(server.error().text);
  return *server;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (sodium_init() < 0 || (mode != "inputs" && mode != "preview" && mode != "publish")) {
    Fail("usage: card_picture inputs DIR | preview PICTURE | publish PICTURE");
  }
  if (mode == "inputs") {
    const std::string dir = argv[2];
    WriteJpeg(dir + "/hostile-10000x10000-progressive.jpg", 10000, 10000, TJFLAG_PROGRESSIVE);
    WriteJpeg(dir + "/photo-2400x1260.jpg", 2400, 1260, 0);
    return 0;
  }

  auto pages = std::make_shared<PageWithPicture>(ReadFile(argv[2]));
  char dirTemplate[] = "/tmp/lumo-bench-XXXXXX";
  const std::string dir = mkdtemp(dirTemplate);
  auto db = lumo::DB::InitDB(dir + "/lumo_data.sqlite", std::make_unique<lumo::TokenSealer>(dir));
  if (!db.ok()) Fail(db.error().text);
  lumo::BSkyClient manager(**db, mode == "publish" ? AccountServer() : "http://127.0.0.1:1",
                           std::make_shared<lumo::CurlTransport>());
  if (mode == "publish") SignInNewAccount(manager);
  lumo::PostBuilderService builder(manager, lumo::VideoService{}, pages);

  const double before = PeakMiB();
  const auto started = std::chrono::steady_clock::now();
  bool pictured = false;
  if (mode == "preview") {
    auto card = builder.FetchLinkCard(kPage);
    if (!card.ok()) Fail(card.error().text);
    pictured = !card->thumb.empty();
  } else {
    auto created = builder.CreatePost("Medida do cartão", "", "", {}, {}, "", "", std::string(kPage), "", "");
    if (!created.ok()) Fail(created.error().text);
    auto record = manager.WithClientResult<Json>([&](const lumo::AtpClient& client) {
      return client.Query("com.atproto.repo.getRecord",
                          {{"repo", client.session()->did},
                           {"collection", "app.bsky.feed.post"},
                           {"rkey", created->value("uri", "").substr(created->value("uri", "").rfind('/') + 1)}});
    });
    if (!record.ok()) Fail(record.error().text);
    pictured = (*record)["value"]["embed"]["external"].contains("thumb");
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.0f ms, peak %.1f MiB (%.1f MiB before the call), picture %s\n", ms, PeakMiB(), before,
              pictured ? "kept" : "left out");
  std::filesystem::remove_all(dir);
  return 0;
}
