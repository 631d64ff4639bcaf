/*
 * Turns the composer's drafts into what the network and this computer keep, and back into what the
 * page shows. PrepareDraft checks the posts, choices and targets, then has the media decoded into
 * the local part while the JSON gets only references such as "image-1" or "video". Those
 * references tie the two halves together: DraftFromView looks them up among the ones held here to
 * count missing media, and MediaOfLocalPart sorts the stored files by them. No state is kept
 * between calls, and a refused draft yields only an error.
 */
#include "services/post/draft_records.h"

#include <algorithm>
#include <utility>

#include "services/media/media.h"
#include "services/post/post_parts.h"
#include "util/at_uri.h"

namespace lumo {

using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

// What the network takes of a draft.
constexpr size_t kMostDraftPosts = 100;
// The network counts graphemes (at most 1000 a post, 2000 a description):
// counting code points, of which a grapheme has one or more, never lets
// through a text it would refuse (nor one past its 10,000 bytes a post).
constexpr size_t kMostDraftTextCharacters = 1000;
constexpr size_t kMostAltCharacters = 2000;
// PrepareDraft refuses a fifth picture, while DraftFromView quietly drops it. The refusal text
// spells out the 4 itself, so the two change together.
constexpr size_t kMostDraftImages = 4;
// An address or a content identifier is a few hundred bytes at most.
constexpr size_t kMostReferenceBytes = 2048;

constexpr char kDeviceName[] = "Lumo";
// One fixed name is enough because a draft has at most one video. Stored parts carry it, and
// MediaOfLocalPart would hand an old video back as a picture if the name changed.
constexpr char kVideoRef[] = "video";

// Counted from 1, so the first picture is "image-1". The name must neither equal kVideoRef nor
// begin with the caption prefix, since MediaOfLocalPart takes whatever matches neither for a
// picture.
std::string ImageRef(size_t number) { return "image-" + std::to_string(number); }
constexpr char kCaptionRefPrefix[] = "caption-";

// Caption references live only in the local part and never enter the network's draft, so
// DraftFromView cannot count a missing caption.
std::string CaptionRef(size_t number) { return kCaptionRefPrefix + std::to_string(number); }

// Counts the bytes that do not continue a UTF-8 sequence, those not of the form 10xxxxxx: "é" is
// C3 A9, where C3 counts and A9 does not, giving 1.
size_t CodePoints(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Only the list must not be empty; a post's text may be. FirstPost relies on this when it takes
// the front post. A text of exactly 1000 code points passes and 1001 is refused, with the post
// numbered from 1.
Status CheckPosts(const std::vector<std::string>& posts) {
  if (posts.empty()) return Error{"Um rascunho precisa de pelo menos um post."};
  if (posts.size() > kMostDraftPosts) return Error{"Um rascunho guarda no máximo 100 posts."};
  for (size_t i = 0; i < posts.size(); ++i) {
    if (CodePoints(posts[i]) > kMostDraftTextCharacters) {
      return Error{"O post " + std::to_string(i + 1) + " do rascunho passa de 1000 caracteres."};
    }
  }
  return {};
}

Status CheckChoices(const DraftContent& content) {
  if (!content.lang.empty() && !IsLanguageTag(content.lang)) return Error{"O idioma do rascunho não é válido."};
  // The empty string stands for no choice made. A value added here must also be known to
  // AllowRulesFor and ChoiceOfAllowRules, which write it to the draft and read it back.
  static const char* const kChoices[] = {"", "everyone", "nobody", "following", "mentioned"};
  if (std::find(std::begin(kChoices), std::end(kChoices), content.threadgate) == std::end(kChoices)) {
    return Error{"A escolha de quem pode responder não é válida."};
  }
  return {};
}

// A post named by an AT URI of a post and its content identifier, both or
// neither given.
Status CheckPostReference(const std::string& uri, const std::string& cid, const char* which) {
  if (uri.empty() && cid.empty()) return {};
  const auto parts = ParseAtUri(uri);
  // The collection test keeps out addresses of other records, such as a profile or a list. An
  // address given without its content identifier is refused here too.
  if (!parts || parts->collection != "app.bsky.feed.post" || parts->rkey.empty() || cid.empty() ||
      uri.size() > kMostReferenceBytes || cid.size() > kMostReferenceBytes) {
    return Error{std::string("O post ") + which + " do rascunho não é válido."};
  }
  return {};
}

// Quote and reply exclude each other, so at most one of the two references below has an address to
// check.
Status CheckTargets(const DraftContent& content) {
  if (!content.quoteUri.empty() && !content.replyUri.empty()) {
    return Error{"Um rascunho cita um post ou responde a um, não os dois."};
  }
  if (auto quote = CheckPostReference(content.quoteUri, content.quoteCid, "citado"); !quote.ok()) return quote;
  return CheckPostReference(content.replyUri, content.replyCid, "respondido");
}

Status CheckAlt(const std::string& alt, const std::string& what) {
  if (CodePoints(alt) > kMostAltCharacters) return Error{"A descrição " + what + " passa de 2000 caracteres."};
  return {};
}

// A picture or video from the page, as a data URL whose type is of `kind`
// ("image/" or "video/").
Result<DraftMedia> DecodedMedium(const std::string& source, const char* kind, const std::string& what,
                                 std::string localRef) {
  // Every failure below gives this one message, whether the source is no data URL, is too large or
  // has the wrong type.
  const std::string unreadable = what + " do rascunho não pôde ser lida.";
  if (!CheckMediaFrom(MediaFrom::kDataUrlsOnly, source).ok()) return Error{unreadable};
  auto decoded = DecodeDataUrl(source, kMaxMediaBytes);
  // The type comes from the data URL itself, so a "video/mp4" handed over as a picture is refused
  // here.
  if (!decoded.ok() || !decoded->mediaType.starts_with(kind)) return Error{unreadable};
  // The empty field is the language, which only captions fill.
  return DraftMedia{std::move(localRef), std::move(decoded->mediaType), "", std::move(decoded->bytes)};
}

// Builds the references and the local media in step: the second picture is "image-2" in both. A
// refusal midway leaves the earlier pictures in `media`, which PrepareDraft then discards with the
// rest.
Result<Json> ImageRefs(const DraftContent& content, std::vector<DraftMedia>& media) {
  if (content.images.size() > kMostDraftImages) return Error{"Um rascunho guarda no máximo 4 imagens."};
  Json refs = Json::array();
  for (size_t i = 0; i < content.images.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    if (auto alt = CheckAlt(content.images[i].alt, "da imagem " + number); !alt.ok()) return alt.error();
    auto medium = DecodedMedium(content.images[i].source, "image/", "A imagem " + number, ImageRef(i + 1));
    if (!medium.ok()) return medium.error();
    // The reference must be copied into the JSON before the next statement moves the medium away.
    refs.push_back(Json{{"localRef", Json{{"path", medium->localRef}}}, {"alt", content.images[i].alt}});
    media.push_back(std::move(medium).value());
  }
  return refs;
}

Result<Json> VideoRefs(const DraftContent& content, std::vector<DraftMedia>& media) {
  if (auto alt = CheckAlt(content.videoAlt, "do vídeo"); !alt.ok()) return alt.error();
  auto medium = DecodedMedium(content.videoSource, "video/", "O vídeo", kVideoRef);
  // "O vídeo … lida" would not agree: the refusal is said of the file.
  if (!medium.ok()) return Error{"O arquivo do vídeo do rascunho não pôde ser lido."};
  // Each source is checked before ReadCaptions reads them, so captions, like the other media, come
  // from data URLs only.
  for (const CaptionSource& caption : content.captions) {
    if (!CheckMediaFrom(MediaFrom::kDataUrlsOnly, caption.source).ok()) {
      return Error{"As legendas do rascunho não puderam ser lidas."};
    }
  }
  auto files = ReadCaptions(content.captions);
  if (!files.ok()) return files.error();
  Json refs = Json::array({Json{{"localRef", Json{{"path", kVideoRef}}}, {"alt", content.videoAlt}}});
  media.push_back(std::move(medium).value());
  // Languages are matched to files by position, so ReadCaptions has to return one file per caption
  // in the order given.
  for (size_t i = 0; i < files->size(); ++i) {
    media.push_back({CaptionRef(i + 1), "text/vtt", content.captions[i].lang, std::move((*files)[i])});
  }
  return refs;
}

// The first post of the network's draft: its text, its media's references
// and the quoted post.
Result<Json> FirstPost(const DraftContent& content, std::vector<DraftMedia>& media) {
  if (!content.images.empty() && !content.videoSource.empty()) {
    return Error{"Um rascunho leva imagens ou um vídeo, não os dois."};
  }
  // Captions are read only along with a video; without this refusal they would be dropped
  // silently.
  if (content.videoSource.empty() && !content.captions.empty()) {
    return Error{"As legendas de um rascunho vão com um vídeo."};
  }
  // Taking the front post needs a non-empty list, which CheckPosts has already ensured.
  Json post{{"text", content.posts.front()}};
  if (!content.images.empty()) {
    auto images = ImageRefs(content, media);
    if (!images.ok()) return images.error();
    post["embedImages"] = std::move(*images);
  } else if (!content.videoSource.empty()) {
    auto videos = VideoRefs(content, media);
    if (!videos.ok()) return videos.error();
    post["embedVideos"] = std::move(*videos);
  }
  if (!content.quoteUri.empty()) {
    post["embedRecords"] = Json::array({Json{{"record", Json{{"uri", content.quoteUri}, {"cid", content.quoteCid}}}}});
  }
  return post;
}

// The first element of a list, or nothing.
JsonView FirstItem(JsonView list) {
  // Returns on the first pass. For an empty list DraftFromView reads on from the default view
  // without testing it, and takes an empty videoRef to mean no video.
  for (JsonView each : list) return each;
  return JsonView();
}

}  // namespace

bool IsDraftId(const std::string& id) {
  constexpr std::string_view kAlphabet = "234567abcdefghijklmnopqrstuvwxyz";
  // Thirteen characters of 5 bits make 65, one more than the 64-bit value has, so the first may
  // only be one of the lowest 16, "2" to "j". An identifier starting with "k" is refused. The
  // length is tested first so that id[0] exists.
  if (id.size() != 13 || kAlphabet.substr(0, 16).find(id[0]) == std::string_view::npos) return false;
  return std::all_of(id.begin(), id.end(), [&](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

// The checks on text and choices come first, so a draft refused for them costs no media decoding.
Result<PreparedDraft> PrepareDraft(const DraftContent& content, const std::string& deviceId) {
  if (auto posts = CheckPosts(content.posts); !posts.ok()) return posts.error();
  if (auto choices = CheckChoices(content); !choices.ok()) return choices.error();
  if (auto targets = CheckTargets(content); !targets.ok()) return targets.error();
  PreparedDraft prepared;
  auto first = FirstPost(content, prepared.local.media);
  if (!first.ok()) return first.error();
  Json posts = Json::array({std::move(*first)});
  // Only the first post carries media or a quote; the others are text alone.
  for (size_t i = 1; i < content.posts.size(); ++i) posts.push_back(Json{{"text", content.posts[i]}});
  prepared.draft = Json{{"posts", std::move(posts)}, {"deviceId", deviceId}, {"deviceName", kDeviceName}};
  if (!content.lang.empty()) prepared.draft["langs"] = Json::array({content.lang});
  if (auto rules = AllowRulesFor(content.threadgate)) prepared.draft["threadgateAllow"] = std::move(*rules);
  // Only the ban on quotes is written down. A draft without the rule allows them, and
  // DraftFromView reads it the same way.
  if (!content.allowQuotes) {
    prepared.draft["postgateEmbeddingRules"] = Json::array({Json{{"$type", kDisableQuotesRule}}});
  }
  prepared.local.replyUri = content.replyUri;
  prepared.local.replyCid = content.replyCid;
  return prepared;
}

std::optional<DraftDTO> DraftFromView(JsonView view, const std::string& deviceId, const DraftLocalSummary* local) {
  DraftDTO dto;
  dto.id = Text(view, "id");
  if (!IsDraftId(dto.id)) return std::nullopt;
  const JsonView draft = Member(view, "draft");
  for (JsonView post : Items(draft, "posts")) {
    // Posts past the limit are dropped rather than making the draft unreadable.
    if (dto.posts.size() == kMostDraftPosts) break;
    dto.posts.push_back(Text(post, "text"));
  }
  // A draft holds one post at least; an empty one is still opened.
  if (dto.posts.empty()) dto.posts.emplace_back();
  const JsonView first = FirstItem(Items(draft, "posts"));
  for (JsonView image : Items(first, "embedImages")) {
    if (dto.images.size() == kMostDraftImages) break;
    dto.images.push_back({Text(Member(image, "localRef"), "path"), Text(image, "alt")});
  }
  const JsonView video = FirstItem(Items(first, "embedVideos"));
  dto.videoRef = Text(Member(video, "localRef"), "path");
  dto.videoAlt = Text(video, "alt");
  const JsonView quoted = Member(FirstItem(Items(first, "embedRecords")), "record");
  dto.quoteUri = Text(quoted, "uri");
  dto.quoteCid = Text(quoted, "cid");
  dto.lang = std::string(FirstItem(Items(draft, "langs")).TextView());
  dto.threadgate = ChoiceOfAllowRules(Member(draft, "threadgateAllow"));
  for (JsonView rule : Items(draft, "postgateEmbeddingRules")) {
    if (Text(rule, "$type") == kDisableQuotesRule) dto.allowQuotes = false;
  }
  dto.createdAt = Text(view, "createdAt");
  dto.updatedAt = Text(view, "updatedAt");
  // Without the test for an empty deviceId, a draft that names no device would compare equal and
  // pass as saved here.
  dto.savedHere = !deviceId.empty() && Text(draft, "deviceId") == deviceId;
  // Gathers the references the draft names and counts those not held here. With "image-1" and
  // "image-2" named and only "image-1" held, mediaMissing is 1; with no local part it is 2.
  std::vector<std::string> named;
  for (const DraftImageDTO& image : dto.images) named.push_back(image.localRef);
  if (!dto.videoRef.empty()) named.push_back(dto.videoRef);
  for (const std::string& ref : named) {
    const bool held = local != nullptr && std::find(local->mediaRefs.begin(), local->mediaRefs.end(), ref) !=
                                               local->mediaRefs.end();
    if (!held) ++dto.mediaMissing;
  }
  if (local != nullptr) {
    dto.replyUri = local->replyUri;
    dto.replyCid = local->replyCid;
  }
  return dto;
}

DraftMediaDTO MediaOfLocalPart(const DraftLocalPart& part) {
  DraftMediaDTO media;
  for (const DraftMedia& each : part.media) {
    std::string source = DataUrlOf(each.mediaType, each.content);
    // The reference alone decides the group, not the media type, and the stored order is kept
    // within each group.
    if (each.localRef.starts_with(kCaptionRefPrefix)) {
      media.captions.push_back({each.lang, std::move(source)});
    } else if (each.localRef == kVideoRef) {
      media.videos.push_back({each.localRef, std::move(source)});
    } else {
      media.images.push_back({each.localRef, std::move(source)});
    }
  }
  return media;
}

}  // namespace lumo
