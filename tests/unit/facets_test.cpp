// Facets of post texts, byte offsets worked out by hand.
#include "services/post/facets.h"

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
    std::string text;
    Json expected;
  };
  const Case cases[] = {
      // "Ação" is six bytes: the link starts at byte 10, not at character 8.
      {"Ação em https://a.example/x.", Json::array({Link(10, 29, "https://a.example/x")})},
      // A closing parenthesis belongs to the link only when the link opened it.
      {"veja (https://b.example/y) agora", Json::array({Link(6, 25, "https://b.example/y")})},
      {"(https://w.example/A_(b)).", Json::array({Link(1, 24, "https://w.example/A_(b)")})},
      {"https://c.example, e mais", Json::array({Link(0, 17, "https://c.example")})},
      {"https://v.example/?q=1!? sim", Json::array({Link(0, 22, "https://v.example/?q=1")})},
      // Any whitespace ends a link: a carriage return is no part of an address.
      {"https://d.example\r\nfim", Json::array({Link(0, 17, "https://d.example")})},
      {"https://t.example\tfim", Json::array({Link(0, 17, "https://t.example")})},
      {"https://e.example.\nfim", Json::array({Link(0, 17, "https://e.example")})},
      {"HTTPS://f.example e xhttps://g.example", Json::array({Link(21, 38, "https://g.example")})},
      {"http://a. e http://ab.", Json::array({Link(12, 21, "http://ab")})},
      {"@alice.test e @bob.test", Json::array({Mention(0, 11, "did:plc:alice"), Mention(14, 23, "did:plc:bob")})},
      {"@alice.test@bob.test", Json::array({Mention(0, 11, "did:plc:alice")})},
      {"a@alice.test", Json::array()},
      {"oi\t@alice.test", Json::array({Mention(2, 14, "did:plc:alice")})},
      {"oi\n@bob.test", Json::array({Mention(3, 12, "did:plc:bob")})},
      // A handle never ends with a full stop or a hyphen: the sentence's
      // punctuation after a mention is left out of it.
      {"Falei com @alice.test. E @nobody.test", Json::array({Mention(10, 21, "did:plc:alice")})},
      {"É você, @bob.test-? (@alice.test) @alice.test...",
       Json::array({Mention(10, 19, "did:plc:bob"), Mention(36, 47, "did:plc:alice")})},
      // Tags take letters and digits of any script; "ã" and "õ" are two bytes.
      {"#Ação", Json::array({Tag(0, 7, "Ação")})},
      {"Vamos às #portões!", Json::array({Tag(10, 19, "portões")})},
      {"é #ação_2026.", Json::array({Tag(3, 15, "ação_2026")})},
      {"#Tag e #Tag", Json::array({Tag(0, 4, "Tag"), Tag(7, 11, "Tag")})},
      {"#café_2024-x ok", Json::array({Tag(0, 13, "café_2024-x")})},
      // Trailing "_" and "-" are punctuation; all digits or past 64 characters is no tag.
      {"#fim-_ #2026 #١٢٣ #x1", Json::array({Tag(0, 4, "fim"), Tag(21, 24, "x1")})},
      {"#" + std::string(64, 'a') + " #" + std::string(65, 'b'),
       Json::array({Tag(0, 65, std::string(64, 'a'))})},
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
