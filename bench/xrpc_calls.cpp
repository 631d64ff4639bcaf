// Sequential XRPC calls on one client, as the services make them: prints the
// median, min and max wall time of a call in milliseconds.
//
//   xrpc_calls ORIGIN [calls]     (default 50; com.atproto.server.describeServer)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "xrpc/xrpc_client.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xrpc_calls ORIGIN [calls]\n");
    return 2;
  }
  const int calls = argc > 2 ? std::atoi(argv[2]) : 50;
  const lumo::XrpcClient client(argv[1], std::make_shared<lumo::CurlTransport>());
  std::vector<double> millis;
  for (int i = 0; i < calls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = client.Query("com.atproto.server.describeServer", {});
    const auto end = std::chrono::steady_clock::now();
    if (!answer.ok()) {
      std::fprintf(stderr, "call %d failed: %s\n", i, answer.error().text.c_str());
      return 1;
    }
    millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("calls %d median_ms %.2f min_ms %.2f max_ms %.2f\n", calls, millis[millis.size() / 2],
              millis.front(), millis.back());
  return 0;
}
