// SocialService: changes to the signed-in user's profile record "self", each
// a read-modify-write that keeps every field it does not change and writes
// only over the record it read.
#include "services/media/blob_upload.h"
#include "services/repo_records.h"
#include "services/social/social.h"

namespace lumo {

using json_read::IsText;
using json_read::Member;
using json_read::Path;

namespace {

constexpr char kProfile[] = "app.bsky.actor.profile";
constexpr char kSelf[] = "self";
constexpr char kSelfLabels[] = "com.atproto.label.defs#selfLabels";

// What a profile record must look like for its fields to be read: an
// object whose known fields, when present, have their kinds.
Status CheckProfileRecord(const Json& record) {
  if (!record.is_object()) return Error{"the stored value is not a JSON object"};
  const Json& type = Member(record, "$type");
  if (!type.is_null() && !IsText(type, kProfile)) {
    return Error{"the stored value's $type is " + type.dump() + ", not " + kProfile};
  }
  for (const char* key : {"displayName", "description", "createdAt", "pronouns", "website"}) {
    const Json& value = Member(record, key);
    if (!value.is_null() && !value.is_string()) return Error{std::string(key) + " is not text"};
  }
  for (const char* key : {"avatar", "banner", "joinedViaStarterPack", "pinnedPost", "labels"}) {
    const Json& value = Member(record, key);
    if (!value.is_null() && !value.is_object()) {
      return Error{std::string(key) + " is not an object"};
    }
  }
  const Json& labelValues = Path(record, {"labels", "values"});
  if (labelValues.is_null()) return {};
  if (!labelValues.is_array()) return Error{"labels.values is not a list"};
  for (const Json& label : labelValues) {
    if (!Member(label, "val").is_string()) return Error{"a self-label without a text val"};
  }
  return {};
}

// Whether a change may start from nothing when the account has no profile
// record yet.
enum class WhenAbsent { kFails, kStartsEmpty };

// Reads the profile record, lets `change` edit it and writes it back, on
// condition that the stored record is still the one read (or, when there was
// none, that there is still none); `change` returns false when there is
// nothing to write. A read that fails for any other reason than absence
// ends the change: the stored record is never replaced by one without its
// other fields.
Status RewriteProfile(const AtpClient& client, WhenAbsent absent, const std::function<bool(Json& record)>& change) {
  Json record = Json::object();
  std::optional<std::string> swapCid;
  auto stored = ReadOwnRecord(client, kProfile, kSelf);
  if (stored.ok()) {
    record = std::move(stored->value);
    swapCid = std::move(stored->cid);
    if (auto checked = CheckProfileRecord(record); !checked.ok()) {
      return Wrap("failed to unmarshal profile", checked.error());
    }
  } else if (absent == WhenAbsent::kFails || !stored.error().IsProtocolError("RecordNotFound")) {
    return stored.error();
  }
  if (!change(record)) return {};
  record["$type"] = kProfile;
  return PutOwnRecord(client, kProfile, kSelf, std::move(record), swapCid);
}

}  // namespace

Status SocialService::ChangeProfile(const std::function<bool(Json& record)>& change) {
  return clientMgr_.WithClient(
      [&](const AtpClient& client) { return RewriteProfile(client, WhenAbsent::kFails, change); });
}

Status SocialService::UpdateProfile(const std::string& displayName, const std::string& description) {
  return clientMgr_.WithClient([&](const AtpClient& client) {
    return RewriteProfile(client, WhenAbsent::kStartsEmpty, [&](Json& record) {
      record["displayName"] = displayName;
      record["description"] = description;
      return true;
    });
  });
}

Status SocialService::SetProfilePicture(const char* field, const std::string& source) {
  if (auto allowed = CheckMediaFrom(media_, source); !allowed.ok()) return allowed;
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    auto blob = UploadBlob(client, source);
    if (!blob.ok()) return blob.error();
    return RewriteProfile(client, WhenAbsent::kFails, [&](Json& record) {
      record[field] = *blob;
      return true;
    });
  });
}

Status SocialService::UploadProfileAvatar(const std::string& source) { return SetProfilePicture("avatar", source); }

Status SocialService::UploadProfileBanner(const std::string& source) { return SetProfilePicture("banner", source); }

Status SocialService::PinPost(const std::string& uri, const std::string& cid) {
  return ChangeProfile([&](Json& record) {
    Json pinnedPost = Json::object();
    pinnedPost["uri"] = uri;
    pinnedPost["cid"] = cid;
    record["pinnedPost"] = std::move(pinnedPost);
    return true;
  });
}

Status SocialService::UnpinPost() {
  return ChangeProfile([](Json& record) {
    record.erase("pinnedPost");
    return true;
  });
}

Status SocialService::AddSelfLabel(const std::string& value) {
  return ChangeProfile([&](Json& record) {
    Json& labels = record["labels"];
    if (!labels.is_object()) {
      labels = Json::object();
      labels["$type"] = kSelfLabels;
    }
    Json& values = labels["values"];
    if (!values.is_array()) values = Json::array();
    for (const Json& label : values) {
      if (IsText(Member(label, "val"), value)) return false;
    }
    Json label = Json::object();
    label["val"] = value;
    values.push_back(std::move(label));
    return true;
  });
}

}  // namespace lumo
