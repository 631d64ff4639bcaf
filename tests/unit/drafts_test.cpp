// Drafts: what the store keeps of them, the network's draft made from the
// composer's content (and what is refused before anything is sent), and a
// draft view read back for the page.
#include "services/post/draft_records.h"

#include <gtest/gtest.h>

#include "services/media/media.h"
#include "services/post/drafts.h"
#include "test_support.h"

namespace lumo {
namespace {

using testing::OpenStore;
using testing::TempDir;

// The length is given because the text holds NULs, at which the plain constructor would stop after
// 8 bytes. The 8 bytes of the PNG signature, 3 NULs and 7 bytes of " pixels" make 18; the
// nineteenth is the literal's own closing NUL, so the value ends in one as well.
const std::string kDraftPngBytes = std::string("\x89PNG\r\n\x1a\n\0\0\0 pixels", 19);

// The smallest content that PrepareDraft accepts. Tests start from it and change one thing, so
// that a refusal can come only from that change.
DraftContent OnePostDraft(const std::string& text) {
  DraftContent content;
  content.posts = {text};
  return content;
}

TEST(DraftStore, KeepsEachAccountsDraftsApartAndReplacesWhatItKeptOfOne) {
  TempDir dir;
  auto db = OpenStore(dir.path());
  // Each media entry is its reference, its media type, its language (empty here) and its bytes.
  // The references are the names by which the network's draft points at media that stay on this
  // device.
  const DraftLocalPart first{"at://did:plc:a/app.bsky.feed.post/1", "bafyparent",
                             {{"image-1", "image/png", "", kDraftPngBytes}, {"image-2", "image/jpeg", "", "jpeg"}}};
  ASSERT_TRUE(db->SaveDraftLocalPart("did:plc:a", "3n6crjd54lf2k", first, 100).ok());
  ASSERT_TRUE(db->SaveDraftLocalPart("did:plc:a", "3n6crjd54lf2a", {"", "", {}}, 200).ok());
  // The same draft id as the first save but under another account, so the two rows would collide
  // if the id alone were the key.
  ASSERT_TRUE(db->SaveDraftLocalPart("did:plc:b", "3n6crjd54lf2k", {"", "", {{"video", "video/mp4", "", "mp4"}}}, 300).ok());

  const auto kept = db->GetDraftLocalPart("did:plc:a", "3n6crjd54lf2k");
  ASSERT_TRUE(kept.ok() && kept->has_value());
  EXPECT_EQ((*kept)->replyUri, first.replyUri);
  EXPECT_EQ((*kept)->replyCid, "bafyparent");
  ASSERT_EQ((*kept)->media.size(), 2u);
  EXPECT_EQ((*kept)->media[0].content, kDraftPngBytes) << "bytes with NULs come back whole";
  EXPECT_EQ((*kept)->media[1].localRef, "image-2");
  // A draft with nothing kept is a success without a value, not an error.
  EXPECT_EQ(db->GetDraftLocalPart("did:plc:a", "3n6crjd54lf2b").value(), std::nullopt);

  const auto listed = db->ListDraftLocalParts("did:plc:a");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].draftId, "3n6crjd54lf2a");
  // The listing names the media without their bytes. A part saved without media is still listed,
  // with no references, so having an entry does not mean having media.
  EXPECT_EQ((*listed)[0].mediaRefs, std::vector<std::string>{});
  EXPECT_EQ((*listed)[0].savedAt, 200);
  EXPECT_EQ((*listed)[1].mediaRefs, (std::vector<std::string>{"image-1", "image-2"}));
  EXPECT_EQ((*listed)[1].replyUri, first.replyUri);

  // Saved again: the new part takes the old one's place, media and all.
  ASSERT_TRUE(db->SaveDraftLocalPart("did:plc:a", "3n6crjd54lf2k", {"", "", {{"video", "video/mp4", "", "v"}}}, 400).ok());
  // The new part has one video and no reply. If it were merged with the old one, the two images or
  // the reply target would still be there.
  const auto replaced = db->GetDraftLocalPart("did:plc:a", "3n6crjd54lf2k").value();
  ASSERT_EQ(replaced->media.size(), 1u);
  EXPECT_EQ(replaced->media[0].localRef, "video");
  EXPECT_EQ(replaced->replyUri, "");

