// The session store: one SQLite file holding the remembered sign-ins (one
// per account, one of them active), the user's choices kept on this machine,
// and where each account stopped reading each list.
#pragma once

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
