/*
 * Turns a path or a data URL into a file that can be opened, and a JPEG or PNG into an upright
 * JPEG within given limits. An image goes one way: bytes read, declared size checked, pixels
 * decoded, scaled if needed, encoded; a failing step ends the work with its Error, except that a
 * small file that cannot be decoded is passed on as it is. Pixels from a JPEG have three channels
 * and those from a PNG four, premultiplied, and scaling and encoding go by that count. The file
 * made for a data URL lasts only as long as the ResolvedSource that owns it.
 */
#include "services/media/media.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <stb_image_resize.h>
#include <turbojpeg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/base64.h"

namespace lumo {
namespace {

constexpr char kInvalidDataUrl[] = "formato de data URL inválido";
constexpr char kBadBase64[] = "falha ao decodificar base64";
constexpr char kTempNotCreated[] = "falha ao criar arquivo temporário";
constexpr char kTempNotWritten[] = "falha ao gravar arquivo temporário";

// EncodeWithin tries these in order, so they must go down: the first that fits is then the best of
// them.
constexpr std::array<int, 5> kJpegQualities{85, 70, 55, 40, 25};

Error SystemError(int errorNumber) { return Error{g_strerror(errorNumber)}; }

// A limit that is a whole number of MiB is told in MiB, another in bytes: 10485760 reads "10 MiB",
// 1500000 reads "1500000 bytes".
Error TooLarge(const std::string& what, size_t limit = kMaxMediaBytes) {
  constexpr size_t kMiB = 1024 * 1024;
  const std::string size = limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB" : std::to_string(limit) + " bytes";
  return Error{what + " passa de " + size};
}

// A local media file: a regular file (not a device, a pipe or a directory,
// which could be read without end or block the read) of bounded size. Opened
// without blocking, so that a pipe with no writer cannot hold the check.
Status CheckMediaFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error{"open " + path + ": " + g_strerror(errno)};
  struct stat info{};
  const bool statted = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!statted || !S_ISREG(info.st_mode)) return Error{path + " não é um arquivo comum"};
  if (static_cast<uintmax_t>(info.st_size) > kMaxMediaBytes) return TooLarge(path);
  return {};
}

// ---- Data URLs -------------------------------------------------------------

// The text after "data:" up to the first ";"; empty when the header has none.
std::string MediaTypeOf(std::string_view header) {
  // The header has to start with "data:", which DecodeDataUrl checks first; the 5 below skips it.
  // "data:image/png;base64" has its semicolon at 14, so nine characters are taken: "image/png".
  const size_t semicolon = header.find(';');
  if (semicolon == std::string_view::npos) return {};
  return std::string(header.substr(5, semicolon - 5));
}

// Base64 whose closing "=" characters may be missing, as data URLs have it.
Result<std::string> DecodeUnpaddedBase64(std::string payload) {
  // The outer remainder keeps a complete payload as it is: 8 characters give (4 - 0) % 4 = 0
  // signs, while 6 characters give 2.
  payload.append((4 - payload.size() % 4) % 4, '=');
  return DecodeBase64(payload);
}

