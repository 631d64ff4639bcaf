// Quote controls on the local network: a post whose author let nobody quote
// it, and quotes detached from the user's posts and reattached, read back
// from the account server and from the AppView.
#include <gtest/gtest.h>

#include "services/feed/feed.h"
#include "services/post/post_builder.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::Eventually;
using testing::LocalNetwork;
using testing::PostUri;
using testing::ReadRecord;
using testing::SignedIn;

// Exercises the quote controls of a post from both sides: an author account changes them through
// its PostBuilderService, and a second account looks at the outcome. Each change is checked as
// stored, by reading the gate record with ReadRecord, and the first two tests also check it as
// shown, by polling the AppView through ShownPost. PostgateUri links the two, since it derives the
// gate's address from the post's. The last test covers refusals, where the error text must match
// and no gate may be left behind.
class QuoteControlsAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }
};

std::string PostgateUri(const std::string& did, const std::string& postUri) {
  return "at://" + did + "/app.bsky.feed.postgate/" + postUri.substr(postUri.rfind('/') + 1);
}

// The post as the AppView shows it to the reader, once it shows it at all.
PostDTO ShownPost(BSkyClient& reader, const std::string& uri, const std::function<bool(const PostDTO&)>& ready) {
  FeedService feed(reader);
  PostDTO shown;
  Eventually([&] {
    auto posts = feed.GetPosts({uri});
    // A failed read, a missing list and an empty one all count as not shown yet, so the polling
    // goes on.
    if (!posts.ok() || !posts->posts || posts->posts->empty()) return false;
    // Stored before ready is asked, so the caller gets the last copy seen even if ready never
    // accepted it. That is why callers check the returned post again.
    shown = posts->posts->front();
    return ready(shown);
  });
  return shown;
}

TEST_F(QuoteControlsAgainstNetwork, APostWithQuotesOffIsShownSoAndAQuoteOfItIsDetached) {
  SignedIn author(SignedIn::CreateAccount("gates"));
  SignedIn reader(SignedIn::CreateAccount("quotes"));
  PostBuilderService authorBuilder(author.manager(), LocalNetwork::Get()->video());
  PostBuilderService readerBuilder(reader.manager(), LocalNetwork::Get()->video());
  auto post = authorBuilder.CreatePost("Sem citações, por favor", "", "", {}, {}, "", "", "", "pt", "");
  ASSERT_TRUE(post.ok()) << post.error().text;
  const std::string uri = (*post)["uri"];

  ASSERT_TRUE(authorBuilder.SetQuotesAllowed(uri, false).ok());
  auto gate = ReadRecord(author.client(), PostgateUri(author.account().did, uri));
  ASSERT_TRUE(gate.ok()) << gate.error().text;
  EXPECT_EQ((*gate)["value"]["post"], uri);
  // Compares the whole array, so an extra rule beside the disabling one would fail too.
  EXPECT_EQ((*gate)["value"]["embeddingRules"],
            Json::array({Json{{"$type", "app.bsky.feed.postgate#disableRule"}}}));
  EXPECT_TRUE(ShownPost(reader.manager(), uri, [](const PostDTO& p) { return p.quotesDisabled; }).quotesDisabled);

  // A quote written all the same reaches nobody with the quoted post.
  auto quote = readerBuilder.QuotePost("Cito mesmo assim", uri, (*post)["cid"], {}, {}, "", "", "pt", "");
  ASSERT_TRUE(quote.ok()) << quote.error().text;
  const PostDTO shownQuote = ShownPost(reader.manager(), (*quote)["uri"],
                                       [](const PostDTO& p) { return !p.detachedQuoteUri.empty(); });
  EXPECT_EQ(shownQuote.detachedQuoteUri, uri);
  // The address of the detached quote is still reported, but the quoted post itself must not come
  // with it.
  EXPECT_EQ(shownQuote.quotePost, nullptr);

  // Allowed again: the rule goes, the gate stays readable.
  ASSERT_TRUE(authorBuilder.SetQuotesAllowed(uri, true).ok());
  auto reopened = ReadRecord(author.client(), PostgateUri(author.account().did, uri));
  ASSERT_TRUE(reopened.ok());
  // The list must be present and empty; a gate without the field would not match.
  EXPECT_EQ((*reopened)["value"]["embeddingRules"], Json::array());
  EXPECT_FALSE(ShownPost(reader.manager(), uri, [](const PostDTO& p) { return !p.quotesDisabled; }).quotesDisabled);
}

