// Converting post views, from small fixtures of what the network sends.
#include "services/feed/post_view.h"

#include <gtest/gtest.h>

#include "../json_support.h"

namespace lumo {
namespace {

using testing::AsDocument;
using testing::AsJson;

// The fixture converted as a network answer would be.
std::optional<PostDTO> ParseFixture(const Json& view) { return ParsePostView(AsDocument(view).Root()); }

Json Author(const std::string& did, const std::string& handle) {
  return Json{{"did", did}, {"handle", handle}};
}

Json PostView(Json record, Json embed = nullptr, Json author = Author("did:plc:ana", "ana.test")) {
  Json view{{"uri", "at://did:plc:ana/app.bsky.feed.post/1"},
            {"cid", "cid1"},
            {"author", std::move(author)},
            {"record", std::move(record)},
            {"indexedAt", "2026-01-02T03:04:05.000Z"}};
  if (!embed.is_null()) view["embed"] = std::move(embed);
  return view;
}

Json Images(std::initializer_list<const char*> alts) {
  Json images = Json::array();
  for (const char* alt : alts) {
    images.push_back(Json{{"alt", alt}, {"thumb", "https://img/t"}, {"fullsize", "https://img/f"}});
  }
  return Json{{"$type", "app.bsky.embed.images#view"}, {"images", images}};
}

Json QuoteOf(Json record) {
  return Json{{"$type", "app.bsky.embed.record#view"}, {"record", std::move(record)}};
}

Json ViewRecord(Json embeds = Json::array(), Json value = Json{{"text", "citado"}}) {
  return Json{{"$type", "app.bsky.embed.record#viewRecord"},
              {"uri", "at://did:plc:bia/app.bsky.feed.post/9"},
              {"cid", "cid9"},
              {"author", Json{{"did", "did:plc:bia"}, {"handle", "bia.test"}, {"displayName", "Bia"}}},
              {"value", std::move(value)},
              {"indexedAt", "2026-01-01T00:00:00.000Z"},
              {"embeds", std::move(embeds)}};
}

TEST(ParsePostView, FillsTheRecordFromTheView) {
  Json view = PostView(Json{{"text", "olá"}, {"createdAt", "2020-01-01T00:00:00Z"}});
  view["author"]["displayName"] = "Ana";
  view["replyCount"] = 2;
  view["repostCount"] = 3;
  view["likeCount"] = 4;
  view["viewer"] = Json{{"like", "at://like"}, {"repost", "at://repost"}};
  auto post = ParseFixture(view);
  ASSERT_TRUE(post);
  const Json out = AsJson(*post);
  EXPECT_EQ(out["text"], "olá");
  EXPECT_EQ(out["authorName"], "Ana");
  EXPECT_EQ(out["createdAt"], "2026-01-02T03:04:05.000Z");  // indexed, not written, time
  EXPECT_EQ(out["likeCount"], 4);
  EXPECT_EQ(out["viewerLike"], "at://like");
  EXPECT_EQ(out["viewerRepost"], "at://repost");
  EXPECT_TRUE(out["imageAlts"].is_null());
  EXPECT_TRUE(out["quotePost"].is_null());
  EXPECT_EQ(out["hasMedia"], false);
  std::vector<std::string> keys;
  for (const auto& [key, value] : out.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "uri", "cid", "authorName", "authorHandle", "authorDid", "text", "createdAt",
                      "replyCount", "repostCount", "likeCount", "isReply", "replyToAuthor",
                      "replyToUri", "rootAuthor", "rootUri", "parentPost", "repostedBy",
                      "quotePost", "imageAlts", "external", "video", "hasMedia", "viewerLike",
                      "viewerRepost", "viewerBookmark", "images", "quotesDisabled", "detachedQuoteUri",
                      "authorVerified", "authorTrustedVerifier"}));
}

Json Verification(const std::string& issuer, bool isValid) {
  return Json{{"issuer", issuer}, {"issuerHandle", issuer + ".test"}, {"issuerDisplayName", "Vera"},
              {"uri", "at://" + issuer + "/app.bsky.graph.verification/1"}, {"isValid", isValid},
              {"createdAt", "2026-01-01T00:00:00.000Z"}};
}