  ASSERT_TRUE(db->DeleteDraftLocalPart("did:plc:a", "3n6crjd54lf2k").ok());
  EXPECT_EQ(db->GetDraftLocalPart("did:plc:a", "3n6crjd54lf2k").value(), std::nullopt);
  EXPECT_EQ(db->ListDraftLocalParts("did:plc:a")->size(), 1u);
  EXPECT_TRUE(db->DeleteDraftLocalPart("did:plc:a", "3n6crjd54lf2k").ok()) << "nothing left to delete";
  EXPECT_TRUE(db->GetDraftLocalPart("did:plc:b", "3n6crjd54lf2k").value().has_value()) << "another account's";

  ASSERT_TRUE(db->Close().ok());
  EXPECT_EQ(db->SaveDraftLocalPart("did:plc:a", "3n6crjd54lf2k", first, 1).error().text, "the session store is closed");
}

// An id has 13 characters from 2 to 7 and a to z, and its first goes no further than j. The
// accepted ids include the lowest and the highest. The refused ones are empty, 12 long, 14 long,
// begin with k, are in capitals, or hold a character outside the alphabet; the slash matters
// because an id must not be readable as a path.
TEST(DraftIds, AreTids) {
  for (const char* id : {"3n6crjd54lf2k", "2222222222222", "jzzzzzzzzzzzz"}) EXPECT_TRUE(IsDraftId(id)) << id;
  for (const char* id : {"", "3n6crjd54lf2", "3n6crjd54lf2kk", "kn6crjd54lf2k", "3N6CRJD54LF2K", "3n6crjd54lf2!",
                         "3n6crjd54l/2k"}) {
    EXPECT_FALSE(IsDraftId(id)) << id;
  }
}

TEST(PrepareDraft, WritesTheNetworksDraftAndKeepsTheMediaHere) {
  DraftContent content;
  content.posts = {"Primeiro", "Segundo", ""};
  content.lang = "pt";
  content.threadgate = "following";
  content.allowQuotes = false;
  // Media come in as data URLs, the form in which the composer's content carries them, and are
  // decoded while the draft is prepared.
  content.images = {{DataUrlOf("image/png", kDraftPngBytes), "Um quadrado"}, {DataUrlOf("image/jpeg", "jpeg"), ""}};
  content.quoteUri = "at://did:plc:q/app.bsky.feed.post/3kq";
  content.quoteCid = "bafyquoted";
  const auto prepared = PrepareDraft(content, "device-1");
  ASSERT_TRUE(prepared.ok()) << prepared.error().text;
  // The whole document is compared, so an extra field fails as well. Images and the quote go on
  // the first post, whatever the number of posts, and an empty post keeps its place. The images
  // are numbered from 1 in their order, and only those names are sent, not the bytes.
  EXPECT_EQ(prepared->draft, Json::parse(R"({
    "posts": [
      {"text": "Primeiro",
       "embedImages": [{"localRef": {"path": "image-1"}, "alt": "Um quadrado"}, {"localRef": {"path": "image-2"}, "alt": ""}],
       "embedRecords": [{"record": {"uri": "at://did:plc:q/app.bsky.feed.post/3kq", "cid": "bafyquoted"}}]},
      {"text": "Segundo"}, {"text": ""}],
    "deviceId": "device-1", "deviceName": "Lumo", "langs": ["pt"],
    "threadgateAllow": [{"$type": "app.bsky.feed.threadgate#followingRule"}],
    "postgateEmbeddingRules": [{"$type": "app.bsky.feed.postgate#disableRule"}]})"));
  ASSERT_EQ(prepared->local.media.size(), 2u);
  // The decoded bytes stay in the local part under the same names, in the same order as the
  // references. This match is what lets the draft be opened again with its pictures.
  EXPECT_EQ(prepared->local.media[0].content, kDraftPngBytes);
  EXPECT_EQ(prepared->local.media[0].mediaType, "image/png");
  EXPECT_EQ(prepared->local.media[1].localRef, "image-2");
  EXPECT_EQ(prepared->local.replyUri, "");
}

