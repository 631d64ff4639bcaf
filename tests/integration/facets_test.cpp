// Mentions resolved by the local network's account server.
#include "services/post_util/facets.h"

#include <gtest/gtest.h>

#include "signed_in.h"

namespace lumo {
namespace {

using testing::LocalNetwork;
using testing::SignedIn;

TEST(FacetsAgainstNetwork, MentionsResolveAndAnUnknownHandleLosesOnlyItsFacet) {
  REQUIRE_LOCAL_NETWORK();
  SignedIn alice("alice.test");
  const std::string bobDid = LocalNetwork::Get()->account("bob.test").did;
  const std::string carolDid = LocalNetwork::Get()->account("carol.test").did;

  const Json facets =
      ParseFacets(alice.client(), "Olá @bob.test, @ninguem.test e @carol.test #café https://x.example");
  // The link, Bob and Carol (no facet for the unknown handle), the tag.
  ASSERT_EQ(facets.size(), 4u) << facets.dump();
  EXPECT_EQ(facets[0]["features"][0]["uri"], "https://x.example");
  // "Olá " is five bytes.
  EXPECT_EQ(facets[1]["features"][0]["did"], bobDid);
  EXPECT_EQ(facets[1]["index"], (Json{{"byteStart", 5}, {"byteEnd", 14}}));
  EXPECT_EQ(facets[2]["features"][0]["did"], carolDid);
  EXPECT_EQ(facets[2]["index"], (Json{{"byteStart", 32}, {"byteEnd", 43}}));
  EXPECT_EQ(facets[3]["features"][0]["tag"], "caf");

  // A full stop after the handle belongs to it, and that handle does not resolve.
  EXPECT_EQ(ParseFacets(alice.client(), "Fim, @bob.test."), Json::array());
}

}  // namespace
}  // namespace lumo
