// SocialService: the account's preferences, read and summarised for the
// page, and the changes that rewrite the list keeping every other object.
#include "services/social/social.h"

#include <algorithm>
#include <map>

#include "services/feed/feed.h"
#include "services/feed/post_view.h"

namespace lumo {

using json_read::IsText;
using json_read::IsType;
using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr char kGetPreferences[] = "app.bsky.actor.getPreferences";
constexpr char kPutPreferences[] = "app.bsky.actor.putPreferences";
constexpr char kAdultContentPref[] = "app.bsky.actor.defs#adultContentPref";
constexpr char kContentLabelPref[] = "app.bsky.actor.defs#contentLabelPref";
constexpr char kMutedWordsPref[] = "app.bsky.actor.defs#mutedWordsPref";
constexpr char kSavedFeedsPrefV2[] = "app.bsky.actor.defs#savedFeedsPrefV2";
constexpr char kThreadViewPref[] = "app.bsky.actor.defs#threadViewPref";

// The texts of an array, in order; anything else in it is skipped.
std::vector<std::string> Texts(const Json& array) {
  std::vector<std::string> texts;
  if (!array.is_array()) return texts;
  for (const Json& each : array) {
    if (each.is_string()) texts.push_back(each.get<std::string>());
  }
  return texts;
}

PreferencesDTO Summarise(const Json& list) {
  PreferencesDTO preferences;
  for (const Json& object : list) {
    if (IsType(object, kAdultContentPref)) {
      preferences.adultContentEnabled = Member(object, "enabled") == true;
    } else if (IsType(object, kContentLabelPref)) {
      Append(preferences.contentFilters,
             ContentFilterDTO{Text(object, "labelerDid"), Text(object, "label"),
                              Text(object, "visibility")});
    } else if (IsType(object, kMutedWordsPref)) {
      for (const Json& item : Items(object, "items")) {
        Append(preferences.mutedWords,
               MutedWordDTO{Text(item, "value"), Texts(Member(item, "targets"))});
      }
    } else if (IsType(object, kSavedFeedsPrefV2)) {
      for (const Json& item : Items(object, "items")) {
        Append(preferences.savedFeeds, Text(item, "value"));
        if (Member(item, "pinned") == true) Append(preferences.pinnedFeeds, Text(item, "value"));
      }
    } else if (IsType(object, kThreadViewPref)) {
      const Json& sort = Member(object, "sort");
      if (sort.is_string()) preferences.threadSort = sort.get<std::string>();
    }
  }
  return preferences;
}

// Gives every object of `type` a new `key` where it stands, keeping its
// other fields; a list without such an object gets one at the end, holding
// only `$type` and `key`.
void ChangeEvery(Json& list, const char* type, const char* key,
                 const std::function<Json(const Json& object)>& valueFor) {
  bool found = false;
  for (Json& object : list) {
    if (!IsType(object, type)) continue;
    Json value = valueFor(object);
    object[key] = std::move(value);
    found = true;
  }
  if (!found) {
    Json added = Json::object();
    added["$type"] = type;
    added[key] = valueFor(Json::object());
    list.push_back(std::move(added));
  }
}

// Muted words: a word already stored keeps its stored item (the first one
// with that value, in any muted-words object); any other word is muted in
// post content and tags.
Json MutedWordItems(const Json& list, const std::vector<std::string>& words) {
  std::map<std::string, const Json*> stored;
  for (const Json& object : list) {
    if (!IsType(object, kMutedWordsPref)) continue;
    for (const Json& item : Items(object, "items")) {
      const Json& value = Member(item, "value");
      if (value.is_string()) stored.emplace(value.get<std::string>(), &item);
    }
  }
  Json items = Json::array();
  for (const std::string& word : words) {
    auto found = stored.find(word);
    if (found != stored.end()) {
      items.push_back(*found->second);
      continue;
    }
    Json item = Json::object();
    item["value"] = word;
    item["targets"] = Json::array({"content", "tag"});
    items.push_back(std::move(item));
  }
  return items;
}

// Every id of every saved entry, so that new ids stay clear of them.
std::set<std::string> SavedFeedIdsIn(const Json& list) {
  std::set<std::string> ids;
  for (const Json& object : list) {
    if (!IsType(object, kSavedFeedsPrefV2)) continue;
    for (const Json& item : Items(object, "items")) {
      const Json& id = Member(item, "id");
      if (id.is_string()) ids.insert(id.get<std::string>());
    }
  }
  return ids;
}

// The saved entries of one saved-feeds object: its entries that are not
// feeds, unchanged and first, then one feed entry per saved URI in the
// saved order. A stored feed entry is reused once, with only `pinned`
// changed; a URI without one gets a new entry.
Json SavedFeedItems(const Json& storedItems, const std::set<std::string>& pinned,
                    const std::vector<std::string>& saved, SavedFeedIds& ids) {
  Json items = Json::array();
  std::vector<const Json*> storedFeeds;
  for (const Json& item : storedItems) {
    if (Text(item, "type") == "feed") {
      storedFeeds.push_back(&item);
    } else {
      items.push_back(item);
    }
  }
  for (const std::string& uri : saved) {
    const bool isPinned = pinned.count(uri) != 0;
    auto reused = std::find_if(storedFeeds.begin(), storedFeeds.end(), [&](const Json* item) {
      return item != nullptr && IsText(Member(*item, "value"), uri);
    });
    if (reused != storedFeeds.end()) {
      Json item = **reused;
      item["pinned"] = isPinned;
      items.push_back(std::move(item));
      *reused = nullptr;
      continue;
    }
    Json item = Json::object();
    item["id"] = ids.Next();
    item["type"] = "feed";
    item["value"] = uri;
    item["pinned"] = isPinned;
    items.push_back(std::move(item));
  }
  return items;
}

// A filter names a stored content-label object with the same label and the
// same labeller, where an absent and an empty labeller are the same.
bool Names(const ContentFilterDTO& filter, const Json& object) {
  return IsType(object, kContentLabelPref) && IsText(Member(object, "label"), filter.label) &&
         Text(object, "labelerDid") == filter.labelerDid;
}

bool NamedByAny(const std::vector<ContentFilterDTO>& filters, const Json& object) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const ContentFilterDTO& filter) { return Names(filter, object); });
}

