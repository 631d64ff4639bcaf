// Verified accounts on the local network: the seeded trusted verifier, the
// account she verified, one verified under a handle it no longer has and one
// verified by an account that may not verify, as profiles and as authors of
// posts, each beside what the AppView itself answers.
#include <gtest/gtest.h>

#include "services/feed/feed.h"
#include "services/social/social.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::LocalNetwork;
using testing::SignedIn;

const Json& VerificationSeed(const char* group, const char* name) {
  return LocalNetwork::Get()->state["verification"][group][name];
}

struct VerificationCase {
  const char* account;
  bool verified;
  bool trustedVerifier;
  // The seeded verification the profile names, or nullptr.
  const char* verifiedBy;
};

class VerificationAgainstNetwork : public ::testing::TestWithParam<VerificationCase> {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }
};

TEST_P(VerificationAgainstNetwork, ProfilesAndPostsSayWhatTheAppViewsVerificationStateSays) {
  const VerificationCase& expected = GetParam();
  const Json& account = VerificationSeed("accounts", expected.account);
  const std::string handle = account["handle"];
  SignedIn reader("alice.test");

  // The AppView's own answer, as the network reads it.
  auto raw = reader.client().Query("app.bsky.actor.getProfile", Params().AddAlways("actor", handle));
  ASSERT_TRUE(raw.ok()) << raw.error().text;
  const Json state = raw->value("verification", Json::object());
  EXPECT_EQ(state.value("verifiedStatus", "none") == "valid", expected.verified) << state.dump();
  EXPECT_EQ(state.value("trustedVerifierStatus", "none") == "valid", expected.trustedVerifier) << state.dump();

  auto profile = SocialService(reader.manager()).GetProfile(handle);
  ASSERT_TRUE(profile.ok()) << profile.error().text;
  EXPECT_EQ(profile->verified, expected.verified);
  EXPECT_EQ(profile->trustedVerifier, expected.trustedVerifier);
  if (expected.verifiedBy == nullptr) {
    EXPECT_FALSE(profile->verifiedBy.has_value());
  } else {
    const Json& issuer = VerificationSeed("accounts", "vera");
    ASSERT_TRUE(profile->verifiedBy.has_value());
    ASSERT_EQ(profile->verifiedBy->size(), 1u);
    const VerificationDTO& by = profile->verifiedBy->front();
    EXPECT_EQ(by.issuerDid, issuer["did"]);
    EXPECT_EQ(by.issuerHandle, issuer["handle"]);
    EXPECT_EQ(by.issuerName, issuer["displayName"]);
    ASSERT_EQ(state["verifications"].size(), 1u);
    EXPECT_EQ(state["verifications"][0]["uri"], VerificationSeed("verifications", expected.verifiedBy)["uri"]);
    EXPECT_EQ(by.createdAt, state["verifications"][0]["createdAt"]);
  }

  if (LocalNetwork::Get()->state["verification"]["posts"].contains(expected.account)) {
    auto feed = FeedService(reader.manager()).GetAuthorFeed(handle, "", 10, "posts_no_replies");
    ASSERT_TRUE(feed.ok()) << feed.error().text;
    ASSERT_TRUE(feed->posts.has_value());
    ASSERT_EQ(feed->posts->size(), 1u);
    EXPECT_EQ(feed->posts->front().uri, VerificationSeed("posts", expected.account)["uri"]);
    EXPECT_EQ(feed->posts->front().authorVerified, expected.verified);
    EXPECT_EQ(feed->posts->front().authorTrustedVerifier, expected.trustedVerifier);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeded, VerificationAgainstNetwork,
                         ::testing::Values(VerificationCase{"vera", false, true, nullptr},
                                           VerificationCase{"vitor", true, false, "veraVerifiesVitor"},
                                           // Verified under a handle it no longer has.
                                           VerificationCase{"sara", false, false, nullptr},
                                           // Verified by an account that is no trusted verifier.
                                           VerificationCase{"ivo", false, false, nullptr}),
                         [](const auto& info) { return std::string(info.param.account); });

}  // namespace
}  // namespace lumo
