/*
 * Keeps accounts, local settings, reading positions and the local parts of drafts in one SQLite
 * file. InitDB opens the file, restricts its permissions and runs the migrations before it hands
 * out a DB, so the other methods can count on their tables. Those methods share one connection and
 * follow one pattern: take mu_, refuse if the connection is closed, prepare a Statement, bind,
 * step, and turn a failure into an Error. Tokens pass through the sealer on their way into
 * accounts and back out. Draft changes touch two tables and therefore run inside InTransaction.
 */
#include "database/db.h"

#include <sqlite3.h>

#include <filesystem>

namespace lumo {
namespace {

// Run from first to last at each opening, with no record of what ran before, so each entry must do
// no harm when repeated. The order matters: the move out of session_info needs both that table and
// accounts to exist. Once it has emptied session_info, later runs find no row to move. Its WHERE
// id = 1 also keeps SQLite from reading the ON of ON CONFLICT as a join condition.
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
    // What this computer keeps of each draft beside the server's copy: the
    // post it answers, and its media (next table), which the server's
    // drafts hold only as references.
    "CREATE TABLE IF NOT EXISTS draft_local_parts ("
    " account_did TEXT NOT NULL,"
    " draft_id TEXT NOT NULL,"
    " reply_uri TEXT NOT NULL,"
    " reply_cid TEXT NOT NULL,"
    " saved_at INTEGER NOT NULL,"
    " PRIMARY KEY (account_did, draft_id))",
    "CREATE TABLE IF NOT EXISTS draft_media ("
    " account_did TEXT NOT NULL,"
    " draft_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " local_ref TEXT NOT NULL,"
    " media_type TEXT NOT NULL,"
    " lang TEXT NOT NULL,"
    " content BLOB NOT NULL,"
    " PRIMARY KEY (account_did, draft_id, local_ref))",
};

// The message belongs to the connection and the next call on it may replace it, so this must be
// read straight after the failure and before the connection is closed.
Error SqliteError(sqlite3* conn) { return Error{sqlite3_errmsg(conn)}; }

// Calls still running when the program closes the store find it closed.
Error Closed() { return Error{"the session store is closed"}; }

// A prepared statement finalized on every way out.
class Statement {
 public:
  // A failed prepare is not reported here: callers must test prepared() before binding or
  // stepping, and take the reason from LastError(). The connection is borrowed and has to outlive
  // the statement.
  Statement(sqlite3* conn, const char* sql) : conn_(conn) {
    if (sqlite3_prepare_v2(conn, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  // Finalizing a null statement does nothing, so a failed prepare needs no special case.
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same statement a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  // Parameters count from 1, whereas the columns read below count from 0. SQLITE_TRANSIENT makes
  // SQLite take its own copy, so the text may be a temporary.
  void BindText(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindInt64(int index, int64_t number) { sqlite3_bind_int64(stmt_, index, number); }
  // The length is passed explicitly, so zero bytes inside the content survive. An empty string
  // still has a non-null data pointer and is stored as an empty blob, not as NULL, which the NOT
  // NULL column would reject.
  void BindBlob(int index, const std::string& bytes) {
    sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  }
  int64_t ColumnInt64(int index) const { return sqlite3_column_int64(stmt_, index); }
  std::string ColumnBlob(int index) const {
    // SQLite returns a null pointer for an empty blob as well as for NULL; both become an empty
    // string.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
    return bytes != nullptr ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)))
                            : std::string();
  }
  std::string ColumnText(int index) const {
    // The text is fetched before its length is asked for, because sqlite3_column_bytes reports the
    // size of the form the value was last converted to.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)))
                           : std::string();
  }
  Error LastError() const { return SqliteError(conn_); }

 private:
  sqlite3* conn_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL that returns nothing of interest and may hold several statements separated by
// semicolons, as the migration that moves the old sign-in does. Execution stops at the first one
// that fails, which can leave a transaction open for the caller to end.
Status ExecuteOnce(sqlite3* conn, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(conn, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    Error error{message != nullptr ? message : sqlite3_errmsg(conn)};
    // SQLite allocated the message, so it is released here, after the Error was built from it;
    // freeing null does nothing.
    sqlite3_free(message);
    return error;
  }
  return {};
}

// The columns did, handle, access_jwt, refresh_jwt of the row the statement
// stands on, the tokens unsealed.
Result<StoredSession> ReadSessionRow(const Statement& select, TokenSealer& sealer) {
  // The indexes rely on the column order of the caller's SELECT. If either token cannot be opened
  // the whole row is an error, so no session comes back with only one of its tokens.
  auto accessJwt = sealer.Open(select.ColumnText(2));
  if (!accessJwt.ok()) return accessJwt.error();
  auto refreshJwt = sealer.Open(select.ColumnText(3));
  if (!refreshJwt.ok()) return refreshJwt.error();
  return StoredSession{select.ColumnText(0), select.ColumnText(1), *accessJwt, *refreshJwt};
}

// Runs the statement, which takes the account and the draft as its first
// two parameters, to its end.
Status RunForDraft(sqlite3* conn, const char* sql, const std::string& accountDid, const std::string& draftId) {
  Statement statement(conn, sql);
  if (!statement.prepared()) return statement.LastError();
  statement.BindText(1, accountDid);
  statement.BindText(2, draftId);
  // A DELETE that matches no row also ends in SQLITE_DONE, so clearing a draft that has nothing
  // stored succeeds.
  if (sqlite3_step(statement.get()) != SQLITE_DONE) return statement.LastError();
  return {};
}

// No foreign key ties the two tables together, so each is cleared by its own statement. Callers
// wrap this in InTransaction; otherwise a failure of the second DELETE would leave the draft
// without its media.
Status DeleteDraftRows(sqlite3* conn, const std::string& accountDid, const std::string& draftId) {
  if (auto media = RunForDraft(conn, "DELETE FROM draft_media WHERE account_did = ? AND draft_id = ?",
                               accountDid, draftId);
      !media.ok()) {
    return media;
  }
  return RunForDraft(conn, "DELETE FROM draft_local_parts WHERE account_did = ? AND draft_id = ?", accountDid,
                     draftId);
}

// Plain INSERTs, with no conflict clause: the draft's old rows must be gone already, and two media
// with the same localRef in one draft break the primary key and fail the call. The caller's
// transaction then undoes the rows written so far.
Status InsertDraftRows(sqlite3* conn, const std::string& accountDid, const std::string& draftId,
                       const DraftLocalPart& part, int64_t savedAt) {
  Statement draft(conn,
                  "INSERT INTO draft_local_parts (account_did, draft_id, reply_uri, reply_cid, saved_at) "
                  "VALUES (?, ?, ?, ?, ?)");
  if (!draft.prepared()) return draft.LastError();
  draft.BindText(1, accountDid);
  draft.BindText(2, draftId);
  draft.BindText(3, part.replyUri);
  draft.BindText(4, part.replyCid);
  draft.BindInt64(5, savedAt);
  if (sqlite3_step(draft.get()) != SQLITE_DONE) return draft.LastError();
  for (size_t i = 0; i < part.media.size(); ++i) {
    const DraftMedia& each = part.media[i];
    Statement media(conn,
                    "INSERT INTO draft_media (account_did, draft_id, position, local_ref, media_type, lang, content) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!media.prepared()) return media.LastError();
    media.BindText(1, accountDid);
    media.BindText(2, draftId);
    // The index in the list becomes the position, so three media get 0, 1 and 2, and reading back
    // by position restores their order.
    media.BindInt64(3, static_cast<int64_t>(i));
    media.BindText(4, each.localRef);
    media.BindText(5, each.mediaType);
    media.BindText(6, each.lang);
    media.BindBlob(7, each.content);
    if (sqlite3_step(media.get()) != SQLITE_DONE) return media.LastError();
  }
  return {};
}

// The work inside one transaction: all of it is kept, or none.
template <typename Work>
Status InTransaction(sqlite3* conn, Work work) {
  // IMMEDIATE takes the write lock at the start, so a competing writer shows up here, before any
  // work was done. If this fails there is no transaction to roll back.
  if (auto begun = ExecuteOnce(conn, "BEGIN IMMEDIATE"); !begun.ok()) return begun;
  Status done = work();
  // The result of the rollback is dropped so that the caller gets the error that caused it.
  if (!done.ok()) {
    (void)ExecuteOnce(conn, "ROLLBACK");
    return done;
  }
  // A COMMIT that fails, because the file is busy for instance, can leave the transaction open;
  // without the rollback the next BEGIN on this connection would fail.
  if (auto committed = ExecuteOnce(conn, "COMMIT"); !committed.ok()) {
    (void)ExecuteOnce(conn, "ROLLBACK");
    return committed;
  }
  return {};
}

}  // namespace

// Takes over the connection, which the destructor closes. The sealer is used without a null check
// by the methods that handle tokens.
DB::DB(sqlite3* conn, std::unique_ptr<TokenSealer> sealer)
    : conn_(conn), sealer_(std::move(sealer)) {}

// After a successful Close() the pointer is null, and closing null does nothing.
DB::~DB() { sqlite3_close_v2(conn_); }

Result<std::unique_ptr<DB>> DB::InitDB(const std::string& path,
                                        std::unique_ptr<TokenSealer> sealer) {
  sqlite3* conn = nullptr;
  // Serialized mode: one handle shared by every task.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  // SQLite usually hands back a connection even when opening fails, so the message is copied from
  // it first and it is then closed. Null means that not even the connection could be allocated.
  if (sqlite3_open_v2(path.c_str(), &conn, flags, nullptr) != SQLITE_OK) {
    Error cause = conn != nullptr ? SqliteError(conn) : Error{"out of memory"};
    sqlite3_close_v2(conn);
    return Wrap("failed to open database", cause);
  }
  // The store holds the session: the user's alone (SQLite gives its journal
  // the same mode).
  std::error_code ignored;
  // Done after opening, which creates a missing file, and before the migrations write to it. A
  // path that names no regular file is left alone, and a failure to change the mode does not stop
  // the opening.
  if (std::filesystem::is_regular_file(path, ignored)) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
  }
  // Opening does not read the file's content; this first query does, so a file that is not a
  // database is reported here and not by a migration.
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
  // From here on the DB owns the connection, so a failed migration needs no explicit close:
  // returning destroys db, and its destructor closes it.
  std::unique_ptr<DB> db(new DB(conn, std::move(sealer)));
  if (auto migrated = db->Migrate(); !migrated.ok()) return migrated.error();
  return db;
}

Status DB::Migrate() {
  for (const char* statement : kMigrations) {
    if (auto done = ExecuteOnce(conn_, statement); !done.ok()) {
      // Autocommit is off only inside a transaction, so this rolls back when a migration failed
      // between its BEGIN and COMMIT and skips the rollback when a lone CREATE TABLE failed.
      if (!sqlite3_get_autocommit(conn_)) (void)ExecuteOnce(conn_, "ROLLBACK");
      return Wrap("failed to execute migration", done.error());
    }
  }
  return {};
}

// Adds the account or refreshes its handle and tokens. The active flag is not touched: a new row
// starts at 0 and an existing one keeps its value, so choosing the account takes a separate
// SetActiveAccount. Updating in place also keeps the rowid, and with it the account's place in the
// order that GetSessions returns.
Status DB::SaveSession(const std::string& did, const std::string& handle,
                       const std::string& accessJwt, const std::string& refreshJwt) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  // Both tokens are sealed before any SQL runs, so a sealing failure leaves the stored row as it
  // was.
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

// Returns the active account or, when none is marked, the one added first. After saving A and then
// B with no SetActiveAccount, both flags are 0 and A is returned. If the chosen row's tokens
// cannot be opened the result is an error; the next account is not tried.
Result<StoredSession> DB::GetSession() {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement select(conn_,
                   "SELECT did, handle, access_jwt, refresh_jwt FROM accounts "
                   "ORDER BY active DESC, rowid LIMIT 1");
  if (!select.prepared()) return select.LastError();
  const int step = sqlite3_step(select.get());
  // No accounts is a success with a default StoredSession, so callers must look at its content to
  // tell this case from a sign-in.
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
    // One account whose tokens cannot be opened fails the whole list.
    if (!session.ok()) return session.error();
    sessions.push_back(std::move(*session));
  }
  // The loop ends on anything that is not a row; only SQLITE_DONE means the list is complete, so a
  // partial list is not returned as if it were whole.
  if (step != SQLITE_DONE) return select.LastError();
  return sessions;
}

// One UPDATE sets every row, because did = ? yields 1 for the match and 0 for the others; no
// moment exists with two active accounts. A did that is not stored clears all the flags and still
// succeeds, after which GetSession falls back to the first account added.
Status DB::SetActiveAccount(const std::string& did) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement update(conn_, "UPDATE accounts SET active = (did = ?)");
  if (!update.prepared()) return update.LastError();
  update.BindText(1, did);
  if (sqlite3_step(update.get()) != SQLITE_DONE) return update.LastError();
  return {};
}

