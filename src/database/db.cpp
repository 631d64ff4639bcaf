#include "database/db.h"

#include <sqlite3.h>

#include <filesystem>

namespace lumo {
namespace {

constexpr const char* kMigrations[] = {
    "CREATE TABLE IF NOT EXISTS session_info ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " did TEXT NOT NULL,"
    " handle TEXT NOT NULL,"
    " access_jwt TEXT NOT NULL,"
    " refresh_jwt TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS cache ("
    " key TEXT PRIMARY KEY,"
    " value TEXT NOT NULL,"
    " updated_at DATETIME DEFAULT CURRENT_TIMESTAMP)",
    // The user's own choices that live on this machine (sounds), whichever
    // account is signed in.
    "CREATE TABLE IF NOT EXISTS local_settings ("
    " key TEXT PRIMARY KEY,"
    " value TEXT NOT NULL)",
    // Where each account stopped reading each list.
    "CREATE TABLE IF NOT EXISTS reading_positions ("
    " account_did TEXT NOT NULL,"
    " list_key TEXT NOT NULL,"
    " post_uri TEXT NOT NULL,"
    " sort_at TEXT NOT NULL,"
    " updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,"
    " PRIMARY KEY (account_did, list_key))",
    // Every remembered sign-in, in the order they were added; the one the
    // program opens with is marked active.
    "CREATE TABLE IF NOT EXISTS accounts ("
    " did TEXT PRIMARY KEY,"
    " handle TEXT NOT NULL,"
    " access_jwt TEXT NOT NULL,"
    " refresh_jwt TEXT NOT NULL,"
    " active INTEGER NOT NULL DEFAULT 0)",
    // The one sign-in a store of an earlier version holds moves to the
    // accounts, as the active one unless another is; its tokens are the
    // newer for the same account.
    "BEGIN IMMEDIATE;"
    " INSERT INTO accounts (did, handle, access_jwt, refresh_jwt, active)"
    "  SELECT did, handle, access_jwt, refresh_jwt,"
    "   NOT EXISTS (SELECT 1 FROM accounts WHERE active = 1)"
    "  FROM session_info WHERE id = 1"
    "  ON CONFLICT(did) DO UPDATE SET handle = excluded.handle,"
    "   access_jwt = excluded.access_jwt, refresh_jwt = excluded.refresh_jwt;"
    " DELETE FROM session_info;"
    " COMMIT",
};

Error SqliteError(sqlite3* conn) { return Error{sqlite3_errmsg(conn)}; }

// Calls still running when the program closes the store find it closed.
Error Closed() { return Error{"the session store is closed"}; }

// A prepared statement finalized on every way out.
class Statement {
 public:
  Statement(sqlite3* conn, const char* sql) : conn_(conn) {
    if (sqlite3_prepare_v2(conn, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void BindText(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  std::string ColumnText(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)))
                           : std::string();
  }
  Error LastError() const { return SqliteError(conn_); }

 private:
  sqlite3* conn_;
  sqlite3_stmt* stmt_ = nullptr;
};

Status ExecuteOnce(sqlite3* conn, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(conn, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    Error error{message != nullptr ? message : sqlite3_errmsg(conn)};
    sqlite3_free(message);
    return error;
  }
  return {};
}

// The columns did, handle, access_jwt, refresh_jwt of the row the statement
// stands on, the tokens unsealed.
Result<StoredSession> ReadSessionRow(const Statement& select, TokenSealer& sealer) {
  auto accessJwt = sealer.Open(select.ColumnText(2));
  if (!accessJwt.ok()) return accessJwt.error();
  auto refreshJwt = sealer.Open(select.ColumnText(3));
  if (!refreshJwt.ok()) return refreshJwt.error();
  return StoredSession{select.ColumnText(0), select.ColumnText(1), *accessJwt, *refreshJwt};
}

}  // namespace

DB::DB(sqlite3* conn, std::unique_ptr<TokenSealer> sealer)
    : conn_(conn), sealer_(std::move(sealer)) {}

DB::~DB() { sqlite3_close_v2(conn_); }

Result<std::unique_ptr<DB>> DB::InitDB(const std::string& path,
                                        std::unique_ptr<TokenSealer> sealer) {
  sqlite3* conn = nullptr;
  // Serialized mode: one handle shared by every task.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &conn, flags, nullptr) != SQLITE_OK) {
    Error cause = conn != nullptr ? SqliteError(conn) : Error{"out of memory"};
    sqlite3_close_v2(conn);
    return Wrap("failed to open database", cause);
  }
  // The store holds the session: the user's alone (SQLite gives its journal
  // the same mode).
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
  }
  if (auto ping = ExecuteOnce(conn, "SELECT 1 FROM sqlite_master LIMIT 1"); !ping.ok()) {
    sqlite3_close_v2(conn);
    return Wrap("failed to ping database", ping.error());
  }
  // Overwritten rows are zeroed on disk, so a token once stored in the clear
  // does not linger in free pages after it has been re-sealed.
  if (auto secure = ExecuteOnce(conn, "PRAGMA secure_delete = ON"); !secure.ok()) {
    sqlite3_close_v2(conn);
    return Wrap("failed to open database", secure.error());
  }
  std::unique_ptr<DB> db(new DB(conn, std::move(sealer)));
  if (auto migrated = db->Migrate(); !migrated.ok()) return migrated.error();
  return db;
}

