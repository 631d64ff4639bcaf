// Link cards read from the local test pages (tests/net/lib/link_pages.mjs),
// and published with posts on the local network.
#include "services/post/link_card.h"

#include <gtest/gtest.h>

#include "services/media/media.h"
#include "services/post/post_builder.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::LocalNetwork;
using testing::ReadRecord;
using testing::SignedIn;

class LinkCardsAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_NETWORK();
    base_ = LocalNetwork::Get()->state.value("linkPages", "");
    ASSERT_FALSE(base_.empty()) << "the network serves no link pages: tests/net/down && tests/net/up";
  }

  std::string Page(const std::string& path) const { return base_ + path; }

  // The page's call, made by `lumo call` with the loopback setting as given.
  static testing::CommandOutput FetchLinkCardByLumoCall(const std::string& url, const std::string& onLoopback) {
    testing::TempDir configHome;
    return testing::RunCommand("XDG_CONFIG_HOME='" + configHome.path() + "' LUMO_LINK_PAGES_ON_LOOPBACK='" +
                               onLoopback + "' '" LUMO_BINARY "' call PostBuilderService.FetchLinkCard '" +
                               Json::array({url}).dump() + "'");
  }

  // The embed of the post that CreatePost made.
  Json PublishedEmbed(SignedIn& user, const Result<Json>& created) {
    if (!created.ok()) {
      ADD_FAILURE() << created.error().text;
      return nullptr;
    }
    auto post = ReadRecord(user.client(), (*created)["uri"]);
    if (!post.ok()) {
      ADD_FAILURE() << post.error().text;
      return nullptr;
    }
    return (*post)["value"].value("embed", Json(nullptr));
  }

  std::string base_;
  CurlTransport curl_{Destinations::kPublicAndLoopback};
};

// The composer's card, through the bound method, with nobody signed in.
TEST_F(LinkCardsAgainstNetwork, FetchLinkCardReadsEachKindOfPageWithoutASession) {
  testing::TempDir dir;
  auto db = testing::OpenStore(dir.path());
  BSkyClient nobody(*db, LocalNetwork::Get()->accountServer, std::make_shared<CurlTransport>());
  PostBuilderService builder(nobody, LocalNetwork::Get()->video(), LocalNetwork::Get()->pages());

  struct Case {
    std::string path;
    std::string title;  // empty: the address itself
    std::string description;
    bool pictured;  // the page's picture comes as a JPEG data URL
  } cases[] = {
      {"/og-then-title", "Título do cartão", "Descrição do cartão", true},
      {"/title-then-og", "Título do cartão", "Descrição do cartão", false},
      {"/two-images", "", "", true},
      {"/relative-path", "", "", true},
      {"/relative-host", "", "", true},
      {"/empty-title", "", "", false},
      {"/no-tags", "", "", false},
      {"/redirect", "Título do cartão", "Descrição do cartão", true},
      {"/broken-picture", "Figura ilegível", "", false},
      {"/missing-picture", "Figura ausente", "", false},
  };
  for (const auto& each : cases) {
    const std::string url = Page(each.path);
    auto card = builder.FetchLinkCard(url);
    ASSERT_TRUE(card.ok()) << each.path << ": " << card.error().text;
    EXPECT_EQ(card->uri, url) << each.path;
    EXPECT_EQ(card->title, each.title.empty() ? url : each.title) << each.path;
    EXPECT_EQ(card->description, each.description) << each.path;
    if (each.pictured) {
      auto picture = DecodeDataUrl(card->thumb, 1'000'000);
      ASSERT_TRUE(picture.ok()) << each.path << ": " << card->thumb.substr(0, 60);
      EXPECT_TRUE(card->thumb.starts_with("data:image/jpeg;base64,")) << each.path;
      EXPECT_EQ(MediaTypeOfContent(picture->bytes), "image/jpeg") << each.path;
    } else {
      EXPECT_EQ(card->thumb, "") << each.path;
    }
  }
}

// The page's call, as the composer makes it: a bound method, its answer the card's JSON.
TEST_F(LinkCardsAgainstNetwork, FetchLinkCardIsBoundForThePage) {
  const std::string url = Page("/og-then-title");
  auto result = FetchLinkCardByLumoCall(url, "1");
  ASSERT_EQ(result.status, 0) << result.out;
  Json card = Json::parse(result.out, nullptr, false);
  ASSERT_TRUE(card.is_object()) << result.out.substr(0, 200);
  EXPECT_TRUE(card.value("thumb", "").starts_with("data:image/jpeg;base64,")) << result.out.substr(0, 200);
  card.erase("thumb");
  EXPECT_EQ(card, (Json{{"uri", url}, {"title", "Título do cartão"}, {"description", "Descrição do cartão"}}));
}

