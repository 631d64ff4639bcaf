// Data URLs and base64: the input is a data URL ("data:" is put in front when
// it does not begin with it), and also the text of a token key file.
//
// A data URL that resolves must give a temporary file, private to the user,
// in $TMPDIR, holding exactly the payload (for base64, the bytes whose
// standard encoding is the payload padded with "="), and the file must be
// gone when its owner is. One that does not resolve must leave nothing.
// A key file that loads must hold exactly the standard encoding of the key,
// give or take spaces and line feeds.
#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "services/media/media.h"

namespace {

using lumo::fuzz::Broken;

std::string StandardBase64(const std::string& bytes) {
  std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.size() - 1);  // the closing NUL
  return encoded;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Empty(const std::string& dir) { return std::filesystem::is_empty(dir); }

void CheckDataUrl(const std::string& tmpDir, const std::string& input) {
  const std::string url = input.starts_with("data:") ? input : "data:" + input;
  {
    auto resolved = lumo::ResolvePathOrDataURL(url);
    if (!resolved.ok()) {
      if (!Empty(tmpDir)) Broken("a data URL that failed left a file behind");
      return;
    }
    const std::string& path = resolved->path();
    if (!resolved->temporary()) Broken("a data URL resolved to a file that is not temporary");
    if (std::filesystem::path(path).parent_path() != tmpDir) Broken("temporary file outside $TMPDIR: " + path);
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) Broken("the temporary file is missing: " + path);
    if ((info.st_mode & 0777) != 0600) Broken("the temporary file is not private: " + path);

    const size_t comma = url.find(',');
    const std::string header = url.substr(0, comma);
    const std::string payload = url.substr(comma + 1);
    const std::string written = FileText(path);
    if (header.find(";base64") == std::string::npos) {
      if (written != payload) Broken("a plain data URL's file does not hold its payload");
    } else {
      const std::string padded = payload + std::string((4 - payload.size() % 4) % 4, '=');
      if (StandardBase64(written) != padded) Broken("a base64 data URL's file does not hold its decoded payload");
    }
  }
  if (!Empty(tmpDir)) Broken("the temporary file outlived its owner");
}

void CheckKeyFile(const std::string& path, const std::string& input) {
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << input;
  }
  chmod(path.c_str(), 0600);
  auto loaded = lumo::KeyFileLocation(path).Load();
  if (!loaded.ok()) return;
  if (!*loaded) Broken("an existing key file held no key and no error");
  const std::string key(reinterpret_cast<const char*>((*loaded)->data()), (*loaded)->size());
  std::string read = input.substr(0, 256);  // all the key file reader reads
  std::erase_if(read, [](char c) { return c == ' ' || c == '\n'; });
  if (StandardBase64(key) != read) Broken("a key file loaded a key that its text does not encode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lumo::fuzz::ScratchDir scratch;
  static const std::string tmpDir = [] {
    std::filesystem::create_directory(scratch / "tmp");
    setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    return scratch / "tmp";
  }();
  if (sodium_init() < 0) Broken("libsodium cannot start");

  const std::string input = lumo::fuzz::Bytes(data, size);
  CheckDataUrl(tmpDir, input);
  CheckKeyFile(scratch / "token.key", input);
  return 0;
}