TEST(PrepareDraft, AVideoGoesByReferenceWithItsCaptionsKeptHereAndAReplyTargetStaysHere) {
  DraftContent content = OnePostDraft("Resposta");
  content.threadgate = "nobody";
  content.videoSource = DataUrlOf("video/mp4", "mp4 bytes");
  content.videoAlt = "Um vídeo";
  // The network's draft in this test has no entry for captions, so they are kept in the local part
  // alone, with their language beside the text.
  content.captions = {{"es", DataUrlOf("text/vtt", "WEBVTT\n\nuno")}};
  content.replyUri = "at://did:plc:p/app.bsky.feed.post/3kp";
  content.replyCid = "bafyparent";
  const auto prepared = PrepareDraft(content, "device-1");
  ASSERT_TRUE(prepared.ok()) << prepared.error().text;
  EXPECT_EQ(prepared->draft["posts"], Json::parse(R"([{"text": "Resposta",
    "embedVideos": [{"localRef": {"path": "video"}, "alt": "Um vídeo"}]}])"));
  EXPECT_EQ(prepared->draft["threadgateAllow"], Json::array()) << "nobody may reply: rules present and empty";
  EXPECT_FALSE(prepared->draft.contains("langs"));
  EXPECT_FALSE(prepared->draft.contains("postgateEmbeddingRules")) << "quotes allowed: no rule";
  ASSERT_EQ(prepared->local.media.size(), 2u);
  // The video comes first in the local part and its captions after it, numbered from 1.
  EXPECT_EQ(prepared->local.media[1].localRef, "caption-1");
  EXPECT_EQ(prepared->local.media[1].lang, "es");
  EXPECT_EQ(prepared->local.media[1].content, "WEBVTT\n\nuno");
  EXPECT_EQ(prepared->local.replyUri, content.replyUri);
  EXPECT_EQ(prepared->local.replyCid, "bafyparent");

  // An absent list of rules means that everyone may reply, while an empty list means nobody. The
  // field therefore has to be left out here, not written as empty.
  for (const char* everyone : {"", "everyone"}) {
    DraftContent open = OnePostDraft("x");
    open.threadgate = everyone;
    EXPECT_FALSE(PrepareDraft(open, "d")->draft.contains("threadgateAllow")) << everyone;
  }
}

