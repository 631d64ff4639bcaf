// Pictures and videos made for the tests: PNGs drawn pixel by pixel, a GIF
// that no decoder here reads, the start of an MP4 file, and data URLs.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <string>
#include <vector>

namespace lumo::testing {

struct Rgba {
  unsigned char r, g, b, a;
};
using PixelAt = std::function<Rgba(int x, int y)>;

inline std::vector<unsigned char> Pixels(int width, int height, const PixelAt& at) {
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba p = at(x, y);
      unsigned char* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      out[0] = p.r, out[1] = p.g, out[2] = p.b, out[3] = p.a;
    }
  }
  return rgba;
}

inline Rgba Gradient(int x, int y) {
  return {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 128, 255};
}

inline std::string Png(int width, int height, const PixelAt& at = Gradient) {
  const auto rgba = Pixels(width, height, at);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr), 0);
  std::string bytes(size, '\0');
  EXPECT_NE(png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr), 0);
  bytes.resize(size);
  return bytes;
}

// A 1 × 1 GIF.
inline const std::string kGif = [] {
  const unsigned char bytes[] = {
      'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
      0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}();

// The start of an MP4 file: its "ftyp" box.
inline const std::string kMp4Start("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24);

inline std::string Base64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

inline std::string DataUrl(const std::string& mediaType, const std::string& bytes) {
  return "data:" + mediaType + ";base64," + Base64(bytes);
}

}  // namespace lumo::testing
