// Image preparation: the input is a picture's bytes (JPEG, PNG or anything
// else). Odd-sized inputs use the post limits, even-sized ones small limits
// that force scaling and the lower JPEG qualities.
#include <sstream>

#include "fuzz_support.h"
#include "services/media/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr lumo::ImageLimits kSmall{48, 32, 2048, 64 * 64};
  const lumo::ImageLimits& limits = size % 2 == 1 ? lumo::kPostImageLimits : kSmall;

  std::istringstream input(lumo::fuzz::Bytes(data, size));
  auto prepared = lumo::ProcessAndCompressImage(input, limits);
  if (!prepared.ok()) return 0;
  if (!prepared->reencoded) {
    // Handed back unchanged only when small enough and not empty, typed by its content.
    if (prepared->bytes.size() != size || size == 0 || size > limits.maxBytes) {
      lumo::fuzz::Broken("undecodable input handed back changed, empty or too large");
    }
    if (prepared->mimeType != lumo::MediaTypeOfContent(prepared->bytes)) {
      lumo::fuzz::Broken("handed back as " + prepared->mimeType);
    }
    return 0;
  }
  if (prepared->mimeType != "image/jpeg") lumo::fuzz::Broken("re-encoded as " + prepared->mimeType);
  if (!prepared->bytes.starts_with("\xFF\xD8\xFF")) lumo::fuzz::Broken("re-encoded bytes are not a JPEG");
  return 0;
}
