#include "services/image_text/text_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "services/image_text/reading_errors.h"

namespace lumo {
namespace {

// What the engine's Recognize returns when it went through the whole picture.
constexpr int kRecognized = 0;

// ---- The picture as the engine reads it ------------------------------------

// Four bytes a pixel (premultiplied) to three, over white: a premultiplied
// colour plus the white that shows through.
void ComposeOverWhite(DecodedImage& image) {
  unsigned char* pixels = image.pixels.data();
  const size_t count = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* in = pixels + i * 4;
    const unsigned see = 255u - in[3];
    unsigned char composed[3];
    for (size_t c = 0; c < 3; ++c) composed[c] = static_cast<unsigned char>(std::min(255u, in[c] + see));
    std::copy(composed, composed + 3, pixels + i * 3);
  }
  image.channels = 3;
}

bool AllGrey(const DecodedImage& image) {
  const unsigned char* pixel = image.pixels.data();
  const size_t count = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < count; ++i, pixel += 3) {
    if (pixel[0] != pixel[1] || pixel[1] != pixel[2]) return false;
  }
  return true;
}

void KeepOneChannel(DecodedImage& image) {
  unsigned char* pixels = image.pixels.data();
  const size_t count = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < count; ++i) pixels[i] = pixels[i * 3];
  image.channels = 1;
}

// In place: three bytes a pixel, or one when every pixel is grey (the
// command reads a grey file as grey, and a reading takes about a tenth less
// time so than over the same pixels in colour).
void PrepareForEngine(DecodedImage& image) {
  if (image.channels == 4) ComposeOverWhite(image);
  if (AllGrey(image)) KeepOneChannel(image);
}

// ---- The engine's monitor --------------------------------------------------

struct WatchedRecognition {
  const RecognitionWatch& watch;
  bool firstLineTold = false;
};

// Called by the engine before each line, then the cancel check below.
bool TellFirstLine(tesseract::ETEXT_DESC* monitor, int, int, int, int) {
  auto* watched = static_cast<WatchedRecognition*>(monitor->cancel_this);
  if (!watched->firstLineTold) {
    watched->firstLineTold = true;
    if (watched->watch.onFirstLine) watched->watch.onFirstLine();
  }
  return true;
}

bool StopRequested(const RecognitionWatch& watch) { return watch.stopRequested && watch.stopRequested(); }

bool StopWhenAsked(void* watched, int) { return StopRequested(static_cast<WatchedRecognition*>(watched)->watch); }

int32_t DeadlineMs(std::chrono::milliseconds limit) {
  return static_cast<int32_t>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, INT32_MAX));
}

// The engine forgets the picture and its results on every way out.
class ClearedAfter {
 public:
  explicit ClearedAfter(tesseract::TessBaseAPI& engine) : engine_(engine) {}
  ClearedAfter(const ClearedAfter&) = delete;
  ClearedAfter& operator=(const ClearedAfter&) = delete;
  ~ClearedAfter() { engine_.Clear(); }

 private:
  tesseract::TessBaseAPI& engine_;
};

std::string DurationText(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

Error StoppedError() { return ReadingError(kReadingStopped, "the reading was stopped"); }

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

}  // namespace

TextRecognizer::TextRecognizer() = default;

TextRecognizer::~TextRecognizer() {
  std::lock_guard lock(mutex_);
  engine_.reset();
}

Status TextRecognizer::StartEngine() {
  if (engine_) return {};
  auto engine = std::make_unique<tesseract::TessBaseAPI>();
  // Its notes ("Estimating resolution as …") would fill the log.
  engine->SetVariable("debug_file", "/dev/null");
  if (engine->Init(nullptr, kRecognitionLanguages, tesseract::OEM_DEFAULT) != 0) {
    return ReadingError(kReadingUnavailable, std::string("the text recognizer could not start: no language data for ") +
                                                 kRecognitionLanguages);
  }
  // The command's default; the library's own is a single block of text.
  engine->SetPageSegMode(tesseract::PSM_AUTO);
  engine_ = std::move(engine);
  return {};
}

Result<std::string> TextRecognizer::Recognize(DecodedImage image, const RecognitionWatch& watch) {
  std::lock_guard lock(mutex_);
  if (StopRequested(watch)) return StoppedError();
  if (auto started = StartEngine(); !started.ok()) return started.error();
  try {
    return RecognizeOnEngine(image, watch);
  } catch (const std::exception& failure) {
    // What the engine holds after throwing is not known: the next
    // recognition starts a new one.
    engine_.reset();
    return ReadingError(kImageUnreadable, std::string("the text recognizer failed: ") + failure.what());
  } catch (...) {
    engine_.reset();
    return ReadingError(kImageUnreadable, "the text recognizer failed");
  }
}

Result<std::string> TextRecognizer::RecognizeOnEngine(DecodedImage& image, const RecognitionWatch& watch) {
  PrepareForEngine(image);
  ClearedAfter cleared(*engine_);
  engine_->SetImage(image.pixels.data(), image.width, image.height, image.channels, image.width * image.channels);

  WatchedRecognition watched{watch};
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = &StopWhenAsked;
  monitor.cancel_this = &watched;
  monitor.progress_callback2 = &TellFirstLine;
  monitor.set_deadline_msecs(DeadlineMs(watch.timeLimit));
  const int recognized = engine_->Recognize(&monitor);

  if (StopRequested(watch)) return StoppedError();
  if (recognized != kRecognized && monitor.deadline_exceeded()) {
    return ReadingError(kReadingTimedOut, "the reading took longer than " + DurationText(watch.timeLimit));
  }
  if (recognized != kRecognized) return ReadingError(kImageUnreadable, "the text recognizer refused the picture");
  const std::unique_ptr<char[]> text(engine_->GetUTF8Text());
  return std::string(text != nullptr ? text.get() : "");
}

std::string TidyRecognizedText(std::string_view text) {
  std::string tidy;
  bool blankBefore = false;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (IsBlankLine(line)) {
      blankBefore = !tidy.empty();
      continue;
    }
    if (!tidy.empty()) tidy += blankBefore ? "\n\n" : "\n";
    tidy += line;
    blankBefore = false;
  }
  const size_t first = tidy.find_first_not_of(" \t\r\f\v");
  const size_t last = tidy.find_last_not_of(" \t\r\f\v");
  return first == std::string::npos ? std::string() : tidy.substr(first, last - first + 1);
}

}  // namespace lumo
