// Post images made ready for upload with the app's own code
// (CropAndResizeImage, what the upload path calls), one file per process so
// that a process's peak memory is the preparation's; bench/images runs it
// beside ImageMagick and libvips. Also makes the two inputs, the same bytes
// on every run.
//
//   prepare_image inputs DIR       photo-4000x3000.jpg and alpha-2000x2000.png in DIR
//   prepare_image prepare IN OUT   the prepared image written to OUT
//   prepare_image loop IN RUNS     RUNS preparations in this process: median and min ms
//   prepare_image info FILE        "width height subsampling" of a JPEG
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/media/media.h"

namespace {

// ---- Inputs ------------------------------------------------------------------

// Integer hashing only, so the pictures do not depend on a random library.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint64_t h = (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL) ^
               (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL) ^ (static_cast<uint64_t>(seed) << 17);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

float Unit(uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise on a unit lattice, in [0, 1).
float Noise(float x, float y, uint32_t seed) {
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const auto ix = static_cast<uint32_t>(static_cast<int32_t>(fx));
  const auto iy = static_cast<uint32_t>(static_cast<int32_t>(fy));
  const float tx = Smooth(x - fx);
  const float ty = Smooth(y - fy);
  const float a = Unit(Hash(ix, iy, seed));
  const float b = Unit(Hash(ix + 1, iy, seed));
  const float c = Unit(Hash(ix, iy + 1, seed));
  const float d = Unit(Hash(ix + 1, iy + 1, seed));
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octaves of value noise, each twice as fine and half as strong, in [0, 1).
float Fractal(float x, float y, int octaves, uint32_t seed) {
  float sum = 0.0f;
  float weight = 0.5f;
  float total = 0.0f;
  for (int octave = 0; octave < octaves; ++octave) {
    sum += weight * Noise(x, y, seed + static_cast<uint32_t>(octave) * 101u);
    total += weight;
    x *= 2.0f;
    y *= 2.0f;
    weight *= 0.5f;
  }
  return sum / total;
}

// Roughly Gaussian grain of the given spread, from three hashed uniforms.
float Grain(uint32_t x, uint32_t y, uint32_t seed, float spread) {
  const float sum = Unit(Hash(x, y, seed)) + Unit(Hash(x, y, seed + 1)) + Unit(Hash(x, y, seed + 2));
  return (sum - 1.5f) * 2.0f * spread;
}

unsigned char Byte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

float Mix(float a, float b, float t) { return a + (b - a) * t; }

// A landscape as a camera would give it: a sky with clouds, hills on the
// horizon, fields with texture that grows finer toward the horizon, trees,
// and sensor grain over all of it. Encoded as a camera does, 4:2:0 at 92.
bool WritePhoto(const std::string& path) {
  constexpr int kWidth = 4000;
  constexpr int kHeight = 3000;
  std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  struct Tree {
    float x, y, r;
  };
  std::vector<Tree> trees;
  for (uint32_t i = 0; i < 40; ++i) {
    const float y = kHeight * (0.5f + 0.45f * Unit(Hash(i, 7, 3)));
    trees.push_back({kWidth * Unit(Hash(i, 5, 3)), y, 30.0f + 220.0f * (y / kHeight - 0.45f)});
  }
  std::vector<float> horizons(kWidth);
  for (int x = 0; x < kWidth; ++x) {
    horizons[x] = 0.42f + 0.10f * (Fractal(static_cast<float>(x) / kWidth * 3.0f, 0.5f, 6, 11) - 0.5f) * 2.0f;
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float u = static_cast<float>(x) / kWidth;
      const float v = static_cast<float>(y) / kHeight;
      const float horizon = horizons[x];
      float r, g, b;
      if (v < horizon) {
        const float t = v / horizon;
        r = Mix(40, 185, t);
        g = Mix(95, 208, t);
        b = Mix(175, 232, t);
        const float cloud = std::max(0.0f, Fractal(u * 4.0f, v * 9.0f, 7, 21) - 0.45f) * 2.2f;
        r = Mix(r, 245, std::min(cloud, 1.0f));
        g = Mix(g, 245, std::min(cloud, 1.0f));
        b = Mix(b, 248, std::min(cloud, 1.0f));
      } else {
        // Closer ground (lower in the picture) has coarser texture.
        const float depth = (v - horizon) / (1.0f - horizon);
        const float scale = 60.0f / (0.15f + depth);
        const float field = Fractal(u * 5.0f, v * 5.0f, 4, 31);
        const float texture = Fractal(u * scale, v * scale * 2.5f, 5, 41);
        const float light = 0.55f + 0.7f * texture;
        r = Mix(62, 132, field) * light;
        g = Mix(112, 98, field) * light;
        b = Mix(44, 58, field) * light;
        // Rows of crops in the nearer fields.
        const float rows = 0.5f + 0.5f * std::sin((u * 90.0f + field * 12.0f) / (0.3f + depth));
        if (field > 0.55f) {
          r *= 0.85f + 0.3f * rows;
          g *= 0.85f + 0.3f * rows;
          b *= 0.85f + 0.3f * rows;
        }
        const float haze = std::max(0.0f, 1.0f - depth * 6.0f) * 0.45f;
        r = Mix(r, 170, haze);
        g = Mix(g, 190, haze);
        b = Mix(b, 210, haze);
      }
      for (const Tree& tree : trees) {
        const float dx = x - tree.x;
        const float dy = (y - tree.y) * 1.2f;
        // The crown reaches at most 1.2 times its radius.
        if (dx * dx + dy * dy >= tree.r * tree.r * 1.44f) continue;
        const float reach = tree.r * (0.8f + 0.4f * Fractal(x / 40.0f, y / 40.0f, 3, 51));
        const float d2 = dx * dx + dy * dy;
        if (d2 < reach * reach) {
          const float leaves = Fractal(x / 9.0f, y / 9.0f, 4, 61);
          const float shade = 0.5f + 0.5f * (-dx - dy) / (tree.r * 2.0f) + 0.4f * leaves;
          const float edge = std::min(1.0f, (reach - std::sqrt(d2)) / 3.0f);
          r = Mix(r, 28 + 40 * shade, edge);
          g = Mix(g, 58 + 60 * shade, edge);
          b = Mix(b, 26 + 25 * shade, edge);
        }
      }
      const float grain = Grain(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 71, 3.0f);
      unsigned char* pixel = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      pixel[0] = Byte(r + grain + Grain(x, y, 81, 1.5f));
      pixel[1] = Byte(g + grain);
      pixel[2] = Byte(b + grain + Grain(x, y, 91, 1.5f));
    }
  }
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = tjCompress2(encoder, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420,
                              92, 0) == 0;
  tjDestroy(encoder);
  if (ok) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
  }
  tjFree(out);
  return ok;
}

// A picture with transparency such as a drawing or a sticker: a soft
// shadow, a shape filled with a textured gradient and half-transparent
// circles on a transparent background, with smooth edges.
bool WriteAlphaPng(const std::string& path) {
  constexpr int kSize = 2000;
  std::vector<unsigned char> rgba(static_cast<size_t>(kSize) * kSize * 4);
  struct Circle {
    float x, y, r;
    unsigned char red, green, blue;
    float alpha;
  };
  std::vector<Circle> circles;
  for (uint32_t i = 0; i < 24; ++i) {
    circles.push_back({kSize * Unit(Hash(i, 1, 9)), kSize * Unit(Hash(i, 2, 9)),
                       40.0f + 200.0f * Unit(Hash(i, 3, 9)),
                       static_cast<unsigned char>(Hash(i, 4, 9)), static_cast<unsigned char>(Hash(i, 5, 9)),
                       static_cast<unsigned char>(Hash(i, 6, 9)), 0.35f + 0.65f * Unit(Hash(i, 7, 9))});
  }
  const float centre = kSize / 2.0f;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // A rounded square (superellipse) of radius 760, its shadow 40 px down and right.
      auto shapeDistance = [&](float px, float py) {
        const float dx = std::abs(px - centre) / 760.0f;
        const float dy = std::abs(py - centre) / 760.0f;
        return (std::pow(dx, 4.0f) + std::pow(dy, 4.0f)) - 1.0f;
      };
      const float inside = std::clamp(-shapeDistance(x, y) * 200.0f, 0.0f, 1.0f);
      const float shadow = std::clamp(-shapeDistance(x - 40.0f, y - 40.0f) * 6.0f, 0.0f, 1.0f) * 0.45f;
      const float u = static_cast<float>(x) / kSize;
      const float v = static_cast<float>(y) / kSize;
      const float texture = Fractal(u * 24.0f, v * 24.0f, 5, 101);
      float r = Mix(250, 90, v) * (0.8f + 0.35f * texture);
      float g = Mix(170, 60, u) * (0.8f + 0.35f * texture);
      float b = Mix(60, 200, (u + v) / 2) * (0.8f + 0.35f * texture);
      float a = inside;
      for (const Circle& circle : circles) {
        const float d = std::hypot(x - circle.x, y - circle.y);
        const float cover = std::clamp(circle.r - d, 0.0f, 1.0f) * circle.alpha;
        if (cover <= 0.0f) continue;
        // "Over" compositing of the circle on what is there.
        const float out = cover + a * (1.0f - cover);
        r = (circle.red * cover + r * a * (1.0f - cover)) / out;
        g = (circle.green * cover + g * a * (1.0f - cover)) / out;
        b = (circle.blue * cover + b * a * (1.0f - cover)) / out;
        a = out;
      }
      // The shadow behind all of it.
      const float out = a + shadow * (1.0f - a);
      if (out > 0.0f) {
        r = r * a / out;
        g = g * a / out;
        b = b * a / out;
      }
      unsigned char* pixel = &rgba[(static_cast<size_t>(y) * kSize + x) * 4];
      pixel[0] = Byte(r);
      pixel[1] = Byte(g);
      pixel[2] = Byte(b);
      pixel[3] = Byte(out * 255.0f);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = kSize;
  png.height = kSize;
  png.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

// ---- Preparing ----------------------------------------------------------------

int Prepare(const std::string& in, const std::string& out) {
  auto prepared = lumo::CropAndResizeImage(in);
  if (!prepared.ok()) {
    std::fprintf(stderr, "%s\n", prepared.error().text.c_str());
    return 1;
  }
  std::ofstream file(out, std::ios::binary);
  file.write(prepared->bytes.data(), static_cast<std::streamsize>(prepared->bytes.size()));
  return file ? 0 : 1;
}

int Loop(const std::string& in, int runs) {
  std::vector<double> ms;
  size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto prepared = lumo::CropAndResizeImage(in);
    const auto end = std::chrono::steady_clock::now();
    if (!prepared.ok()) {
      std::fprintf(stderr, "%s\n", prepared.error().text.c_str());
      return 1;
    }
    bytes = prepared->bytes.size();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.1f %.1f %zu\n", ms[ms.size() / 2], ms.front(), bytes);
  return 0;
}

int Info(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const int status = tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), &width, &height, &subsampling, &colorspace);
  tjDestroy(decoder);
  if (status != 0) return 1;
  static const char* const kSubsampling[] = {"4:4:4", "4:2:2", "4:2:0", "gray", "4:4:0", "4:1:1"};
  std::printf("%d %d %s\n", width, height,
              subsampling >= 0 && subsampling < 6 ? kSubsampling[subsampling] : "?");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "inputs") {
    return WritePhoto(args[1] + "/photo-4000x3000.jpg") && WriteAlphaPng(args[1] + "/alpha-2000x2000.png") ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == "prepare") return Prepare(args[1], args[2]);
  if (args.size() == 3 && args[0] == "loop") return Loop(args[1], std::atoi(args[2].c_str()));
  if (args.size() == 2 && args[0] == "info") return Info(args[1]);
  std::fprintf(stderr, "usage: prepare_image inputs DIR | prepare IN OUT | loop IN RUNS | info FILE\n");
  return 2;
}
