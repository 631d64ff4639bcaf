// Publishing on the local network, read back from it: reply gates, images,
// quotes with media, and videos through the video service or, when its job
// fails or never ends, as plain blobs.
#include "services/post/post_builder.h"

#include <gtest/gtest.h>

#include "services/feed/feed.h"

#include <fstream>
#include <optional>

#include "../unit/media_fixtures.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::DataUrl;
using testing::Eventually;
using testing::LocalNetwork;
using testing::OwnTmpDir;
using testing::ReadRecord;
using testing::SignedIn;

constexpr char kProcessedTrailer[] = "\nprocessed by the local video service\n";

class PublishingAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }

  // The published post's record, as the account server keeps it.
  static Json Published(SignedIn& user, const Result<Json>& created) {
    EXPECT_TRUE(created.ok()) << created.error().text;
    if (!created.ok()) return nullptr;
    auto record = ReadRecord(user.client(), (*created)["uri"]);
    EXPECT_TRUE(record.ok()) << record.error().text;
    return record.ok() ? (*record)["value"] : Json(nullptr);
  }

  // The bytes the account server serves for a blob of the user's.
  static std::string BlobBytes(SignedIn& user, const Json& blob) {
    auto bytes = user.client().QueryBody(
        "com.atproto.sync.getBlob", {{"did", user.account().did}, {"cid", blob["ref"]["$link"]}});
    EXPECT_TRUE(bytes.ok()) << bytes.error().text;
    return bytes.ok() ? *bytes : std::string();
  }

  // The video service's jobs of an account, from its test-only listing.
  static Json VideoJobsOf(const std::string& did) {
    const std::string url =
        LocalNetwork::Get()->video().endpoint + "/lumo/jobs?did=" + EscapeQueryComponent(did);
    auto answer = CurlTransport().Send(HttpRequest{"GET", url, {}, {}});
    EXPECT_TRUE(answer.ok() && answer->status == 200) << (answer.ok() ? answer->body : answer.error().text);
    const Json listing = answer.ok() ? Json::parse(answer->body, nullptr, false) : Json();
    return listing.is_object() ? listing.value("jobs", Json::array()) : Json::array();
  }

  static std::string Image(int shade) {
    return DataUrl("image/png", testing::Png(40, 30, [shade](int x, int) {
      return testing::Rgba{static_cast<unsigned char>(shade), static_cast<unsigned char>(x), 90, 255};
    }));
  }
};

