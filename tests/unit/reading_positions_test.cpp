// Reading positions belong to the account signed in when they were saved.
#include "services/reading/reading_positions.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumo {
namespace {

TEST(ReadingPositions, AreTheSignedInAccountsOwn) {
  testing::FakeSignedIn<> me;
  ReadingPositionService positions(me.manager, *me.db);
  EXPECT_EQ(positions.GetReadingPosition("timeline")->postUri, "") << "a list never read";
  ASSERT_TRUE(positions.SaveReadingPosition("timeline", "at://did:plc:x/app.bsky.feed.post/1", "2026-12-01T10:00:00Z").ok());

  me.manager.SetClient(me.manager.NewClient(
      std::make_shared<const AtpSession>(AtpSession{"did:plc:other", "other.test", "a", "r"})));
  EXPECT_EQ(positions.GetReadingPosition("timeline")->postUri, "") << "another account's list";

  me.SignIn();
  const auto mine = positions.GetReadingPosition("timeline");
  ASSERT_TRUE(mine.ok()) << mine.error().text;
  EXPECT_EQ(mine->postUri, "at://did:plc:x/app.bsky.feed.post/1");
  EXPECT_EQ(mine->sortAt, "2026-12-01T10:00:00Z");

  for (const auto& account : me.manager.Accounts()) me.manager.SignOut(account.did);
  EXPECT_EQ(positions.GetReadingPosition("timeline").error().text, "client not authenticated");
  EXPECT_EQ(positions.SaveReadingPosition("timeline", "at://x", "").error().text, "client not authenticated");
}

TEST(ReadingPositions, RefuseWhatThePageNeverSends) {
  testing::FakeSignedIn<> me;
  ReadingPositionService positions(me.manager, *me.db);
  const std::string tooLong(2049, 'a');
  struct Case {
    std::string list, uri, sortAt, refusal;
  };
  for (const auto& [list, uri, sortAt, refusal] : std::vector<Case>{
           {"", "at://x", "", "the list's name is empty"},
           {"timeline", "", "", "the item's address is empty"},
           {tooLong, "at://x", "", "the list's name is longer than 2048 bytes"},
           {"timeline", tooLong, "", "the item's address is longer than 2048 bytes"},
           {"timeline", "at://x", tooLong, "the item's time is longer than 2048 bytes"},
       }) {
    const auto saved = positions.SaveReadingPosition(list, uri, sortAt);
    ASSERT_FALSE(saved.ok()) << refusal;
    EXPECT_EQ(saved.error().text, refusal);
  }
  EXPECT_EQ(positions.GetReadingPosition("timeline")->postUri, "") << "nothing was saved";
}

}  // namespace
}  // namespace lumo