TEST(PrepareDraft, RefusesWhatADraftCannotHoldInTheUsersWords) {
  // Declared before the table because the lambdas that use it capture it by reference.
  const std::string png = DataUrlOf("image/png", kDraftPngBytes);
  struct Case {
    const char* name;
    std::function<void(DraftContent&)> change;
    std::string refusal;
  };
  // Each case breaks one rule on a draft that is otherwise accepted. Counts and lengths go one
  // past the limit: 101 posts, 1001 characters, 5 images, 2001 characters of description. Numbers
  // in the messages start at 1, so the text added behind the first post is post 2. A plain file
  // path is refused both as an image and as a caption, since sources must be data URLs.
  const std::vector<Case> cases = {
      {"no post", [](DraftContent& c) { c.posts.clear(); }, "Um rascunho precisa de pelo menos um post."},
      {"101 posts", [](DraftContent& c) { c.posts.assign(101, "x"); }, "Um rascunho guarda no máximo 100 posts."},
      {"1001 characters", [](DraftContent& c) { c.posts.push_back(std::string(1001, 'a')); },
       "O post 2 do rascunho passa de 1000 caracteres."},
      {"a language that is none", [](DraftContent& c) { c.lang = "pt br"; }, "O idioma do rascunho não é válido."},
      {"an unknown reply gate", [](DraftContent& c) { c.threadgate = "amigos"; },
       "A escolha de quem pode responder não é válida."},
      {"five images", [&](DraftContent& c) { c.images.assign(5, {png, ""}); }, "Um rascunho guarda no máximo 4 imagens."},
      {"a file path", [](DraftContent& c) { c.images = {{"/etc/passwd", ""}}; }, "A imagem 1 do rascunho não pôde ser lida."},
      {"a video as an image", [&](DraftContent& c) { c.images = {{png, ""}, {DataUrlOf("video/mp4", "v"), ""}}; },
       "A imagem 2 do rascunho não pôde ser lida."},
      {"a long description", [&](DraftContent& c) { c.images = {{png, std::string(2001, 'd')}}; },
       "A descrição da imagem 1 passa de 2000 caracteres."},
      {"images and a video", [&](DraftContent& c) { c.images = {{png, ""}}; c.videoSource = DataUrlOf("video/mp4", "v"); },
       "Um rascunho leva imagens ou um vídeo, não os dois."},
      {"a picture as the video", [&](DraftContent& c) { c.videoSource = png; },
       "O arquivo do vídeo do rascunho não pôde ser lido."},
      {"captions without a video", [](DraftContent& c) { c.captions = {{"pt", DataUrlOf("text/vtt", "WEBVTT")}}; },
       "As legendas de um rascunho vão com um vídeo."},
      {"a caption from a file",
       [](DraftContent& c) { c.videoSource = DataUrlOf("video/mp4", "v"); c.captions = {{"pt", "/etc/passwd"}}; },
       "As legendas do rascunho não puderam ser lidas."},
      {"a caption in no language",
       [](DraftContent& c) { c.videoSource = DataUrlOf("video/mp4", "v"); c.captions = {{"", DataUrlOf("text/vtt", "WEBVTT")}}; },
       "Legenda 1: o idioma não é válido."},
      {"a quote and a reply", [](DraftContent& c) { c.quoteUri = "at://did:plc:q/app.bsky.feed.post/1"; c.quoteCid = "b";
         // Both targets are well formed with a cid each, so it is their being together that is
         // refused.
         c.replyUri = "at://did:plc:p/app.bsky.feed.post/1"; c.replyCid = "b"; },
       "Um rascunho cita um post ou responde a um, não os dois."},
      {"a quote of a profile", [](DraftContent& c) { c.quoteUri = "at://did:plc:q/app.bsky.actor.profile/self"; c.quoteCid = "b"; },
       "O post citado do rascunho não é válido."},
      {"a reply without its cid", [](DraftContent& c) { c.replyUri = "at://did:plc:p/app.bsky.feed.post/1"; },
       "O post respondido do rascunho não é válido."},
  };
  for (const Case& each : cases) {
    DraftContent content = OnePostDraft("texto");
    each.change(content);
    const auto prepared = PrepareDraft(content, "d");
    ASSERT_FALSE(prepared.ok()) << each.name;
    EXPECT_EQ(prepared.error().text, each.refusal) << each.name;
  }
  DraftContent longest = OnePostDraft(std::string(1000, 'a'));
  // The long post stays first and 99 short ones are added, which puts the draft exactly on both
  // limits.
  longest.posts.resize(100, "x");
  EXPECT_TRUE(PrepareDraft(longest, "d").ok()) << "100 posts, one of 1000 characters";
}

// A draft view as getDrafts gives it, read back.
std::optional<DraftDTO> ReadDraftView(const std::string& view, const DraftLocalSummary* local = nullptr) {
  // The document lives only until the return, so the draft given back must not point into it. A
  // null local summary stands for a draft of which this device keeps nothing.
  auto document = JsonDocument::Parse(view);
  EXPECT_TRUE(document.ok());
  return DraftFromView(document->Root(), "device-1", local);
}

TEST(DraftFromView, ReadsEveryFieldTheComposerOpens) {
  // The summary knows image-1 alone, while the view below refers to image-1 and image-2; that is
  // where the one missing medium in the expected text comes from.
  const DraftLocalSummary local{"3n6crjd54lf2k", "at://did:plc:p/app.bsky.feed.post/1", "bafyparent", {"image-1"}, 10};
  const auto draft = ReadDraftView(R"({"id": "3n6crjd54lf2k", "createdAt": "2027-01-04T10:00:00.000Z", "updatedAt": "2027-01-04T11:00:00.000Z",
    "draft": {"deviceId": "device-1", "langs": ["es", "en"], "threadgateAllow": [{"$type": "app.bsky.feed.threadgate#mentionRule"}],
      "postgateEmbeddingRules": [{"$type": "app.bsky.feed.postgate#disableRule"}],
      "posts": [{"text": "Um", "embedImages": [{"localRef": {"path": "image-1"}, "alt": "A"}, {"localRef": {"path": "image-2"}}],
                 "embedRecords": [{"record": {"uri": "at://did:plc:q/app.bsky.feed.post/2", "cid": "bafyq"}}]},
                {"text": "Dois"}, {"nottext": 1}]}})",
                          &local);
  ASSERT_TRUE(draft);
  // The first of the two languages is taken. A post without a text becomes an empty one and a
  // missing description an empty text, so positions do not shift. The reply target is not in the
  // view and comes from the local summary. The draft counts as saved here because its deviceId is
  // the one passed in.
  EXPECT_EQ(ToJsonText(*draft), R"({"id":"3n6crjd54lf2k","posts":["Um","Dois",""],"lang":"es","threadgate":"mentioned","allowQuotes":false,)"
                                R"("images":[{"localRef":"image-1","alt":"A"},{"localRef":"image-2","alt":""}],"videoRef":"",)"
                                R"("videoAlt":"","quoteUri":"at://did:plc:q/app.bsky.feed.post/2","quoteCid":"bafyq",)"
                                R"("replyUri":"at://did:plc:p/app.bsky.feed.post/1","replyCid":"bafyparent",)"
                                R"("createdAt":"2027-01-04T10:00:00.000Z","updatedAt":"2027-01-04T11:00:00.000Z",)"
                                R"("savedHere":true,"mediaMissing":1})");
}