// The author's verification state: each mark only where its status is
// "valid"; of its verifications only the valid ones, and none when the state
// itself is not valid (an impersonation, say).
TEST(ReadVerification, MarksAndVerificationsOnlyWhereTheStateSaysValid) {
  struct Case {
    const char* name;
    Json state;
    bool verified;
    bool trustedVerifier;
    std::vector<std::string> issuers;
  };
  const Json both = Json::array({Verification("vera", false), Verification("ivo", true)});
  const Case cases[] = {
      {"verified", Json{{"verifiedStatus", "valid"}, {"trustedVerifierStatus", "none"}, {"verifications", both}},
       true, false, {"ivo"}},
      {"trusted verifier", Json{{"verifiedStatus", "none"}, {"trustedVerifierStatus", "valid"},
                                {"verifications", Json::array()}}, false, true, {}},
      {"stale", Json{{"verifiedStatus", "invalid"}, {"trustedVerifierStatus", "invalid"},
                     {"verifications", Json::array({Verification("vera", true)})}}, false, false, {}},
      {"capitalised", Json{{"verifiedStatus", "Valid"}, {"trustedVerifierStatus", "VALID"}}, false, false, {}},
      {"not texts", Json{{"verifiedStatus", true}, {"trustedVerifierStatus", 1}, {"verifications", "x"}},
       false, false, {}},
      {"verifications not a list", Json{{"verifiedStatus", "valid"}, {"verifications", Json{{"isValid", true}}}},
       true, false, {}},
      {"state not an object", Json("valid"), false, false, {}},
      {"absent", nullptr, false, false, {}},
  };
  for (const Case& each : cases) {
    Json author = Author("did:plc:ana", "ana.test");
    if (!each.state.is_null()) author["verification"] = each.state;
    auto post = ParseFixture(PostView(Json{{"text", "t"}}, nullptr, author));
    ASSERT_TRUE(post) << each.name;
    EXPECT_EQ(post->authorVerified, each.verified) << each.name;
    EXPECT_EQ(post->authorTrustedVerifier, each.trustedVerifier) << each.name;
    const JsonList<VerificationDTO> valid = ReadValidVerifications(AsDocument(author).Root());
    std::vector<std::string> issuers;
    for (const VerificationDTO& verification : valid.value_or(std::vector<VerificationDTO>{})) {
      issuers.push_back(verification.issuerDid);
      EXPECT_EQ(verification.issuerHandle, verification.issuerDid + ".test") << each.name;
      EXPECT_EQ(verification.issuerName, "Vera") << each.name;
      EXPECT_EQ(verification.createdAt, "2026-01-01T00:00:00.000Z") << each.name;
    }
    EXPECT_EQ(issuers, each.issuers) << each.name;
  }
}

// The network's viewer.embeddingDisabled, true only when it says true.
TEST(ParsePostView, QuotesDisabledFollowsTheViewersEmbeddingFlag) {
  const std::pair<Json, bool> cases[] = {
      {Json{{"embeddingDisabled", true}}, true},
      {Json{{"embeddingDisabled", false}}, false},
      {Json{{"embeddingDisabled", "true"}}, false},
      {Json::object(), false},
      {nullptr, false},
  };
  for (const auto& [viewer, disabled] : cases) {
    Json view = PostView(Json{{"text", "t"}});
    view["viewer"] = viewer;
    EXPECT_EQ(ParseFixture(view)->quotesDisabled, disabled) << viewer.dump();
  }
}

