// Opening stored tokens: the input is a stored value, tried as it is and with
// the sealed prefix in front. The key is fixed (bytes 0, 1, …, 31, in a key
// file in the scratch folder), so the seeds in corpus/token_unseal are real
// sealed values that the fuzzer damages.
//
// A value without the prefix (a token in the clear) must be called damaged,
// as must one whose text after the prefix is not base64; a sealed value that opens
// must seal and open again to the same token.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string_view>

#include "database/token_sealer.h"
#include "fuzz_support.h"

namespace {

using lumo::fuzz::Broken;

// "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=" is base64 of the bytes 0 to 31.
constexpr char kFixedKey[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n";

std::unique_ptr<lumo::TokenSealer> FixedKeySealer(const std::string& dir) {
  const std::string path = dir + "/token.key";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << kFixedKey;
  }
  chmod(path.c_str(), 0600);
  return lumo::fuzz::FileKeySealer(dir);
}

bool IsBase64Text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
}

void CheckOpen(lumo::TokenSealer& sealer, const std::string& stored) {
  auto opened = sealer.Open(stored);
  if (!lumo::TokenSealer::IsSealed(stored)) {
    if (opened.ok() || opened.error().text.find("damaged") == std::string::npos) {
      Broken("a value stored in the clear was not called damaged");
    }
    return;
  }
  if (!IsBase64Text(std::string_view(stored).substr(sizeof(lumo::kSealedTokenPrefix) - 1)) &&
      (opened.ok() || opened.error().text.find("damaged") == std::string::npos)) {
    Broken("a sealed value that is not base64 was not called damaged");
  }
  if (!opened.ok()) return;
  auto resealed = sealer.Seal(*opened);
  if (!resealed.ok()) Broken("an opened token cannot be sealed again: " + resealed.error().text);
  auto reopened = sealer.Open(*resealed);
  if (!reopened.ok() || *reopened != *opened) Broken("a token sealed again did not open to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lumo::fuzz::ScratchDir scratch;
  static const std::unique_ptr<lumo::TokenSealer> sealer = FixedKeySealer(scratch.path());

  const std::string input = lumo::fuzz::Bytes(data, size);
  CheckOpen(*sealer, input);
  if (!lumo::TokenSealer::IsSealed(input)) CheckOpen(*sealer, lumo::kSealedTokenPrefix + input);
  return 0;
}
