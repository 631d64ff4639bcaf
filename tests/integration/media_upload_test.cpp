// Blob uploads to the local network's account server.
#include "services/post_util/blob_upload.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "signed_in.h"

namespace lumo {
namespace {

using testing::LocalNetwork;
using testing::OwnTmpDir;
using testing::SignedIn;

// A half-transparent PNG, as the composer hands it over: a data URL.
std::string PngDataUrl(int width, int height) {
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 200);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr), 0);
  std::string bytes(size, '\0');
  EXPECT_NE(png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr), 0);
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), size);
  std::string url = std::string("data:image/png;base64,") + base64;
  g_free(base64);
  return url;
}

// A 1 × 1 GIF.
const std::string kGif = [] {
  const unsigned char bytes[] = {
      'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
      0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}();

// The start of an MP4 file: its "ftyp" box.
const std::string kMp4("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24);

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
      {"MP4 file", WriteSource("clip.mp4", kMp4), "video/mp4", kMp4},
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
