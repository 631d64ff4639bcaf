#include "database/token_sealer.h"

#include <sodium.h>

#include <string_view>
#include <vector>

#include "util/base64.h"

namespace lumo {
namespace {

constexpr size_t kPrefixLength = sizeof(kSealedTokenPrefix) - 1;

const Error kDamaged{"stored session cannot be unsealed: the stored value is damaged"};

const Error kCannotUnseal{
    "stored session cannot be unsealed: it was sealed with another key (another user or "
    "machine, or the key was removed); sign in again"};

}  // namespace

TokenSealer::TokenSealer(const std::string& dataDir)
    : TokenSealer(std::make_unique<KeyFileLocation>(dataDir + "/token.key"),
                  std::make_unique<SecretServiceLocation>(dataDir)) {}

TokenSealer::TokenSealer(std::unique_ptr<KeyFileLocation> file,
                         std::unique_ptr<TokenKeyLocation> secretService)
    : file_(std::move(file)), secretService_(std::move(secretService)) {
  if (sodium_init() < 0) std::abort();  // no usable random source: nothing can be sealed
}

bool TokenSealer::IsSealed(const std::string& stored) {
  return stored.compare(0, kPrefixLength, kSealedTokenPrefix) == 0;
}

Result<std::optional<TokenKey>> TokenSealer::FindKey() {
  if (key_) return key_;
  if (file_->Exists()) {
    auto fromFile = file_->Load();
    if (fromFile.ok()) key_ = *fromFile;
    return fromFile;
  }
  auto fromSecretService = secretService_->Load();
  if (fromSecretService.ok() && *fromSecretService) key_ = *fromSecretService;
  return fromSecretService;
}

Result<TokenKey> TokenSealer::FindOrCreateKey() {
  auto found = FindKey();
  if (!found.ok()) return found.error();
  if (*found) return **found;

  TokenKey key;
  crypto_secretbox_keygen(key.data());
  // The key file is for machines without a Secret Service: one that is there
  // but fails is an error, never a reason to write the key to a file.
  auto inSecretService = secretService_->Store(key);
  if (!inSecretService.ok()) return inSecretService.error();
  if (!*inSecretService) {
    auto inFile = file_->Store(key);
    if (!inFile.ok()) return inFile.error();
  }
  key_ = key;
  return key;
}

Result<std::string> TokenSealer::Seal(const std::string& token) {
  std::lock_guard lock(mu_);
  auto key = FindOrCreateKey();
  if (!key.ok()) return Wrap("cannot seal token", key.error());

  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 token.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(token.data()), token.size(), nonce,
                        key->data());

  return kSealedTokenPrefix + EncodeBase64({reinterpret_cast<const char*>(box.data()), box.size()});
}

Result<std::string> TokenSealer::Open(const std::string& stored) {
  // Every version that stored a session sealed it: a value in the clear was
  // written by something else, and is not handed on as a token.
  if (!IsSealed(stored)) return kDamaged;

  const auto decoded = DecodeBase64(std::string_view(stored).substr(kPrefixLength));
  if (!decoded.ok() || decoded->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return kDamaged;
  const auto* box = reinterpret_cast<const unsigned char*>(decoded->data());
  const size_t boxLength = decoded->size();

  std::lock_guard lock(mu_);
  auto key = FindKey();
  if (!key.ok()) return Wrap("stored session cannot be unsealed", key.error());
  if (!*key) return kCannotUnseal;

  const size_t cipherLength = boxLength - crypto_secretbox_NONCEBYTES;
  std::string token(cipherLength - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(token.data()),
                                 box + crypto_secretbox_NONCEBYTES, cipherLength, box,
                                 (*key)->data()) != 0) {
    return kCannotUnseal;
  }
  return token;
}

}  // namespace lumo