TEST(DraftFromView, TakesWhatAnotherClientWroteWithoutTrustingIt) {
  struct Case {
    const char* view;
    std::string threadgate;
    std::vector<std::string> posts;
    bool savedHere;
    int64_t mediaMissing;
  };
  // A missing or wrongly typed part falls back to a usable value. With no posts, or with posts
  // that are not a list, there is still one empty post for the composer to show. No rules at all
  // give "everyone" and an empty list gives "nobody". The last two cases refer to media with no
  // local part: whether the draft was saved here depends on the device id alone, and the medium
  // counts as missing either way.
  const std::vector<Case> cases = {
      {R"({"id":"3n6crjd54lf2k","draft":{"posts":[{"text":"a"}]}})", "everyone", {"a"}, false, 0},
      {R"({"id":"3n6crjd54lf2k","draft":{"posts":[],"threadgateAllow":[]}})", "nobody", {""}, false, 0},
      {R"({"id":"3n6crjd54lf2k","draft":{"posts":"x","threadgateAllow":[{"$type":"app.bsky.feed.threadgate#followingRule"}]}})",
       "following", {""}, false, 0},
      // Rules the composer cannot show: nobody, which lets no one more reply.
      {R"({"id":"3n6crjd54lf2k","draft":{"posts":[{"text":1}],"threadgateAllow":[{"$type":"app.bsky.feed.threadgate#followerRule"}]}})",
       "nobody", {""}, false, 0},
      {R"({"id":"3n6crjd54lf2k","draft":{"threadgateAllow":[{"$type":"app.bsky.feed.threadgate#mentionRule"},
          {"$type":"app.bsky.feed.threadgate#followingRule"}]}})", "nobody", {""}, false, 0},
      {R"({"id":"3n6crjd54lf2k","draft":{"deviceId":"elsewhere","posts":[{"text":"b","embedVideos":[{"localRef":{"path":"/tmp/v.mp4"}}]}]}})",
       "everyone", {"b"}, false, 1},
      {R"({"id":"3n6crjd54lf2k","draft":{"deviceId":"device-1","posts":[{"text":"c","embedImages":[{"localRef":{"path":"image-1"}}]}]}})",
       "everyone", {"c"}, true, 1},
  };
  for (const Case& each : cases) {
    const auto draft = ReadDraftView(each.view);
    ASSERT_TRUE(draft) << each.view;
    EXPECT_EQ(draft->threadgate, each.threadgate) << each.view;
    EXPECT_EQ(draft->posts, each.posts) << each.view;
    EXPECT_EQ(draft->savedHere, each.savedHere) << each.view;
    EXPECT_EQ(draft->mediaMissing, each.mediaMissing) << each.view;
  }
  // Quotes are refused by the disable rule alone.
  EXPECT_TRUE(ReadDraftView(R"({"id":"3n6crjd54lf2k","draft":{"postgateEmbeddingRules":[{"$type":"x#other"}]}})")->allowQuotes);
  EXPECT_TRUE(ReadDraftView(R"({"id":"3n6crjd54lf2k","draft":{"postgateEmbeddingRules":"x"}})")->allowQuotes);
  // The disable rule counts wherever it stands in the list, here behind one that is not known.
  EXPECT_FALSE(ReadDraftView(R"({"id":"3n6crjd54lf2k","draft":{"postgateEmbeddingRules":[{"$type":"x#other"},
      {"$type":"app.bsky.feed.postgate#disableRule"}]}})")->allowQuotes);
  // No id, an id that is not a draft id, an id that is a number, and a view that is not an object:
  // none can be saved or deleted by name later, so no draft is given back.
  for (const char* unnamed : {R"({"draft":{"posts":[{"text":"a"}]}})", R"({"id":"../etc","draft":{}})", R"({"id":7})", "[]"}) {
    EXPECT_FALSE(ReadDraftView(unnamed)) << unnamed;
  }
}

