// Shared by the fuzz targets: a scratch folder, HTTP transports that answer
// without a network, and a way to stop on a broken promise.
#pragma once

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/token_sealer.h"
#include "xrpc/http_transport.h"

namespace lumo::fuzz {

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Stops the run: libFuzzer reports the abort as a crash and keeps the input.
// The reason goes where the sanitizers report, which stays open when the
// run discards the targets' own standard error (-close_fd_mask=2).
[[noreturn]] inline void Broken(const std::string& what) {
  __sanitizer_report_error_summary(("fuzz check failed: " + what).c_str());
  std::abort();
}

// A folder of its own for the process, in $LUMO_FUZZ_SCRATCH (tests/fuzz/run
// points it into build-fuzz) or else the system's temporary folder; removed
// when the process ends normally.
class ScratchDir {
 public:
  ScratchDir() {
    const char* root = std::getenv("LUMO_FUZZ_SCRATCH");
    std::filesystem::path base =
        root != nullptr && *root != '\0' ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string pattern = (base / "lumo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Broken("cannot make a scratch folder in " + base.string());
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The NSID of an XRPC address ("" for any other address).
inline std::string NsidOf(const std::string& url) {
  const size_t at = url.find("/xrpc/");
  if (at == std::string::npos) return {};
  const size_t start = at + 6;
  return url.substr(start, url.find('?', start) - start);
}

// Answers every request through a function; no network, no threads of its own.
class AnsweringTransport : public HttpTransport {
 public:
  using Answer = std::function<Result<HttpResponse>(const HttpRequest& request)>;
  explicit AnsweringTransport(Answer answer) : answer_(std::move(answer)) {}
  Result<HttpResponse> Send(const HttpRequest& request) override { return answer_(request); }

 private:
  Answer answer_;
};

inline HttpResponse JsonAnswer(std::string body, long status = 200) {
  return HttpResponse{status, "application/json", std::move(body)};
}

// A sealer whose key lives in a file in dir: with no session bus in sight,
// the Secret Service counts as absent and is never asked.
inline std::unique_ptr<TokenSealer> FileKeySealer(const std::string& dir) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  return std::make_unique<TokenSealer>(dir);
}

}  // namespace lumo::fuzz