TEST_F(QuoteControlsAgainstNetwork, AQuoteIsDetachedAndReattachedKeepingTheQuoteRule) {
  SignedIn author(SignedIn::CreateAccount("detach"));
  SignedIn reader(SignedIn::CreateAccount("quoter"));
  PostBuilderService authorBuilder(author.manager(), LocalNetwork::Get()->video());
  PostBuilderService readerBuilder(reader.manager(), LocalNetwork::Get()->video());
  auto post = authorBuilder.CreatePost("Podem citar", "", "", {}, {}, "", "", "", "pt", "");
  ASSERT_TRUE(post.ok()) << post.error().text;
  const std::string uri = (*post)["uri"];
  auto quote = readerBuilder.QuotePost("Citando", uri, (*post)["cid"], {}, {}, "", "", "pt", "");
  ASSERT_TRUE(quote.ok()) << quote.error().text;
  const std::string quoteUri = (*quote)["uri"];
  // Waits until the quote is shown with the quoted post embedded, so the detached state seen later
  // is a change and not the quote's first appearance.
  ShownPost(reader.manager(), quoteUri, [](const PostDTO& p) { return p.quotePost != nullptr; });

  ASSERT_TRUE(authorBuilder.SetQuoteDetached(uri, quoteUri, true).ok());
  ASSERT_TRUE(authorBuilder.SetQuoteDetached(uri, quoteUri, true).ok());  // listed once
  const std::string gateUri = PostgateUri(author.account().did, uri);
  auto gate = ReadRecord(author.client(), gateUri);
  ASSERT_TRUE(gate.ok()) << gate.error().text;
  // One entry after two identical calls: detaching a quote again must not add its address twice.
  EXPECT_EQ((*gate)["value"]["detachedEmbeddingUris"], Json::array({quoteUri}));
  const PostDTO detached = ShownPost(reader.manager(), quoteUri,
                                     [](const PostDTO& p) { return !p.detachedQuoteUri.empty(); });
  EXPECT_EQ(detached.detachedQuoteUri, uri);

  // Quotes turned off meanwhile stay off through the reattachment.
  ASSERT_TRUE(authorBuilder.SetQuotesAllowed(uri, false).ok());
  // Runs after quotes were turned off, so this write to the same gate must empty the detached list
  // and carry the newer rule over.
  ASSERT_TRUE(authorBuilder.SetQuoteDetached(uri, quoteUri, false).ok());
  auto reattached = ReadRecord(author.client(), gateUri);
  ASSERT_TRUE(reattached.ok());
  EXPECT_EQ((*reattached)["value"]["detachedEmbeddingUris"], Json::array());
  EXPECT_EQ((*reattached)["value"]["embeddingRules"].size(), 1u);
}

// Nothing is written for a post that is not the user's, nor for a quoting
// address that names no post.
TEST_F(QuoteControlsAgainstNetwork, AGateForAnotherAccountsPostIsRefusedAndNothingIsWritten) {
  SignedIn user(SignedIn::CreateAccount("hostile"));
  PostBuilderService builder(user.manager(), LocalNetwork::Get()->video());
  const std::string others = PostUri("bobHello");
  const std::string notOwn = "Só é possível controlar as citações dos seus próprios posts.";

  auto quotesOff = builder.SetQuotesAllowed(others, false);
  ASSERT_FALSE(quotesOff.ok());
  EXPECT_EQ(quotesOff.error().text, notOwn);
  // The second address is a seeded post, so the refusal comes from the first one, which is not the
  // user's.
  auto detach = builder.SetQuoteDetached(others, PostUri("aliceHello"), true);
  ASSERT_FALSE(detach.ok());
  EXPECT_EQ(detach.error().text, notOwn);
  // The same key under the user's own repository stays without a gate.
  EXPECT_FALSE(ReadRecord(user.client(), PostgateUri(user.account().did, others)).ok());

  // With a post of the user's own the ownership check passes, leaving the quoting address as the
  // reason for each refusal below.
  auto own = builder.CreatePost("Meu post", "", "", {}, {}, "", "", "", "pt", "");
  ASSERT_TRUE(own.ok()) << own.error().text;
  // The third address is well formed but lies in the like collection, so having the shape of a
  // record address is not enough.
  for (const std::string quoting : {"", "not an address", "at://did:plc:x/app.bsky.feed.like/abc"}) {
    auto refused = builder.SetQuoteDetached((*own)["uri"], quoting, true);
    ASSERT_FALSE(refused.ok()) << quoting;
    EXPECT_EQ(refused.error().text, "O endereço da citação não é de um post.");
  }
  // The post is new and had no gate before, so finding one here would mean that a refused call had
  // written it.
  EXPECT_FALSE(ReadRecord(user.client(), PostgateUri(user.account().did, (*own)["uri"])).ok());
}

}  // namespace
}  // namespace lumo