// Removes one account and leaves the others' flags alone. If it was the active one, none is marked
// afterwards and GetSession falls back to the oldest left. An unknown did is not an error.
Status DB::ClearSession(const std::string& did) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement remove(conn_, "DELETE FROM accounts WHERE did = ?");
  if (!remove.prepared()) return remove.LastError();
  remove.BindText(1, did);
  if (sqlite3_step(remove.get()) != SQLITE_DONE) return remove.LastError();
  return {};
}

// An empty optional means the key was never saved, which differs from a saved empty string.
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
  // No stored position is an ordinary outcome, returned as an empty optional and not as an error.
  if (step == SQLITE_DONE) return std::optional<ReadingPosition>();
  if (step != SQLITE_ROW) return select.LastError();
  return std::optional<ReadingPosition>(ReadingPosition{select.ColumnText(0), select.ColumnText(1)});
}

Status DB::SaveReadingPosition(const std::string& accountDid, const std::string& listKey,
                               const ReadingPosition& position) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  // The column's default for updated_at applies only when a row is inserted, so the update branch
  // sets the time itself.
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

// Replaces all that is stored for the draft. Deleting first matters when the media shrink: going
// from three to one by overwriting alone would leave the rows at positions 1 and 2 behind. If an
// insert fails, the rollback brings the earlier rows back.
Status DB::SaveDraftLocalPart(const std::string& accountDid, const std::string& draftId,
                              const DraftLocalPart& part, int64_t savedAt) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  return InTransaction(conn_, [&]() -> Status {
    if (auto cleared = DeleteDraftRows(conn_, accountDid, draftId); !cleared.ok()) return cleared;
    return InsertDraftRows(conn_, accountDid, draftId, part, savedAt);
  });
}

