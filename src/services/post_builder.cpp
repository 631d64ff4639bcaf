/*
 * Carries out the small actions on a post as XRPC calls that write to the repository of the
 * signed-in account. Likes and reposts go through CreateSubjectRecord, while their removal and the
 * deletion of posts go through DeleteOwnRecord, which needs only the record key cut from an AT
 * URI. Bookmarks and hidden replies make their own calls: a bookmark is written in two places, and
 * hiding a reply reads the thread's gate, changes it and writes it back. The calls run in
 * callbacks given to clientMgr_, and each callback takes the repo from the session of the client
 * it receives.
 */
#include "services/post_builder.h"

#include <cstdio>
#include <vector>

#include "services/feed.h"
#include "services/post_util/blob_upload.h"
#include "services/post_util/clock.h"
#include "services/post_view.h"

namespace lumo {

using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr char kBookmarks[] = "app.bsky.bookmark";
constexpr char kThreadgate[] = "app.bsky.feed.threadgate";

std::vector<std::string> SplitUri(const std::string& uri) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t slash = uri.find('/'); slash != std::string::npos; slash = uri.find('/', start)) {
    parts.push_back(uri.substr(start, slash - start));
    start = slash + 1;
  }
  parts.push_back(uri.substr(start));
  return parts;
}

// Text without a slash comes back whole, and a trailing slash gives an empty string, so callers
// check the form first.
std::string LastPart(const std::string& uri) { return SplitUri(uri).back(); }

// The record key of an AT URI of the usual form, "at:" "" DID collection key.
Result<std::string> FifthPart(const std::string& uri) {
  const auto parts = SplitUri(uri);
  // A URI that stops at the collection has only four parts and is refused here. Parts after the
  // fifth are ignored.
  if (parts.size() < 5) return Error{"invalid uri format"};
  return parts[4];
}

// Without a session the DID is empty and the request is still sent, so the refusal is left to the
// server.
std::string SessionDid(const AtpClient& client) {
  const auto session = client.session();
  return session ? session->did : std::string();
}

void Log(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  // Flushing after each line makes it appear at once even when stdout is a pipe or a file and
  // therefore fully buffered.
  std::fflush(stdout);
}

Status AsStatus(const Result<Json>& answer) {
  if (!answer.ok()) return answer.error();
  return {};
}

// The error name is looked for in the error's text, between its colons: "x: RecordNotFound: y"
// matches, but a text ending in "RecordNotFound" does not. HideReply depends on this to tell a
// missing gate from a failed read.
bool NamesMissingRecord(const Error& error) {
  return error.text.find(": RecordNotFound:") != std::string::npos;
}

}  // namespace

Result<Json> PostBuilderService::uploadBlob(const AtpClient& client,
                                            const std::string& source) const {
  return UploadBlob(client, source);
}

// The collection is used both as the place to write and as the record's $type, so the two cannot
// disagree. No record key is sent, which leaves the server to choose one.
Result<std::string> PostBuilderService::CreateSubjectRecord(const char* collection,
                                                            const std::string& uri,
                                                            const std::string& cid) {
  return clientMgr_.WithClientResult<std::string>(
      [&](const AtpClient& client) -> Result<std::string> {
        auto created = client.Procedure(
            "com.atproto.repo.createRecord",
            Json{{"repo", SessionDid(client)},
                 {"collection", collection},
                 {"record", {{"$type", collection},
                             {"subject", {{"uri", uri}, {"cid", cid}}},
                             {"createdAt", CurrentLocalTime()}}}});
        if (!created.ok()) return created.error();
        // The URI is all that is kept, because its last part is the key needed to undo the action
        // later.
        return Text(*created, "uri");
      });
}

// The repo is the session's own DID, so of a record's URI only the key reaches the server.
Status PostBuilderService::DeleteOwnRecord(const char* collection, const std::string& rkey) {
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    return AsStatus(client.Procedure(
        "com.atproto.repo.deleteRecord",
        Json{{"repo", SessionDid(client)}, {"collection", collection}, {"rkey", rkey}}));
  });
}

Result<std::string> PostBuilderService::LikePost(const std::string& uri, const std::string& cid) {
  return CreateSubjectRecord("app.bsky.feed.like", uri, cid);
}

Result<std::string> PostBuilderService::Repost(const std::string& uri, const std::string& cid) {
  return CreateSubjectRecord("app.bsky.feed.repost", uri, cid);
}

Status PostBuilderService::UnlikePost(const std::string& likeUri) {
  // A bare key such as "3k" is refused, since LastPart would otherwise accept it unchanged.
  if (likeUri.find('/') == std::string::npos) return Error{"invalid like uri"};
  return DeleteOwnRecord("app.bsky.feed.like", LastPart(likeUri));
}

Status PostBuilderService::DeleteRepost(const std::string& repostUri) {
  auto rkey = FifthPart(repostUri);
  if (!rkey.ok()) return rkey.error();
  return DeleteOwnRecord("app.bsky.feed.repost", *rkey);
}