TEST_F(PublishingAgainstNetwork, EachReplyGateIsReadBackWithThePostsFacetsAndLanguage) {
  SignedIn user(SignedIn::CreateAccount("gates"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video());
  struct Case {
    const char* choice;
    std::optional<Json> allow;  // nullopt: no gate; null: a gate without allow
  } cases[] = {
      {"everyone", std::nullopt},
      {"", std::nullopt},
      {"nobody", Json::array()},
      {"following", Json::array({Json{{"$type", "app.bsky.feed.threadgate#followingRule"}}})},
      {"mentioned", Json::array({Json{{"$type", "app.bsky.feed.threadgate#mentionRule"}}})},
      {"amigos", Json(nullptr)},
  };
  const std::string text = "Olá @alice.test, veja #portoes";
  for (const Case& each : cases) {
    auto created = builder.CreatePost(text, "", "", {}, {}, "", "", "", "es", each.choice);
    const Json record = Published(user, created);
    ASSERT_FALSE(record.is_null()) << each.choice;
    EXPECT_EQ(record["langs"], Json::array({"es"})) << each.choice;
    ASSERT_EQ(record["facets"].size(), 2u) << each.choice;
    EXPECT_EQ(record["facets"][0]["features"][0]["did"], LocalNetwork::Get()->account("alice.test").did);
    EXPECT_EQ(record["facets"][1]["features"][0]["tag"], "portoes");

    const std::string uri = (*created)["uri"];
    auto gate = ReadRecord(user.client(), "at://" + user.account().did + "/app.bsky.feed.threadgate/" +
                                              uri.substr(uri.rfind('/') + 1));
    if (!each.allow) {
      ASSERT_FALSE(gate.ok()) << each.choice;
      EXPECT_TRUE(gate.error().IsProtocolError("RecordNotFound")) << gate.error().text;
      continue;
    }
    ASSERT_TRUE(gate.ok()) << each.choice << ": " << gate.error().text;
    EXPECT_EQ((*gate)["value"]["post"], uri);
    if (each.allow->is_null()) {
      EXPECT_FALSE((*gate)["value"].contains("allow")) << each.choice;
    } else {
      EXPECT_EQ((*gate)["value"]["allow"], *each.allow) << each.choice;
    }
  }
}

TEST_F(PublishingAgainstNetwork, AChainPublishedAtOnceKeepsTheThreadsRoot) {
  SignedIn user(SignedIn::CreateAccount("chain"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video());
  // Each post answers the previous one right away, before the AppView lists it.
  std::vector<Json> chain;
  for (const char* text : {"Um", "Dois", "Três"}) {
    const std::string parentUri = chain.empty() ? "" : chain.back()["uri"].get<std::string>();
    const std::string parentCid = chain.empty() ? "" : chain.back()["cid"].get<std::string>();
    auto created = builder.CreatePost(text, parentUri, parentCid, {}, {}, "", "", "", "", "");
    ASSERT_TRUE(created.ok()) << created.error().text;
    chain.push_back(*created);
  }
  for (size_t i = 1; i < chain.size(); ++i) {
    const Json record = Published(user, chain[i]);
    EXPECT_EQ(record["reply"]["parent"]["uri"], chain[i - 1]["uri"]) << i;
    EXPECT_EQ(record["reply"]["root"]["uri"], chain[0]["uri"]) << i;
    EXPECT_EQ(record["reply"]["root"]["cid"], chain[0]["cid"]) << i;
  }
}

TEST_F(PublishingAgainstNetwork, FourImagesGoUpInOrderAndAMissingThirdDescriptionIsNamed) {
  SignedIn user(SignedIn::CreateAccount("pics"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video());
  const OwnTmpDir tmp;
  const std::vector<std::string> images = {Image(10), Image(80), Image(150), Image(220)};

  const Json record = Published(user, builder.CreatePost("Quatro fotos", "", "", images,
                                                         {"um", "dois", "três", "quatro"}, "", "", "", "", ""));
  ASSERT_FALSE(record.is_null());
  const Json& embedded = record["embed"]["images"];
  ASSERT_EQ(embedded.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(embedded[i]["alt"], (std::vector<std::string>{"um", "dois", "três", "quatro"})[i]);
    EXPECT_EQ(embedded[i]["image"]["mimeType"], "image/jpeg");
    EXPECT_FALSE(embedded[i].contains("aspectRatio"));
  }
  EXPECT_NE(embedded[0]["image"]["ref"], embedded[3]["image"]["ref"]);

  auto refused = builder.CreatePost("Sem descrição", "", "", images, {"um", "dois", "", "quatro"}, "", "", "", "", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text,
            "Acessibilidade OBRIGATÓRIA: O Alt text (texto alternativo) não pode estar vazio para a imagem 3");
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>());
}

TEST_F(PublishingAgainstNetwork, AQuoteWithAPictureCarriesTheQuotedPostAndTheMedia) {
  SignedIn user(SignedIn::CreateAccount("quotes"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video());
  const Json& quoted = LocalNetwork::Get()->state["posts"]["bobHello"];
  const Json record = Published(user, builder.QuotePost("Com foto", quoted["uri"], quoted["cid"], {Image(60)},
                                                        {"uma foto"}, "", "", "pt", ""));
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(record["embed"]["$type"], "app.bsky.embed.recordWithMedia");
  EXPECT_EQ(record["embed"]["record"]["$type"], "app.bsky.embed.record");
  EXPECT_EQ(record["embed"]["record"]["record"]["uri"], quoted["uri"]);
  EXPECT_EQ(record["embed"]["record"]["record"]["cid"], quoted["cid"]);
  EXPECT_EQ(record["embed"]["media"]["images"][0]["alt"], "uma foto");
}

TEST_F(PublishingAgainstNetwork, AVideoIsStoredByTheServiceWithTheAccountsUploadToken) {
  SignedIn user(SignedIn::CreateAccount("reels"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video());
  const std::string video = testing::kMp4Start + "\na cat jumps\n";
  const Json record = Published(user, builder.CreatePost("Um gato", "", "", {}, {}, DataUrl("video/mp4", video),
                                                         "um gato pulando", "", "", ""));
  ASSERT_FALSE(record.is_null());

  // One job, accepted at the first upload, whose blob the service stored on
  // the account server and the post carries.
  const Json jobs = VideoJobsOf(user.account().did);
  ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
  EXPECT_EQ(jobs[0]["state"], "JOB_STATE_COMPLETED");
  EXPECT_EQ(jobs[0]["statusChecks"], 2);  // the service completes a job at its second check
  const std::string name = jobs[0].value("name", "");
  EXPECT_TRUE(name.size() > 4 && name.ends_with(".mp4")) << name;
  EXPECT_EQ(record["embed"]["video"]["ref"], jobs[0]["blob"]["ref"]);
  EXPECT_EQ(record["embed"]["video"]["size"], jobs[0]["blob"]["size"]);
  EXPECT_EQ(record["embed"]["video"]["mimeType"], "video/mp4");
  EXPECT_EQ(BlobBytes(user, record["embed"]["video"]), video + kProcessedTrailer);
}

// The marker in the file tells the local video service how the job ends.
TEST_F(PublishingAgainstNetwork, AVideoGoesThroughTheServiceOrElseAsAPlainBlob) {
  SignedIn user(SignedIn::CreateAccount("films"));
  const OwnTmpDir tmp;
  VideoService quick = LocalNetwork::Get()->video();
  quick.checkInterval = std::chrono::milliseconds(20);  // sixty checks of a stalled job in about a second
  struct Case {
    const char* name;
    VideoService service;
    std::string marker;
    bool processed;  // the service's video, else the plain upload
  } cases[] = {
      {"job completes", LocalNetwork::Get()->video(), "", true},
      {"job fails", LocalNetwork::Get()->video(), "lumo-video-test: fail codec não suportado\n", false},
      {"job never ends", quick, "lumo-video-test: stall\n", false},
  };
  for (const Case& each : cases) {
    PostBuilderService builder(user.manager(), each.service);
    const std::string video = testing::kMp4Start + each.marker;
    const Json record = Published(user, builder.CreatePost("Um filme", "", "", {}, {},
                                                           DataUrl("video/mp4", video), "um gato", "", "", ""));
    ASSERT_FALSE(record.is_null()) << each.name;
    EXPECT_EQ(record["embed"]["$type"], "app.bsky.embed.video") << each.name;
    EXPECT_EQ(record["embed"]["alt"], "um gato") << each.name;
    EXPECT_EQ(record["embed"]["video"]["mimeType"], "video/mp4") << each.name;
    EXPECT_EQ(BlobBytes(user, record["embed"]["video"]), each.processed ? video + kProcessedTrailer : video)
        << each.name;
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>()) << each.name;
  }

  // A quote takes its video the same way, from a file named on the command line.
  const std::string path = tmp / "clip.webm";
  std::ofstream(path, std::ios::binary) << testing::kMp4Start;
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video(), LocalNetwork::Get()->pages(),
                             MediaFrom::kDataUrlsAndLocalFiles);
  const Json& quoted = LocalNetwork::Get()->state["posts"]["bobHello"];
  const Json record =
      Published(user, builder.QuotePost("Citação com vídeo", quoted["uri"], quoted["cid"], {}, {}, path, "um clipe", "", ""));
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(record["embed"]["media"]["$type"], "app.bsky.embed.video");
  EXPECT_EQ(BlobBytes(user, record["embed"]["media"]["video"]), testing::kMp4Start + kProcessedTrailer);
}

const char kCaptionsPt[] = "WEBVTT\n\n00:00.000 --> 00:02.000\nUm gato pula.\n";
const char kCaptionsEn[] = "\xEF\xBB\xBFWEBVTT - English\n\n00:00.000 --> 00:02.000\nA cat jumps.\n";

TEST_F(PublishingAgainstNetwork, AVideosCaptionsArePublishedWithItAndReadBackByTheirLanguages) {
  SignedIn user(SignedIn::CreateAccount("captions"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video());
  const std::vector<CaptionSource> captions = {{"pt", DataUrl("text/vtt", kCaptionsPt)},
                                               {"en", DataUrl("text/vtt", kCaptionsEn)}};
  auto created = builder.CreatePost("Com legendas", "", "", {}, {}, DataUrl("video/mp4", testing::kMp4Start),
                                    "um gato", "", "", "", captions);
  const Json record = Published(user, created);
  ASSERT_FALSE(record.is_null());
  const Json& written = record["embed"]["captions"];
  ASSERT_EQ(written.size(), 2u) << record.dump();
  EXPECT_EQ(written[0]["lang"], "pt");
  EXPECT_EQ(written[1]["lang"], "en");
  EXPECT_EQ(written[0]["file"]["mimeType"], "text/vtt");
  EXPECT_EQ(BlobBytes(user, written[0]["file"]), kCaptionsPt);
  EXPECT_EQ(BlobBytes(user, written[1]["file"]), kCaptionsEn);

  // The AppView's view of the post, as the page gets it, names the languages.
  FeedService feed(user.manager());
  std::optional<PostDTO> shown;
  Eventually([&] {
    auto posts = feed.GetPosts({(*created)["uri"]});
    if (posts.ok() && posts->posts && !posts->posts->empty()) shown = posts->posts->front();
    return shown && shown->video;
  });
  ASSERT_TRUE(shown && shown->video);
  EXPECT_EQ(shown->video->captionLanguages, (std::vector<std::string>{"pt", "en"}));
}

TEST_F(PublishingAgainstNetwork, CaptionsTheNetworkWouldRefuseStopThePostBeforeAnyUpload) {
  SignedIn user(SignedIn::CreateAccount("badvtt"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video());
  const std::string good = DataUrl("text/vtt", kCaptionsPt);
  struct Case {
    const char* name;
    std::vector<CaptionSource> captions;
    std::string error;
  } cases[] = {
      {"not WebVTT", {{"pt", good}, {"en", DataUrl("text/vtt", "1\n00:00:00,000 --> 00:00:02,000\nsrt\n")}},
       "Legenda 2: o arquivo não é WebVTT."},
      {"WEBVTT only as the start of a word", {{"pt", DataUrl("text/vtt", "WEBVTTX\n")}},
       "Legenda 1: o arquivo não é WebVTT."},
      {"too large", {{"pt", DataUrl("text/vtt", "WEBVTT\n" + std::string(20000, 'a'))}},
       "Legenda 1: o arquivo passa de 20000 bytes."},
      {"no language", {{"", good}}, "Legenda 1: o idioma não é válido."},
      {"a language with markup", {{"pt\"><b>", good}}, "Legenda 1: o idioma não é válido."},
      {"too many", std::vector<CaptionSource>(21, {"pt", good}), "No máximo 20 legendas por vídeo."},
  };
  for (const Case& each : cases) {
    auto created = builder.CreatePost("Não publicado", "", "", {}, {}, DataUrl("video/mp4", testing::kMp4Start),
                                      "um gato", "", "", "", each.captions);
    ASSERT_FALSE(created.ok()) << each.name;
    EXPECT_EQ(created.error().text, each.error) << each.name;
  }
  // Nothing reached the video service, and no post was written.
  EXPECT_EQ(VideoJobsOf(user.account().did).size(), 0u);
  auto posts = user.client().Query("com.atproto.repo.listRecords",
                                   {{"repo", user.account().did}, {"collection", "app.bsky.feed.post"}});
  ASSERT_TRUE(posts.ok()) << posts.error().text;
  EXPECT_EQ((*posts)["records"].size(), 0u);
}

}  // namespace
}  // namespace lumo
