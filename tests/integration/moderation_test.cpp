// Mutes, blocks and reports against the local network; reports are read
// back from its moderation service (Ozone) as its administrator.
#include "services/social/moderation.h"

#include <gtest/gtest.h>

#include <map>

#include "../unit/media_fixtures.h"
#include "crowd.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::Crowd;
using testing::Eventually;
using testing::LocalNetwork;
using testing::PostUri;
using testing::Seeded;
using testing::SignedIn;

constexpr char kBlock[] = "app.bsky.graph.block";
constexpr char kReasonOther[] = "com.atproto.moderation.defs#reasonOther";

// The user's block records, read page by page: blocked DID → record address.
std::multimap<std::string, std::string> Blocks(SignedIn& user) {
  std::multimap<std::string, std::string> blocks;
  std::string cursor;
  do {
    QueryParams params{{"repo", user.account().did}, {"collection", kBlock}, {"limit", "100"}};
    if (!cursor.empty()) params.emplace_back("cursor", cursor);
    auto page = user.client().Query("com.atproto.repo.listRecords", params);
    EXPECT_TRUE(page.ok()) << page.error().text;
    if (!page.ok()) break;
    for (const Json& record : (*page)["records"]) blocks.emplace(record["value"]["subject"], record["uri"]);
    cursor = StringField(*page, "cursor");
  } while (!cursor.empty());
  return blocks;
}

// The report events Ozone holds from the reporter, newest first. The test
// network's administrator password is the one its account server reports.
Json ReportsBy(const std::string& reporterDid) {
  const LocalNetwork& network = *LocalNetwork::Get();
  XrpcClient ozone(network.state["ozone"], std::make_shared<CurlTransport>());
  const std::string credentials = "admin:" + network.state["pdsAdminPassword"].get<std::string>();
  auto events = ozone.Query("tools.ozone.moderation.queryEvents",
                            {{"createdBy", reporterDid}, {"types", "tools.ozone.moderation.defs#modEventReport"}},
                            "", {{"Authorization", "Basic " + testing::Base64(credentials)}});
  EXPECT_TRUE(events.ok()) << events.error().text;
  return events.ok() ? (*events)["events"] : Json::array();
}

class ModerationAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }
};

TEST_F(ModerationAgainstNetwork, MutesAreListedAndUndone) {
  SignedIn user(SignedIn::CreateAccount("silencia"));
  SignedIn noisy(SignedIn::CreateAccount("barulho"));
  ModerationService moderation(user.manager());

  ASSERT_TRUE(moderation.MuteActor(noisy.account().did).ok());
  Result<ProfileListDTO> mutes = Error{"not read"};
  Eventually([&] {
    mutes = moderation.GetMutes("");
    return mutes.ok() && mutes->profiles.has_value();
  });
  ASSERT_TRUE(mutes.ok()) << mutes.error().text;
  ASSERT_TRUE(mutes->profiles.has_value());
  ASSERT_EQ(mutes->profiles->size(), 1u);
  EXPECT_EQ(mutes->profiles->front().did, noisy.account().did);
  EXPECT_EQ(mutes->profiles->front().handle, noisy.account().handle);

  ASSERT_TRUE(moderation.UnmuteActor(noisy.account().did).ok());
  Eventually([&] {
    mutes = moderation.GetMutes("");
    return mutes.ok() && !mutes->profiles;
  });
  ASSERT_TRUE(mutes.ok()) << mutes.error().text;
  EXPECT_FALSE(mutes->profiles.has_value());

  const std::string thread = PostUri("threadRoot");
  auto threadMuted = [&] {
    auto posts = user.client().Query("app.bsky.feed.getPosts", {{"uris", thread}});
    return posts.ok() && (*posts)["posts"][0]["viewer"].value("threadMuted", false);
  };
  ASSERT_TRUE(moderation.MuteThread(thread).ok());
  Eventually(threadMuted);
  EXPECT_TRUE(threadMuted());
  ASSERT_TRUE(moderation.UnmuteThread(thread).ok());
  Eventually([&] { return !threadMuted(); });
  EXPECT_FALSE(threadMuted());
}