Status PostBuilderService::DeletePost(const std::string& uri) {
  auto rkey = FifthPart(uri);
  if (!rkey.ok()) return rkey.error();
  return DeleteOwnRecord("app.bsky.feed.post", *rkey);
}

// The "bookmarked_" fallback contains no slash, and that is how UnbookmarkPost recognises that it
// has no record URI and must search.
Result<std::string> PostBuilderService::BookmarkPost(const std::string& uri,
                                                     const std::string& cid) {
  std::string reference;
  // The unit of work reports no error, so it never triggers a refresh.
  (void)clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    // Each run of the callback starts from an empty reference, so a URI from an earlier run cannot
    // be returned for a later one.
    reference.clear();
    // Setting validate to false asks the server to skip schema checking of this record.
    auto created = client.Procedure(
        "com.atproto.repo.createRecord",
        Json{{"repo", SessionDid(client)},
             {"collection", kBookmarks},
             {"validate", false},
             {"record", {{"$type", kBookmarks},
                         {"subject", {{"uri", uri}, {"cid", cid}}},
                         {"createdAt", CurrentLocalTime()}}}});
    if (!created.ok()) {
      Log("[DEBUG BookmarkPost] createRecord error: " + created.error().text);
    } else if (std::string recordUri = Text(*created, "uri"); !recordUri.empty()) {
      reference = recordUri;
      Log("[DEBUG BookmarkPost] Created record in app.bsky.bookmark: " + recordUri);
    }
    (void)client.Procedure("app.bsky.bookmark.createBookmark", Json{{"uri", uri}, {"cid", cid}});
    return {};
  });
  return reference.empty() ? "bookmarked_" + cid : reference;
}

Status PostBuilderService::UnbookmarkPost(const std::string& bookmarkRef,
                                          const std::string& postUri) {
  (void)clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    std::string reference = bookmarkRef;
    // Anything without a slash is not a record URI, so the user's bookmark records are searched
    // for one whose subject is the post. The first match wins.
    if (reference.find('/') == std::string::npos) {
      auto listed = client.Query("com.atproto.repo.listRecords",
                                 Params()
                                     .AddAlways("repo", SessionDid(client))
                                     .AddAlways("collection", kBookmarks)
                                     .Add("limit", 100));
      if (listed.ok()) {
        for (const Json& record : Items(*listed, "records")) {
          if (Text(json_read::Path(record, {"value", "subject"}), "uri") == postUri) {
            reference = Text(record, "uri");
            break;
          }
        }
      }
    }
    // If the search found nothing, the reference still has no slash. Deleting is then skipped, as
    // LastPart would return the whole placeholder as a record key.
    if (reference.find('/') != std::string::npos) {
      (void)client.Procedure("com.atproto.repo.deleteRecord",
                             Json{{"repo", SessionDid(client)},
                                  {"collection", kBookmarks},
                                  {"rkey", LastPart(reference)}});
    }
    (void)client.Procedure("app.bsky.bookmark.deleteBookmark", Json{{"uri", postUri}});
    return {};
  });
  return {};
}

Status PostBuilderService::HideReply(const std::string& rootUri, const std::string& replyUri) {
  if (SplitUri(rootUri).size() < 3) return Error{"invalid post uri"};
  // A thread gate has the same record key as the post it governs, so the root post's key finds it.
  const std::string rkey = LastPart(rootUri);
  return clientMgr_.WithClient([&](const AtpClient& client) -> Status {
    const std::string repo = SessionDid(client);
    auto read = client.Query("com.atproto.repo.getRecord",
                             {{"repo", repo}, {"collection", kThreadgate}, {"rkey", rkey}});
    Json gate;
    if (read.ok()) {
      // The whole record is kept, not just the hidden list, because putRecord replaces everything
      // stored under the key and the reply rules would otherwise vanish.
      gate = Member(*read, "value");
      if (!gate.is_object()) return Error{"the reply gate of " + rootUri + " cannot be read"};
    } else if (NamesMissingRecord(read.error())) {
      // The new gate has no "allow" list, which in this record type leaves replies open to
      // everyone. Hiding one reply therefore does not restrict the thread.
      gate = Json{{"$type", kThreadgate}, {"post", rootUri}, {"createdAt", CurrentLocalTime()}};
    } else {
      // A gate that could not be read is never replaced: its rules would be lost.
      return Wrap("failed to read the reply gate", read.error());
    }

    // Indexing adds a null member when the gate has no such list, and the next line turns that
    // into an empty array.
    Json& hidden = gate["hiddenReplies"];
    if (!hidden.is_array()) hidden = Json::array();
    for (const Json& each : hidden) {
      // A reply that is already hidden counts as success and nothing is written, so repeating the
      // action adds no duplicate.
      if (each == replyUri) return {};
    }
    hidden.push_back(replyUri);
    return AsStatus(client.Procedure(
        "com.atproto.repo.putRecord",
        Json{{"repo", repo}, {"collection", kThreadgate}, {"rkey", rkey}, {"record", gate}}));
  });
}

}  // namespace lumo
