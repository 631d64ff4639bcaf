// A shell without a window that keeps every event it is given, for tests of
// what the services push to the page and of the application's hooks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "app.h"

namespace lumo::testing {

struct SentEvent {
  std::string name;
  // The event's argument, parsed as the page parses it; text that is not
  // JSON is kept as a discarded value.
  Json payload;

  bool operator==(const SentEvent&) const = default;
};

class RecordingShell : public ShellContext {
 public:
  void ShowWindow() override { windowShown = true; }

  void EmitEvent(const std::string& name, const std::string& payloadJson) override {
    {
      std::lock_guard lock(mu_);
      events_.push_back({name, Json::parse(payloadJson, nullptr, /*allow_exceptions=*/false)});
    }
    sent_.notify_all();
  }

  std::vector<SentEvent> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

  std::vector<SentEvent> EventsNamed(const std::string& name) const {
    std::lock_guard lock(mu_);
    return Named(events_, name);
  }

  // Waits until `count` events named `name` have been sent, for at most
  // `limit`; whether they have.
  bool WaitForEvents(const std::string& name, size_t count, std::chrono::seconds limit) const {
    std::unique_lock lock(mu_);
    return sent_.wait_for(lock, limit, [&] { return Named(events_, name).size() >= count; });
  }

  std::atomic<bool> windowShown = false;

 private:
  static std::vector<SentEvent> Named(const std::vector<SentEvent>& events, const std::string& name) {
    std::vector<SentEvent> named;
    for (const auto& event : events) {
      if (event.name == name) named.push_back(event);
    }
    return named;
  }

  mutable std::mutex mu_;
  mutable std::condition_variable sent_;
  std::vector<SentEvent> events_;
};

}  // namespace lumo::testing
