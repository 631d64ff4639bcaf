#include "database/db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "test_support.h"

namespace lumo {
namespace {

using testing::KeyFileSealer;
using testing::OpenStore;
using testing::TempDir;

const char kAccess[] = "eyJhbGciOiJIUzI1NiJ9.access-token-body.signature";
const char kRefreshToken[] = "eyJhbGciOiJIUzI1NiJ9.refresh-token-body.signature";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a column of the first stored account straight from the file,
// bypassing the store.
std::string RawColumn(const std::string& dbPath, const std::string& column,
                      const std::string& table = "accounts") {
  sqlite3* conn = nullptr;
  sqlite3_open(dbPath.c_str(), &conn);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(conn, ("SELECT " + column + " FROM " + table + " ORDER BY rowid LIMIT 1").c_str(), -1,
                     &stmt, nullptr);
  std::string value;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  return value;
}

void RawExecute(const std::string& dbPath, const std::string& sql) {
  sqlite3* conn = nullptr;
  sqlite3_open(dbPath.c_str(), &conn);
  ASSERT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(conn);
}

TEST(SessionStore, FreshFileHasBothTablesAndReopeningKeepsTheRow) {
  TempDir dir;
  {
    auto db = OpenStore(dir.path());
    ASSERT_TRUE(db->SaveSession("did:plc:abc", "alice.test", kAccess, kRefreshToken).ok());
  }
  RawExecute(dir / "lumo_data.sqlite", "INSERT INTO cache (key, value) VALUES ('k', 'v')");

  auto db = OpenStore(dir.path());
  auto session = db->GetSession();
  ASSERT_TRUE(session.ok()) << session.error().text;
  EXPECT_EQ(session->did, "did:plc:abc");
  EXPECT_EQ(session->handle, "alice.test");
  EXPECT_EQ(session->accessJwt, kAccess);
  EXPECT_EQ(session->refreshJwt, kRefreshToken);
}

// A store written by a version without the local settings and the reading
// positions: opened by this one, it keeps its session and gains both.
TEST(SessionStore, AnOlderStoreKeepsItsSessionAndGainsSettingsAndPositions) {
  TempDir dir;
  {
    auto db = OpenStore(dir.path());
    ASSERT_TRUE(db->SaveSession("did:plc:abc", "alice.test", kAccess, kRefreshToken).ok());
  }
  RawExecute(dir / "lumo_data.sqlite", "DROP TABLE local_settings; DROP TABLE reading_positions");

  auto db = OpenStore(dir.path());
  auto session = db->GetSession();
  ASSERT_TRUE(session.ok()) << session.error().text;
  EXPECT_EQ(session->refreshJwt, kRefreshToken);
  ASSERT_TRUE(db->SaveLocalSetting("sounds", "{}").ok());
  ASSERT_TRUE(db->SaveReadingPosition("did:plc:abc", "timeline", {"at://p/1", "2026-01-01T00:00:00Z"}).ok());
  EXPECT_EQ(db->GetLocalSetting("sounds").value(), std::optional<std::string>("{}"));
  EXPECT_EQ(db->GetReadingPosition("did:plc:abc", "timeline").value()->postUri, "at://p/1");
}

// A store of the version that kept one sign-in (in session_info, with no
// accounts table): opened by this one, its account is the active one, with
// the same tokens, and the old table is emptied.
TEST(SessionStore, AOneAccountStoreOpensWithItsSessionAsTheActiveAccount) {
  TempDir dir;
  const std::string path = dir / "lumo_data.sqlite";
  ASSERT_TRUE(OpenStore(dir.path())->SaveSession("did:plc:abc", "alice.test", kAccess, kRefreshToken).ok());
  const std::string sealedAccess = RawColumn(path, "access_jwt");
  const std::string sealedRefresh = RawColumn(path, "refresh_jwt");
  RawExecute(path, "DROP TABLE accounts; INSERT INTO session_info (id, did, handle, access_jwt, refresh_jwt) "
                   "VALUES (1, 'did:plc:abc', 'alice.test', '" + sealedAccess + "', '" + sealedRefresh + "')");

  auto db = OpenStore(dir.path());
  auto session = db->GetSession();
  ASSERT_TRUE(session.ok()) << session.error().text;
  EXPECT_EQ(session->did, "did:plc:abc");
  EXPECT_EQ(session->handle, "alice.test");
  EXPECT_EQ(session->accessJwt, kAccess);
  EXPECT_EQ(session->refreshJwt, kRefreshToken);
  EXPECT_EQ(RawColumn(path, "active"), "1");
  EXPECT_EQ(RawColumn(path, "COUNT(*)", "session_info"), "0");
  // Opened again, nothing moves twice.
  ASSERT_TRUE(db->Close().ok());
  EXPECT_EQ(OpenStore(dir.path())->GetSessions()->size(), 1u);
}

TEST(SessionStore, ReadingPositionsAreKeptPerAccountAndPerList) {
  TempDir dir;
  auto db = OpenStore(dir.path());
  EXPECT_EQ(db->GetReadingPosition("did:plc:a", "timeline").value(), std::nullopt);
  ASSERT_TRUE(db->SaveReadingPosition("did:plc:a", "timeline", {"at://a/1", "2026-01-01T00:00:01Z"}).ok());
  ASSERT_TRUE(db->SaveReadingPosition("did:plc:a", "notifications", {"at://a/2", "2026-01-01T00:00:02Z"}).ok());
  ASSERT_TRUE(db->SaveReadingPosition("did:plc:b", "timeline", {"at://b/1", "2026-01-01T00:00:03Z"}).ok());
  ASSERT_TRUE(db->SaveReadingPosition("did:plc:a", "timeline", {"at://a/3", "2026-01-01T00:00:04Z"}).ok());

  const auto aTimeline = db->GetReadingPosition("did:plc:a", "timeline").value();
  ASSERT_TRUE(aTimeline.has_value());
  EXPECT_EQ(aTimeline->postUri, "at://a/3");
  EXPECT_EQ(aTimeline->sortAt, "2026-01-01T00:00:04Z");
  EXPECT_EQ(db->GetReadingPosition("did:plc:a", "notifications").value()->postUri, "at://a/2");
  EXPECT_EQ(db->GetReadingPosition("did:plc:b", "timeline").value()->postUri, "at://b/1");
}

TEST(SessionStore, ALocalSettingIsAbsentUntilSavedAndHoldsTheLastValue) {
  TempDir dir;
  auto db = OpenStore(dir.path());
  EXPECT_EQ(db->GetLocalSetting("sounds").value(), std::nullopt);
  ASSERT_TRUE(db->SaveLocalSetting("sounds", "first").ok());
  ASSERT_TRUE(db->SaveLocalSetting("sounds", "second").ok());
  EXPECT_EQ(db->GetLocalSetting("sounds").value(), std::optional<std::string>("second"));
  ASSERT_TRUE(db->Close().ok());
  EXPECT_FALSE(db->GetLocalSetting("sounds").ok());
}

TEST(SessionStore, EmptyStoreGivesEmptyTextsAndClearingItSucceeds) {
  TempDir dir;
  auto db = OpenStore(dir.path());
  auto session = db->GetSession();
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(session->did + session->handle + session->accessJwt + session->refreshJwt, "");
  EXPECT_TRUE(db->ClearSession("did:plc:none").ok());
  EXPECT_EQ(db->GetSessions()->size(), 0u);
}

// One row per account, the last save of each winning; the active one is
// what a start opens, else the earliest; clearing one keeps the others.
TEST(SessionStore, EachAccountKeepsOneRowAndTheActiveOneIsOpenedFirst) {
  TempDir dir;
  auto db = OpenStore(dir.path());
  ASSERT_TRUE(db->SaveSession("did:plc:one", "one.test", "a1", "r1").ok());
  ASSERT_TRUE(db->SaveSession("did:plc:two", "two.test", "a2", "r2").ok());
  ASSERT_TRUE(db->SaveSession("did:plc:one", "one.test", "a1b", "r1b").ok());
  auto sessions = db->GetSessions();
  ASSERT_TRUE(sessions.ok());
  ASSERT_EQ(sessions->size(), 2u);
  EXPECT_EQ((*sessions)[0].did, "did:plc:one");
  EXPECT_EQ((*sessions)[0].accessJwt, "a1b");
  EXPECT_EQ((*sessions)[1].refreshJwt, "r2");
  EXPECT_EQ(db->GetSession()->did, "did:plc:one");

  ASSERT_TRUE(db->SetActiveAccount("did:plc:two").ok());
  EXPECT_EQ(db->GetSession()->accessJwt, "a2");
  // A renewal of the other account's tokens leaves the choice as it was.
  ASSERT_TRUE(db->SaveSession("did:plc:one", "one.test", "a1c", "r1c").ok());
  EXPECT_EQ(db->GetSession()->did, "did:plc:two");

  ASSERT_TRUE(db->ClearSession("did:plc:two").ok());
  EXPECT_EQ(db->GetSession()->accessJwt, "a1c");
  ASSERT_TRUE(db->ClearSession("did:plc:one").ok());
  EXPECT_EQ(db->GetSession()->accessJwt, "");
}

TEST(SessionStore, TokensAreSealedOnDiskAndNeverInTheClear) {
  TempDir dir;
  auto db = OpenStore(dir.path());
  ASSERT_TRUE(db->SaveSession("did:plc:abc", "alice.test", kAccess, kRefreshToken).ok());
  ASSERT_TRUE(db->Close().ok());

  const std::string path = dir / "lumo_data.sqlite";
  EXPECT_EQ(RawColumn(path, "access_jwt").rfind(kSealedTokenPrefix, 0), 0u);
  EXPECT_EQ(RawColumn(path, "refresh_jwt").rfind(kSealedTokenPrefix, 0), 0u);
  const std::string bytes = FileBytes(path);
  EXPECT_EQ(bytes.find("access-token-body"), std::string::npos);
  EXPECT_EQ(bytes.find("refresh-token-body"), std::string::npos);
  EXPECT_NE(bytes.find("alice.test"), std::string::npos);  // the handle is stored as it is
}

// Every stored session is sealed: a token in the clear was not written by
// the program, and is reported as damaged rather than used.
TEST(SessionStore, ClearTextTokenIsDamagedNotAccepted) {
  TempDir dir;
  const std::string path = dir / "lumo_data.sqlite";
  ASSERT_TRUE(OpenStore(dir.path())->SaveSession("did:plc:abc", "alice.test", kAccess, kRefreshToken).ok());
  const std::string sealedAccess = RawColumn(path, "access_jwt");
  const std::string sealedRefresh = RawColumn(path, "refresh_jwt");
  struct Case {
    std::string access, refresh;
  };
  const Case cases[] = {
      {"access-in-clear", "refresh-in-clear"},
      {sealedAccess, "refresh-in-clear"},
      {"access-in-clear", sealedRefresh},
      {"lumo-sealed:v2:" + sealedAccess.substr(sizeof(kSealedTokenPrefix) - 1), sealedRefresh},
  };
  for (const auto& [access, refresh] : cases) {
    RawExecute(path, "UPDATE accounts SET access_jwt = '" + access + "', refresh_jwt = '" + refresh + "'");
    auto session = OpenStore(dir.path())->GetSession();
    ASSERT_FALSE(session.ok()) << access << " / " << refresh;
    EXPECT_EQ(session.error().text, "stored session cannot be unsealed: the stored value is damaged");
  }
  // The sealed pair itself still opens.
  RawExecute(path, "UPDATE accounts SET access_jwt = '" + sealedAccess + "', refresh_jwt = '" + sealedRefresh + "'");
  EXPECT_EQ(OpenStore(dir.path())->GetSession()->accessJwt, kAccess);
}

TEST(SessionStore, TokenSealedWithAnotherKeyIsAnErrorOfGetSession) {
  TempDir dir;
  ASSERT_TRUE(OpenStore(dir.path())->SaveSession("did:plc:abc", "alice.test", kAccess, kRefreshToken).ok());
  // Another machine: the same file, a different key.
  std::filesystem::remove(dir / "token.key");
  ASSERT_TRUE(KeyFileSealer(dir.path())->Seal("makes a new key").ok());

  auto session = OpenStore(dir.path())->GetSession();
  ASSERT_FALSE(session.ok());
  EXPECT_NE(session.error().text.find("cannot be unsealed"), std::string::npos) << session.error().text;
}

// Found by the token_unseal fuzz target: libsodium 1.0.18 took every byte
// from 0x80 up for a base64 digit, so a damaged value passed for one sealed
// with another key.
TEST(TokenSealer, AValueWithBytesOutsideBase64IsDamaged) {
  TempDir dir;
  auto sealer = KeyFileSealer(dir.path());
  auto sealed = sealer->Seal(kAccess);
  ASSERT_TRUE(sealed.ok());
  std::string highByte = *sealed;
  highByte[sizeof(kSealedTokenPrefix) + 4] = '\xe9';
  const std::string fromTheFuzzer =
      std::string(kSealedTokenPrefix) +
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xf8\xf8\xf8\xf8\xf8\xf8" "\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8"
      "\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xf8\xff" "\xff\xff\xff\xff\x70\x70\x9f\x8a";
  for (const std::string& stored : {highByte, fromTheFuzzer}) {
    auto opened = sealer->Open(stored);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().text, "stored session cannot be unsealed: the stored value is damaged");
  }
  EXPECT_EQ(*sealer->Open(*sealed), kAccess);
}

TEST(SessionStore, TokenWhoseKeyIsGoneIsAnErrorOfGetSession) {
  TempDir dir;
  ASSERT_TRUE(OpenStore(dir.path())->SaveSession("did:plc:abc", "alice.test", kAccess, kRefreshToken).ok());
  std::filesystem::remove(dir / "token.key");
  auto session = OpenStore(dir.path())->GetSession();
  ASSERT_FALSE(session.ok());
  EXPECT_NE(session.error().text.find("cannot be unsealed"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "token.key"));  // reading never invents a key
}

TEST(SessionStore, KeyFileIsReadableByTheUserAlone) {
  TempDir dir;
  ASSERT_TRUE(OpenStore(dir.path())->SaveSession("d", "h", "a", "r").ok());
  struct stat info{};
  ASSERT_EQ(stat((dir / "token.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SessionStore, AKeyFileOpenToOtherUsersIsRefused) {
  TempDir dir;
  ASSERT_TRUE(OpenStore(dir.path())->SaveSession("d", "h", "a", "r").ok());
  std::filesystem::permissions(dir / "token.key", std::filesystem::perms(0644));
  auto session = OpenStore(dir.path())->GetSession();
  ASSERT_FALSE(session.ok());
  EXPECT_NE(session.error().text.find("token key file is open to other users (mode 0644)"), std::string::npos)
      << session.error().text;
}

// The program closes the store while calls still run on other threads:
// each finds it open or closed, never half closed.
TEST(SessionStore, CloseWhileOtherThreadsSaveAndReadLeavesEachCallWhole) {
  TempDir dir;
  auto db = DB::InitDB(dir / "lumo_data.sqlite", KeyFileSealer(dir.path()));
  ASSERT_TRUE(db.ok()) << db.error().text;
  std::atomic<bool> go{false};
  std::vector<std::thread> calls;
  std::atomic<int> closedSeen{0};
  for (int i = 0; i < 8; ++i) {
    calls.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      for (int round = 0; round < 50; ++round) {
        const Status saved = (*db)->SaveSession("did:plc:" + std::to_string(i), "h", "a", "r");
        const auto read = (*db)->GetSession();
        for (const Error* error : {saved.ok() ? nullptr : &saved.error(), read.ok() ? nullptr : &read.error()}) {
          if (error == nullptr) continue;
          EXPECT_EQ(error->text, "the session store is closed");
          ++closedSeen;
        }
      }
    });
  }
  go = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE((*db)->Close().ok());
  for (auto& call : calls) call.join();
  EXPECT_EQ((*db)->ClearSession("did:plc:0").error().text, "the session store is closed");
  EXPECT_TRUE((*db)->Close().ok());
}

TEST(SessionStore, OpenFailuresCarryTheirContext) {
  TempDir dir;
  auto missingDir = DB::InitDB(dir / "no/such/dir/lumo_data.sqlite", KeyFileSealer(dir.path()));
  ASSERT_FALSE(missingDir.ok());
  EXPECT_EQ(missingDir.error().text.rfind("failed to open database: ", 0), 0u)
      << missingDir.error().text;

  std::ofstream(dir / "garbage.sqlite") << std::string(4096, 'x');
  auto garbage = DB::InitDB(dir / "garbage.sqlite", KeyFileSealer(dir.path()));
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error().text, "failed to ping database: file is not a database");
}

}  // namespace
}  // namespace lumo