TEST_F(ModerationAgainstNetwork, BlocksPastTheFirstHundredAreUnblockedAndNeverDoubled) {
  SignedIn user(SignedIn::CreateAccount("bloqueia"));
  ModerationService moderation(user.manager());
  const auto& crowd = Crowd();
  for (size_t i = 0; i < 101; ++i) ASSERT_TRUE(moderation.BlockActor(crowd[i].did).ok()) << i;
  const auto blocked = Blocks(user);
  ASSERT_EQ(blocked.size(), 101u);

  // Blocking again makes no second record and keeps the first, wherever it lies.
  ASSERT_TRUE(moderation.BlockActor(crowd[100].did).ok());
  ASSERT_TRUE(moderation.BlockActor(crowd[0].did).ok());
  EXPECT_EQ(Blocks(user), blocked);

  // Listings give the newest blocks first: the oldest lies past the first hundred.
  const std::string oldest = crowd[0].did;
  ASSERT_TRUE(moderation.UnblockActor(oldest).ok());
  EXPECT_EQ(Blocks(user).size(), 100u);
  EXPECT_EQ(Blocks(user).count(oldest), 0u);

  // A second record for one account, made elsewhere (this account server
  // replaces a validated duplicate, so it goes unvalidated): one unblock
  // removes both.
  const std::string twice = crowd[50].did;
  ASSERT_TRUE(user.client().Procedure("com.atproto.repo.createRecord",
                                      Json{{"repo", user.account().did}, {"collection", kBlock}, {"validate", false},
                                           {"record", {{"$type", kBlock}, {"subject", twice},
                                                       {"createdAt", "2026-01-01T00:00:00Z"}}}}).ok());
  ASSERT_EQ(Blocks(user).count(twice), 2u);
  ASSERT_TRUE(moderation.UnblockActor(twice).ok());
  EXPECT_EQ(Blocks(user).count(twice), 0u);
  EXPECT_EQ(Blocks(user).size(), 99u);

  // An account not blocked: nothing changes.
  ASSERT_TRUE(moderation.UnblockActor(crowd[120].did).ok());
  EXPECT_EQ(Blocks(user).size(), 99u);

  Result<ProfileListDTO> blocks = Error{"not read"};
  Eventually([&] {
    blocks = moderation.GetBlocks("");
    return blocks.ok() && blocks->profiles && blocks->profiles->size() == 50 && !blocks->cursor.empty();
  });
  ASSERT_TRUE(blocks.ok()) << blocks.error().text;
  ASSERT_TRUE(blocks->profiles.has_value());
  EXPECT_EQ(blocks->profiles->size(), 50u) << "fifty a page";
  EXPECT_FALSE(blocks->cursor.empty());
}

TEST_F(ModerationAgainstNetwork, ReportsOfAPostAndOfAnAccountReachTheModerationService) {
  SignedIn reporter(SignedIn::CreateAccount("denuncia"));
  ModerationService moderation(reporter.manager());
  const Json& post = Seeded("posts", "bobHello");
  const std::string carol = LocalNetwork::Get()->account("carol.test").did;

  ASSERT_TRUE(moderation.ReportPost(post["uri"], post["cid"], kReasonOther, "Publicação enganosa").ok());
  ASSERT_TRUE(moderation.ReportAccount(carol, kReasonOther, "").ok());

  Json reports;
  Eventually([&] {
    reports = ReportsBy(reporter.account().did);
    return reports.size() == 2;
  });
  ASSERT_EQ(reports.size(), 2u) << reports.dump();
  const Json& account = reports[0];
  EXPECT_EQ(account["subject"]["$type"], "com.atproto.admin.defs#repoRef");
  EXPECT_EQ(account["subject"]["did"], carol);
  EXPECT_EQ(account["event"]["reportType"], kReasonOther);
  EXPECT_FALSE(account["event"].contains("comment")) << account.dump();
  const Json& postReport = reports[1];
  EXPECT_EQ(postReport["subject"]["$type"], "com.atproto.repo.strongRef");
  EXPECT_EQ(postReport["subject"]["uri"], post["uri"]);
  EXPECT_EQ(postReport["subject"]["cid"], post["cid"]);
  EXPECT_EQ(postReport["event"]["comment"], "Publicação enganosa");
}

TEST_F(ModerationAgainstNetwork, AMuteABlockAndAReportRightAfterTheAccessTokenExpiredSucceed) {
  SignedIn user(SignedIn::CreateAccount("expirou"));
  SignedIn other(SignedIn::CreateAccount("outra"));
  ModerationService moderation(user.manager());

  user.ExpireAccessToken();
  ASSERT_TRUE(moderation.MuteActor(other.account().did).ok());
  user.ExpireAccessToken();
  ASSERT_TRUE(moderation.BlockActor(other.account().did).ok());
  const auto blocks = Blocks(user);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks.begin()->first, other.account().did);
  user.ExpireAccessToken();
  ASSERT_TRUE(moderation.ReportAccount(other.account().did, kReasonOther, "Depois de uma pausa").ok());

  Eventually([&] { return ReportsBy(user.account().did).size() == 1; });
  const Json reports = ReportsBy(user.account().did);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["subject"]["did"], other.account().did);
  Result<ProfileListDTO> mutes = Error{"not read"};
  Eventually([&] {
    mutes = moderation.GetMutes("");
    return mutes.ok() && mutes->profiles.has_value();
  });
  ASSERT_TRUE(mutes.ok()) << mutes.error().text;
  EXPECT_EQ(mutes->profiles.value_or(std::vector<ProfileDTO>{}).size(), 1u);
}

}  // namespace
}  // namespace lumo