// The app reads pages on loopback only with the test network's setting.
TEST_F(LinkCardsAgainstNetwork, ThePagesOnLoopbackAreRefusedWithoutTheTestSetting) {
  auto result = FetchLinkCardByLumoCall(Page("/og-then-title"), "");
  EXPECT_NE(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("refused to connect to 127.0.0.1: not a public address"), std::string::npos) << result.out;
}

TEST_F(LinkCardsAgainstNetwork, FetchLinkCardFailures) {
  struct Case {
    const char* path;
    std::string error;  // empty: only that it fails
  } cases[] = {
      {"/missing", "failed to fetch link metadata: HTTP 404"},
      {"/huge", "answer body longer than " + std::to_string(kLinkFetchMaxBytes) + " bytes"},
      // Never answers: the time limit ends the exchange.
      {"/silent", ""},
  };
  for (const auto& each : cases) {
    auto card = FetchLinkCard(curl_, Page(each.path));
    ASSERT_FALSE(card.ok()) << each.path;
    if (!each.error.empty()) {
      EXPECT_EQ(card.error().text, each.error) << each.path;
    }
  }
  auto refused = FetchLinkCard(curl_, "http://127.0.0.1:1/");
  EXPECT_FALSE(refused.ok());
}

TEST_F(LinkCardsAgainstNetwork, GenerateLinkPreviewUploadsThePictureAsTheThumbnail) {
  SignedIn user(SignedIn::CreateAccount("cards"));
  auto embed = GenerateLinkPreview(curl_, user.client(), Page("/og-then-title"));
  ASSERT_TRUE(embed.ok()) << embed.error().text;
  EXPECT_EQ((*embed)["$type"], "app.bsky.embed.external");
  const Json& external = (*embed)["external"];
  EXPECT_EQ(external["uri"], Page("/og-then-title"));
  EXPECT_EQ(external["title"], "Título do cartão");
  EXPECT_EQ(external["description"], "Descrição do cartão");
  ASSERT_TRUE(external.contains("thumb")) << external.dump();
  EXPECT_EQ(external["thumb"]["$type"], "blob");
  EXPECT_EQ(external["thumb"]["mimeType"], "image/jpeg");
  EXPECT_GT(external["thumb"].value("size", 0), 0);
}