Status DB::Migrate() {
  for (const char* statement : kMigrations) {
    if (auto done = ExecuteOnce(conn_, statement); !done.ok()) {
      if (!sqlite3_get_autocommit(conn_)) (void)ExecuteOnce(conn_, "ROLLBACK");
      return Wrap("failed to execute migration", done.error());
    }
  }
  return {};
}

Status DB::SaveSession(const std::string& did, const std::string& handle,
                       const std::string& accessJwt, const std::string& refreshJwt) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  auto sealedAccess = sealer_->Seal(accessJwt);
  if (!sealedAccess.ok()) return sealedAccess.error();
  auto sealedRefresh = sealer_->Seal(refreshJwt);
  if (!sealedRefresh.ok()) return sealedRefresh.error();

  Statement insert(conn_,
                   "INSERT INTO accounts (did, handle, access_jwt, refresh_jwt) VALUES (?, ?, ?, ?) "
                   "ON CONFLICT(did) DO UPDATE SET handle = excluded.handle, "
                   "access_jwt = excluded.access_jwt, refresh_jwt = excluded.refresh_jwt");
  if (!insert.prepared()) return insert.LastError();
  insert.BindText(1, did);
  insert.BindText(2, handle);
  insert.BindText(3, *sealedAccess);
  insert.BindText(4, *sealedRefresh);
  if (sqlite3_step(insert.get()) != SQLITE_DONE) return insert.LastError();
  return {};
}

Result<StoredSession> DB::GetSession() {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement select(conn_,
                   "SELECT did, handle, access_jwt, refresh_jwt FROM accounts "
                   "ORDER BY active DESC, rowid LIMIT 1");
  if (!select.prepared()) return select.LastError();
  const int step = sqlite3_step(select.get());
  if (step == SQLITE_DONE) return StoredSession{};
  if (step != SQLITE_ROW) return select.LastError();
  return ReadSessionRow(select, *sealer_);
}

Result<std::vector<StoredSession>> DB::GetSessions() {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement select(conn_, "SELECT did, handle, access_jwt, refresh_jwt FROM accounts ORDER BY rowid");
  if (!select.prepared()) return select.LastError();
  std::vector<StoredSession> sessions;
  int step;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    auto session = ReadSessionRow(select, *sealer_);
    if (!session.ok()) return session.error();
    sessions.push_back(std::move(*session));
  }
  if (step != SQLITE_DONE) return select.LastError();
  return sessions;
}

Status DB::SetActiveAccount(const std::string& did) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement update(conn_, "UPDATE accounts SET active = (did = ?)");
  if (!update.prepared()) return update.LastError();
  update.BindText(1, did);
  if (sqlite3_step(update.get()) != SQLITE_DONE) return update.LastError();
  return {};
}

Status DB::ClearSession(const std::string& did) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement remove(conn_, "DELETE FROM accounts WHERE did = ?");
  if (!remove.prepared()) return remove.LastError();
  remove.BindText(1, did);
  if (sqlite3_step(remove.get()) != SQLITE_DONE) return remove.LastError();
  return {};
}

Result<std::optional<std::string>> DB::GetLocalSetting(const std::string& key) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement select(conn_, "SELECT value FROM local_settings WHERE key = ?");
  if (!select.prepared()) return select.LastError();
  select.BindText(1, key);
  const int step = sqlite3_step(select.get());
  if (step == SQLITE_DONE) return std::optional<std::string>();
  if (step != SQLITE_ROW) return select.LastError();
  return std::optional<std::string>(select.ColumnText(0));
}

Status DB::SaveLocalSetting(const std::string& key, const std::string& value) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement upsert(conn_,
                   "INSERT INTO local_settings (key, value) VALUES (?, ?) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!upsert.prepared()) return upsert.LastError();
  upsert.BindText(1, key);
  upsert.BindText(2, value);
  if (sqlite3_step(upsert.get()) != SQLITE_DONE) return upsert.LastError();
  return {};
}

Result<std::optional<ReadingPosition>> DB::GetReadingPosition(const std::string& accountDid,
                                                              const std::string& listKey) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement select(conn_,
                   "SELECT post_uri, sort_at FROM reading_positions WHERE account_did = ? AND list_key = ?");
  if (!select.prepared()) return select.LastError();
  select.BindText(1, accountDid);
  select.BindText(2, listKey);
  const int step = sqlite3_step(select.get());
  if (step == SQLITE_DONE) return std::optional<ReadingPosition>();
  if (step != SQLITE_ROW) return select.LastError();
  return std::optional<ReadingPosition>(ReadingPosition{select.ColumnText(0), select.ColumnText(1)});
}

Status DB::SaveReadingPosition(const std::string& accountDid, const std::string& listKey,
                               const ReadingPosition& position) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement upsert(conn_,
                   "INSERT INTO reading_positions (account_did, list_key, post_uri, sort_at) "
                   "VALUES (?, ?, ?, ?) "
                   "ON CONFLICT(account_did, list_key) DO UPDATE SET post_uri = excluded.post_uri, "
                   "sort_at = excluded.sort_at, updated_at = CURRENT_TIMESTAMP");
  if (!upsert.prepared()) return upsert.LastError();
  upsert.BindText(1, accountDid);
  upsert.BindText(2, listKey);
  upsert.BindText(3, position.postUri);
  upsert.BindText(4, position.sortAt);
  if (sqlite3_step(upsert.get()) != SQLITE_DONE) return upsert.LastError();
  return {};
}

Status DB::Close() {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return {};
  if (sqlite3_close_v2(conn_) != SQLITE_OK) return SqliteError(conn_);
  conn_ = nullptr;
  return {};
}

}  // namespace lumo