// An empty optional means nothing is stored for the draft; a draft stored without media comes back
// as a part whose media list is empty. Both SELECTs run under the same lock, so a save from
// another task cannot fall between them.
Result<std::optional<DraftLocalPart>> DB::GetDraftLocalPart(const std::string& accountDid,
                                                            const std::string& draftId) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement draft(conn_, "SELECT reply_uri, reply_cid FROM draft_local_parts WHERE account_did = ? AND draft_id = ?");
  if (!draft.prepared()) return draft.LastError();
  draft.BindText(1, accountDid);
  draft.BindText(2, draftId);
  const int step = sqlite3_step(draft.get());
  if (step == SQLITE_DONE) return std::optional<DraftLocalPart>();
  if (step != SQLITE_ROW) return draft.LastError();
  DraftLocalPart part{draft.ColumnText(0), draft.ColumnText(1), {}};

  Statement media(conn_,
                  "SELECT local_ref, media_type, lang, content FROM draft_media "
                  "WHERE account_did = ? AND draft_id = ? ORDER BY position");
  if (!media.prepared()) return media.LastError();
  media.BindText(1, accountDid);
  media.BindText(2, draftId);
  int row;
  while ((row = sqlite3_step(media.get())) == SQLITE_ROW) {
    // The braces fill the fields by position, so the SELECT's column order has to change together
    // with DraftMedia.
    part.media.push_back({media.ColumnText(0), media.ColumnText(1), media.ColumnText(2), media.ColumnBlob(3)});
  }
  if (row != SQLITE_DONE) return media.LastError();
  return std::optional<DraftLocalPart>(std::move(part));
}