// Owns an open descriptor and closes it once, either through Close, which reports the outcome, or
// in the destructor, which ignores it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; false with errno set when closing reported an error.
  bool Close() {
    // Given up before the call, even if closing fails: a second close from the destructor could
    // hit the same number after another thread had been given it.
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A write may take fewer bytes than it was offered, so the loop goes on with the rest. One
// interrupted by a signal before writing anything is tried again.
Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return SystemError(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// A new file "lumo_upload_<random><extension>" holding bytes, created with
// mode 0600 and an exclusive open, so that concurrent uploads never share one.
Result<ResolvedSource> WriteTemporaryFile(std::string_view bytes, const std::string& extension) {
  // Not g_get_tmp_dir(): it reads $TMPDIR once per process.
  std::error_code failure;
  const std::filesystem::path directory = std::filesystem::temp_directory_path(failure);
  if (failure) return Wrap(kTempNotCreated, Error{failure.message()});
  std::string path = (directory / ("lumo_upload_XXXXXX" + extension)).string();
  // GLib replaces the six X characters inside path itself, so path holds the real name from here
  // on. It accepts text after them, which is how the extension stays at the end.
  const int fd = g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return Wrap(kTempNotCreated, SystemError(errno));

  // From here on the file is deleted on every way out but success.
  auto resolved = ResolvedSource::TemporaryFile(std::move(path));
  // Declared after resolved, so on an early return the descriptor is closed first and the file
  // deleted next.
  FileDescriptor file(fd);
  if (auto written = WriteAll(file.get(), bytes); !written.ok()) {
    return Wrap(kTempNotWritten, written.error());
  }
  // Closed by hand instead of by the destructor, because some file systems report a failed write
  // only at this point.
  if (!file.Close()) return Wrap(kTempNotWritten, SystemError(errno));
  return resolved;
}

// ---- The system's MIME table ------------------------------------------------

// "ext" of a glob "*.ext" without other wildcards, else nothing.
std::optional<std::string> SimpleGlobExtension(std::string_view glob) {
  // The dot stays in the result, ready to be put after a file name: "*.heic" gives ".heic". A bare
  // "*." is too short and gives nothing.
  if (!glob.starts_with("*.") || glob.size() < 3) return std::nullopt;
  const std::string_view extension = glob.substr(1);
  if (extension.find_first_of("*?[") != std::string_view::npos) return std::nullopt;
  return std::string(extension);
}

// The first "*.ext" glob that a shared-mime-info "globs2" file (lines
// "weight:type:glob[:flags]", heaviest first) lists for type.
std::optional<std::string> FirstGlobExtension(const std::string& globsPath, std::string_view type) {
  // A file that cannot be opened yields no lines, so a folder without a globs2 ends as "nothing
  // found", not as an error.
  std::ifstream globs(globsPath);
  std::string line;
  while (std::getline(globs, line)) {
    if (line.empty() || line.front() == '#') continue;
    // For "50:image/heif:*.heif" the colons are at 2 and 13: the type is the 10 characters between
    // them and the glob runs to the end, or to a third colon when flags follow.
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    if (std::string_view(line).substr(first + 1, second - first - 1) != type) continue;
    const size_t third = line.find(':', second + 1);
    const std::string_view glob = std::string_view(line).substr(
        second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    // A glob with other wildcards does not end the search; a later line for the same type may
    // still have a plain one.
    if (auto extension = SimpleGlobExtension(glob)) return extension;
  }
  return std::nullopt;
}

// The same MIME database that GIO reads for g_content_type_guess.
std::optional<std::string> FirstSystemExtension(const std::string& mediaType) {
  if (mediaType.empty()) return std::nullopt;
  // FirstGlobExtension compares types exactly, so the type is put in lower case before it is
  // looked up.
  std::unique_ptr<gchar, decltype(&g_free)> lower(g_ascii_strdown(mediaType.c_str(), -1), g_free);
  std::unique_ptr<gchar, decltype(&g_free)> canonical(g_content_type_from_mime_type(lower.get()),
                                                      g_free);
  const std::string type = canonical != nullptr ? canonical.get() : lower.get();
  // The folders end with a null pointer and are tried in GIO's order; the first with a usable glob
  // decides.
  for (const gchar* const* dir = g_content_type_get_mime_dirs(); *dir != nullptr; ++dir) {
    if (auto extension = FirstGlobExtension(std::string(*dir) + "/globs2", type)) return extension;
  }
  return std::nullopt;
}

// ---- Images ----------------------------------------------------------------

using TurboJpeg = std::unique_ptr<void, decltype(&tjDestroy)>;

// The kind of a picture is told from its first bytes alone, so a wrong name or declared type does
// not matter here.
bool IsJpeg(std::string_view bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }
bool IsPng(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1A\n"); }

// Both sides are held to INT32_MAX before they are multiplied, so the product fits a 64-bit
// size_t. The same bound is what lets DecodePng and DeclaredImageSize turn the sides into int.
Status CheckPixelCount(size_t width, size_t height, size_t maxPixels) {
  if (width == 0 || height == 0) return Error{"image has no pixels"};
  if (width > INT32_MAX || height > INT32_MAX || width * height > maxPixels) {
    return Error{"image too large to decode: " + std::to_string(width) + " × " + std::to_string(height) +
                 " pixels"};
  }
  return {};
}

// The header is read and its size accepted before the pixel buffer is allocated, so a small file
// that declares a huge picture costs no memory.
Result<DecodedImage> DecodeJpeg(std::string_view bytes, size_t maxPixels) {
  TurboJpeg decoder(tjInitDecompress(), tjDestroy);
  if (decoder == nullptr) return Error{tjGetErrorStr2(nullptr)};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(decoder.get(), data, bytes.size(), &width, &height, &subsampling, &colorspace) != 0) {
    return Error{tjGetErrorStr2(decoder.get())};
  }
  // A negative side becomes 0 and is refused as having no pixels; cast directly, it would turn
  // into an enormous size_t.
  if (auto size = CheckPixelCount(static_cast<size_t>(std::max(width, 0)), static_cast<size_t>(std::max(height, 0)),
                                 maxPixels);
      !size.ok()) {
    return size.error();
  }
  DecodedImage image(width, height, 3);
  // Warnings (a damaged but readable stream) still give a picture. A
  // progressive JPEG of more than 500 scans is refused: each scan walks the
  // whole picture again.
  if (tjDecompress2(decoder.get(), data, bytes.size(), image.pixels.data(), width, 0, height, TJPF_RGB,
                    TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(decoder.get()) == TJERR_FATAL) {
    return Error{tjGetErrorStr2(decoder.get())};
  }
  return image;
}

// The EXIF orientation of a JPEG's main picture, 1 to 8; 1 (stored upright)
// when it has none or a value outside the table.
int ExifOrientation(std::string_view jpeg) {
  // libexif takes the length as an unsigned int, so a longer buffer is cut at UINT32_MAX instead
  // of wrapping to a small number.
  const std::unique_ptr<ExifData, decltype(&exif_data_unref)> exif(
      exif_data_new_from_data(reinterpret_cast<const unsigned char*>(jpeg.data()),
                              static_cast<unsigned>(std::min<size_t>(jpeg.size(), UINT32_MAX))),
      exif_data_unref);
  if (exif == nullptr) return 1;
  const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // exif_get_short reads two bytes, so the entry must be of the SHORT type and hold at least one
  // value.
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1) return 1;
  // The two bytes follow the order the EXIF block declares; read in the other order, 6 would come
  // out as 1536 and be dropped as outside the table.
  const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Where each pixel of the upright picture is found in the stored one: at the
// same place, or with the axes swapped (the stored rows become columns),
// then mirrored across the stored width and height as marked.
struct Orientation {
  bool swapAxes;
  bool mirrorX;
  bool mirrorY;
};

// By EXIF orientation value, 1 to 8.
constexpr std::array<Orientation, 8> kOrientations{{
    {false, false, false},  // 1: as stored
    {false, true, false},   // 2: mirrored left to right
    {false, true, true},    // 3: turned half round
    {false, false, true},   // 4: mirrored top to bottom
    {true, false, false},   // 5: mirrored across the main diagonal
    {true, false, true},    // 6: stored a quarter turn anticlockwise; turned clockwise
    {true, true, true},     // 7: mirrored across the other diagonal
    {true, true, false},    // 8: stored a quarter turn clockwise; turned anticlockwise
}};

// The stored picture turned and mirrored as its orientation says.
DecodedImage Upright(DecodedImage stored, int orientation) {
  // The orientation has to be 1 to 8, as ExifOrientation guarantees, since it indexes the table
  // below. An upright picture is handed back without copying its pixels.
  if (orientation == 1) return stored;
  const Orientation turn = kOrientations[static_cast<size_t>(orientation - 1)];
  DecodedImage upright(turn.swapAxes ? stored.height : stored.width, turn.swapAxes ? stored.width : stored.height,
                stored.channels);
  // The stored byte offset of upright pixel (x, y) is linear in x and y.
  const auto storedOffset = [&](ptrdiff_t x, ptrdiff_t y) {
    // The axes are swapped first and mirrored after, because the mirroring is across the stored
    // width and height, not the upright ones.
    ptrdiff_t storedX = turn.swapAxes ? y : x;
    ptrdiff_t storedY = turn.swapAxes ? x : y;
    if (turn.mirrorX) storedX = stored.width - 1 - storedX;
    if (turn.mirrorY) storedY = stored.height - 1 - storedY;
    return (storedY * stored.width + storedX) * stored.channels;
  };
  // Three probes give the whole walk. For a stored 4 × 2 picture of three channels with
  // orientation 6, (0, 0) is at byte 12, (1, 0) at 0 and (0, 1) at 15: origin 12, stepX -12, stepY
  // 3. Steps may be negative, hence ptrdiff_t.
  const ptrdiff_t origin = storedOffset(0, 0);
  const ptrdiff_t stepX = storedOffset(1, 0) - origin;
  const ptrdiff_t stepY = storedOffset(0, 1) - origin;
  const auto pixel = static_cast<size_t>(stored.channels);
  unsigned char* out = upright.pixels.data();
  for (ptrdiff_t y = 0; y < upright.height; ++y) {
    const unsigned char* in = stored.pixels.data() + origin + y * stepY;
    for (ptrdiff_t x = 0; x < upright.width; ++x, in += stepX, out += pixel) std::memcpy(out, in, pixel);
  }
  return upright;
}

// Turning swaps the sides at most, so the pixel limit checked on the stored picture holds for the
// upright one. The sides may still be the reverse of what DeclaredImageSize gives, which does not
// look at EXIF.
Result<DecodedImage> DecodeUprightJpeg(std::string_view bytes, size_t maxPixels) {
  auto stored = DecodeJpeg(bytes, maxPixels);
  if (!stored.ok()) return stored.error();
  return Upright(std::move(stored).value(), ExifOrientation(bytes));
}

// Scaling and encoding count on this form, in which a fully transparent pixel has no colour left
// to bleed into its neighbours. Adding 127 rounds to the nearest: 200 at alpha 128 gives (25600 +
// 127) / 255 = 100. No colour ends above its alpha.
void Premultiply(PixelBuffer& rgba) {
  unsigned char* pixel = rgba.data();
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned alpha = pixel[i + 3];
    if (alpha == 255) continue;
    for (size_t c = 0; c < 3; ++c) pixel[i + c] = static_cast<unsigned char>((pixel[i + c] * alpha + 127) / 255);
  }
}

Result<DecodedImage> DecodePng(std::string_view bytes, size_t maxPixels) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Frees libpng's state on every way out; harmless once finish_read freed it.
  std::unique_ptr<png_image, decltype(&png_image_free)> cleanup(&png, png_image_free);
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    return Error{png.message};
  }
  if (auto size = CheckPixelCount(png.width, png.height, maxPixels); !size.ok()) return size.error();
  // Set after the header is read, which fills in the file's own format. libpng then converts grey,
  // palette and 16-bit pictures to four 8-bit channels, the layout the buffer below is sized for.
  png.format = PNG_FORMAT_RGBA;
  DecodedImage image(static_cast<int>(png.width), static_cast<int>(png.height), 4);
  // The row stride of 0 means rows packed without gaps. No background colour is needed, because
  // the alpha channel is kept.
  if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
    return Error{png.message};
  }
  Premultiply(image.pixels);
  return image;
}

