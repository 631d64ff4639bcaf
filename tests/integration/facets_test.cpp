// Facets against the local network: mentions resolved by its account server,
// and a post's facets read back and acted on by the network.
#include "services/post/facets.h"

#include <gtest/gtest.h>

#include "services/notifications/notifications.h"
#include "services/post/post_builder.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::Eventually;
using testing::LocalNetwork;
using testing::ReadRecord;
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
  EXPECT_EQ(facets[3]["features"][0]["tag"], "café");

  // The full stop ends the sentence, not the handle.
  const Json atSentenceEnd = ParseFacets(alice.client(), "Fim, @bob.test.");
  ASSERT_EQ(atSentenceEnd.size(), 1u) << atSentenceEnd.dump();
  EXPECT_EQ(atSentenceEnd[0]["features"][0]["did"], bobDid);
  EXPECT_EQ(atSentenceEnd[0]["index"], (Json{{"byteStart", 5}, {"byteEnd", 14}}));
}

struct Covered {
  std::string type;
  std::string value;  // the link, the mentioned DID or the tag
  std::string words;  // the text the facet's bytes cover
  bool operator==(const Covered&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Covered& covered) {
  return out << covered.type << " " << covered.value << " over \"" << covered.words << "\"";
}

// Each facet of a record, as the network keeps it, with the words it covers.
std::vector<Covered> CoveredWords(const Json& record) {
  const std::string text = record["text"];
  std::vector<Covered> covered;
  for (const Json& facet : record["facets"]) {
    const Json& feature = facet["features"][0];
    const std::string type = feature["$type"];
    const char* field = type.ends_with("#link") ? "uri" : type.ends_with("#mention") ? "did" : "tag";
    const size_t start = facet["index"]["byteStart"];
    const size_t end = facet["index"]["byteEnd"];
    covered.push_back({type, feature[field], text.substr(start, end - start)});
  }
  return covered;
}

TEST(FacetsAgainstNetwork, APostsFacetsAreReadBackOverTheirWordsAndTheMentionedAccountIsNotified) {
  REQUIRE_LOCAL_NETWORK();
  SignedIn writer(SignedIn::CreateAccount("facetas"));
  SignedIn mentioned(SignedIn::CreateAccount("citada"));
  const std::string handle = mentioned.account().handle;
  PostBuilderService builder(writer.manager(), LocalNetwork::Get()->video());

  const std::string text = "Ação! Falei com @" + handle + ". (veja https://a.example/p) #portões, #ação_2026\ttchau";
  auto created = builder.CreatePost(text, "", "", {}, {}, "", "", "", "pt", "");
  ASSERT_TRUE(created.ok()) << created.error().text;
  auto record = ReadRecord(writer.client(), (*created)["uri"]);
  ASSERT_TRUE(record.ok()) << record.error().text;

  const std::vector<Covered> expected = {
      {"app.bsky.richtext.facet#link", "https://a.example/p", "https://a.example/p"},
      {"app.bsky.richtext.facet#mention", mentioned.account().did, "@" + handle},
      {"app.bsky.richtext.facet#tag", "portões", "#portões"},
      {"app.bsky.richtext.facet#tag", "ação_2026", "#ação_2026"},
  };
  EXPECT_EQ(CoveredWords((*record)["value"]), expected);

  NotificationsService notifications(mentioned.manager());
  std::string reason;
  Eventually([&] {
    auto list = notifications.GetNotifications("");
    if (!list.ok() || !list->notifications) return false;
    for (const auto& each : *list->notifications) {
      if (each.uri == (*created)["uri"].get<std::string>()) reason = each.reason;
    }
    return !reason.empty();
  });
  EXPECT_EQ(reason, "mention");
}

}  // namespace
}  // namespace lumo
