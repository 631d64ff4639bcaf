// The text in a post's pictures, read on this machine: each picture fetched
// by its address, decoded (JPEG or PNG) and recognised in Portuguese and
// English. The network's image server sends JPEG unless asked for another
// format; WebP, GIF and the rest are refused by name. Bound as
// ImageTextService.ReadText and ImageTextService.StopReading; the failures'
// names are in reading_errors.h.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/image_text/reading_errors.h"
#include "services/image_text/recent_texts.h"
#include "services/image_text/text_recognizer.h"
#include "services/models.h"
#include "xrpc/http_transport.h"

namespace lumo {

// Bytes fetched at most for a picture, as for a link card's.
inline constexpr size_t kImageTextMaxBytes = 10 * 1024 * 1024;
// The whole fetch, redirects included.
inline constexpr long kImageTextFetchTimeoutMs = 15000;
// Pixels read at most: a 40-megapixel photo takes about 160 MiB decoded.
inline constexpr size_t kImageTextMaxPixels = 40'000'000;
// The recognition of one picture.
inline constexpr std::chrono::milliseconds kImageTextTimeLimit{30000};
// Pictures whose text is kept for the session.
inline constexpr size_t kImageTextRecentAddresses = 200;

struct ImageTextLimits {
  size_t maxBytes = kImageTextMaxBytes;
  long fetchTimeoutMs = kImageTextFetchTimeoutMs;
  size_t maxPixels = kImageTextMaxPixels;
  std::chrono::milliseconds timeLimit = kImageTextTimeLimit;
  size_t recentAddresses = kImageTextRecentAddresses;
};

// The tidied text (TidyRecognizedText) of a picture given whole: a JPEG or
// a PNG whose header declares at most maxPixels and no side longer than the
// recognizer takes, refused before any pixel is decoded otherwise
// (kImageTooLarge); other content, or a picture that cannot be decoded, is
// kImageUnreadable; the recognizer's own failures come as it gives them.
Result<std::string> ReadPictureText(std::string_view bytes, size_t maxPixels, TextRecognizer& recognizer,
                                    const RecognitionWatch& watch);

class ImageTextService {
 public:
  // pictures: the transport of the fetches, limited to the destinations the
  // link cards reach (public addresses, and loopback for the test network).
  // onFirstLine: told, on the reading's thread, when a recognition is about
  // to read its first line of text (tests stop a reading there); may be
  // empty.
  explicit ImageTextService(std::shared_ptr<HttpTransport> pictures, ImageTextLimits limits = {},
                            std::function<void()> onFirstLine = {});

  // The text of the picture at url (http or https), from the readings kept
  // for the session when it was read before; a failure is not kept.
  // Errors: kAddressRefused for another scheme or a destination the
  // transport refuses; kImageNotFound, with the status, for an answer other
  // than 200; kImageTooLarge for a body over maxBytes; the transport's
  // other failures unnamed, as it gives them; then ReadPictureText's.
  Result<ImageTextDTO> ReadText(const std::string& url);
  // Every reading under way fails with kReadingStopped: between two lines of
  // text when it is recognising, else when its fetch has ended or the
  // recognizer is free. Readings asked for afterwards are not affected.
  Status StopReading();

 private:
  Result<std::string> Fetch(const std::string& url) const;

  std::shared_ptr<HttpTransport> pictures_;
  ImageTextLimits limits_;
  std::function<void()> onFirstLine_;
  TextRecognizer recognizer_;
  RecentTexts recent_;
  // How many times StopReading was called: a reading that began at another
  // count has been stopped.
  std::atomic<uint64_t> stops_{0};
};

}  // namespace lumo
