#include "download/aes128_cbc_decryptor.h"

#include <openssl/evp.h>

#include <algorithm>

namespace {

constexpr std::size_t kBlockBytes = 16;
// libcrypto counts in int: larger pieces go through in slices.
constexpr std::size_t kSliceBytes = std::size_t{1} << 24;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

struct Aes128CbcDecryptor::Context {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> cipher;
  bool started = false;
};

Aes128CbcDecryptor::Aes128CbcDecryptor() : context_(std::make_unique<Context>()) {}
Aes128CbcDecryptor::~Aes128CbcDecryptor() = default;
Aes128CbcDecryptor::Aes128CbcDecryptor(Aes128CbcDecryptor&&) noexcept = default;
Aes128CbcDecryptor& Aes128CbcDecryptor::operator=(Aes128CbcDecryptor&&) noexcept = default;

bool Aes128CbcDecryptor::Start(std::string_view key16, std::string_view iv16) {
  if (!context_) context_ = std::make_unique<Context>();
  context_->started = false;
  if (key16.size() != kBlockBytes || iv16.size() != kBlockBytes) return false;
  if (!context_->cipher) context_->cipher.reset(EVP_CIPHER_CTX_new());
  if (!context_->cipher) return false;
  // EVP_DecryptInit_ex also resets a context that was used before.
  if (EVP_DecryptInit_ex(context_->cipher.get(), EVP_aes_128_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key16.data()),
                         reinterpret_cast<const unsigned char*>(iv16.data())) != 1)
    return false;
  EVP_CIPHER_CTX_set_padding(context_->cipher.get(), 1);
  context_->started = true;
  return true;
}

bool Aes128CbcDecryptor::Update(std::string_view cipher, std::string& plainOut) {
  if (!context_ || !context_->started) return false;
  while (!cipher.empty()) {
    const std::size_t slice = std::min(cipher.size(), kSliceBytes);
    const std::size_t before = plainOut.size();
    // Up to one held-back block comes out beside the new bytes.
    plainOut.resize(before + slice + kBlockBytes);
    int written = 0;
    if (EVP_DecryptUpdate(context_->cipher.get(),
                          reinterpret_cast<unsigned char*>(plainOut.data() + before), &written,
                          reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(slice)) != 1) {
      plainOut.resize(before);
      context_->started = false;
      return false;
    }
    plainOut.resize(before + static_cast<std::size_t>(written));
    cipher.remove_prefix(slice);
  }
  return true;
}

bool Aes128CbcDecryptor::Finish(std::string& plainOut) {
  if (!context_ || !context_->started) return false;
  context_->started = false;
  unsigned char last[kBlockBytes];
  int written = 0;
  if (EVP_DecryptFinal_ex(context_->cipher.get(), last, &written) != 1) return false;
  plainOut.append(reinterpret_cast<const char*>(last), static_cast<std::size_t>(written));
  return true;
}

std::optional<std::string> DecryptAes128Cbc(std::string_view cipher, std::string_view key,
                                            std::string_view iv) {
  Aes128CbcDecryptor decryptor;
  std::string plain;
  plain.reserve(cipher.size());
  if (!decryptor.Start(key, iv) || !decryptor.Update(cipher, plain) || !decryptor.Finish(plain))
    return std::nullopt;
  return plain;
}
