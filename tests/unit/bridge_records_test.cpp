// The bridge records as the page receives them: every key, in order, with
// the members left out when empty and the lists written as null when they
// received nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/models.h"

namespace lumo {
namespace {

struct RecordCase {
  const char* name;
  std::string written;
  std::string expected;
};

class BridgeRecordText : public ::testing::TestWithParam<RecordCase> {};

TEST_P(BridgeRecordText, AreWrittenKeyForKey) { EXPECT_EQ(GetParam().written, GetParam().expected); }

PostDTO FilledPostRecord() {
  PostDTO post;
  post.uri = "at://p";
  post.cid = "c";
  post.authorName = "Ana";
  post.authorHandle = "ana.test";
  post.authorDid = "did:a";
  post.text = "oi";
  post.createdAt = "2026-01-01T00:00:00Z";
  post.replyCount = 1;
  post.repostCount = 2;
  post.likeCount = 3;
  post.isReply = true;
  post.replyToAuthor = "bia.test";
  post.replyToUri = "at://r";
  post.rootAuthor = "caio.test";
  post.rootUri = "at://root";
  post.parentPost = std::make_shared<PostDTO>();
  post.parentPost->uri = "at://parent";
  post.repostedBy = "davi.test";
  post.imageAlts = std::vector<std::string>{"foto"};
  post.external = ExternalEmbedDTO{"https://x.test", "T", "D", "https://x.test/t.jpg"};
  post.video = VideoEmbedDTO{"https://v.test/p.m3u8", "https://v.test/t.jpg", "vídeo", "default",
                             std::vector<std::string>{"pt", "en"}};
  post.hasMedia = true;
  post.viewerLike = "at://l";
  post.quotesDisabled = true;
  post.detachedQuoteUri = "at://quoted";
  post.authorVerified = true;
  post.authorTrustedVerifier = true;
  post.viewerRepost = "at://rp";
  post.viewerBookmark = "at://b";
  post.images = std::vector<ImageDTO>{{"https://i.test/t.jpg", "https://i.test/f.jpg", "foto"},
                                      {"https://i.test/t2.jpg", "https://i.test/f2.jpg", ""}};
  return post;
}

constexpr char kEmptyPostJson[] =
    R"({"uri":"","cid":"","authorName":"","authorHandle":"","authorDid":"","text":"","createdAt":"",)"
    R"("replyCount":0,"repostCount":0,"likeCount":0,"isReply":false,"replyToAuthor":"","replyToUri":"",)"
    R"("rootAuthor":"","rootUri":"","parentPost":null,"repostedBy":"","quotePost":null,"imageAlts":null,)"
    R"("external":null,"video":null,"hasMedia":false,"viewerLike":"","viewerRepost":"","viewerBookmark":"",)"
    R"("images":null,"quotesDisabled":false,"detachedQuoteUri":"","authorVerified":false,)"
    R"("authorTrustedVerifier":false})";

const RecordCase kEmptyRecords[] = {
    {"ExternalEmbed", ToJsonText(ExternalEmbedDTO{}), R"({"uri":"","title":"","description":"","thumb":""})"},
    {"VideoEmbed", ToJsonText(VideoEmbedDTO{}), R"({"playlist":"","thumbnail":"","alt":"","presentation":"",)"
                   R"("captionLanguages":null})"},
    {"Post", ToJsonText(PostDTO{}), kEmptyPostJson},
    {"Feed", ToJsonText(FeedDTO{}), R"({"cursor":"","posts":null})"},
    {"Notification", ToJsonText(NotificationDTO{}),
     R"({"uri":"","cid":"","authorName":"","authorHandle":"","reason":"","indexedAt":"","text":"",)"
     R"("reasonSubject":"","hasMedia":false,"video":null})"},
    {"NotificationList", ToJsonText(NotificationListDTO{}), R"({"cursor":"","notifications":null,"posts":null})"},
    {"Profile", ToJsonText(ProfileDTO{}),
     R"({"did":"","handle":"","displayName":"","description":"","followersCount":0,"followsCount":0,)"
     R"("postsCount":0,"viewerFollowing":"","viewerFollowedBy":"","viewerMuted":false,"viewerBlocking":"",)"
     R"("viewerBlockedBy":false,"pinnedPostUri":"","isMe":false,"viewerActivitySubscription":"",)"
     R"("allowSubscriptions":"","verified":false,"trustedVerifier":false,"verifiedBy":null})"},
    {"Verification", ToJsonText(VerificationDTO{}), R"({"issuerDid":"","issuerHandle":"","issuerName":"","createdAt":""})"},
    {"ProfileList", ToJsonText(ProfileListDTO{}), R"({"cursor":"","profiles":null})"},
    {"SavedFeed", ToJsonText(SavedFeedDTO{}), R"({"uri":"","cid":"","displayName":"","creator":"","pinned":false})"},
    {"FeedGenerator", ToJsonText(FeedGeneratorDTO{}),
     R"({"uri":"","cid":"","did":"","creator":"","displayName":"","description":"","likeCount":0,"avatar":""})"},
    {"FeedGeneratorResponse", ToJsonText(FeedGeneratorResponseDTO{}), R"({"cursor":"","feeds":null})"},
    {"List", ToJsonText(ListDTO{}), R"({"uri":"","cid":"","name":"","purpose":"","description":"","creator":""})"},
    {"ListResponse", ToJsonText(ListResponseDTO{}), R"({"cursor":"","lists":null})"},
    {"StarterPack", ToJsonText(StarterPackDTO{}),
     R"({"uri":"","cid":"","name":"","description":"","creator":"","listUri":""})"},
    {"StarterPackResponse", ToJsonText(StarterPackResponseDTO{}), R"({"cursor":"","starterPacks":null})"},
    {"VideoJobStatus", ToJsonText(VideoJobStatusDTO{}), R"({"jobId":"","did":"","state":""})"},
    {"ChatConvo", ToJsonText(ChatConvoDTO{}),
     R"({"id":"","rev":"","members":"","lastMessage":"","unreadCount":0,"muted":false,"status":""})"},
    {"ChatMessage", ToJsonText(ChatMessageDTO{}), R"({"id":"","rev":"","sender":"","text":"","sentAt":""})"},
    {"ChatMessages", ToJsonText(ChatMessagesDTO{}), R"({"cursor":"","messages":null})"},
    {"ContentFilter", ToJsonText(ContentFilterDTO{}), R"({"labelerDid":"","label":"","visibility":""})"},
    {"MutedWord", ToJsonText(MutedWordDTO{}), R"({"value":"","targets":[]})"},
    {"Preferences", ToJsonText(PreferencesDTO{}),
     R"({"adultContentEnabled":false,"contentFilters":null,"mutedWords":null,"pinnedFeeds":null,)"
     R"("savedFeeds":null,"threadSort":"","threadPrioritizeFollowed":false})"},
    {"ImageText", ToJsonText(ImageTextDTO{}), R"({"text":""})"},
};

const RecordCase kFilledRecords[] = {
    {"Post", ToJsonText(FilledPostRecord()),
     R"({"uri":"at://p","cid":"c","authorName":"Ana","authorHandle":"ana.test","authorDid":"did:a","text":"oi",)"
     R"("createdAt":"2026-01-01T00:00:00Z","replyCount":1,"repostCount":2,"likeCount":3,"isReply":true,)"
     R"("replyToAuthor":"bia.test","replyToUri":"at://r","rootAuthor":"caio.test","rootUri":"at://root",)"
     R"("parentPost":{"uri":"at://parent","cid":"","authorName":"","authorHandle":"","authorDid":"","text":"",)"
     R"("createdAt":"","replyCount":0,"repostCount":0,"likeCount":0,"isReply":false,"replyToAuthor":"",)"
     R"("replyToUri":"","rootAuthor":"","rootUri":"","parentPost":null,"repostedBy":"","quotePost":null,)"
     R"("imageAlts":null,"external":null,"video":null,"hasMedia":false,"viewerLike":"","viewerRepost":"",)"
     R"("viewerBookmark":"","images":null,"quotesDisabled":false,"detachedQuoteUri":"","authorVerified":false,)"
     R"("authorTrustedVerifier":false},"repostedBy":"davi.test","quotePost":null,"imageAlts":["foto"],)"
     R"("external":{"uri":"https://x.test","title":"T","description":"D","thumb":"https://x.test/t.jpg"},)"
     R"("video":{"playlist":"https://v.test/p.m3u8","thumbnail":"https://v.test/t.jpg","alt":"vídeo",)"
     R"("presentation":"default","captionLanguages":["pt","en"]},"hasMedia":true,"viewerLike":"at://l",)"
     R"("viewerRepost":"at://rp","viewerBookmark":"at://b","images":[)"
     R"({"thumb":"https://i.test/t.jpg","fullsize":"https://i.test/f.jpg","alt":"foto"},)"
     R"({"thumb":"https://i.test/t2.jpg","fullsize":"https://i.test/f2.jpg","alt":""}],)"
     R"("quotesDisabled":true,"detachedQuoteUri":"at://quoted","authorVerified":true,"authorTrustedVerifier":true})"},
    {"Feed", ToJsonText(FeedDTO{"c2", std::vector<PostDTO>{PostDTO{}}}),
     std::string(R"({"cursor":"c2","posts":[)") + kEmptyPostJson + "]}"},
    {"Notification",
     ToJsonText(NotificationDTO{"at://n", "c", "Ana", "ana.test", "quote", "2026-01-01T00:00:00Z", "oi", "at://s",
                                true, VideoEmbedDTO{"p", "t", "a", "x", std::nullopt}, "Bia", "bia.test", "citação", "at://q"}),
     R"({"uri":"at://n","cid":"c","authorName":"Ana","authorHandle":"ana.test","reason":"quote",)"
     R"("indexedAt":"2026-01-01T00:00:00Z","text":"oi","reasonSubject":"at://s","hasMedia":true,)"
     R"("video":{"playlist":"p","thumbnail":"t","alt":"a","presentation":"x","captionLanguages":null},)"
     R"("quoteAuthorName":"Bia",)"
     R"("quoteAuthorHandle":"bia.test","quoteText":"citação","quoteUri":"at://q"})"},
    {"Profile",
     ToJsonText(ProfileDTO{"did:a", "ana.test", "Ana", "bio", 1, 2, 3, "at://f", "at://fb", true, "at://b", true,
                           "at://pin", true, "posts_and_replies", "mutuals", true, true,
                           std::vector<VerificationDTO>{{"did:v", "vera.test", "Vera", "2026-01-01T00:00:00Z"}}}),
     R"({"did":"did:a","handle":"ana.test","displayName":"Ana","description":"bio","followersCount":1,)"
     R"("followsCount":2,"postsCount":3,"viewerFollowing":"at://f","viewerFollowedBy":"at://fb",)"
     R"("viewerMuted":true,"viewerBlocking":"at://b","viewerBlockedBy":true,"pinnedPostUri":"at://pin","isMe":true,)"
     R"("viewerActivitySubscription":"posts_and_replies","allowSubscriptions":"mutuals",)"
     R"("verified":true,"trustedVerifier":true,"verifiedBy":[{"issuerDid":"did:v","issuerHandle":"vera.test",)"
     R"("issuerName":"Vera","createdAt":"2026-01-01T00:00:00Z"}]})"},
    {"VideoJobStatus", ToJsonText(VideoJobStatusDTO{"j", "did:a", "JOB_STATE_FAILED", 40, "m", "e"}),
     R"({"jobId":"j","did":"did:a","state":"JOB_STATE_FAILED","progress":40,"message":"m","error":"e"})"},
    {"ChatMessages",
     ToJsonText(ChatMessagesDTO{"c3", std::vector<ChatMessageDTO>{
         {"1", "r", "did:a", "oi", "agora", "at://e", "antes", "❤️ de b", std::vector<std::string>{"❤️"}}}}),
     R"({"cursor":"c3","messages":[{"id":"1","rev":"r","sender":"did:a","text":"oi","sentAt":"agora",)"
     R"("embedUri":"at://e","replyToMessageText":"antes","reactions":"❤️ de b","ownReactions":["❤️"]}]})"},
    {"Preferences",
     ToJsonText(PreferencesDTO{true, std::vector<ContentFilterDTO>{{"did:l", "porn", "hide"}},
                               std::vector<MutedWordDTO>{{"nada", {"content", "tag"}}}, std::vector<std::string>{"at://f1"},
                               std::vector<std::string>{}, "oldest", true}),
     R"({"adultContentEnabled":true,"contentFilters":[{"labelerDid":"did:l","label":"porn","visibility":"hide"}],)"
     R"("mutedWords":[{"value":"nada","targets":["content","tag"]}],"pinnedFeeds":["at://f1"],"savedFeeds":[],)"
     R"("threadSort":"oldest","threadPrioritizeFollowed":true})"},
    {"ImageText", ToJsonText(ImageTextDTO{"Ação rápida\n\n\"Quick\" text"}),
     R"({"text":"Ação rápida\n\n\"Quick\" text"})"},
};

std::string RecordCaseName(const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Empty, BridgeRecordText, ::testing::ValuesIn(kEmptyRecords), RecordCaseName);
INSTANTIATE_TEST_SUITE_P(Filled, BridgeRecordText, ::testing::ValuesIn(kFilledRecords), RecordCaseName);

}  // namespace
}  // namespace lumo
