// Result<T>: a value or an error. An error's text travels to the page
// unchanged; its kind and the protocol's name are for callers that decide
// what to do about it. No exception crosses a layer or a thread.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace lumo {

enum class ErrorKind {
  kLocal,      // found here: bad input, a file, the store
  kTransport,  // no answer: connection, time limit, size limit
  kProtocol,   // the server answered with an error
};

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::kLocal;
  // A protocol error's HTTP status, name ("ExpiredToken") and message.
  long status = 0;
  std::string name = {};
  std::string message = {};

  bool IsProtocolError(const char* errorName) const { return kind == ErrorKind::kProtocol && name == errorName; }
};

// "context: cause", the one way a layer adds words to an error; what the
// cause says beyond its text is kept.
inline Error Wrap(const std::string& context, const Error& cause) {
  Error wrapped = cause;
  wrapped.text = context + ": " + cause.text;
  return wrapped;
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace lumo
