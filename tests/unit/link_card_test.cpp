// Link cards: reading a page's tags, resolving its picture, and the fetch's
// own rules (status, user agent, limits, schemes, the body cap).
#include "services/post/link_card.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "media_fixtures.h"
#include "services/post/post_builder.h"
#include "test_support.h"

namespace lumo {
namespace {
using testing::OneReplyServer;

struct MetadataCase {
  const char* name;
  const char* html;
  PageMetadata expected;
};

class ReadPageMetadataTest : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(ReadPageMetadataTest, ReadsTheTagsAsTheWalkMeetsThem) {
  auto found = ReadPageMetadata(GetParam().html);
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(found->title, GetParam().expected.title);
  EXPECT_EQ(found->description, GetParam().expected.description);
  EXPECT_EQ(found->picture, GetParam().expected.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ReadPageMetadataTest,
    ::testing::Values(
        MetadataCase{"OgTitleBeforeTitle",
                     R"(<head><meta property="og:title" content="OG"><title>Page</title></head>)",
                     {"OG", "", ""}},
        MetadataCase{"OgTitleAfterTitle",
                     R"(<head><title>Page</title><meta property="og:title" content="OG"></head>)",
                     {"OG", "", ""}},
        MetadataCase{"AllThree",
                     R"(<meta property="og:title" content="T"><meta property="og:description" content="D">)"
                     R"(<meta property="og:image" content="https://x.test/p.png">)",
                     {"T", "D", "https://x.test/p.png"}},
        MetadataCase{"LastImageWins",
                     R"(<meta property="og:image" content="/a.png"><meta property="og:image" content="/b.png">)",
                     {"", "", "/b.png"}},
        MetadataCase{"LastTagWinsInTheBody",
                     R"(<head><meta property="og:description" content="head"></head>)"
                     R"(<body><div><meta property="og:description" content="body"></div></body>)",
                     {"", "body", ""}},
        MetadataCase{"EmptyTitleElementOnly", "<head><title></title></head><body>text</body>", {"", "", ""}},
        MetadataCase{"NoTags", "<p>nothing to see</p>", {"", "", ""}},
        MetadataCase{"EmptyInput", "", {"", "", ""}},
        MetadataCase{"FirstTitleOnly", "<title>One</title><title>Two</title>", {"One", "", ""}},
        MetadataCase{"TitleEntitiesDecoded", "<title>A &amp; B &lt;i&gt;</title>", {"A & B <i>", "", ""}},
        MetadataCase{"NameAttributeIsAKey", R"(<meta name="og:title" content="By name">)", {"By name", "", ""}},
        MetadataCase{"LastKeyAttributeWins",
                     R"(<meta name="og:description" property="og:title" content="X">)",
                     {"X", "", ""}},
        MetadataCase{"KeysAreCaseSensitive",
                     R"(<meta property="OG:TITLE" content="no"><meta property="og:Image" content="no">)",
                     {"", "", ""}},
        MetadataCase{"AttributeNamesAreLowerCased",
                     R"(<META PROPERTY="og:title" CONTENT="Upper">)",
                     {"Upper", "", ""}},
        MetadataCase{"MissingContentClearsTheValue",
                     R"(<meta property="og:title" content="first"><meta property="og:title"><title>Fallback</title>)",
                     {"Fallback", "", ""}},
        MetadataCase{"PlainDescriptionIgnored",
                     R"(<meta name="description" content="plain"><meta name="twitter:title" content="tw">)",
                     {"", "", ""}},
        MetadataCase{"MarkupInContentKeptAsText",
                     R"(<meta property="og:title" content="&lt;script&gt;alert(1)&lt;/script&gt;">)",
                     {"<script>alert(1)</script>", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResolveCase {
  const char* name;
  const char* picture;
  const char* page;
  const char* expected;
};

class ResolvePictureAddressTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePictureAddressTest, Resolves) {
  EXPECT_EQ(ResolvePictureAddress(GetParam().picture, GetParam().page), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ResolvePictureAddressTest,
    ::testing::Values(
        ResolveCase{"RootPath", "/p.png", "https://site.test/a/b?q=1", "https://site.test/p.png"},
        ResolveCase{"SchemeRelative", "//cdn.test/p.png", "https://site.test/a", "https://cdn.test/p.png"},
        ResolveCase{"SchemeRelativeKeepsHttp", "//cdn.test/p.png", "http://site.test/", "http://cdn.test/p.png"},
        ResolveCase{"RelativePath", "img/p.png", "https://site.test/a/b", "https://site.test/a/img/p.png"},
        ResolveCase{"DotSegments", "../p.png", "https://site.test/a/b/c", "https://site.test/a/p.png"},
        ResolveCase{"PortKept", "/p.png", "http://127.0.0.1:8080/x", "http://127.0.0.1:8080/p.png"},
        ResolveCase{"AbsoluteUnchanged", "https://cdn.test/p.png", "https://site.test/", "https://cdn.test/p.png"},
        ResolveCase{"BeginsWithHttpUnchanged", "httpish.png", "https://site.test/", "httpish.png"},
        ResolveCase{"EmptyStaysEmpty", "", "https://site.test/", ""},
        ResolveCase{"UnparsablePageLeavesIt", "/p.png", "not an address", "/p.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// One canned answer for every request, given after `delay`, each request kept.
class PageTransport : public HttpTransport {
 public:
  explicit PageTransport(Result<HttpResponse> answer, std::chrono::milliseconds delay = {})
      : answer_(std::move(answer)), delay_(delay) {}
  Result<HttpResponse> Send(const HttpRequest& request) override {
    requests.push_back(request);
    std::this_thread::sleep_for(delay_);
    return answer_;
  }
  std::vector<HttpRequest> requests;

 private:
  Result<HttpResponse> answer_;
  std::chrono::milliseconds delay_;
};

HttpResponse Html(long status, const std::string& body) { return HttpResponse{status, "text/html", body}; }

struct CharsetCase {
  const char* name;
  std::string body;
  std::string contentType;
  std::string title;
};

class PageTextTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(PageTextTest, ReadsThePageInItsDeclaredCharset) {
  auto found = ReadPageMetadata(PageText(GetParam().body, GetParam().contentType));
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(found->title, GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, PageTextTest,
    ::testing::Values(
        CharsetCase{"FromTheHeader", "<title>Cora\xe7\xe3o</title>", "text/html; charset=ISO-8859-1", "Coração"},
        CharsetCase{"QuotedInTheHeader", "<title>Cora\xe7\xe3o</title>", "text/html; charset=\"windows-1252\"",
                    "Coração"},
        CharsetCase{"FromMetaCharset", "<meta charset=\"iso-8859-15\"><title>\xa4 5</title>", "text/html", "€ 5"},
        CharsetCase{"FromHttpEquiv",
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><title>\xf0\xd2\xc9</title>",
                    "text/html", "При"},
        CharsetCase{"HeaderWinsOverMeta", "<meta charset=\"koi8-r\"><title>Cora\xc3\xa7\xc3\xa3o</title>",
                    "text/html; charset=utf-8", "Coração"},
        CharsetCase{"NoneDeclaredIsUtf8", "<title>Cora\xc3\xa7\xc3\xa3o</title>", "text/html", "Coração"},
        CharsetCase{"UnknownCharsetLeavesTheBytes", "<title>Cora\xc3\xa7\xc3\xa3o</title>",
                    "text/html; charset=x-no-such", "Coração"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tens of thousands of nested elements: the parse ends at its deadline instead
// of running for a minute; tags within the first MiB only are read.
TEST(ReadPageMetadata, StopsAtItsDeadlineAndReadsOnlyTheFirstMiB) {
  std::string nested = "<head><title>Fundo</title></head><body>";
  for (int i = 0; i < 40000; ++i) nested += "<div>";
  auto deep = ReadPageMetadata(nested);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().text, "the page could not be read within 2 s");

  const std::string late = "<p>" + std::string(kPageReadBytes, 'x') + "</p><title>Tarde</title>";
  auto found = ReadPageMetadata(late);
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(found->title, "");
}

TEST(FetchLinkCard, AsksForThePageThenItsPictureWithItsUserAgentAndLimits) {
  PageTransport pages(Html(200, R"(<meta property="og:image" content="/p.png"><title>T</title>)"),
                      std::chrono::milliseconds(400));
  auto card = FetchLinkCard(pages, "https://site.test/a");
  ASSERT_TRUE(card.ok()) << card.error().text;
  EXPECT_EQ(card->uri, "https://site.test/a");
  EXPECT_EQ(card->title, "T");
  EXPECT_EQ(card->thumb, "") << "the picture's address answered a page, which is no picture";

  ASSERT_EQ(pages.requests.size(), 2u);
  EXPECT_EQ(pages.requests[0].url, "https://site.test/a");
  EXPECT_EQ(pages.requests[1].url, "https://site.test/p.png");
  EXPECT_EQ(pages.requests[0].timeoutMs, 5000);
  // The picture has what the page left of the five seconds.
  EXPECT_GT(pages.requests[1].timeoutMs, 0);
  EXPECT_LE(pages.requests[1].timeoutMs, 4600);
  for (const HttpRequest& request : pages.requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.userAgent, "LumoApp/1.0 (Bluesky Client)");
    EXPECT_EQ(request.maxBodyBytes, kLinkFetchMaxBytes);
    EXPECT_TRUE(request.followRedirects);
  }
}

TEST(FetchLinkCard, TheAddressIsTheTitleWhenThePageHasNone) {
  for (const char* html : {"<title></title>", "<p>plain</p>", ""}) {
    PageTransport pages(Html(200, html));
    auto card = FetchLinkCard(pages, "https://site.test/x?y=1");
    ASSERT_TRUE(card.ok()) << html;
    EXPECT_EQ(card->title, "https://site.test/x?y=1") << html;
    EXPECT_EQ(card->description, "") << html;
    EXPECT_EQ(card->thumb, "") << html;
  }
}

TEST(FetchLinkCard, OnlyStatus200Counts) {
  for (long status : {404L, 500L, 204L, 301L}) {
    PageTransport pages(Html(status, "<title>T</title>"));
    auto card = FetchLinkCard(pages, "https://site.test/");
    ASSERT_FALSE(card.ok()) << status;
    EXPECT_EQ(card.error().text, "failed to fetch link metadata: HTTP " + std::to_string(status));
  }
}

TEST(FetchLinkCard, TransportErrorsComeBackUnchanged) {
  PageTransport pages(Error{"Operation timed out after 5000 milliseconds", ErrorKind::kTransport});
  auto card = FetchLinkCard(pages, "https://site.test/");
  ASSERT_FALSE(card.ok());
  EXPECT_EQ(card.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(card.error().text, "Operation timed out after 5000 milliseconds");
}

// Other schemes are refused by the HTTP client itself, before any reading
// (libcurl says 'Protocol "file" disabled', or before 8.x's wording change
// 'Protocol "file" not supported or disabled in libcurl').
TEST(FetchLinkCard, TakesOnlyHttpAndHttps) {
  CurlTransport curl;
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/p.html", "gopher://127.0.0.1/",
                          "dict://127.0.0.1/", "ldap://127.0.0.1/"}) {
    auto card = FetchLinkCard(curl, url);
    ASSERT_FALSE(card.ok()) << url;
    EXPECT_EQ(card.error().kind, ErrorKind::kTransport) << url;
    EXPECT_NE(card.error().text.find("disabled"), std::string::npos) << url << ": " << card.error().text;
  }
  auto malformed = FetchLinkCard(curl, "http://");
  EXPECT_FALSE(malformed.ok());
}

std::string Reply(const std::string& body, bool announceLength) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
  if (announceLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return head + "\r\n" + body;
}

struct CapCase {
  const char* name;
  size_t bodyBytes;
  bool announceLength;
  bool fits;
};

class BodyCapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(BodyCapTest, ABodyBeyondTheCapFails) {
  constexpr size_t kCap = 64 * 1024;
  const CapCase& param = GetParam();
  OneReplyServer server(Reply(std::string(param.bodyBytes, 'x'), param.announceLength));
  HttpRequest request{"GET", server.url(), {}, {}};
  request.maxBodyBytes = kCap;
  auto answer = CurlTransport().Send(request);
  if (param.fits) {
    ASSERT_TRUE(answer.ok()) << answer.error().text;
    EXPECT_EQ(answer->body.size(), param.bodyBytes);
  } else {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, ErrorKind::kTransport);
    EXPECT_EQ(answer.error().text, "answer body longer than 65536 bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyCapTest,
                         ::testing::Values(CapCase{"AtTheCapAnnounced", 64 * 1024, true, true},
                                           CapCase{"AtTheCapStreamed", 64 * 1024, false, true},
                                           CapCase{"BeyondAnnounced", 64 * 1024 + 1, true, false},
                                           CapCase{"BeyondStreamed", 64 * 1024 + 1, false, false},
                                           CapCase{"FarBeyondStreamed", 4 * 1024 * 1024, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FetchLinkCard, APageBeyondItsCapFails) {
  const std::string page = "<title>Big</title>" + std::string(kLinkFetchMaxBytes, ' ');
  OneReplyServer server(Reply(page, false));
  CurlTransport curl;
  auto card = FetchLinkCard(curl, server.url());
  ASSERT_FALSE(card.ok());
  EXPECT_EQ(card.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(card.error().text, "answer body longer than " + std::to_string(kLinkFetchMaxBytes) + " bytes");
}

// A redirect may not lead away from http and https.
TEST(FetchLinkCard, ARedirectToAnotherSchemeFails) {
  OneReplyServer server("HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n");
  CurlTransport curl;
  auto card = FetchLinkCard(curl, server.url());
  ASSERT_FALSE(card.ok());
  EXPECT_EQ(card.error().kind, ErrorKind::kTransport);
  EXPECT_NE(card.error().text.find("disabled"), std::string::npos) << card.error().text;
}

struct AddressCase {
  const char* address;
  bool publicOnly;    // may a transport limited to public addresses connect
  bool withLoopback;  // and one that also takes loopback
};

TEST(MayConnectTo, TakesPublicAddressesAndLoopbackOnlyWhenAsked) {
  const AddressCase cases[] = {
      {"93.184.216.34", true, true},   {"8.8.8.8", true, true},         {"172.32.0.1", true, true},
      {"127.0.0.1", false, true},      {"127.8.9.10", false, true},     {"::1", false, true},
      {"::ffff:127.0.0.1", false, true}, {"10.0.0.1", false, false},    {"172.16.5.4", false, false},
      {"172.31.255.255", false, false}, {"192.168.1.1", false, false},  {"169.254.169.254", false, false},
      {"0.0.0.0", false, false},       {"::", false, false},            {"fe80::1", false, false},
      {"fd12:3456::1", false, false},  {"::ffff:192.168.0.1", false, false},
      {"2606:4700::1111", true, true}, {"::ffff:1.1.1.1", true, true},
      // Shared, benchmark, protocol, multicast, reserved and broadcast blocks,
      // with the first address past each edge.
      {"100.64.0.1", false, false},    {"100.127.255.255", false, false}, {"100.128.0.1", true, true},
      {"198.18.0.1", false, false},    {"198.19.255.255", false, false}, {"198.20.0.1", true, true},
      {"192.0.0.8", false, false},     {"192.0.1.1", true, true},       {"224.0.0.1", false, false},
      {"239.255.255.250", false, false}, {"240.0.0.1", false, false},  {"255.255.255.255", false, false},
      {"ff02::1", false, false},       {"ff0e::1", false, false},
      // IPv6 forms that carry an IPv4 address: judged by that address.
      {"64:ff9b::a00:1", false, false}, {"64:ff9b::7f00:1", false, false}, {"64:ff9b::808:808", true, true},
      {"2002:c0a8:101::1", false, false}, {"2002:7f00:1::1", false, false}, {"2002:808:808::1", true, true},
      {"::10.0.0.1", false, false},    {"::127.0.0.1", false, false},   {"::8.8.8.8", true, true},
  };
  for (const auto& each : cases) {
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, each.address, &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
    } else {
      ASSERT_EQ(inet_pton(AF_INET6, each.address, &v6->sin6_addr), 1) << each.address;
      v6->sin6_family = AF_INET6;
    }
    const auto* address = reinterpret_cast<const sockaddr*>(&storage);
    EXPECT_TRUE(MayConnectTo(address, Destinations::kAny)) << each.address;
    EXPECT_EQ(MayConnectTo(address, Destinations::kPublic), each.publicOnly) << each.address;
    EXPECT_EQ(MayConnectTo(address, Destinations::kPublicAndLoopback), each.withLoopback) << each.address;
  }
}

// The check holds on the address actually connected: after the name is
// looked up, and after a redirect. Nothing listens at these addresses: the
// refusal comes before any connection.
TEST(FetchLinkCard, LocalAddressesAreRefusedAlsoAfterNameLookUpAndRedirects) {
  CurlTransport publicOnly(Destinations::kPublic);
  for (const char* url : {"http://localhost:1/", "http://127.0.0.1:1/", "http://192.168.77.1:1/",
                          "http://[fd00::1]:1/"}) {
    auto card = FetchLinkCard(publicOnly, url);
    ASSERT_FALSE(card.ok()) << url;
    EXPECT_EQ(card.error().kind, ErrorKind::kTransport) << url;
    EXPECT_NE(card.error().text.find(": not a public address"), std::string::npos) << card.error().text;
    EXPECT_EQ(card.error().name, kAddressRefused) << url;
  }

  CurlTransport withLoopback(Destinations::kPublicAndLoopback);
  for (const char* target : {"http://169.254.169.254/latest/meta-data/", "http://0.0.0.0:1/"}) {
    OneReplyServer redirect(std::string("HTTP/1.1 302 Found\r\nLocation: ") + target +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto card = FetchLinkCard(withLoopback, redirect.url());
    ASSERT_FALSE(card.ok()) << target;
    EXPECT_EQ(card.error().kind, ErrorKind::kTransport) << target;
    EXPECT_EQ(card.error().text, std::string("refused to connect to ") +
                                     (target[7] == '1' ? "169.254.169.254" : "0.0.0.0") + ": not a public address");
    EXPECT_EQ(card.error().name, kAddressRefused) << target;
  }
}

// The first request (the page) sent on through the real transport, the
// others answered 404 here; each request's address kept.
class PageThroughRealTransport : public HttpTransport {
 public:
  explicit PageThroughRealTransport(HttpTransport& next) : next_(next) {}
  Result<HttpResponse> Send(const HttpRequest& request) override {
    asked.push_back(request.url);
    return asked.size() == 1 ? next_.Send(request) : Html(404, "");
  }
  std::vector<std::string> asked;

 private:
  HttpTransport& next_;
};

// A relative picture belongs to the page that answered, after redirects.
TEST(FetchLinkCard, ARelativePictureIsResolvedAgainstTheAddressAfterRedirects) {
  OneReplyServer page(Reply(R"(<meta property="og:image" content="img/p.png">)", true));
  OneReplyServer redirect("HTTP/1.1 301 Moved\r\nLocation: " + page.url() +
                          "artigos/hoje\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  CurlTransport withLoopback(Destinations::kPublicAndLoopback);
  PageThroughRealTransport recorder(withLoopback);
  auto card = FetchLinkCard(recorder, redirect.url());
  ASSERT_TRUE(card.ok()) << card.error().text;
  EXPECT_EQ(card->uri, redirect.url());
  EXPECT_EQ(recorder.asked, (std::vector<std::string>{redirect.url(), page.url() + "artigos/img/p.png"}));
}

// Pages by address (any other answers 404), each request kept.
class PagesByAddress : public HttpTransport {
 public:
  explicit PagesByAddress(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {}
  Result<HttpResponse> Send(const HttpRequest& request) override {
    asked.push_back(request.url);
    userAgents.push_back(request.userAgent);
    const auto found = pages_.find(request.url);
    return found == pages_.end() ? Html(404, "") : Html(200, found->second);
  }
  std::vector<std::string> asked;
  std::vector<std::string> userAgents;

 private:
  std::map<std::string, std::string> pages_;
};

// What the composer shows is the picture as it would be published, brought
// by the native side: the page never fetches an address a linked page names.
TEST(FetchLinkCard, ThePictureComesAsTheDataUrlOfItsPreparedThumbnail) {
  PagesByAddress pages({{"https://site.test/a", R"(<meta property="og:image" content="/p.png">)"},
                        {"https://site.test/p.png", testing::Png(2400, 600)}});
  auto card = FetchLinkCard(pages, "https://site.test/a");
  ASSERT_TRUE(card.ok()) << card.error().text;
  ASSERT_TRUE(card->thumb.starts_with("data:image/jpeg;base64,")) << card->thumb.substr(0, 40);
  auto picture = DecodeDataUrl(card->thumb, 1'000'000);
  ASSERT_TRUE(picture.ok()) << picture.error().text;
  EXPECT_EQ(MediaTypeOfContent(picture->bytes), "image/jpeg");
  EXPECT_LE(picture->bytes.size(), 950000u);
}

// Which page CreatePost and QuotePost ask for, and the card they publish.
class PublishingWithLinks : public ::testing::Test {
 protected:
  PublishingWithLinks() {
    signedIn.transport->Reply("com.atproto.repo.createRecord", 200,
                              R"({"uri":"at://did:plc:me/app.bsky.feed.post/k","cid":"c"})");
  }
  Json WrittenEmbed() const {
    const Json body = Json::parse(signedIn.transport->RequestsTo("com.atproto.repo.createRecord").back().body);
    return body["record"].value("embed", Json(nullptr));
  }

  static constexpr char kMissing[] = "https://gone.test/a";
  static constexpr char kCard[] = "https://card.test/b";
  static constexpr char kOther[] = "https://other.test/c";
  testing::FakeSignedIn<> signedIn;
  std::shared_ptr<PagesByAddress> pages = std::make_shared<PagesByAddress>(std::map<std::string, std::string>{
      {kCard, R"(<meta property="og:title" content="Card">)"}, {kOther, "<title>Other</title>"}});
  PostBuilderService builder{signedIn.manager, VideoService{}, pages};
};

TEST_F(PublishingWithLinks, TheFirstLinkOfTheTextThatGivesACardWins) {
  const std::string text = std::string("ver ") + kMissing + " e " + kCard + " e " + kOther;
  ASSERT_TRUE(builder.CreatePost(text, "", "", {}, {}, "", "", "", "", "").ok());
  EXPECT_EQ(pages->asked, (std::vector<std::string>{kMissing, kCard}));
  EXPECT_EQ(WrittenEmbed(), (Json{{"$type", "app.bsky.embed.external"},
                                  {"external", {{"uri", kCard}, {"title", "Card"}, {"description", ""}}}}));
}

TEST_F(PublishingWithLinks, TheGivenAddressIsTheOnlyOneTried) {
  const std::string text = std::string("ver ") + kCard;
  ASSERT_TRUE(builder.CreatePost(text, "", "", {}, {}, "", "", kOther, "", "").ok());
  EXPECT_EQ(pages->asked, (std::vector<std::string>{kOther}));
  EXPECT_EQ(WrittenEmbed()["external"]["title"], "Other");

  pages->asked.clear();
  ASSERT_TRUE(builder.CreatePost(text, "", "", {}, {}, "", "", kMissing, "", "").ok());
  EXPECT_EQ(pages->asked, (std::vector<std::string>{kMissing}));
  EXPECT_TRUE(WrittenEmbed().is_null());
}

// The page and its picture are asked for with the composer's user agent:
// sites that refuse requests without one would give a card in the composer
// and none in the post.
TEST_F(PublishingWithLinks, ThePageAndItsPictureAreFetchedWithTheUserAgent) {
  auto pictured = std::make_shared<PagesByAddress>(std::map<std::string, std::string>{
      {kCard, R"(<meta property="og:title" content="Card"><meta property="og:image" content="/p.png">)"}});
  PostBuilderService withPicture{signedIn.manager, VideoService{}, pictured};
  ASSERT_TRUE(withPicture.CreatePost("ver", "", "", {}, {}, "", "", kCard, "", "").ok());
  EXPECT_EQ(pictured->asked, (std::vector<std::string>{kCard, "https://card.test/p.png"}));
  EXPECT_EQ(pictured->userAgents, (std::vector<std::string>(2, kLinkCardUserAgent)));
}

// A shown card is published as the user saw it: a page that changes
// between the preview and the publishing cannot put other words under the
// user's name.
TEST_F(PublishingWithLinks, AShownCardIsPublishedAsShownAndNothingIsFetched) {
  constexpr char kThumbBlob[] =
      R"({"$type":"blob","ref":{"$link":"bafythumb"},"mimeType":"image/jpeg","size":1200})";
  signedIn.transport->Reply("com.atproto.repo.uploadBlob", 200, std::string(R"({"blob":)") + kThumbBlob + "}");
  const std::string picture = testing::Jpeg(40, 30);
  const ExternalEmbedDTO shown{kCard, "Título mostrado", "Descrição mostrada", DataUrlOf("image/jpeg", picture)};
  ASSERT_TRUE(builder.CreatePost(std::string("ver ") + kCard, "", "", {}, {}, "", "", LinkChoice::Shown(shown),
                                 "", "")
                  .ok());
  EXPECT_TRUE(pages->asked.empty());
  EXPECT_EQ(signedIn.transport->RequestsTo("com.atproto.repo.uploadBlob").at(0).body, picture);
  EXPECT_EQ(WrittenEmbed(), (Json{{"$type", "app.bsky.embed.external"},
                                  {"external",
                                   {{"uri", kCard},
                                    {"title", "Título mostrado"},
                                    {"description", "Descrição mostrada"},
                                    {"thumb", Json::parse(kThumbBlob)}}}}));
}

TEST_F(PublishingWithLinks, AShownPictureThatIsNoPictureDataIsLeftOut) {
  const std::string tooLarge = "data:image/jpeg;base64," + std::string(1'400'000, 'A');
  for (const std::string& thumb : {std::string("https://card.test/p.png"), std::string("data:text/plain;base64,b2k="),
                                   std::string("data:image/png;base64,@@@@"), tooLarge}) {
    const ExternalEmbedDTO shown{kCard, "Mostrado", "", thumb};
    ASSERT_TRUE(builder.CreatePost("ver", "", "", {}, {}, "", "", LinkChoice::Shown(shown), "", "").ok());
    EXPECT_TRUE(pages->asked.empty()) << thumb.substr(0, 40);
    EXPECT_TRUE(signedIn.transport->RequestsTo("com.atproto.repo.uploadBlob").empty()) << thumb.substr(0, 40);
    EXPECT_EQ(WrittenEmbed()["external"], (Json{{"uri", kCard}, {"title", "Mostrado"}, {"description", ""}}))
        << thumb.substr(0, 40);
  }
}

TEST_F(PublishingWithLinks, ARemovedPreviewMeansNoCard) {
  ASSERT_TRUE(builder.CreatePost(std::string("ver ") + kCard, "", "", {}, {}, "", "", LinkChoice::None(), "", "")
                  .ok());
  EXPECT_TRUE(pages->asked.empty());
  EXPECT_TRUE(WrittenEmbed().is_null());
}

struct LinkChoiceCase {
  const char* name;
  const char* json;
  std::optional<LinkChoice::Kind> kind;  // none: refused
};

class ReadLinkChoiceTest : public ::testing::TestWithParam<LinkChoiceCase> {};

TEST_P(ReadLinkChoiceTest, ReadsWhatTheComposerSends) {
  auto choice = ReadLinkChoice(Json::parse(GetParam().json));
  ASSERT_EQ(choice.ok(), GetParam().kind.has_value()) << (choice.ok() ? "" : choice.error().text);
  if (choice.ok()) {
    EXPECT_EQ(choice->kind, *GetParam().kind);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLinkChoiceTest,
    ::testing::Values(
        LinkChoiceCase{"EmptyTextIsTheFirstLink", R"("")", LinkChoice::Kind::kFirstLinkOfText},
        LinkChoiceCase{"AnAddress", R"("https://a.test/")", LinkChoice::Kind::kAddress},
        LinkChoiceCase{"NullIsNoCard", "null", LinkChoice::Kind::kNone},
        LinkChoiceCase{"ACard", R"({"uri":"https://a.test/","title":"T","description":null})",
                       LinkChoice::Kind::kShown},
        LinkChoiceCase{"ACardWithoutUri", R"({"title":"T"})", std::nullopt},
        LinkChoiceCase{"ACardWithANumberForTitle", R"({"uri":"https://a.test/","title":3})", std::nullopt},
        LinkChoiceCase{"ANumber", "7", std::nullopt}, LinkChoiceCase{"AList", R"(["https://a.test/"])", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLinkChoice, ACardKeepsItsTexts) {
  auto choice = ReadLinkChoice(Json::parse(R"({"uri":"https://a.test/","title":"T","description":"D","thumb":"data:x"})"));
  ASSERT_TRUE(choice.ok());
  EXPECT_EQ(choice->shown.uri, "https://a.test/");
  EXPECT_EQ(choice->shown.title, "T");
  EXPECT_EQ(choice->shown.description, "D");
  EXPECT_EQ(choice->shown.thumb, "data:x");
}

TEST_F(PublishingWithLinks, NoLinkAndNoCardLeaveThePostWithoutEmbed) {
  for (const std::string& text : {std::string("sem links"), std::string("só ") + kMissing}) {
    ASSERT_TRUE(builder.CreatePost(text, "", "", {}, {}, "", "", "", "", "").ok()) << text;
    EXPECT_TRUE(WrittenEmbed().is_null()) << text;
  }
}

TEST_F(PublishingWithLinks, AQuoteHasNoLinkCard) {
  ASSERT_TRUE(builder.QuotePost(std::string("ver ") + kCard, "at://did:plc:x/app.bsky.feed.post/q", "cq", {}, {},
                                "", "", "", "")
                  .ok());
  EXPECT_TRUE(pages->asked.empty());
  EXPECT_EQ(WrittenEmbed()["$type"], "app.bsky.embed.record");
}

}  // namespace
}  // namespace lumo
