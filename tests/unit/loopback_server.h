// Loopback HTTP servers for transport tests.
//
// OneReplyServer answers one connection with a canned reply and, when asked
// to, then holds the connection open without a further byte, or trickles a
// byte every tenth of a second, until the client gives up. KeepAliveServer answers every request on every connection with a
// small JSON reply, keeps connections open, and counts the ones it accepted.
// PathServer answers each request by its path and counts the requests.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumo::testing {

// A socket listening on a free port of 127.0.0.1, which `port` receives.
inline int ListenOnLoopback(int backlog, int& port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(listen(listener, backlog), 0);
  EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  port = ntohs(address.sin_port);
  return listener;
}

class OneReplyServer {
 public:
  enum class After { kClose, kHoldOpen, kTrickle };

  explicit OneReplyServer(std::string reply, After after = After::kClose)
      : reply_(std::move(reply)), after_(after), listener_(ListenOnLoopback(1, port_)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneReplyServer() {
    thread_.join();
    close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void Serve() {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    for (size_t sent = 0; sent < reply_.size();) {
      const ssize_t wrote = send(connection, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) break;  // the client stopped reading
      sent += static_cast<size_t>(wrote);
    }
    if (after_ == After::kHoldOpen) {
      // Silent until the client closes its end.
      while (recv(connection, buffer, sizeof buffer, 0) > 0) {
      }
    }
    if (after_ == After::kTrickle) {
      // Ten bytes a second, far above any stall limit's one, until the
      // client hangs up.
      while (send(connection, " ", 1, MSG_NOSIGNAL) == 1) {
        pollfd hungUp{connection, POLLIN, 0};
        if (poll(&hungUp, 1, 100) > 0 && recv(connection, buffer, sizeof buffer, 0) <= 0) break;
      }
    }
    close(connection);
  }

  std::string reply_;
  After after_;
  int port_ = 0;  // before the listener, whose set-up fills it in
  int listener_ = -1;
  std::thread thread_;
};

// Waits for `fd` to be readable, giving up once `stop` is set.
inline bool ReadableUntilStopped(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 50) > 0) return true;
  }
  return false;
}

class KeepAliveServer {
 public:
  KeepAliveServer() : listener_(ListenOnLoopback(16, port_)) {
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~KeepAliveServer() {
    stop_ = true;
    acceptor_.join();
    for (auto& connection : connections_) connection.join();
    close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int accepted() const { return accepted_; }

 private:
  bool Readable(int fd) const { return ReadableUntilStopped(fd, stop_); }

  void Accept() {
    while (Readable(listener_)) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      ++accepted_;
      connections_.emplace_back([this, connection] { Serve(connection); });
    }
  }

  void Serve(int connection) {
    static const std::string kReply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    std::string pending;
    char buffer[4096];
    while (Readable(connection)) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      pending.append(buffer, static_cast<size_t>(got));
      for (size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
        pending.erase(0, end + 4);
        if (send(connection, kReply.data(), kReply.size(), MSG_NOSIGNAL) <= 0) break;
      }
    }
    close(connection);
  }

  int port_ = 0;  // before the listener, whose set-up fills it in
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // touched by the acceptor only, then joined
};

// Answers each GET by its path from a table (404 for a path not in it), one
// connection at a time, each closed after its answer, and counts the
// requests it answered.
class PathServer {
 public:
  struct Answer {
    int status;
    std::string contentType;
    std::string body;
  };

  explicit PathServer(std::map<std::string, Answer> answers)
      : answers_(std::move(answers)), listener_(ListenOnLoopback(16, port_)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~PathServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  // The address of a path ("/x.png").
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_; }

 private:
  bool Readable(int fd) const { return ReadableUntilStopped(fd, stop_); }

  void Serve() {
    while (Readable(listener_)) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      Reply(connection);
      close(connection);
    }
  }

  void Reply(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && Readable(connection)) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    // "GET /path HTTP/1.1"
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    ++requests_;
    const auto found = answers_.find(path);
    const Answer answer = found != answers_.end() ? found->second : Answer{404, "text/plain", ""};
    const std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\nContent-Type: " +
                              answer.contentType + "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                              "\r\nConnection: close\r\n\r\n" + answer.body;
    for (size_t sent = 0; sent < reply.size();) {
      const ssize_t wrote = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) break;  // the client stopped reading
      sent += static_cast<size_t>(wrote);
    }
  }

  const std::map<std::string, Answer> answers_;
  int port_ = 0;  // before the listener, whose set-up fills it in
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace lumo::testing
