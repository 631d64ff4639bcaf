// Records in the signed-in user's own repository: creating, reading for a
// change, writing back on condition, deleting, and walking a collection.
// Those given an AtpClient run inside a caller's unit of remote work
// (BSkyClient::WithClient); those given the client manager are such a unit
// each.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/session/bsky_client.h"
#include "xrpc/atp_client.h"

namespace lumo {

// The outcome of a call whose answer is not read.
Status AsStatus(const Result<Json>& answer);

// The DID of the client's session; "" when it carries none.
std::string SessionDid(const AtpClient& client);

// The record key of an address of one of the user's own records of
// `collection`; `invalid` as the error when the text is no such address
// (not an AT URI, no record key, another repository or another collection),
// so that a deletion never reaches a record the address does not name.
Result<std::string> OwnRecordKey(const AtpClient& client, const std::string& uri,
                                 const char* collection, const char* invalid);

// The record key of an AT URI that names a record, in whichever repository
// and collection: for an address of a post that may be anyone's, whose key
// is then looked up in the user's own repository. `invalid` as the error for
// any other text.
Result<std::string> RecordKeyOf(const std::string& uri, const char* invalid);

// Whether the account server checks a new record against its kind's schema:
// when it knows the kind (the default), or never (for a kind it may not
// know).
enum class SchemaCheck { kKnownKinds, kNone };

// A new record in the collection, its key chosen by the server; the answer
// (uri, cid, ...).
Result<Json> CreateOwnRecord(const AtpClient& client, const char* collection, Json record,
                             SchemaCheck check = SchemaCheck::kKnownKinds);

Status DeleteOwnRecord(const AtpClient& client, const char* collection, const std::string& rkey);

// A record as read for a read-modify-write: its value, and the CID its
// write-back requires to be still in place.
struct StoredRecord {
  Json value;
  std::string cid;
};

Result<StoredRecord> ReadOwnRecord(const AtpClient& client, const char* collection, const std::string& rkey);

// Writes the record under its key on condition that the stored one is still
// the one read (swapCid), or, with nullopt, that there is none yet. A record
// changed elsewhere meanwhile fails the write with the server's InvalidSwap
// error and stays as it is.
Status PutOwnRecord(const AtpClient& client, const char* collection, const std::string& rkey,
                    Json record, const std::optional<std::string>& swapCid);

// The most pages of 100 records a walk reads: 20 000 records of one kind,
// which few accounts reach, while a server that hands out new cursors
// without end is stopped there.
inline constexpr int kMostRecordPages = 200;

// Hands each record of the collection (uri, cid, value), page by page, to
// `visit` until it returns false or the listing ends; a cursor that comes
// back a second time ends the walk. A listing that goes on past
// kMostRecordPages fails the walk, saying so.
Status WalkOwnRecords(const AtpClient& client, const char* collection,
                      const std::function<bool(const Json& record)>& visit);

// The keys of every record of the collection whose value `matches`.
Result<std::vector<std::string>> OwnRecordKeysWhere(const AtpClient& client, const char* collection,
                                                    const std::function<bool(const Json& value)>& matches);

// Single changes, each refreshed and run once more when the session had
// expired.

// A new record in the collection; its AT URI.
Result<std::string> CreateOwnRecordUri(BSkyClient& clientMgr, const char* collection, const Json& record);
// Deletes the record that the address names, which must be one of the
// user's own records of `collection` (`invalid` otherwise, and no call).
Status DeleteOwnRecordAt(BSkyClient& clientMgr, const std::string& uri, const char* collection,
                         const char* invalid);
// A procedure with a JSON input whose answer is not read; `headers` go with
// the call.
Status SendProcedure(BSkyClient& clientMgr, const char* nsid, const Json& input,
                     const HttpHeaders& headers = {});

}  // namespace lumo
