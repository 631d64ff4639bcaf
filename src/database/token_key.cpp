#include "database/token_key.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/base64.h"

namespace lumo {
namespace {

constexpr auto kSecretServiceTimeLimit = std::chrono::seconds(10);

const SecretSchema* TokenKeySchema() {
  static const SecretSchema schema = {
      "org.lumo.TokenKey",
      SECRET_SCHEMA_NONE,
      {{"data-dir", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string EncodeKey(const TokenKey& key) {
  return EncodeBase64({reinterpret_cast<const char*>(key.data()), key.size()});
}

// A key file may end in a line break, or hold one anywhere.
std::optional<TokenKey> DecodeKey(const std::string& text) {
  auto bytes = DecodeBase64(text, " \n");
  if (!bytes.ok()) return std::nullopt;
  TokenKey key{};
  const bool whole = bytes->size() == key.size();
  if (whole) std::memcpy(key.data(), bytes->data(), key.size());
  sodium_memzero(bytes->data(), bytes->size());
  if (!whole) return std::nullopt;
  return key;
}

// Cancels a libsecret call that outlives the time limit (a keyring waiting
// on an unlock prompt nobody will answer, for instance).
class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()), watcher_([this] { Watch(); }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_one();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* cancellable() const { return cancellable_; }

 private:
  void Watch() {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, kSecretServiceTimeLimit, [this] { return done_; })) {
      g_cancellable_cancel(cancellable_);
    }
  }

  GCancellable* cancellable_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watcher_;
};

// Nothing on the bus provides the Secret Service, nor can start it.
bool NoSecretService(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

Error SecretServiceError(const char* what, GError* error) {
  Error result{std::string("secret service ") + what + " failed: " +
               (error != nullptr ? error->message : "unknown error")};
  if (error != nullptr) g_error_free(error);
  return result;
}

}  // namespace

bool KeyFileLocation::Exists() const { return access(path_.c_str(), F_OK) == 0; }

Result<std::optional<TokenKey>> KeyFileLocation::Load() {
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<TokenKey>{};
    return Error{"cannot read token key file: " + std::string(std::strerror(errno))};
  }
  // The key opens every stored token: a file someone else owns, or that
  // others may read, is not trusted (nor is anything but a plain file).
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return Error{"token key file is not a regular file"};
  }
  if (info.st_uid != geteuid()) {
    close(fd);
    return Error{"token key file belongs to another user"};
  }
  if ((info.st_mode & 077) != 0) {
    close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return Error{"token key file is open to other users (mode " + std::string(mode) +
                 "): make it readable by you alone (0600)"};
  }
  char buffer[256];
  ssize_t length = read(fd, buffer, sizeof buffer);
  close(fd);
  if (length < 0) return Error{"cannot read token key file: " + std::string(std::strerror(errno))};
  auto key = DecodeKey(std::string(buffer, static_cast<size_t>(length)));
  if (!key) return Error{"token key file is damaged"};
  return std::optional<TokenKey>(*key);
}

Result<bool> KeyFileLocation::Store(const TokenKey& key) {
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"cannot create token key file: " + std::string(std::strerror(errno))};
  const std::string text = EncodeKey(key) + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool synced = fsync(fd) == 0;
  close(fd);
  if (!written || !synced) {
    unlink(path_.c_str());
    return Error{"cannot write token key file"};
  }
  return true;
}

bool SecretServiceLocation::SessionBusAvailable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  // GLib falls back to $XDG_RUNTIME_DIR/bus before it would auto-launch.
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir == nullptr || *runtimeDir == '\0') return false;
  struct stat info{};
  return stat((std::string(runtimeDir) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

Result<std::optional<TokenKey>> SecretServiceLocation::Load() {
  if (!SessionBusAvailable()) return std::optional<TokenKey>{};
  Deadline deadline;
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(TokenKeySchema(), deadline.cancellable(), &error,
                                              "data-dir", dataDir_.c_str(), nullptr);
  if (NoSecretService(error)) {
    g_error_free(error);
    return std::optional<TokenKey>{};
  }
  if (error != nullptr) return SecretServiceError("lookup", error);
  if (secret == nullptr) return std::optional<TokenKey>{};
  auto key = DecodeKey(secret);
  secret_password_free(secret);
  if (!key) return Error{"secret service holds a damaged token key"};
  return std::optional<TokenKey>(*key);
}

Result<bool> SecretServiceLocation::Store(const TokenKey& key) {
  if (!SessionBusAvailable()) return false;
  Deadline deadline;
  GError* error = nullptr;
  const std::string encoded = EncodeKey(key);
  const std::string label = "Lumo session key (" + dataDir_ + ")";
  const gboolean stored = secret_password_store_sync(
      TokenKeySchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), encoded.c_str(),
      deadline.cancellable(), &error, "data-dir", dataDir_.c_str(), nullptr);
  if (!stored && NoSecretService(error)) {
    g_error_free(error);
    return false;
  }
  if (!stored) return SecretServiceError("store", error);
  return true;
}

}  // namespace lumo