// The whole image drawn at the new size over a transparent background.
Result<DecodedImage> Scale(const DecodedImage& source, ImageSize size) {
  DecodedImage scaled(size.width, size.height, source.channels);
  // For a PNG, channel 3 is named as alpha and flagged as already multiplied in, so the library
  // does not weight the colours by it again. A JPEG has no such channel.
  const bool alpha = source.channels == 4;
  if (stbir_resize(source.pixels.data(), source.width, source.height, 0, scaled.pixels.data(), scaled.width,
                   scaled.height, 0, STBIR_TYPE_UINT8, source.channels, alpha ? 3 : STBIR_ALPHA_CHANNEL_NONE,
                   alpha ? STBIR_FLAG_ALPHA_PREMULTIPLIED : 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                   STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr) == 0) {
    return Error{"failed to scale image"};
  }
  return scaled;
}

// Baseline JPEG, 4:2:0. An alpha byte is ignored, so the premultiplied
// colour is what gets encoded.
Result<std::string> EncodeJpeg(const DecodedImage& image, int quality) {
  TurboJpeg encoder(tjInitCompress(), tjDestroy);
  if (encoder == nullptr) return Wrap("failed to encode jpeg", Error{tjGetErrorStr2(nullptr)});
  // Left null so that TurboJPEG allocates the output itself; that memory must go back through
  // tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With alpha ignored, a premultiplied picture comes out as if laid over black: white at alpha
  // 128 is encoded as a grey of 128.
  const int status = tjCompress2(encoder.get(), image.pixels.data(), image.width, 0, image.height,
                                 image.channels == 3 ? TJPF_RGB : TJPF_RGBX, &out, &size, TJSAMP_420, quality, 0);
  // Takes ownership before the status is looked at, so whatever was allocated is freed on failure
  // too.
  std::unique_ptr<unsigned char, decltype(&tjFree)> owned(out, tjFree);
  if (status != 0) return Wrap("failed to encode jpeg", Error{tjGetErrorStr2(encoder.get())});
  return std::string(reinterpret_cast<const char*>(out), size);
}