Json ContentLabelObject(const ContentFilterDTO& filter) {
  Json object = Json::object();
  object["$type"] = kContentLabelPref;
  object["label"] = filter.label;
  object["visibility"] = filter.visibility;
  if (!filter.labelerDid.empty()) object["labelerDid"] = filter.labelerDid;
  return object;
}

// The list without the objects that `drop` picks, the others in order.
Json Without(Json list, const std::function<bool(const Json& object)>& drop) {
  Json kept = Json::array();
  for (Json& object : list) {
    if (!drop(object)) kept.push_back(std::move(object));
  }
  return kept;
}

}  // namespace

SavedFeedIds::SavedFeedIds(std::time_t now, std::set<std::string> taken)
    : taken_(std::move(taken)) {
  std::tm local{};
  localtime_r(&now, &local);
  char digits[16];
  std::strftime(digits, sizeof digits, "%Y%m%d%H%M%S", &local);
  stamp_ = digits;
}

std::string SavedFeedIds::Next() {
  std::string id = "feed-" + stamp_;
  for (int n = 2; taken_.count(id) != 0; ++n) id = "feed-" + stamp_ + "-" + std::to_string(n);
  taken_.insert(id);
  return id;
}

Result<PreferencesDTO> SocialService::GetPreferences() {
  return clientMgr_.WithClientResult<PreferencesDTO>(
      [&](const AtpClient& client) -> Result<PreferencesDTO> {
        auto answer = client.Query(kGetPreferences);
        if (!answer.ok()) return answer.error();
        return Summarise(Items(*answer, "preferences"));
      });
}

