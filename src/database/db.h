// The session store: one SQLite file holding the remembered sign-ins (one
// per account, one of them active), the user's choices kept on this machine,
// where each account stopped reading each list, and what this computer keeps
// of each draft beside the server's copy.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/token_sealer.h"
#include "util/result.h"

struct sqlite3;

namespace lumo {

struct StoredSession {
  std::string did;
  std::string handle;
  std::string accessJwt;
  std::string refreshJwt;
};

// The item a reader was on in a list, and the time the list sorts it by (so
// that, once the item is gone, the nearest newer one can stand in for it).
struct ReadingPosition {
  std::string postUri;
  std::string sortAt;
};

// A picture, video or caption file of a draft, kept here because the
// server's drafts hold none: the draft names it by its local reference.
struct DraftMedia {
  std::string localRef;
  std::string mediaType;
  std::string lang;  // a caption file's language; "" for the others
  std::string content;
};

// What a draft keeps on this computer: the post it answers (the server's
// drafts have no place for it; both empty for none) and its media, in order.
struct DraftLocalPart {
  std::string replyUri;
  std::string replyCid;
  std::vector<DraftMedia> media;
};

// A draft's local part without the media's content, as a list of drafts needs it.
struct DraftLocalSummary {
  std::string draftId;
  std::string replyUri;
  std::string replyCid;
  std::vector<std::string> mediaRefs;
  // When it was saved, in seconds since the epoch.
  int64_t savedAt = 0;
};

class DB {
 public:
  ~DB();
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;

  // Opens (creating if needed) the file at path and its tables. The sealer
  // protects the tokens.
  static Result<std::unique_ptr<DB>> InitDB(const std::string& path,
                                           std::unique_ptr<TokenSealer> sealer);

  // Remembers the account's session, replacing the one stored for the same
  // DID; the active account stays as it was.
  Status SaveSession(const std::string& did, const std::string& handle,
                     const std::string& accessJwt, const std::string& refreshJwt);
  // The active account's session, else the earliest stored; no stored
  // account gives four empty texts and no error.
  Result<StoredSession> GetSession();
  // Every stored session, in the order the accounts were added.
  Result<std::vector<StoredSession>> GetSessions();
  // The account the next start opens with; the others stay stored.
  Status SetActiveAccount(const std::string& did);
  // Forgets the account's session; none stored is no error.
  Status ClearSession(const std::string& did);

  // A choice kept on this machine, by name; nullopt when never saved.
  Result<std::optional<std::string>> GetLocalSetting(const std::string& key);
  Status SaveLocalSetting(const std::string& key, const std::string& value);

  // Where `accountDid` stopped in the list named `listKey`; nullopt when
  // never saved.
  Result<std::optional<ReadingPosition>> GetReadingPosition(const std::string& accountDid,
                                                            const std::string& listKey);
  Status SaveReadingPosition(const std::string& accountDid, const std::string& listKey,
                             const ReadingPosition& position);
  // The local part of `accountDid`'s draft `draftId`, replacing what was kept
  // for it; savedAt in seconds since the epoch.
  Status SaveDraftLocalPart(const std::string& accountDid, const std::string& draftId,
                            const DraftLocalPart& part, int64_t savedAt);
  // nullopt when nothing is kept for the draft.
  Result<std::optional<DraftLocalPart>> GetDraftLocalPart(const std::string& accountDid,
                                                          const std::string& draftId);
  // Every draft of the account that has a local part.
  Result<std::vector<DraftLocalSummary>> ListDraftLocalParts(const std::string& accountDid);
  // Removes the draft's local part and its media; nothing kept is no error.
  Status DeleteDraftLocalPart(const std::string& accountDid, const std::string& draftId);
  // Later calls, also from other threads, fail with "the session store is
  // closed".
  Status Close();

 private:
  DB(sqlite3* conn, std::unique_ptr<TokenSealer> sealer);
  Status Migrate();

  std::mutex mu_;  // one statement at a time, and none after Close
  sqlite3* conn_;
  std::unique_ptr<TokenSealer> sealer_;
};

}  // namespace lumo