TEST(DraftFromView, ReadsAtMostWhatADraftMayHold) {
  std::string posts;
  // The comma goes before every item but the first, which keeps the list valid JSON.
  for (int i = 0; i < 150; ++i) posts += std::string(i ? "," : "") + R"({"text":"p"})";
  std::string images;
  for (int i = 0; i < 9; ++i) images += std::string(i ? "," : "") + R"({"localRef":{"path":"image-1"}})";
  // One post with nine images goes before the 150 others, so 151 posts come in. Reading cuts them
  // to 100 and the images to 4, the same limits at which PrepareDraft refuses; a view from
  // elsewhere is shortened where the user's own content is turned down.
  const auto draft = ReadDraftView(R"({"id":"3n6crjd54lf2k","draft":{"posts":[{"text":"p","embedImages":[)" + images + "]}," + posts + "]}}");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->posts.size(), 100u);
  EXPECT_EQ(draft->images.size(), 4u);
}

TEST(DraftMedia, ComeBackAsDataUrlsByKind) {
  const DraftLocalPart part{"", "", {{"image-1", "image/png", "", kDraftPngBytes}, {"video", "video/mp4", "", "mp4"},
                                     {"caption-1", "text/vtt", "pt", "WEBVTT"}}};
  // Images and videos keep their reference, so the page can match them to the entries of the
  // draft. Captions carry their language instead. The encoded texts need no padding: 3 bytes of
  // "mp4" give 4 characters and 6 bytes of "WEBVTT" give 8.
  EXPECT_EQ(ToJsonText(MediaOfLocalPart(part)),
            R"({"images":[{"localRef":"image-1","source":")" + DataUrlOf("image/png", kDraftPngBytes) +
                R"("}],"videos":[{"localRef":"video","source":"data:video/mp4;base64,bXA0"}],)"
                R"("captions":[{"lang":"pt","source":"data:text/vtt;base64,V0VCVlRU"}]})");
}

TEST(DraftService, RefusesBeforeSendingAnything) {
  testing::FakeSignedIn<> me;
  DraftService drafts(me.manager, *me.db);
  EXPECT_EQ(drafts.SaveDraft("../../x", OnePostDraft("a")).error().text, "O rascunho indicado não é válido.");
  // An empty id means a new draft when saving, so this call gets past the check of the id and is
  // refused for its content. Deleting and fetching media need an existing draft, and there an
  // empty id is refused as well.
  EXPECT_EQ(drafts.SaveDraft("", OnePostDraft(std::string(1001, 'a'))).error().text,
            "O post 1 do rascunho passa de 1000 caracteres.");
  EXPECT_EQ(drafts.DeleteDraft("3n6crjd54lf2").error().text, "O rascunho indicado não é válido.");
  EXPECT_EQ(drafts.GetDraftMedia("").error().text, "O rascunho indicado não é válido.");
  // The fake transport records what is sent, so an empty list for each method shows that the
  // refusals came before any request and not from a server's answer.
  for (const char* nsid : {"app.bsky.draft.createDraft", "app.bsky.draft.updateDraft", "app.bsky.draft.getDrafts",
                           "app.bsky.draft.deleteDraft"}) {
    EXPECT_TRUE(me.transport->RequestsTo(nsid).empty()) << nsid;
  }
  EXPECT_EQ(ToJsonText(*drafts.GetDraftMedia("3n6crjd54lf2k")), R"({"images":[],"videos":[],"captions":[]})")
      << "nothing kept for a draft: no media, no error";
}

}  // namespace
}  // namespace lumo
