#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// AES-128-CBC decryption with PKCS#7 padding (OpenSSL's libcrypto), as HLS
// encrypts whole segments. Streaming: a segment's bytes may be fed in pieces
// of any size as they arrive, and the output is the same as for one piece.
// One object decrypts one stream at a time; objects are independent, so
// several threads may each use their own.
class Aes128CbcDecryptor {
 public:
  Aes128CbcDecryptor();
  ~Aes128CbcDecryptor();
  Aes128CbcDecryptor(Aes128CbcDecryptor&&) noexcept;
  Aes128CbcDecryptor& operator=(Aes128CbcDecryptor&&) noexcept;
  Aes128CbcDecryptor(const Aes128CbcDecryptor&) = delete;
  Aes128CbcDecryptor& operator=(const Aes128CbcDecryptor&) = delete;

  // Begins a stream; a stream in progress is dropped. False when the key or
  // the IV is not 16 bytes (or the library fails); nothing is started then.
  bool Start(std::string_view key16, std::string_view iv16);
  // Decrypts the next piece, appending the plain bytes that are certain to
  // `plainOut` (the last block is held back until Finish, as it carries the
  // padding). False when no stream is started.
  bool Update(std::string_view cipher, std::string& plainOut);
  // Ends the stream, appending the last plain bytes without the padding.
  // False when the whole cipher text was not a multiple of 16 bytes, when
  // the padding is not valid PKCS#7, or when no stream was started; nothing
  // is appended then, and what earlier calls appended must not be trusted.
  // Either way the stream is over; Start begins a new one.
  bool Finish(std::string& plainOut);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The plain bytes of a whole cipher text; nothing when the key or IV is not
// 16 bytes, the length is not a multiple of 16 or the padding is not valid.
std::optional<std::string> DecryptAes128Cbc(std::string_view cipher, std::string_view key,
                                            std::string_view iv);
