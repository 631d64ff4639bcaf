// Blob uploads to the local network's account server.
#include "services/post_util/blob_upload.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../unit/media_fixtures.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::DataUrl;
using testing::kGif;
using testing::LocalNetwork;
using testing::OwnTmpDir;
using testing::SignedIn;

// A half-transparent PNG, as the composer hands it over: a data URL.
std::string PngDataUrl(int width, int height) {
  return DataUrl("image/png", testing::Png(width, height, [](int, int) { return testing::Rgba{200, 200, 200, 200}; }));
}

// The record keeps the blob, which the server then serves: it accepts a
// reference only when its type and size are those it found in the bytes.
Result<std::string> KeepAndFetch(const AtpClient& client, const std::string& did, const Json& blob) {
  auto kept = client.Procedure(
      "com.atproto.repo.createRecord",
      Json{{"repo", did},
           {"collection", "app.lumo.test.media"},
           {"record", {{"$type", "app.lumo.test.media"}, {"media", blob}}}});
  if (!kept.ok()) return kept.error();
  return client.QueryBody("com.atproto.sync.getBlob",
                          {{"did", did}, {"cid", StringField(blob["ref"], "$link")}});
}

class MediaUploadAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }

  std::string WriteSource(const std::string& name, const std::string& bytes) {
    const std::string path = files_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  testing::TempDir files_;
};

TEST_F(MediaUploadAgainstNetwork, EachKindGoesUpWithTheTypeTheServerFindsAndNoTemporaryFileStays) {
  SignedIn user(SignedIn::CreateAccount("media"));
  const OwnTmpDir tmp;
  const std::string jpegStart("\xFF\xD8\xFF", 3);
  struct Case {
    const char* name;
    std::string source;
    const char* type;
    std::string stored;  // what the server keeps; the start of it for a re-encoded picture
  } cases[] = {
      {"PNG data URL", PngDataUrl(64, 48), "image/jpeg", jpegStart},
      {"GIF data URL", "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw",
       "image/gif", kGif},
      {"GIF file", WriteSource("anim.gif", kGif), "image/gif", kGif},
      {"MP4 file", WriteSource("clip.mp4", testing::kMp4Start), "video/mp4", testing::kMp4Start},
  };
  for (const auto& each : cases) {
    auto blob = UploadBlob(user.client(), each.source);
    ASSERT_TRUE(blob.ok()) << each.name << ": " << blob.error().text;
    EXPECT_EQ((*blob)["$type"], "blob") << each.name;
    EXPECT_EQ((*blob)["mimeType"], each.type) << each.name;
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>()) << each.name;

    auto stored = KeepAndFetch(user.client(), user.account().did, *blob);
    ASSERT_TRUE(stored.ok()) << each.name << ": " << stored.error().text;
    if (each.stored == jpegStart) {
      EXPECT_TRUE(stored->starts_with(jpegStart)) << each.name;
    } else {
      EXPECT_TRUE(*stored == each.stored) << each.name;
    }
  }
}

TEST_F(MediaUploadAgainstNetwork, ARefusedUploadComesBackUnchangedAndLeavesNoTemporaryFile) {
  const LocalNetwork& network = *LocalNetwork::Get();
  const auto alice = network.account("alice.test");
  const AtpClient expired(network.accountServer, std::make_shared<CurlTransport>(),
                          std::make_shared<const AtpSession>(AtpSession{
                              alice.did, alice.handle, network.ExpiredAccessToken(alice.did), ""}));
  const OwnTmpDir tmp;
  auto blob = UploadBlob(expired, PngDataUrl(8, 8));
  ASSERT_FALSE(blob.ok());
  EXPECT_EQ(blob.error().text, "XRPC ERROR 400: ExpiredToken: Token has expired");
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>());
}

}  // namespace
}  // namespace lumo
