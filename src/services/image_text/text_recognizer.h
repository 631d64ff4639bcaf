// Text recognition with Tesseract: one engine, started by the first
// recognition (it reads the language data, about a tenth of a second) and
// kept for the next ones, which take turns on it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "services/media/media.h"
#include "util/result.h"

namespace tesseract {
class TessBaseAPI;
}

namespace lumo {

// Portuguese, then English, from the engine's default data folder (Debian's
// tesseract-ocr-por and tesseract-ocr-eng), as `tesseract -l por+eng` reads.
inline constexpr char kRecognitionLanguages[] = "por+eng";
// The engine's coordinates are 16-bit: a picture with a longer side is not
// recognised.
inline constexpr int kLongestRecognizedSide = 32767;

// What a recognition is told while it runs.
struct RecognitionWatch {
  // From the start of the recognition (layout analysis included) to its end.
  std::chrono::milliseconds timeLimit;
  // Asked before each line of text is recognised; true ends the
  // recognition. Empty: never.
  std::function<bool()> stopRequested;
  // Called once, on the recognising thread, as the first line of text is
  // about to be recognised, before stopRequested is asked for it; may be
  // empty.
  std::function<void()> onFirstLine = {};
};

class TextRecognizer {
 public:
  TextRecognizer();
  // Waits for a recognition under way.
  ~TextRecognizer();
  TextRecognizer(const TextRecognizer&) = delete;
  TextRecognizer& operator=(const TextRecognizer&) = delete;

  // The text of the picture as the engine gives it, with the `tesseract`
  // command's page segmentation (automatic, no orientation detection). The
  // picture is composed over white, as the command does with a PNG's
  // transparency, and read as grey when all its pixels are. Errors (named,
  // see reading_errors.h): kReadingStopped when stopRequested said so, at
  // the start or between lines; kReadingTimedOut past timeLimit;
  // kReadingUnavailable when the engine cannot start; kImageUnreadable when
  // it refuses the picture.
  Result<std::string> Recognize(DecodedImage image, const RecognitionWatch& watch);

 private:
  // Under mutex_.
  Status StartEngine();
  Result<std::string> RecognizeOnEngine(DecodedImage& image, const RecognitionWatch& watch);

  std::mutex mutex_;
  std::unique_ptr<tesseract::TessBaseAPI> engine_;
};

// The engine's text trimmed of the white space around it, its lines as they
// are, and each run of blank lines (lines of white space alone) made one
// empty line.
std::string TidyRecognizedText(std::string_view text);

}  // namespace lumo
