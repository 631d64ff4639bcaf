// The text of one picture file read by the app's own path, as a fresh
// process would read it: the file decoded by the app's image code and
// recognised by its TextRecognizer (the engine started here), the text
// printed as ImageTextService.ReadText answers it. bench/image_text times it
// beside the `tesseract` command.
//
//   read_image_text FILE
#include <iostream>

#include "services/image_text/image_text.h"
#include "services/media/media.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: read_image_text FILE" << std::endl;
    return 2;
  }
  auto bytes = lumo::ReadWholeFile(argv[1]);
  if (!bytes.ok()) {
    std::cerr << bytes.error().text << std::endl;
    return 1;
  }
  lumo::TextRecognizer recognizer;
  const auto text = lumo::ReadPictureText(*bytes, lumo::kImageTextMaxPixels, recognizer,
                                          lumo::RecognitionWatch{lumo::kImageTextTimeLimit, {}});
  if (!text.ok()) {
    std::cerr << text.error().name << ": " << text.error().text << std::endl;
    return 1;
  }
  std::cout << *text << std::endl;
  return 0;
}
