// The names a failed reading of a picture's text carries (Error::name), for
// the page to say in its own words. A local fault is of kind kLocal; a
// failed fetch keeps the transport's kind, a server's refusal is kProtocol.
#pragma once

#include <string>
#include <utility>

#include "util/result.h"
#include "xrpc/http_transport.h"

namespace lumo {

// More pixels than a reading takes, a side longer than the recognizer
// takes, or more bytes than a fetch takes.
inline constexpr char kImageTooLarge[] = "ImageTooLarge";
// Not a JPEG or a PNG, or one that cannot be decoded.
inline constexpr char kImageUnreadable[] = "ImageUnreadable";
// StopReading was called while the reading was under way.
inline constexpr char kReadingStopped[] = "ReadingStopped";
// The recognition went past its time limit.
inline constexpr char kReadingTimedOut[] = "ReadingTimedOut";
// kAddressRefused (the transport's own name, "AddressRefused"): not an
// http or https address, or a destination the transport refuses.
// The server answered with a status other than 200 (kept in Error::status).
inline constexpr char kImageNotFound[] = "ImageNotFound";
// The recognition engine could not start (its language data are missing).
inline constexpr char kReadingUnavailable[] = "ReadingUnavailable";

inline Error ReadingError(const char* name, std::string text) {
  Error error{std::move(text)};
  error.name = name;
  return error;
}

}  // namespace lumo