Status SocialService::RewritePreferences(const std::function<Json(Json list)>& rule) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    auto answer = client.Query(kGetPreferences);
    if (!answer.ok()) return answer.error();
    // Read as "no preferences", an answer without the list would have the
    // write drop every preference the rule does not set.
    if (!answer->is_object() || !Member(*answer, "preferences").is_array()) {
      return Error{"the account server's preferences came without their list: nothing was changed"};
    }
    Json input = Json::object();
    input["preferences"] = rule(Items(*answer, "preferences"));
    auto written = client.Procedure(kPutPreferences, input);
    if (!written.ok()) return written.error();
    return {};
  });
}

Status SocialService::UpdateMutedWords(const std::vector<std::string>& words) {
  return RewritePreferences([&](Json list) {
    const Json items = MutedWordItems(list, words);
    ChangeEvery(list, kMutedWordsPref, "items", [&](const Json&) { return items; });
    return list;
  });
}

Status SocialService::UpdateAdultContentEnabled(bool enabled) {
  return RewritePreferences([&](Json list) {
    ChangeEvery(list, kAdultContentPref, "enabled", [&](const Json&) { return Json(enabled); });
    return list;
  });
}

Status SocialService::UpdateThreadPreferences(const std::string& sort,
                                              bool /*prioritizeFollowed*/) {
  return RewritePreferences([&](Json list) {
    ChangeEvery(list, kThreadViewPref, "sort", [&](const Json&) { return Json(sort); });
    return list;
  });
}

Status SocialService::UpdateSavedFeeds(const std::vector<std::string>& pinned,
                                       const std::vector<std::string>& saved) {
  const std::set<std::string> pinnedSet(pinned.begin(), pinned.end());
  return RewritePreferences([&](Json list) {
    SavedFeedIds ids(std::time(nullptr), SavedFeedIdsIn(list));
    ChangeEvery(list, kSavedFeedsPrefV2, "items", [&](const Json& object) {
      return SavedFeedItems(Items(object, "items"), pinnedSet, saved, ids);
    });
    return list;
  });
}

Status SocialService::UpdateContentFilters(const std::vector<ContentFilterDTO>& filters) {
  return RewritePreferences([&](Json list) {
    Json kept = Without(std::move(list),
                        [&](const Json& object) { return NamedByAny(filters, object); });
    for (const ContentFilterDTO& filter : filters) kept.push_back(ContentLabelObject(filter));
    return kept;
  });
}

Status SocialService::UpdateAllPreferences(const std::string& sort, bool adultContentEnabled,
                                           const std::vector<std::string>& mutedWords,
                                           const std::vector<ContentFilterDTO>& filters) {
  return RewritePreferences([&](Json list) {
    // The last stored thread-view object lends its other fields.
    Json threadView = Json::object();
    threadView["$type"] = kThreadViewPref;
    for (const Json& object : list) {
      if (IsType(object, kThreadViewPref)) threadView = object;
    }
    threadView["sort"] = sort;

    Json adultContent = Json::object();
    adultContent["$type"] = kAdultContentPref;
    adultContent["enabled"] = adultContentEnabled;

    Json muted = Json::object();
    muted["$type"] = kMutedWordsPref;
    muted["items"] = MutedWordItems(list, mutedWords);

    Json kept = Without(std::move(list), [&](const Json& object) {
      return IsType(object, kThreadViewPref) || IsType(object, kAdultContentPref) ||
             IsType(object, kMutedWordsPref) || NamedByAny(filters, object);
    });
    kept.push_back(std::move(threadView));
    kept.push_back(std::move(adultContent));
    kept.push_back(std::move(muted));
    for (const ContentFilterDTO& filter : filters) kept.push_back(ContentLabelObject(filter));
    return kept;
  });
}

}  // namespace lumo
