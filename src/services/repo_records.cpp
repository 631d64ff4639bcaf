/*
 * Turns operations on the signed-in user's repository into com.atproto.repo calls, with the
 * repository named by the client's session DID rather than by an address. A stored record is
 * changed by ReadOwnRecord and then PutOwnRecord with the CID that was read. Bulk lookups run
 * through WalkOwnRecords, which pages by cursor. The functions that take a BSkyClient wrap their
 * work in its session renewal, so that work can run twice.
 */
#include "services/repo_records.h"

#include <set>

#include "util/at_uri.h"

namespace lumo {

using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr int kRecordsPerPage = 100;

}  // namespace

Status AsStatus(const Result<Json>& answer) {
  if (!answer.ok()) return answer.error();
  return {};
}

std::string SessionDid(const AtpClient& client) {
  const auto session = client.session();
  return session ? session->did : std::string();
}

Result<std::string> OwnRecordKey(const AtpClient& client, const std::string& uri,
                                 const char* collection, const char* invalid) {
  const auto parts = ParseAtUri(uri);
  // The authority is compared as text with the session's DID, so an address that carries the
  // user's handle instead is refused too.
  if (!parts || !parts->NamesRecord() || parts->collection != collection ||
      parts->authority != SessionDid(client)) {
    return Error{invalid};
  }
  return parts->rkey;
}

Result<std::string> RecordKeyOf(const std::string& uri, const char* invalid) {
  const auto parts = ParseAtUri(uri);
  if (!parts || !parts->NamesRecord()) return Error{invalid};
  return parts->rkey;
}

Result<Json> CreateOwnRecord(const AtpClient& client, const char* collection, Json record, SchemaCheck check) {
  Json input{{"repo", SessionDid(client)}, {"collection", collection}};
  // The field is left out by default rather than sent as true, because true would make the server
  // refuse kinds whose schema it does not know.
  if (check == SchemaCheck::kNone) input["validate"] = false;
  input["record"] = std::move(record);
  return client.Procedure("com.atproto.repo.createRecord", input);
}

Status DeleteOwnRecord(const AtpClient& client, const char* collection, const std::string& rkey) {
  return AsStatus(client.Procedure(
      "com.atproto.repo.deleteRecord",
      Json{{"repo", SessionDid(client)}, {"collection", collection}, {"rkey", rkey}}));
}

Result<StoredRecord> ReadOwnRecord(const AtpClient& client, const char* collection, const std::string& rkey) {
  auto answer = client.Query("com.atproto.repo.getRecord", Params()
                                                               .AddAlways("repo", SessionDid(client))
                                                               .AddAlways("collection", collection)
                                                               .AddAlways("rkey", rkey));
  if (!answer.ok()) return answer.error();
  // Only the CID is required: an answer without a value gives a null JSON value here, which the
  // caller has to expect.
  StoredRecord stored{Member(*answer, "value"), Text(*answer, "cid")};
  // Without its CID a record cannot be written back on condition.
  if (stored.cid.empty()) return Error{std::string("the stored ") + collection + " record came without its CID"};
  return stored;
}

Status PutOwnRecord(const AtpClient& client, const char* collection, const std::string& rkey,
                    Json record, const std::optional<std::string>& swapCid) {
  // With no CID, swapRecord goes out as an explicit null, which demands that no record exists
  // under the key. Leaving the field out would drop the condition and overwrite whatever is there.
  return AsStatus(client.Procedure("com.atproto.repo.putRecord",
                                   Json{{"repo", SessionDid(client)},
                                        {"collection", collection},
                                        {"rkey", rkey},
                                        {"record", std::move(record)},
                                        {"swapRecord", swapCid ? Json(*swapCid) : Json(nullptr)}}));
}

Status WalkOwnRecords(const AtpClient& client, const char* collection,
                      const std::function<bool(const Json& record)>& visit) {
  // Holds each non-empty cursor received. If the answers carry cursors a, b, a, the third page is
  // still visited, and then the failed insert ends the loop.
  std::set<std::string> cursorsSeen;
  std::string cursor;
  int pages = 0;
  do {
    // Tested before the request: pages 1 to 200 are fetched, and the error comes only when page
    // 200 still gave a new cursor. A listing that ends exactly on page 200 succeeds.
    if (pages++ == kMostRecordPages) {
      return Error{std::string("a leitura dos seus registros de ") + collection + " parou após " +
                   std::to_string(kMostRecordPages) + " páginas (" + std::to_string(kMostRecordPages * kRecordsPerPage) +
                   " registros) sem chegar ao fim"};
    }
    auto page = client.Query("com.atproto.repo.listRecords", Params()
                                                                 .AddAlways("repo", SessionDid(client))
                                                                 .AddAlways("collection", collection)
                                                                 .Add("limit", kRecordsPerPage)
                                                                 .Add("cursor", cursor));
    if (!page.ok()) return page.error();
    for (const Json& record : Items(*page, "records")) {
      // Stopping early counts as success, so a caller that needs to know whether its visitor
      // stopped the walk must record that itself.
      if (!visit(record)) return {};
    }
    cursor = Text(*page, "cursor");
  } while (!cursor.empty() && cursorsSeen.insert(cursor).second);
  return {};
}

// The walk goes to the end of the listing, and a failure on a later page discards the keys
// gathered so far: the caller gets the complete list or an error.
Result<std::vector<std::string>> OwnRecordKeysWhere(const AtpClient& client, const char* collection,
                                                    const std::function<bool(const Json& value)>& matches) {
  std::vector<std::string> keys;
  Status walked = WalkOwnRecords(client, collection, [&](const Json& record) {
    const auto parts = ParseAtUri(Text(record, "uri"));
    // A record whose own address cannot be read, or names another collection, is skipped before
    // its value reaches the predicate.
    if (parts && parts->NamesRecord() && parts->collection == collection && matches(Member(record, "value"))) {
      keys.push_back(parts->rkey);
    }
    return true;
  });
  if (!walked.ok()) return walked.error();
  return keys;
}

Result<std::string> CreateOwnRecordUri(BSkyClient& clientMgr, const char* collection, const Json& record) {
  // The record is copied into each run, so a second run after a token renewal sends the same
  // content as the first.
  return clientMgr.WithClientResult<std::string>([&](const AtpClient& client) -> Result<std::string> {
    auto created = CreateOwnRecord(client, collection, record);
    if (!created.ok()) return created.error();
    return Text(*created, "uri");
  });
}

Status DeleteOwnRecordAt(BSkyClient& clientMgr, const std::string& uri, const char* collection,
                         const char* invalid) {
  // The address is checked inside the unit of work because its owner is compared with the session
  // of the client that will do the deletion.
  return clientMgr.WithClient([&](const AtpClient& client) -> Status {
    auto rkey = OwnRecordKey(client, uri, collection, invalid);
    if (!rkey.ok()) return rkey.error();
    return DeleteOwnRecord(client, collection, *rkey);
  });
}

Status SendProcedure(BSkyClient& clientMgr, const char* nsid, const Json& input,
                     const HttpHeaders& headers) {
  // The same input and headers are sent again if the first run fails on an expired token.
  return clientMgr.WithClient(
      [&](const AtpClient& client) -> Status { return AsStatus(client.Procedure(nsid, input, headers)); });
}

}  // namespace lumo
