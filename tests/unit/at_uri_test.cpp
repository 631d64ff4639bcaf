#include "util/at_uri.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(AtUri, SplitsAuthorityCollectionAndRecordKey) {
  struct Case {
    const char* uri;
    bool parses;
    const char* authority;
    const char* collection;
    const char* rkey;
  };
  const Case cases[] = {
      {"at://did:plc:abc/app.bsky.feed.post/3k2a", true, "did:plc:abc", "app.bsky.feed.post", "3k2a"},
      {"at://ana.test/app.bsky.feed.like/x?cid=1#frag", true, "ana.test", "app.bsky.feed.like", "x"},
      {"at://did:plc:abc/app.bsky.actor.profile", true, "did:plc:abc", "app.bsky.actor.profile", ""},
      {"at://did:plc:abc", true, "did:plc:abc", "", ""},
      {"at://did:plc:abc/", true, "did:plc:abc", "", ""},
      {"at://did:plc:abc/a/b/c", true, "did:plc:abc", "a", "b"},
      {"at://", false, "", "", ""},
      {"at:///app.bsky.feed.post/x", false, "", "", ""},
      {"at:/x", false, "", "", ""},
      {"https://ana.test/app.bsky.feed.post/x", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& each : cases) {
    const auto parts = ParseAtUri(each.uri);
    ASSERT_EQ(parts.has_value(), each.parses) << each.uri;
    if (!parts) continue;
    EXPECT_EQ(parts->authority, each.authority) << each.uri;
    EXPECT_EQ(parts->collection, each.collection) << each.uri;
    EXPECT_EQ(parts->rkey, each.rkey) << each.uri;
    EXPECT_EQ(parts->NamesRecord(), *each.collection != '\0' && *each.rkey != '\0') << each.uri;
  }
}

}  // namespace
}  // namespace lumo
