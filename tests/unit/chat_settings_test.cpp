// The chat settings kept in the store: whether message requests are heard
// (off until saved on, kept across a reopening of the store), and the
// unread total the poller counts with and without them.
#include "services/chat/chat_settings.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumo {
namespace {

using testing::KeyFileSealer;
using testing::TempDir;

std::unique_ptr<DB> StoreIn(const TempDir& dir) {
  auto db = DB::InitDB(dir / "lumo_data.sqlite", KeyFileSealer(dir.path()));
  EXPECT_TRUE(db.ok()) << db.error().text;
  return db.ok() ? std::move(*db) : nullptr;
}

TEST(ChatSettings, RequestsAreUnheardUntilSavedOnAndStaySoAcrossAReopening) {
  TempDir dir;
  {
    auto db = StoreIn(dir);
    ChatSettingsService settings(*db);
    EXPECT_FALSE(*settings.GetHearRequests());
    ASSERT_TRUE(settings.SaveHearRequests(true).ok());
    EXPECT_TRUE(*settings.GetHearRequests());
  }
  auto db = StoreIn(dir);
  ChatSettingsService settings(*db);
  EXPECT_TRUE(*settings.GetHearRequests());
  ASSERT_TRUE(settings.SaveHearRequests(false).ok());
  EXPECT_FALSE(*settings.GetHearRequests());
}

TEST(ChatSettings, TheRequestsUnreadCountOnlyWhileHeardAndTheirFailureFailsTheTotal) {
  TempDir dir;
  auto db = StoreIn(dir);
  ChatSettingsService settings(*db);
  int asked = 0;
  const auto accepted = [] { return Result<int64_t>(3); };
  const auto requests = [&asked] {
    ++asked;
    return Result<int64_t>(2);
  };
  EXPECT_EQ(*HeardUnreadChat(settings, accepted, requests), 3);
  EXPECT_EQ(asked, 0) << "unheard requests are not even asked for";

  ASSERT_TRUE(settings.SaveHearRequests(true).ok());
  EXPECT_EQ(*HeardUnreadChat(settings, accepted, requests), 5);
  EXPECT_EQ(asked, 1);

  const auto failing = [] { return Result<int64_t>(Error{"request failed: no route"}); };
  auto total = HeardUnreadChat(settings, accepted, failing);
  ASSERT_FALSE(total.ok());
  EXPECT_EQ(total.error().text, "request failed: no route");
  EXPECT_FALSE(HeardUnreadChat(settings, failing, requests).ok());
}

}  // namespace
}  // namespace lumo
