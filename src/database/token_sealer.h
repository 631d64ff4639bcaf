// Seals the stored tokens with a per-user key (libsodium secretbox). A sealed
// value is a recognisable prefix followed by base64 of nonce and ciphertext.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "database/token_key.h"
#include "util/result.h"

namespace lumo {

inline constexpr char kSealedTokenPrefix[] = "lumo-sealed:v1:";

class TokenSealer {
 public:
  // The key is looked up on first use: the key file in dataDir when it
  // exists, else the Secret Service; a new key goes to the Secret Service
  // when the machine has one, else to the key file. A Secret Service that is
  // there but fails is an error of the seal or the open.
  explicit TokenSealer(const std::string& dataDir);
  // For tests: explicit key locations.
  TokenSealer(std::unique_ptr<KeyFileLocation> file,
              std::unique_ptr<TokenKeyLocation> secretService);

  Result<std::string> Seal(const std::string& token);
  // A value without the prefix (a token in the clear) is damaged, as is one
  // whose sealed text cannot be decoded.
  Result<std::string> Open(const std::string& stored);

  static bool IsSealed(const std::string& stored);

 private:
  Result<std::optional<TokenKey>> FindKey();
  Result<TokenKey> FindOrCreateKey();

  std::unique_ptr<KeyFileLocation> file_;
  std::unique_ptr<TokenKeyLocation> secretService_;
  std::mutex mu_;
  std::optional<TokenKey> key_;
};

}  // namespace lumo
