// Facets of post texts, byte offsets worked out by hand.
#include "services/post_util/facets.h"

#include <gtest/gtest.h>

#include <map>

#include "test_support.h"

namespace lumo {
namespace {

// An account server that knows two handles.
class HandleResolver : public HttpTransport {
 public:
  Result<HttpResponse> Send(const HttpRequest& request) override {
    ++resolutions;
    const std::string handle = request.url.substr(request.url.find("handle=") + 7);
    auto found = known_.find(handle);
    if (found == known_.end()) {
      return HttpResponse{400, "application/json", R"({"error":"InvalidRequest","message":"Unable to resolve handle"})"};
    }
    return HttpResponse{200, "application/json", Json{{"did", found->second}}.dump()};
  }
  int resolutions = 0;

 private:
  std::map<std::string, std::string> known_{{"alice.test", "did:plc:alice"}, {"bob.test", "did:plc:bob"}};
};

Json Link(size_t start, size_t end, const std::string& uri) {
  return Json{{"index", {{"byteStart", start}, {"byteEnd", end}}},
              {"features", {{{"$type", "app.bsky.richtext.facet#link"}, {"uri", uri}}}}};
}
Json Mention(size_t start, size_t end, const std::string& did) {
  return Json{{"index", {{"byteStart", start}, {"byteEnd", end}}},
              {"features", {{{"$type", "app.bsky.richtext.facet#mention"}, {"did", did}}}}};
}
Json Tag(size_t start, size_t end, const std::string& tag) {
  return Json{{"index", {{"byteStart", start}, {"byteEnd", end}}},
              {"features", {{{"$type", "app.bsky.richtext.facet#tag"}, {"tag", tag}}}}};
}

TEST(ParseFacets, TableOfTexts) {
  struct Case {
    const char* text;
    Json expected;
  };
  const Case cases[] = {
      // "Ação" is six bytes: the link starts at byte 10, not at character 8.
      {"Ação em https://a.example/x.", Json::array({Link(10, 29, "https://a.example/x")})},
      {"veja (https://b.example/y) agora", Json::array({Link(6, 26, "https://b.example/y)")})},
      {"https://c.example, e mais", Json::array({Link(0, 17, "https://c.example")})},
      {"https://d.example\r\nfim", Json::array({Link(0, 18, "https://d.example\r")})},
      {"https://e.example.\nfim", Json::array({Link(0, 17, "https://e.example")})},
      {"HTTPS://f.example e xhttps://g.example", Json::array({Link(21, 38, "https://g.example")})},
      {"http://a. e http://ab.", Json::array({Link(12, 21, "http://ab")})},
      {"@alice.test e @bob.test", Json::array({Mention(0, 11, "did:plc:alice"), Mention(14, 23, "did:plc:bob")})},
      {"@alice.test@bob.test", Json::array({Mention(0, 11, "did:plc:alice")})},
      {"a@alice.test", Json::array()},
      {"oi\t@alice.test", Json::array({Mention(2, 14, "did:plc:alice")})},
      {"oi\n@bob.test", Json::array({Mention(3, 12, "did:plc:bob")})},
      {"@alice.test. e @nobody.test", Json::array()},
      {"#Ação", Json::array({Tag(0, 2, "A")})},
      {"#Tag e #Tag", Json::array({Tag(0, 4, "Tag"), Tag(7, 11, "Tag")})},
      {"#café_2024-x ok", Json::array({Tag(0, 4, "caf")})},
      {"sem nada aqui", Json::array()},
      // Links first, then mentions, then tags, each in text order.
      {"#um @bob.test https://h.example #dois",
       Json::array({Link(14, 31, "https://h.example"), Mention(4, 13, "did:plc:bob"),
                    Tag(0, 3, "um"), Tag(32, 37, "dois")})},
  };
  for (const auto& each : cases) {
    auto resolver = std::make_shared<HandleResolver>();
    AtpClient client("http://pds.local", resolver);
    EXPECT_EQ(ParseFacets(client, each.text), each.expected) << each.text;
  }
}

TEST(ParseFacets, EveryMentionCandidateIsResolvedOnceEvenWhenItFails) {
  auto resolver = std::make_shared<HandleResolver>();
  AtpClient client("http://pds.local", resolver);
  const Json facets = ParseFacets(client, "@nobody.test @alice.test @alice.test");
  EXPECT_EQ(resolver->resolutions, 3);
  EXPECT_EQ(facets, Json::array({Mention(13, 24, "did:plc:alice"), Mention(25, 36, "did:plc:alice")}));
}

}  // namespace
}  // namespace lumo
