// Pictures and videos made for the tests: PNGs and JPEGs drawn pixel by
// pixel, JPEGs carrying an EXIF orientation, a picture with one marked
// corner to tell how it was turned, a GIF and a WebP that no decoder here
// reads, a PNG and a JPEG whose headers declare a size their few bytes do
// not hold, the start of an MP4 file, and data URLs.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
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

inline std::string Jpeg(int width, int height, const std::vector<unsigned char>& rgba, int quality) {
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(encoder, rgba.data(), width, 0, height, TJPF_RGBX, &out, &size, TJSAMP_420,
                        quality, 0),
            0);
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(encoder);
  return bytes;
}

inline std::string Jpeg(int width, int height, const PixelAt& at = Gradient) {
  return Jpeg(width, height, Pixels(width, height, at), 90);
}

// The JPEG with an EXIF block, made by libexif, whose orientation tag holds
// the given value; the block stands right after the start marker, where
// cameras write it.
inline std::string WithExifOrientation(const std::string& jpeg, int orientation) {
  ExifData* exif = exif_data_new();
  ExifEntry* entry = exif_entry_new();
  exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
  exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
  exif_set_short(entry->data, exif_data_get_byte_order(exif), static_cast<ExifShort>(orientation));
  exif_entry_unref(entry);
  unsigned char* block = nullptr;
  unsigned int size = 0;
  exif_data_save_data(exif, &block, &size);
  exif_data_unref(exif);
  EXPECT_NE(block, nullptr);
  const unsigned segmentLength = size + 2;
  std::string app1 = {'\xFF', '\xE1', static_cast<char>(segmentLength >> 8), static_cast<char>(segmentLength & 0xFF)};
  app1.append(reinterpret_cast<const char*>(block), size);
  std::free(block);
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

struct DecodedJpeg {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

inline DecodedJpeg DecodeJpeg(const std::string& bytes) {
  DecodedJpeg decoded;
  tjhandle decoder = tjInitDecompress();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int subsampling = 0, colorspace = 0;
  EXPECT_EQ(tjDecompressHeader3(decoder, data, bytes.size(), &decoded.width, &decoded.height,
                                &subsampling, &colorspace),
            0);
  decoded.rgb.resize(static_cast<size_t>(decoded.width) * decoded.height * 3);
  EXPECT_EQ(tjDecompress2(decoder, data, bytes.size(), decoded.rgb.data(), decoded.width, 0,
                          decoded.height, TJPF_RGB, 0),
            0);
  tjDestroy(decoder);
  return decoded;
}

// A grey picture whose top-left ninth is red: turning or mirroring it moves
// the red to another corner.
inline PixelAt RedTopLeft(int width, int height) {
  return [width, height](int x, int y) {
    return x < width / 3 && y < height / 3 ? Rgba{230, 20, 20, 255} : Rgba{128, 128, 128, 255};
  };
}

// The corners, clockwise from the top left, whose ninth is red in its middle.
inline std::vector<std::string> RedCorners(const DecodedJpeg& picture) {
  const int left = picture.width / 6;
  const int right = picture.width - 1 - picture.width / 6;
  const int top = picture.height / 6;
  const int bottom = picture.height - 1 - picture.height / 6;
  const struct {
    const char* name;
    int x, y;
  } corners[] = {{"top left", left, top}, {"top right", right, top}, {"bottom right", right, bottom},
                 {"bottom left", left, bottom}};
  std::vector<std::string> red;
  for (const auto& corner : corners) {
    const unsigned char* pixel = &picture.rgb[(static_cast<size_t>(corner.y) * picture.width + corner.x) * 3];
    if (pixel[0] > 170 && pixel[1] < 80 && pixel[2] < 80) red.push_back(corner.name);
  }
  return red;
}

inline void AppendBigEndian(std::string& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// A PNG chunk: length, type, data and the CRC of type and data.
inline void AppendPngChunk(std::string& png, const std::string& type, const std::string& data) {
  AppendBigEndian(png, static_cast<uint32_t>(data.size()));
  const std::string typed = type + data;
  png += typed;
  AppendBigEndian(png, static_cast<uint32_t>(
                           crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A PNG whose header declares width × height grey pixels and whose only
// image data are a few bytes that decode to nothing: small on disk,
// readable up to its header.
inline std::string PngDeclaring(uint32_t width, uint32_t height) {
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string header;
  AppendBigEndian(header, width);
  AppendBigEndian(header, height);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
  AppendPngChunk(png, "IHDR", header);
  AppendPngChunk(png, "IDAT", "not deflate");
  AppendPngChunk(png, "IEND", "");
  return png;
}

// A small baseline JPEG whose frame header declares width × height.
inline std::string JpegDeclaring(uint16_t width, uint16_t height) {
  std::string jpeg = Jpeg(16, 16);
  const size_t frame = jpeg.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  // Marker, length, precision, then the height and the width.
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

// A 1 × 1 GIF.
inline const std::string kGif = [] {
  const unsigned char bytes[] = {
      'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
      0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}();

// A 1 × 1 lossless WebP.
inline const std::string kWebp("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 34);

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
