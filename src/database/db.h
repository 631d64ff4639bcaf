// The session store: one SQLite file holding the remembered sign-in.
#pragma once

#include <memory>
#include <mutex>
#include <string>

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

class DB {
 public:
  ~DB();
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;

  // Opens (creating if needed) the file at path and its tables. The sealer
  // protects the tokens.
  static Result<std::unique_ptr<DB>> InitDB(const std::string& path,
                                           std::unique_ptr<TokenSealer> sealer);

  Status SaveSession(const std::string& did, const std::string& handle,
                     const std::string& accessJwt, const std::string& refreshJwt);
  // No stored row gives four empty texts and no error.
  Result<StoredSession> GetSession();
  Status ClearSession();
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