// Lists the account's drafts with the references of their media, leaving out the content so that
// no blobs are loaded. Two queries, both ordered by draft_id, are merged in a single pass instead
// of running one media query per draft.
Result<std::vector<DraftLocalSummary>> DB::ListDraftLocalParts(const std::string& accountDid) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  Statement drafts(conn_,
                   "SELECT draft_id, reply_uri, reply_cid, saved_at FROM draft_local_parts "
                   "WHERE account_did = ? ORDER BY draft_id");
  if (!drafts.prepared()) return drafts.LastError();
  drafts.BindText(1, accountDid);
  std::vector<DraftLocalSummary> found;
  int row;
  while ((row = sqlite3_step(drafts.get())) == SQLITE_ROW) {
    // The empty braces stand for mediaRefs, which the second query fills in.
    found.push_back({drafts.ColumnText(0), drafts.ColumnText(1), drafts.ColumnText(2), {}, drafts.ColumnInt64(3)});
  }
  if (row != SQLITE_DONE) return drafts.LastError();

  Statement media(conn_,
                  "SELECT draft_id, local_ref FROM draft_media WHERE account_did = ? ORDER BY draft_id, position");
  if (!media.prepared()) return media.LastError();
  media.BindText(1, accountDid);
  // This cursor only moves forward. With drafts a and c and media rows a, a, b, c, the first two
  // go to a; b moves the cursor to c, matches nothing and is skipped; the last goes to c. It works
  // because SQLite's default text order compares bytes, as < on std::string does.
  auto draft = found.begin();
  while ((row = sqlite3_step(media.get())) == SQLITE_ROW) {
    const std::string draftId = media.ColumnText(0);
    while (draft != found.end() && draft->draftId < draftId) ++draft;
    if (draft != found.end() && draft->draftId == draftId) draft->mediaRefs.push_back(media.ColumnText(1));
  }
  if (row != SQLITE_DONE) return media.LastError();
  return found;
}

Status DB::DeleteDraftLocalPart(const std::string& accountDid, const std::string& draftId) {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Closed();
  return InTransaction(conn_, [&] { return DeleteDraftRows(conn_, accountDid, draftId); });
}

// Waits on mu_ for a method already running, then closes; methods called later get the Closed()
// error. A second call finds null and succeeds.
Status DB::Close() {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return {};
  if (sqlite3_close_v2(conn_) != SQLITE_OK) return SqliteError(conn_);
  // This null is what the check at the top of the other methods looks for, and it keeps the
  // destructor from closing the connection again.
  conn_ = nullptr;
  return {};
}

}  // namespace lumo