// Every card publishes: a picture the client cannot re-encode goes up as it
// is, labelled with the type the account server found in it; one that is
// no picture, or none the network takes as a thumbnail, leaves the card
// without one.
TEST_F(LinkCardsAgainstNetwork, EachKindOfPicturePublishesWithTheCard) {
  SignedIn user(SignedIn::CreateAccount("cards"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video(), LocalNetwork::Get()->pages());
  struct Case {
    const char* path;
    const char* title;
    const char* thumbType;  // empty: no thumbnail
    const char* sentAsItIs;  // the picture whose bytes the thumbnail keeps
  } cases[] = {
      {"/og-then-title", "Título do cartão", "image/jpeg", ""},
      {"/webp-picture", "Figura WebP", "image/webp", "/p.webp"},
      {"/gif-picture", "Figura GIF", "image/gif", "/p.gif"},
      {"/avif-picture", "Figura AVIF", "image/avif", "/p.avif"},
      {"/broken-picture", "Figura ilegível", "", ""},
      {"/page-as-picture", "Figura que é uma página", "", ""},
      {"/big-broken-picture", "Figura grande e ilegível", "", ""},
      {"/missing-picture", "Figura ausente", "", ""},
  };
  for (const auto& each : cases) {
    const Json embed =
        PublishedEmbed(user, builder.CreatePost("Cartão", "", "", {}, {}, "", "", Page(each.path), "", ""));
    ASSERT_TRUE(embed.is_object()) << each.path;
    EXPECT_EQ(embed["$type"], "app.bsky.embed.external") << each.path;
    const Json& external = embed["external"];
    EXPECT_EQ(external["title"], each.title) << each.path;
    if (std::string(each.thumbType).empty()) {
      EXPECT_FALSE(external.contains("thumb")) << each.path << ": " << external.dump();
      continue;
    }
    ASSERT_TRUE(external.contains("thumb")) << each.path << ": " << external.dump();
    EXPECT_EQ(external["thumb"]["mimeType"], each.thumbType) << each.path;
    if (std::string(each.sentAsItIs).empty()) continue;
    HttpRequest get{"GET", Page(each.sentAsItIs), {}, {}};
    get.timeoutMs = kLinkPreviewTimeoutMs;
    auto picture = curl_.Send(get);
    ASSERT_TRUE(picture.ok()) << picture.error().text;
    auto stored = user.client().QueryBody(
        "com.atproto.sync.getBlob",
        {{"did", user.account().did}, {"cid", StringField(external["thumb"]["ref"], "$link")}});
    ASSERT_TRUE(stored.ok()) << each.path << ": " << stored.error().text;
    EXPECT_TRUE(*stored == picture->body) << each.path;
  }
}

TEST_F(LinkCardsAgainstNetwork, GenerateLinkPreviewFailsOnAPageThatIsNotThere) {
  SignedIn user(SignedIn::CreateAccount("cards"));
  auto embed = GenerateLinkPreview(curl_, user.client(), Page("/missing"));
  ASSERT_FALSE(embed.ok());
  EXPECT_EQ(embed.error().text, "failed to fetch link");
}

TEST_F(LinkCardsAgainstNetwork, CreatePostCarriesTheCardOfTheGivenAddress) {
  SignedIn user(SignedIn::CreateAccount("cards"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video(), LocalNetwork::Get()->pages());
  const Json embed = PublishedEmbed(
      user, builder.CreatePost("Vejam esta página", "", "", {}, {}, "", "", Page("/og-then-title"), "pt", ""));
  ASSERT_TRUE(embed.is_object()) << embed.dump();
  EXPECT_EQ(embed["$type"], "app.bsky.embed.external");
  EXPECT_EQ(embed["external"]["uri"], Page("/og-then-title"));
  EXPECT_EQ(embed["external"]["title"], "Título do cartão");
  EXPECT_EQ(embed["external"]["thumb"]["mimeType"], "image/jpeg");
}

// The card the composer showed, picture included, is what the post carries:
// the picture's bytes stored by the account server are those it was shown.
TEST_F(LinkCardsAgainstNetwork, AShownCardIsPublishedWithThePictureItShowed) {
  SignedIn user(SignedIn::CreateAccount("cards"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video(), LocalNetwork::Get()->pages());
  auto shown = builder.FetchLinkCard(Page("/og-then-title"));
  ASSERT_TRUE(shown.ok()) << shown.error().text;
  auto picture = DecodeDataUrl(shown->thumb, 1'000'000);
  ASSERT_TRUE(picture.ok()) << shown->thumb.substr(0, 60);
  const Json embed = PublishedEmbed(
      user, builder.CreatePost("Como mostrado", "", "", {}, {}, "", "", LinkChoice::Shown(*shown), "", ""));
  ASSERT_TRUE(embed.is_object()) << embed.dump();
  EXPECT_EQ(embed["external"]["title"], "Título do cartão");
  EXPECT_EQ(embed["external"]["thumb"]["mimeType"], "image/jpeg");
  auto stored = user.client().QueryBody(
      "com.atproto.sync.getBlob",
      {{"did", user.account().did}, {"cid", StringField(embed["external"]["thumb"]["ref"], "$link")}});
  ASSERT_TRUE(stored.ok()) << stored.error().text;
  EXPECT_TRUE(*stored == picture->bytes);
}

TEST_F(LinkCardsAgainstNetwork, CreatePostTakesTheFirstLinkOfTheTextThatGivesACard) {
  SignedIn user(SignedIn::CreateAccount("cards"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video(), LocalNetwork::Get()->pages());
  const std::string text =
      "Primeiro " + Page("/missing") + " e depois " + Page("/title-then-og") + " e " + Page("/no-tags");
  const Json embed = PublishedEmbed(user, builder.CreatePost(text, "", "", {}, {}, "", "", "", "", ""));
  ASSERT_TRUE(embed.is_object()) << embed.dump();
  EXPECT_EQ(embed["external"]["uri"], Page("/title-then-og"));
  EXPECT_EQ(embed["external"]["title"], "Título do cartão");
  EXPECT_FALSE(embed["external"].contains("thumb"));
}

TEST_F(LinkCardsAgainstNetwork, CreatePostWithoutACardStillPublishes) {
  SignedIn user(SignedIn::CreateAccount("cards"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video(), LocalNetwork::Get()->pages());
  // The given address alone is tried, not the text's links.
  EXPECT_TRUE(PublishedEmbed(user, builder.CreatePost("Boa: " + Page("/og-then-title"), "", "", {}, {}, "",
                                                      "", Page("/missing"), "", ""))
                  .is_null());
  EXPECT_TRUE(PublishedEmbed(user, builder.CreatePost("Nada: " + Page("/missing"), "", "", {}, {}, "", "",
                                                      "", "", ""))
                  .is_null());
}

TEST_F(LinkCardsAgainstNetwork, PicturesWinOverTheLink) {
  SignedIn user(SignedIn::CreateAccount("cards"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video(), LocalNetwork::Get()->pages());
  const std::string png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  const Json embed = PublishedEmbed(user, builder.CreatePost("Foto e " + Page("/og-then-title"), "", "", {png},
                                                             {"um ponto"}, "", "", Page("/og-then-title"), "",
                                                             ""));
  EXPECT_EQ(embed.value("$type", ""), "app.bsky.embed.images") << embed.dump();
}

}  // namespace
}  // namespace lumo