TEST(ParsePostView, ImagesKeepOnlyTheirDescriptionsButAlwaysCountAsMedia) {
  auto twoImages = ParseFixture(PostView(Json{{"text", ""}}, Images({"", "um gato"})));
  EXPECT_EQ(AsJson(twoImages->imageAlts), Json::array({"um gato"}));
  EXPECT_TRUE(twoImages->hasMedia);
  // Every picture is listed with its addresses, described or not.
  EXPECT_EQ(AsJson(twoImages->images),
            Json::parse(R"([{"thumb":"https://img/t","fullsize":"https://img/f","alt":""},)"
                        R"({"thumb":"https://img/t","fullsize":"https://img/f","alt":"um gato"}])"));

  auto noDescriptions = ParseFixture(PostView(Json{{"text", ""}}, Images({"", ""})));
  EXPECT_FALSE(noDescriptions->imageAlts);
  ASSERT_TRUE(noDescriptions->images);
  EXPECT_EQ(noDescriptions->images->size(), 2u);
  EXPECT_TRUE(noDescriptions->hasMedia);

  Json images = Images({"", "segunda"});
  auto quoted = ParseFixture(PostView(Json{{"text", "veja"}}, QuoteOf(ViewRecord(Json::array({images})))));
  ASSERT_TRUE(quoted->quotePost);
  EXPECT_EQ(AsJson(quoted->quotePost->imageAlts), Json::array({"(imagem sem descrição)", "segunda"}));
  ASSERT_TRUE(quoted->quotePost->images);
  EXPECT_EQ(quoted->quotePost->images->at(0).alt, "");
  EXPECT_FALSE(quoted->images);
  EXPECT_TRUE(quoted->quotePost->hasMedia);
  EXPECT_FALSE(quoted->hasMedia);
}

TEST(ParsePostView, QuotesThatCannotBeShownGiveNoQuotedPost) {
  const Json unshowable[] = {
      Json{{"$type", "app.bsky.embed.record#viewNotFound"}, {"uri", "at://x"}, {"notFound", true}},
      Json{{"$type", "app.bsky.embed.record#viewBlocked"}, {"uri", "at://x"}, {"blocked", true}},
      Json{{"$type", "app.bsky.embed.record#viewDetached"}, {"uri", "at://x"}, {"detached", true}},
      Json{{"$type", "app.bsky.feed.defs#generatorView"}, {"uri", "at://x"}, {"displayName", "Feed"}},
      Json{{"$type", "app.bsky.graph.defs#listView"}, {"uri", "at://x"}, {"name", "Lista"}},
  };
  for (const Json& record : unshowable) {
    auto post = ParseFixture(PostView(Json{{"text", "t"}}, QuoteOf(record)));
    EXPECT_FALSE(post->quotePost) << record.dump();
    EXPECT_FALSE(post->hasMedia) << record.dump();
    // Only a detached quote names what it quoted.
    const bool detached = record["$type"] == "app.bsky.embed.record#viewDetached";
    EXPECT_EQ(post->detachedQuoteUri, detached ? "at://x" : "") << record.dump();
  }
  Json withMedia{{"$type", "app.bsky.embed.recordWithMedia#view"},
                 {"record", QuoteOf(unshowable[2])},
                 {"media", Images({"foto"})}};
  EXPECT_EQ(ParseFixture(PostView(Json{{"text", "t"}}, withMedia))->detachedQuoteUri, "at://x");
}

TEST(ParsePostView, QuoteWithMediaKeepsBothAndTheQuoteIsReduced) {
  Json embed{{"$type", "app.bsky.embed.recordWithMedia#view"},
             {"record", QuoteOf(ViewRecord(Json::array(), Json{{"text", "original"},
                 {"embed", {{"external", {{"uri", "https://a.example"}, {"title", "A"}, {"description", "d"}}}}}}))},
             {"media", Images({"foto"})}};
  auto post = ParseFixture(PostView(Json{{"text", "comentário"}}, embed));
  EXPECT_EQ(AsJson(post->imageAlts), Json::array({"foto"}));
  EXPECT_TRUE(post->hasMedia);
  ASSERT_TRUE(post->quotePost);
  EXPECT_EQ(post->quotePost->text, "original");
  EXPECT_EQ(post->quotePost->authorName, "Bia");
  ASSERT_TRUE(post->quotePost->external);  // from the quoted record: no thumbnail
  EXPECT_EQ(AsJson(*post->quotePost->external),
            (Json{{"uri", "https://a.example"}, {"title", "A"}, {"description", "d"}, {"thumb", ""}}));
  EXPECT_TRUE(post->quotePost->hasMedia);
  EXPECT_FALSE(post->quotePost->quotePost);
  EXPECT_EQ(post->quotePost->likeCount, 0);
}

TEST(ParsePostView, LinkCardAndVideoDescriptionFallBackToTheRecord) {
  Json record{{"text", "link"},
              {"embed", {{"$type", "app.bsky.embed.external"},
                         {"external", {{"uri", "https://b.example"}, {"title", "B"}, {"description", ""}}}}}};
  auto card = ParseFixture(PostView(record));
  ASSERT_TRUE(card->external);
  EXPECT_EQ(card->external->uri, "https://b.example");
  EXPECT_EQ(card->external->thumb, "");
  EXPECT_TRUE(card->hasMedia);

  Json videoRecord{{"text", ""}, {"embed", {{"$type", "app.bsky.embed.video"}, {"alt", "um vídeo"}}}};
  Json videoView{{"$type", "app.bsky.embed.video#view"}, {"playlist", "https://v/p.m3u8"}, {"presentation", "gif"}};
  auto video = ParseFixture(PostView(videoRecord, videoView));
  ASSERT_TRUE(video->video);
  EXPECT_EQ(AsJson(*video->video), (Json{{"playlist", "https://v/p.m3u8"}, {"thumbnail", ""},
                                      {"alt", "um vídeo"}, {"presentation", "gif"}, {"captionLanguages", nullptr}}));
}

TEST(ParsePostView, CaptionLanguagesComeFromTheRecordsVideo) {
  const Json captions = Json::array({Json{{"lang", "pt"}, {"file", Json::object()}},
                                     Json{{"lang", "en"}, {"file", Json::object()}}});
  Json videoView{{"$type", "app.bsky.embed.video#view"}, {"playlist", "https://v/p.m3u8"}};
  Json own{{"text", ""}, {"embed", {{"$type", "app.bsky.embed.video"}, {"video", Json::object()},
                                    {"captions", captions}}}};
  Json withQuote{{"text", ""}, {"embed", {{"$type", "app.bsky.embed.recordWithMedia"},
                                          {"media", {{"$type", "app.bsky.embed.video"}, {"video", Json::object()},
                                                     {"captions", captions}}}}}};
  auto ownVideo = ParseFixture(PostView(own, videoView));
  EXPECT_EQ(AsJson(ownVideo->video->captionLanguages), Json::array({"pt", "en"}));
  Json mediaView{{"$type", "app.bsky.embed.recordWithMedia#view"},
                 {"record", QuoteOf(ViewRecord())}, {"media", videoView}};
  auto quoting = ParseFixture(PostView(withQuote, mediaView));
  ASSERT_TRUE(quoting->video);
  EXPECT_EQ(AsJson(quoting->video->captionLanguages), Json::array({"pt", "en"}));
}

TEST(ParsePostView, QuotedFeedGeneratorInsideRecordWithMediaIsIgnored) {
  Json embed{{"$type", "app.bsky.embed.recordWithMedia#view"},
             {"record", QuoteOf(Json{{"$type", "app.bsky.feed.defs#generatorView"}, {"uri", "at://g"}})},
             {"media", Json{{"$type", "app.bsky.embed.external#view"},
                            {"external", {{"uri", "https://c.example"}, {"title", "C"}, {"description", ""}, {"thumb", "https://t"}}}}}};
  auto post = ParseFixture(PostView(Json{{"text", ""}}, embed));
  EXPECT_FALSE(post->quotePost);
  ASSERT_TRUE(post->external);
  EXPECT_EQ(post->external->thumb, "https://t");
}

TEST(ParsePostView, ReplyAuthorComesFromSelfThenCacheThenDid) {
  auto replyTo = [](const std::string& parentUri) {
    return Json{{"text", "resposta"}, {"reply", {{"root", {{"uri", parentUri}}}, {"parent", {{"uri", parentUri}}}}}};
  };
  auto toSelf = ParseFixture(PostView(replyTo("at://did:plc:ana/app.bsky.feed.post/0")));
  EXPECT_TRUE(toSelf->isReply);
  EXPECT_EQ(toSelf->replyToAuthor, "ana.test");

  const std::string stranger = "at://did:plc:stranger-unit/app.bsky.feed.post/5";
  auto before = ParseFixture(PostView(replyTo(stranger)));
  EXPECT_EQ(before->replyToAuthor, "did:plc:stranger-unit");
  EXPECT_EQ(before->replyToUri, stranger);
  ParseFixture(PostView(Json{{"text", "oi"}}, nullptr, Author("did:plc:stranger-unit", "stranger.test")));
  EXPECT_EQ(ParseFixture(PostView(replyTo(stranger)))->replyToAuthor, "stranger.test");

  auto notAtUri = ParseFixture(PostView(replyTo("https://elsewhere/x")));
  EXPECT_TRUE(notAtUri->isReply);
  EXPECT_EQ(notAtUri->replyToAuthor, "");
}

TEST(HandleCache, NeverStoresAHandleThatIsADid) {
  CacheDID("did:plc:odd-unit", "did:plc:odd-unit");
  CacheDID("", "someone.test");
  CacheDID("did:plc:blank-unit", "");
  EXPECT_FALSE(GetHandleForDID("did:plc:odd-unit").second);
  EXPECT_FALSE(GetHandleForDID("").second);
  EXPECT_FALSE(GetHandleForDID("did:plc:blank-unit").second);
  CacheDID("did:plc:moved-unit", "old.test");
  CacheDID("did:plc:moved-unit", "new.test");
  EXPECT_EQ(GetHandleForDID("did:plc:moved-unit"), std::make_pair(std::string("new.test"), true));
}

TEST(ParsePostView, EmptyDisplayNameAndMisshapenViewsGiveEmptyFields) {
  Json view = PostView(Json{{"text", "x"}});
  view["author"]["displayName"] = "";
  EXPECT_EQ(ParseFixture(view)->authorName, "");

  const Json misshapen[] = {
      Json{{"uri", 5}, {"author", "ana"}, {"record", Json::array()}, {"likeCount", "many"}},
      Json{{"embed", {{"$type", "app.bsky.embed.images#view"}, {"images", "none"}}}},
      Json{{"embed", {{"$type", "app.bsky.embed.record#view"}, {"record", {{"$type", "app.bsky.embed.record#viewRecord"}, {"embeds", 3}, {"value", "x"}}}}}},
      Json{{"record", {{"reply", {{"parent", "at://nope"}}}, {"embed", 7}}}},
      Json{{"embed", {{"$type", "app.bsky.embed.recordWithMedia#view"}, {"record", nullptr}, {"media", 1}}}},
  };
  for (const Json& each : misshapen) {
    auto post = ParseFixture(each);
    ASSERT_TRUE(post) << each.dump();
    EXPECT_EQ(post->uri, "") << each.dump();
    EXPECT_EQ(post->likeCount, 0) << each.dump();
  }
  EXPECT_FALSE(ParseFixture(nullptr));
  EXPECT_FALSE(ParseFixture(Json("a post")));
}

TEST(BridgeRecords, EmptyListsAreNullUnlessStartedEmpty) {
  EXPECT_EQ(ToJsonText(FeedDTO{}), R"({"cursor":"","posts":null})");
  EXPECT_EQ(ToJsonText(FeedDTO{"c", std::vector<PostDTO>{}}), R"({"cursor":"c","posts":[]})");
  NotificationDTO like;
  like.reason = "like";
  const Json notification = AsJson(like);
  for (const char* key : {"quoteAuthorName", "quoteAuthorHandle", "quoteText", "quoteUri"}) {
    EXPECT_FALSE(notification.contains(key)) << key;
  }
  like.quoteText = "citado";
  EXPECT_EQ(AsJson(like)["quoteText"], "citado");
}

}  // namespace
}  // namespace lumo
