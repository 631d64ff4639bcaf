// The bounds of every HTTP exchange, against a loopback server: a server
// that never answers, a body that stops half-way, one that trickles its
// answer, and a small compressed answer that unpacks to more than the cap;
// and the reuse of connections.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "xrpc/http_transport.h"
#include "xrpc/xrpc_client.h"

namespace lumo {
namespace {

using testing::OneReplyServer;

std::string Gzip(const std::string& data) {
  z_stream stream{};
  // 16 + 15: a gzip wrapper around the largest window.
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

HttpRequest Get(const OneReplyServer& server, long stallSeconds) {
  HttpRequest request{"GET", server.url() + "xrpc/app.bsky.feed.getTimeline", {}, {}};
  request.stallSeconds = stallSeconds;
  return request;
}

struct StallCase {
  const char* name;
  std::string reply;  // what the server sends before it goes silent
};

class StalledServerTest : public ::testing::TestWithParam<StallCase> {};

// The exchange ends, naming the host, instead of waiting for ever.
TEST_P(StalledServerTest, EndsTheExchangeNamingTheHost) {
  OneReplyServer server(GetParam().reply, OneReplyServer::After::kHoldOpen);
  auto answer = CurlTransport().Send(Get(server, 1));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(answer.error().text, "no data from 127.0.0.1 for 1 s");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, StalledServerTest,
    ::testing::Values(StallCase{"Silent", ""},
                      StallCase{"StopsHalfWayThroughTheBody",
                                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Content-Length: 100\r\n\r\n{\"feed\":["}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that answered once and then went silent on the same connection
// is silent, not out of reach.
TEST(StalledServer, ASilentReusedConnectionIsNamedSilent) {
  OneReplyServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
                        OneReplyServer::After::kHoldOpen);
  CurlTransport transport;
  ASSERT_TRUE(transport.Send(Get(server, 1)).ok());
  auto answer = transport.Send(Get(server, 1));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(answer.error().text, "no data from 127.0.0.1 for 1 s");
}

// A byte every tenth of a second never trips the stall limit; the deadline
// of the whole exchange ends it, through the XRPC client too.
constexpr char kTrickledAnswer[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{\"feed\":[";

TEST(TrickleServer, TheDeadlineEndsWhatTheStallLimitLetsThrough) {
  OneReplyServer server(kTrickledAnswer, OneReplyServer::After::kTrickle);
  HttpRequest request = Get(server, 1);
  request.timeoutMs = 2500;
  auto answer = CurlTransport().Send(request);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(answer.error().text, "127.0.0.1 did not finish answering within 2500 ms");
}

TEST(TrickleServer, AnAccountServerCallFailsAtItsDeadline) {
  OneReplyServer server(kTrickledAnswer, OneReplyServer::After::kTrickle);
  XrpcClient client(server.url().substr(0, server.url().size() - 1), std::make_shared<CurlTransport>(),
                    CallDeadline{2000, 32 * 1024});
  auto answer = client.Query("app.bsky.feed.getTimeline", {}, "");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(answer.error().text, "request failed: 127.0.0.1 did not finish answering within 2 s");
}

TEST(AnswerCap, CountsTheBodyDecompressed) {
  const std::string bomb = Gzip(std::string(kMaxAnswerBytes + 1, '0'));
  ASSERT_LT(bomb.size(), 1024u * 1024u);
  OneReplyServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                        "Content-Length: " + std::to_string(bomb.size()) + "\r\nConnection: close\r\n\r\n" + bomb);
  auto answer = CurlTransport().Send(Get(server, kStallSeconds));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(answer.error().text, "answer body longer than " + std::to_string(kMaxAnswerBytes) + " bytes");
  EXPECT_EQ(answer.error().name, kAnswerTooLarge);
}

TEST(AnswerCap, LetsACompressedAnswerWithinTheCapThrough) {
  const std::string body = "{\"feed\":[" + std::string(1024 * 1024, ' ') + "]}";
  const std::string packed = Gzip(body);
  OneReplyServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                        "Content-Length: " + std::to_string(packed.size()) + "\r\nConnection: close\r\n\r\n" + packed);
  auto answer = CurlTransport().Send(Get(server, kStallSeconds));
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ(answer->body, body);
}

// Through the XRPC client, a silent account server is a failed request, not
// a call that never returns.
TEST(XrpcClientBounds, ASilentAccountServerFailsTheCall) {
  OneReplyServer server("", OneReplyServer::After::kHoldOpen);
  struct QuickStall : HttpTransport {
    Result<HttpResponse> Send(const HttpRequest& request) override {
      HttpRequest quick = request;
      quick.stallSeconds = 1;
      return CurlTransport().Send(quick);
    }
  };
  XrpcClient client(server.url().substr(0, server.url().size() - 1), std::make_shared<QuickStall>());
  auto answer = client.Query("app.bsky.feed.getTimeline", {}, "");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(answer.error().text, "request failed: no data from 127.0.0.1 for 1 s");
}

// Calls to the same server, one after another or side by side, reuse the
// connections of the calls before them.
TEST(ConnectionReuse, CallsToOneServerShareItsConnections) {
  testing::KeepAliveServer server;
  CurlTransport transport;
  for (int i = 0; i < 10; ++i) {
    auto answer = transport.Send(HttpRequest{"GET", server.url() + "xrpc/app.test.query", {}, {}});
    ASSERT_TRUE(answer.ok()) << answer.error().text;
    EXPECT_EQ(answer->body, "{}");
  }
  EXPECT_EQ(server.accepted(), 1);

  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      for (int call = 0; call < 10; ++call) {
        EXPECT_TRUE(transport.Send(HttpRequest{"POST", server.url() + "xrpc/app.test.procedure", {}, "{}"}).ok());
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_LE(server.accepted(), 4);
}

}  // namespace
}  // namespace lumo
