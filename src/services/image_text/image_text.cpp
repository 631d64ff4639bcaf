/*
 * Reads the text in a picture given by its address. ReadText answers from the kept texts when it
 * can; otherwise it checks the address, fetches the bytes and passes them to ReadPictureText,
 * which checks format and declared size before decoding, recognising and tidying. The first step
 * that fails ends the reading with its error, and only a finished text is kept. StopReading
 * reaches readings under way through a shared counter.
 */
#include "services/image_text/image_text.h"

#include <glib.h>

#include <algorithm>
#include <new>
#include <utility>

#include "services/media/media.h"

namespace lumo {
namespace {

// A well-formed http or https address with a host, without white space or
// control characters (which GLib's parser lets through); other schemes
// (file:, data:, ftp:) never reach the transport.
bool IsWebPictureAddress(const std::string& url) {
  // The byte is taken as unsigned because a signed char would make UTF-8 bytes from 0x80 up
  // negative, and so refused as control characters.
  if (std::any_of(url.begin(), url.end(), [](unsigned char byte) { return byte <= ' ' || byte == 0x7F; })) {
    return false;
  }
  const std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr),
                                                          g_uri_unref);
  if (uri == nullptr) return false;
  const std::string_view scheme = g_uri_get_scheme(uri.get());  // always lower case
  const char* host = g_uri_get_host(uri.get());
  return (scheme == "http" || scheme == "https") && host != nullptr && *host != '\0';
}

std::string PixelsText(ImageSize size) {
  return std::to_string(size.width) + " × " + std::to_string(size.height) + " pixels";
}

// The declared size within the limits, else why not.
Status CheckReadableSize(ImageSize size, size_t maxPixels) {
  // Widened before multiplying: 50000 × 50000 is 2,500,000,000, past a 32-bit int. A picture
  // exactly at the limit passes, such as 8000 × 5000 under 40,000,000.
  if (static_cast<size_t>(size.width) * static_cast<size_t>(size.height) > maxPixels) {
    return ReadingError(kImageTooLarge, "the picture has " + PixelsText(size) + ", more than the " +
                                            std::to_string(maxPixels) + " read");
  }
  // A long, thin picture can pass the pixel count and still have a side too long for the
  // recognizer.
  if (size.width > kLongestRecognizedSide || size.height > kLongestRecognizedSide) {
    return ReadingError(kImageTooLarge, "the picture has " + PixelsText(size) + ", a side longer than the " +
                                            std::to_string(kLongestRecognizedSide) + " read");
  }
  return {};
}

Result<DecodedImage> DecodeForReading(std::string_view bytes, size_t maxPixels) {
  try {
    auto decoded = DecodeImage(bytes, maxPixels);
    if (!decoded.ok()) return ReadingError(kImageUnreadable, "the picture cannot be decoded: " + decoded.error().text);
    return decoded;
  } catch (const std::bad_alloc&) {
    // Even a picture within the pixel limit can ask for more memory than there is; this fails the
    // one reading instead of letting the exception out.
    return ReadingError(kImageTooLarge, "not enough memory to decode the picture");
  }
}

// A failed fetch in the reading's words, keeping the transport's kind.
Error FetchFailure(const Error& failure) {
  Error named = Wrap("failed to fetch the picture", failure);
  // Renamed so that too many bytes and too many pixels reach the caller under one name.
  if (failure.name == kAnswerTooLarge) named.name = kImageTooLarge;
  return named;
}

}  // namespace

Result<std::string> ReadPictureText(std::string_view bytes, size_t maxPixels, TextRecognizer& recognizer,
                                    const RecognitionWatch& watch) {
  // The format is judged from the bytes themselves, not from the address or the server's headers.
  if (!IsJpegOrPng(bytes)) {
    return ReadingError(kImageUnreadable, "pictures are read as JPEG or PNG, not " + MediaTypeOfContent(bytes));
  }
  auto declared = DeclaredImageSize(bytes);
  if (!declared.ok()) {
    return ReadingError(kImageUnreadable, "the picture's header cannot be read: " + declared.error().text);
  }
  // Must come before decoding, whose memory grows with the pixel count.
  if (auto readable = CheckReadableSize(*declared, maxPixels); !readable.ok()) return readable.error();
  auto decoded = DecodeForReading(bytes, maxPixels);
  if (!decoded.ok()) return decoded.error();
  auto text = recognizer.Recognize(std::move(decoded).value(), watch);
  if (!text.ok()) return text.error();
  return TidyRecognizedText(*text);
}

ImageTextService::ImageTextService(std::shared_ptr<HttpTransport> pictures, ImageTextLimits limits,
                                   std::function<void()> onFirstLine)
    : pictures_(std::move(pictures)),
      limits_(limits),
      onFirstLine_(std::move(onFirstLine)),
      recent_(limits.recentAddresses) {}

Result<ImageTextDTO> ImageTextService::ReadText(const std::string& url) {
  if (auto kept = recent_.Find(url)) return ImageTextDTO{std::move(*kept)};
  // Taken before the fetch, so a stop during any later step is noticed. If the count is 3 here and
  // StopReading makes it 4, this reading ends, while one begun afterwards starts from 4 and runs
  // on.
  const uint64_t stopsAtStart = stops_.load();
  const auto stopRequested = [this, stopsAtStart] { return stops_.load() != stopsAtStart; };

  if (!IsWebPictureAddress(url)) return ReadingError(kAddressRefused, "pictures are fetched over http or https only");
  auto bytes = Fetch(url);
  if (!bytes.ok()) return bytes.error();
  // A stop does not interrupt the fetch; it is noticed here, before any decoding. A fetch that
  // failed reports its own error instead.
  if (stopRequested()) return ReadingError(kReadingStopped, "the reading was stopped");

  auto text = ReadPictureText(*bytes, limits_.maxPixels, recognizer_,
                              RecognitionWatch{limits_.timeLimit, stopRequested, onFirstLine_});
  if (!text.ok()) return text.error();
  // Keep must come before the next line, which moves the text away.
  recent_.Keep(url, *text);
  return ImageTextDTO{std::move(text).value()};
}

// Only raises the count and returns at once, without waiting for the readings to end.
Status ImageTextService::StopReading() {
  ++stops_;
  return {};
}

Result<std::string> ImageTextService::Fetch(const std::string& url) const {
  HttpRequest request{"GET", url, {}, {}};
  request.timeoutMs = limits_.fetchTimeoutMs;
  request.maxBodyBytes = limits_.maxBytes;
  request.followRedirects = true;
  auto response = pictures_->Send(request);
  if (!response.ok()) return FetchFailure(response.error());
  // Any other status is a failure, even another success code such as 204.
  if (response->status != 200) {
    Error missing =
        ReadingError(kImageNotFound, "failed to fetch the picture: HTTP " + std::to_string(response->status));
    missing.kind = ErrorKind::kProtocol;
    missing.status = response->status;
    return missing;
  }
  // The explicit move avoids copying the picture, since a member of a local is not moved on return
  // by itself.
  return std::move(response->body);
}

}  // namespace lumo
