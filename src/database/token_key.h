// Where the key that seals the stored tokens lives: the user's Secret Service
// when one answers, otherwise a file in the data directory readable by the
// user alone.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "util/result.h"

namespace lumo {

using TokenKey = std::array<unsigned char, 32>;

class TokenKeyLocation {
 public:
  virtual ~TokenKeyLocation() = default;
  // The stored key, std::nullopt when this location holds none.
  virtual Result<std::optional<TokenKey>> Load() = 0;
  virtual Status Store(const TokenKey& key) = 0;
};

// A key file, created with mode 0600.
class KeyFileLocation : public TokenKeyLocation {
 public:
  explicit KeyFileLocation(std::string path) : path_(std::move(path)) {}
  Result<std::optional<TokenKey>> Load() override;
  Status Store(const TokenKey& key) override;
  bool Exists() const;

 private:
  std::string path_;
};

// One item in the Secret Service per data directory. Every call is bounded
// in time, and nothing is attempted when no session bus is reachable, so a
// missing or locked keyring never hangs the program.
class SecretServiceLocation : public TokenKeyLocation {
 public:
  explicit SecretServiceLocation(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  Result<std::optional<TokenKey>> Load() override;
  Status Store(const TokenKey& key) override;

  // True when a session bus address is known without auto-launching one.
  static bool SessionBusAvailable();

 private:
  std::string dataDir_;
};

}  // namespace lumo