// The first quality whose result fits, else the last quality's result.
Result<std::string> EncodeWithin(const DecodedImage& image, size_t maxBytes) {
  // Each attempt starts again from the pixels, so losses do not add up. With a limit of 1000000
  // bytes and results of 1400000, 1100000 and 900000, it stops at the third, quality 55. The last
  // result may still be over the limit.
  std::string encoded;
  for (const int quality : kJpegQualities) {
    auto attempt = EncodeJpeg(image, quality);
    if (!attempt.ok()) return attempt.error();
    encoded = std::move(attempt).value();
    if (encoded.size() <= maxBytes) break;
  }
  return encoded;
}

Result<std::string> ReadAll(std::istream& input) {
  std::string bytes;
  std::array<char, 64 * 1024> chunk;
  // The last read usually comes up short and fails, yet its bytes count, hence the gcount test:
  // 150000 bytes arrive as 65536, 65536 and 18928.
  while (input.read(chunk.data(), chunk.size()) || input.gcount() > 0) {
    bytes.append(chunk.data(), static_cast<size_t>(input.gcount()));
  }
  // Reaching the end also sets the stream's fail bit, so only bad() tells a real read error from a
  // normal end.
  if (input.bad()) return Error{"read failed"};
  return bytes;
}

}  // namespace

