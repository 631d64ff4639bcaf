// Media chosen in the page, made ready for upload: a source (a file path or
// the whole file as a data URL) turned into a readable file, and images
// shrunk and re-encoded as JPEG to fit the network's limits; and JPEG and PNG
// pictures decoded for whoever reads their pixels.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lumo {

struct ImageLimits {
  int maxWidth;
  int maxHeight;
  size_t maxBytes;
  // The most pixels a picture may have to be decoded at all.
  size_t maxPixels;
};

// The user's own pictures: decoded up to 100 million pixels (400 MiB).
inline constexpr ImageLimits kPostImageLimits{2000, 2000, 950000, 100'000'000};

// A source made readable. For a data URL the path names a temporary file that
// this object owns and deletes when it goes away, on every way out of the
// operation that holds it, exceptions included; a file path given by the
// user is never deleted.
class ResolvedSource {
 public:
  static ResolvedSource UserFile(std::string path);
  static ResolvedSource TemporaryFile(std::string path);

  ResolvedSource(ResolvedSource&& other) noexcept;
  ResolvedSource& operator=(ResolvedSource&& other) noexcept;
  ResolvedSource(const ResolvedSource&) = delete;
  ResolvedSource& operator=(const ResolvedSource&) = delete;
  ~ResolvedSource();

  const std::string& path() const { return path_; }
  bool temporary() const { return temporary_; }

 private:
  ResolvedSource(std::string path, bool temporary) : path_(std::move(path)), temporary_(temporary) {}
  void Remove() noexcept;

  std::string path_;
  bool temporary_;
};

// Where the media of a post may come from: the page sends data URLs only; a
// command line may also name local files.
enum class MediaFrom { kDataUrlsOnly, kDataUrlsAndLocalFiles };

// The most bytes a picture or video may have, as a file or decoded from a
// data URL (the network takes videos up to 100 MB).
inline constexpr size_t kMaxMediaBytes = 100 * 1024 * 1024;

bool IsDataUrl(const std::string& source);

// Refuses a source that is not a data URL, unless local files are allowed.
Status CheckMediaFrom(MediaFrom from, const std::string& source);

// A source not beginning with "data:" is taken as a path, which must name a
// regular file of at most kMaxMediaBytes. A data URL of at most
// kMaxMediaBytes decoded is decoded into a new file
// "lumo_upload_<random><extension>", readable by the user alone, in the
// temporary directory ($TMPDIR, read at each call, else /tmp).
Result<ResolvedSource> ResolvePathOrDataURL(const std::string& source);

struct DataUrlContent {
  // As the header declares it; empty when it declares none.
  std::string mediaType;
  std::string bytes;
};

// A data URL's declared type and content, base64 or not; refused when the
// content would pass maxBytes.
Result<DataUrlContent> DecodeDataUrl(const std::string& source, size_t maxBytes);

// The bytes as a base64 data URL of the given type.
std::string DataUrlOf(const std::string& mediaType, std::string_view bytes);

// The extension of a data URL's file, from its media type: the fixed rules
// for the usual pictures and videos, then the first extension the system's
// MIME table lists for the type, else ".tmp".
std::string ExtensionForMediaType(const std::string& mediaType);

// The media type of bytes, from their content alone (the magic rules of the
// system's MIME database, as the file manager uses them): "image/gif" for a
// GIF whatever its name, "text/plain" for text, "application/octet-stream"
// when nothing matches.
std::string MediaTypeOfContent(std::string_view bytes);

struct ImageSize {
  int width;
  int height;
};

// The size an image gets within the limits, keeping its aspect ratio with
// truncation toward zero; never enlarged, never below one pixel.
ImageSize FitWithin(ImageSize size, int maxWidth, int maxHeight);

// Pixel memory, left uninitialised for the decoder to fill. A decoded photo
// takes tens of megabytes: in huge pages where the kernel grants them, its
// first touch costs a few page faults instead of thousands. Throws
// std::bad_alloc when the memory cannot be had.
class PixelBuffer {
 public:
  explicit PixelBuffer(size_t size);

  unsigned char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<unsigned char, Free> bytes_;
  size_t size_;
};

// A decoded picture, rows from the top, without padding. A JPEG keeps three
// bytes a pixel (red, green, blue); a PNG four, its colour premultiplied by
// its alpha.
struct DecodedImage {
  DecodedImage(int width, int height, int channels)
      : width(width), height(height), channels(channels),
        pixels(static_cast<size_t>(width) * height * channels) {}

  int width;
  int height;
  int channels;
  PixelBuffer pixels;
};

// Whether the bytes begin as a JPEG or a PNG does, the formats decoded here.
bool IsJpegOrPng(std::string_view bytes);

// The size a JPEG's or a PNG's header declares, read without decoding any
// pixel; an error for other content or a header that cannot be read.
Result<ImageSize> DeclaredImageSize(std::string_view bytes);

// A JPEG (at most 500 scans when progressive), turned upright as its EXIF
// orientation says, or a PNG. One whose header declares more than maxPixels
// is refused before any pixel is decoded; other content is an error. The
// pixel memory may throw std::bad_alloc.
Result<DecodedImage> DecodeImage(std::string_view bytes, size_t maxPixels);

struct PreparedImage {
  std::string bytes;
  // "image/jpeg" when re-encoded, else the type of the bytes' content.
  std::string mimeType;
  // False when the input could not be decoded but was small enough to be
  // handed back unchanged.
  bool reencoded;
};

// Reads the whole input; refuses a JPEG or PNG whose header declares more
// than limits.maxPixels, before decoding any; decodes JPEG (at most 500
// scans when progressive) or PNG, turns a JPEG upright as its
// EXIF orientation says, scales it down to the limits (Catmull-Rom,
// premultiplied alpha, so transparent pixels come out black) and encodes
// baseline JPEG at the first of the qualities 85, 70, 55, 40, 25 that fits
// maxBytes (the quality-25 result when none does). The result carries no
// EXIF: neither the orientation nor a place where the photo was taken.
Result<PreparedImage> ProcessAndCompressImage(std::istream& input, const ImageLimits& limits);

// ProcessAndCompressImage on a file with the post-image limits.
Result<PreparedImage> CropAndResizeImage(const std::string& path);

// The whole file, or "open <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace lumo
