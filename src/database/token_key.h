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
  // The stored key; std::nullopt when this location holds none or is not on
  // this machine at all. An error when it is there and fails.
  virtual Result<std::optional<TokenKey>> Load() = 0;
  // Whether the key was stored: false when this location is not on this
  // machine; an error when it is there and fails.
  virtual Result<bool> Store(const TokenKey& key) = 0;
};

// A key file, created with mode 0600.
class KeyFileLocation : public TokenKeyLocation {
 public:
  explicit KeyFileLocation(std::string path) : path_(std::move(path)) {}
  Result<std::optional<TokenKey>> Load() override;
  Result<bool> Store(const TokenKey& key) override;
  bool Exists() const;

 private:
  std::string path_;
};

// One item in the Secret Service per data directory. The Secret Service is
// not on this machine when no session bus is reachable or nothing on the bus
// provides it; one that is there but fails (a locked keyring, no answer in
// time) is an error. Every call is bounded in time, so a keyring waiting on
// a prompt never hangs the program.
class SecretServiceLocation : public TokenKeyLocation {
 public:
  explicit SecretServiceLocation(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  Result<std::optional<TokenKey>> Load() override;
  Result<bool> Store(const TokenKey& key) override;

  // True when a session bus address is known without auto-launching one.
  static bool SessionBusAvailable();

 private:
  std::string dataDir_;
};

}  // namespace lumo