// ---- Resolved sources ------------------------------------------------------

ResolvedSource ResolvedSource::UserFile(std::string path) { return {std::move(path), false}; }
ResolvedSource ResolvedSource::TemporaryFile(std::string path) { return {std::move(path), true}; }

// The source loses its temporary mark, so its destructor leaves the file to the new owner.
ResolvedSource::ResolvedSource(ResolvedSource&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::exchange(other.temporary_, false)) {}

ResolvedSource& ResolvedSource::operator=(ResolvedSource&& other) noexcept {
  if (this != &other) {
    // The file held so far is deleted before its path is overwritten; afterwards nothing would
    // know its name.
    Remove();
    path_ = std::move(other.path_);
    temporary_ = std::exchange(other.temporary_, false);
  }
  return *this;
}

ResolvedSource::~ResolvedSource() { Remove(); }

// Only a file marked temporary is unlinked, so a user's own file is never touched. Clearing the
// mark makes a second call do nothing; a failed unlink is ignored, as this runs in destructors.
void ResolvedSource::Remove() noexcept {
  if (temporary_) ::unlink(path_.c_str());
  temporary_ = false;
}

bool IsDataUrl(const std::string& source) { return source.starts_with("data:"); }

// To be asked before ResolvePathOrDataURL, which takes paths and data URLs alike and knows nothing
// of where the source came from.
Status CheckMediaFrom(MediaFrom from, const std::string& source) {
  if (from == MediaFrom::kDataUrlsOnly && !IsDataUrl(source)) {
    return Error{"imagens e vídeos chegam da página como data URL, não como caminho de arquivo"};
  }
  return {};
}

// A path is checked and stays the user's file; a data URL is decoded into a new file that is
// deleted with the returned object, so the caller must keep that object while using the path.
Result<ResolvedSource> ResolvePathOrDataURL(const std::string& source) {
  if (!IsDataUrl(source)) {
    auto checked = CheckMediaFile(source);
    if (!checked.ok()) return checked.error();
    return ResolvedSource::UserFile(source);
  }
  auto content = DecodeDataUrl(source, kMaxMediaBytes);
  if (!content.ok()) return content.error();
  return WriteTemporaryFile(content->bytes, ExtensionForMediaType(content->mediaType));
}

Result<DataUrlContent> DecodeDataUrl(const std::string& source, size_t maxBytes) {
  const size_t comma = source.find(',');
  if (!IsDataUrl(source) || comma == std::string::npos) return Error{kInvalidDataUrl};
  const std::string_view header(source.data(), comma);
  const bool base64 = header.find(";base64") != std::string_view::npos;
  const size_t payloadBytes = source.size() - comma - 1;
  // Judged from the text's length before anything is copied or decoded: 4000000 base64 characters
  // count as 3000000 bytes. Padding is counted in and a last incomplete group left out, so the
  // figure can be off by two bytes.
  if ((base64 ? payloadBytes / 4 * 3 : payloadBytes) > maxBytes) return TooLarge("o data URL", maxBytes);
  std::string payload = source.substr(comma + 1);
  if (base64) {
    auto decoded = DecodeUnpaddedBase64(std::move(payload));
    if (!decoded.ok()) return Wrap(kBadBase64, decoded.error());
    payload = std::move(decoded).value();
  }
  return DataUrlContent{MediaTypeOf(header), std::move(payload)};
}

// DecodeDataUrl reads the type back only up to its first semicolon, so "text/plain;charset=utf-8"
// returns as "text/plain".
std::string DataUrlOf(const std::string& mediaType, std::string_view bytes) {
  return "data:" + mediaType + ";base64," + EncodeBase64(bytes);
}

// Rules are matched anywhere in the type and the first match wins, so "image/apng" gives ".png".
// The match is case-sensitive; what no rule knows goes to the system's table, then to ".tmp". The
// result starts with a dot in each case.
std::string ExtensionForMediaType(const std::string& mediaType) {
  struct Rule {
    std::vector<const char*> contains;
    const char* extension;
  };
  static const std::vector<Rule> kRules{
      {{"png"}, ".png"},           {{"jpeg", "jpg"}, ".jpg"}, {{"gif"}, ".gif"},
      {{"webp"}, ".webp"},         {{"mp4"}, ".mp4"},         {{"quicktime", "mov"}, ".mov"},
      {{"webm"}, ".webm"},
  };
  for (const auto& rule : kRules) {
    for (const char* text : rule.contains) {
      if (mediaType.find(text) != std::string::npos) return rule.extension;
    }
  }
  return FirstSystemExtension(mediaType).value_or(".tmp");
}

std::string MediaTypeOfContent(std::string_view bytes) {
  using OwnedText = std::unique_ptr<gchar, decltype(&g_free)>;
  // No file name is passed, so the guess rests on the bytes alone.
  const OwnedText guessed(
      g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr), g_free);
  const OwnedText mime(guessed != nullptr ? g_content_type_get_mime_type(guessed.get()) : nullptr, g_free);
  return mime != nullptr ? mime.get() : "application/octet-stream";
}

// ---- Images ----------------------------------------------------------------

PixelBuffer::PixelBuffer(size_t size) : size_(size) {
  // Buffers of 2 MiB or more are aligned for huge pages, which cuts the page faults of filling
  // them. Memory from either branch can be released with free, and neither is zeroed.
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size >= kHugePage) {
    // aligned_alloc wants a multiple of the alignment, so 3000000 bytes become two pages, 4194304;
    // size_ keeps the number asked for.
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    bytes_.reset(static_cast<unsigned char*>(std::aligned_alloc(kHugePage, rounded)));
    // Only a hint to the kernel: if it is refused the buffer works the same, so the result is not
    // looked at.
    if (bytes_) madvise(bytes_.get(), rounded, MADV_HUGEPAGE);
  } else {
    // malloc(0) may return null, which the check below would take for lack of memory; hence at
    // least one byte.
    bytes_.reset(static_cast<unsigned char*>(std::malloc(std::max<size_t>(size, 1))));
  }
  if (!bytes_) throw std::bad_alloc();
}

bool IsJpegOrPng(std::string_view bytes) { return IsJpeg(bytes) || IsPng(bytes); }

// Reads the header only and decodes no pixels. It applies no pixel limit, so the caller has to
// compare the size with its own.
Result<ImageSize> DeclaredImageSize(std::string_view bytes) {
  if (IsJpeg(bytes)) {
    TurboJpeg decoder(tjInitDecompress(), tjDestroy);
    if (decoder == nullptr) return Error{tjGetErrorStr2(nullptr)};
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                            &width, &height, &subsampling, &colorspace) != 0) {
      return Error{tjGetErrorStr2(decoder.get())};
    }
    if (width <= 0 || height <= 0) return Error{"image has no pixels"};
    return ImageSize{width, height};
  }
  if (IsPng(bytes)) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    std::unique_ptr<png_image, decltype(&png_image_free)> cleanup(&png, png_image_free);
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) return Error{png.message};
    // SIZE_MAX leaves the pixel count unlimited but keeps the checks for an empty side and for
    // sides that fit an int.
    if (auto size = CheckPixelCount(png.width, png.height, SIZE_MAX); !size.ok()) return size.error();
    return ImageSize{static_cast<int>(png.width), static_cast<int>(png.height)};
  }
  return Error{"unknown image format"};
}

Result<DecodedImage> DecodeImage(std::string_view bytes, size_t maxPixels) {
  if (IsJpeg(bytes)) return DecodeUprightJpeg(bytes, maxPixels);
  if (IsPng(bytes)) return DecodePng(bytes, maxPixels);
  return Error{"unknown image format"};
}

// The height must not be 0, since it divides. A picture is only ever made smaller: within 1000 ×
// 1000, 4000 × 2000 becomes 1000 × 500, while 3000 × 4000 becomes 1000 × 1333 and then, still too
// high, 1000 high and 750 wide.
ImageSize FitWithin(ImageSize size, int maxWidth, int maxHeight) {
  const double ratio = static_cast<double>(size.width) / size.height;
  ImageSize fitted = size;
  if (fitted.width > maxWidth) {
    fitted.width = maxWidth;
    fitted.height = static_cast<int>(maxWidth / ratio);
  }
  if (fitted.height > maxHeight) {
    fitted.height = maxHeight;
    fitted.width = static_cast<int>(maxHeight * ratio);
  }
  // A sliver such as 10000 × 1 would otherwise lose its only row.
  fitted.width = std::max(fitted.width, 1);
  fitted.height = std::max(fitted.height, 1);
  return fitted;
}

// Ends in one of three ways: a new JPEG (last field true), the input's own bytes with their
// guessed type (false), or an error.
Result<PreparedImage> ProcessAndCompressImage(std::istream& input, const ImageLimits& limits) {
  auto read = ReadAll(input);
  if (!read.ok()) return read.error();
  std::string bytes = std::move(read).value();

  // A picture with more pixels than the limits allow is refused before any
  // is decoded, and never handed on as it is: whoever shows it would have
  // to decode it.
  if (auto declared = DeclaredImageSize(bytes);
      declared.ok() &&
      static_cast<size_t>(declared->width) * static_cast<size_t>(declared->height) > limits.maxPixels) {
    // Runs the failed comparison again just for its message; with the product over maxPixels it
    // cannot succeed, so error() is there to read.
    return CheckPixelCount(static_cast<size_t>(declared->width), static_cast<size_t>(declared->height),
                           limits.maxPixels)
        .error();
  }
  auto decoded = DecodeImage(bytes, limits.maxPixels);
  if (!decoded.ok()) {
    // A GIF, for example, cannot be decoded here but passes through unchanged if it is not empty
    // and within maxBytes.
    if (!bytes.empty() && bytes.size() <= limits.maxBytes) {
      std::string type = MediaTypeOfContent(bytes);
      return PreparedImage{std::move(bytes), std::move(type), false};
    }
    return Wrap("failed to decode image", decoded.error());
  }

  const ImageSize original{decoded->width, decoded->height};
  const ImageSize fitted = FitWithin(original, limits.maxWidth, limits.maxHeight);
  // Stays empty when the picture already fits, and the decoded pixels are then encoded directly
  // without a copy.
  std::optional<DecodedImage> scaled;
  if (fitted.width != original.width || fitted.height != original.height) {
    auto drawn = Scale(*decoded, fitted);
    if (!drawn.ok()) return drawn.error();
    scaled = std::move(drawn).value();
  }

  // Even a JPEG already within the limits is encoded anew. Only pixels go in, so its EXIF data are
  // not carried over; the orientation was applied while decoding.
  auto encoded = EncodeWithin(scaled ? *scaled : *decoded, limits.maxBytes);
  if (!encoded.ok()) return encoded.error();
  return PreparedImage{std::move(encoded).value(), "image/jpeg", true};
}

// An empty file gives an empty string, not an error.
Result<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{"open " + path + ": " + g_strerror(errno)};
  return ReadAll(file);
}

// Nothing is cropped: the whole picture is scaled to fit kPostImageLimits, keeping its
// proportions.
Result<PreparedImage> CropAndResizeImage(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{"open " + path + ": " + g_strerror(errno)};
  return ProcessAndCompressImage(file, kPostImageLimits);
}

}  // namespace lumo
