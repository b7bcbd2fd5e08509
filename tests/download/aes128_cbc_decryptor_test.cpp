#include "download/aes128_cbc_decryptor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "support/hls_fixture.h"

namespace {

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// The CBC-AES128 example of NIST SP 800-38A (F.2.1), and its PKCS#7 block
// as `openssl enc -aes-128-cbc` writes it.
const std::string kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kIv = FromHex("000102030405060708090a0b0c0d0e0f");
const std::string kPlain = FromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kCipher = FromHex(
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"
    "8cb82807230e1321d3fae00d18cc2012");

// Decrypts in pieces of the given sizes, in turn, until the input is used up.
std::optional<std::string> DecryptInPieces(std::string_view cipher, std::string_view key,
                                           std::string_view iv,
                                           const std::vector<std::size_t>& sizes) {
  Aes128CbcDecryptor decryptor;
  std::string plain;
  if (!decryptor.Start(key, iv)) return std::nullopt;
  for (std::size_t i = 0; !cipher.empty(); ++i) {
    const std::size_t size = std::min(cipher.size(), sizes[i % sizes.size()]);
    if (!decryptor.Update(cipher.substr(0, size), plain)) return std::nullopt;
    cipher.remove_prefix(size);
  }
  if (!decryptor.Finish(plain)) return std::nullopt;
  return plain;
}

const std::vector<std::vector<std::size_t>> kPieceSizes = {
    {1}, {7}, {15}, {16}, {17}, {0, 3, 31}, {4093}, {1 << 20},
};

TEST(Aes128CbcDecryptor, KnownAnswers) {
  struct Case {
    const char* name;
    std::string cipher;
    std::string plain;
  };
  const Case cases[] = {
      {"four whole blocks and a block of padding", kCipher, kPlain},
      {"three bytes", FromHex("f327e7290b9b923d29d949db2c9f75cc"), "abc"},
      {"nothing but padding", FromHex("c84af0b613435d5d9182801a9bd9320b"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::optional<std::string>(c.plain), DecryptAes128Cbc(c.cipher, kKey, kIv));
    for (const std::vector<std::size_t>& sizes : kPieceSizes)
      EXPECT_EQ(std::optional<std::string>(c.plain), DecryptInPieces(c.cipher, kKey, kIv, sizes));
  }
}

TEST(Aes128CbcDecryptor, BadPaddingWrongLengthsAndBadArgumentsFail) {
  std::string badLastPad = kIv;
  badLastPad[15] ^= 0x0d;  // the pad byte of "abc" decrypts to 0
  std::string badEarlierPad = kIv;
  badEarlierPad[14] ^= 0x01;  // one pad byte differs from the others
  struct Case {
    const char* name;
    std::string cipher;
    std::string key;
    std::string iv;
  };
  const Case cases[] = {
      {"the padding block missing", kCipher.substr(0, 64), kKey, kIv},
      {"a zero pad byte", FromHex("f327e7290b9b923d29d949db2c9f75cc"), kKey, badLastPad},
      {"unequal pad bytes", FromHex("f327e7290b9b923d29d949db2c9f75cc"), kKey, badEarlierPad},
      {"the wrong key", kCipher, kIv, kIv},
      {"empty", "", kKey, kIv},
      {"15 bytes", kCipher.substr(0, 15), kKey, kIv},
      {"17 bytes", kCipher.substr(0, 17), kKey, kIv},
      {"81 bytes", kCipher + "x", kKey, kIv},
      {"a short key", kCipher, kKey.substr(0, 15), kIv},
      {"a long key", kCipher, kKey + "x", kIv},
      {"a short IV", kCipher, kKey, kIv.substr(0, 15)},
      {"no IV", kCipher, kKey, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::nullopt, DecryptAes128Cbc(c.cipher, c.key, c.iv));
    for (const std::vector<std::size_t>& sizes : kPieceSizes)
      EXPECT_EQ(std::nullopt, DecryptInPieces(c.cipher, c.key, c.iv, sizes));
  }
}

TEST(Aes128CbcDecryptor, CallsOutOfOrderFailAndAnObjectServesStreamAfterStream) {
  Aes128CbcDecryptor decryptor;
  std::string plain;
  EXPECT_FALSE(decryptor.Update(kCipher, plain));
  EXPECT_FALSE(decryptor.Finish(plain));
  EXPECT_FALSE(decryptor.Start(kKey, kIv.substr(1)));
  EXPECT_FALSE(decryptor.Update(kCipher, plain));  // a failed Start starts nothing
  EXPECT_TRUE(plain.empty());

  // A stream in progress is dropped by a new Start.
  ASSERT_TRUE(decryptor.Start(kKey, kIv));
  ASSERT_TRUE(decryptor.Update(kCipher.substr(0, 40), plain));
  plain.clear();
  ASSERT_TRUE(decryptor.Start(kKey, kIv));
  ASSERT_TRUE(decryptor.Update(kCipher, plain));
  ASSERT_TRUE(decryptor.Finish(plain));
  EXPECT_EQ(kPlain, plain);
  EXPECT_FALSE(decryptor.Finish(plain));  // the stream is over

  // After a failed stream the next one works, and output is appended.
  ASSERT_TRUE(decryptor.Start(kKey, kIv));
  ASSERT_TRUE(decryptor.Update(kCipher.substr(0, 30), plain));
  EXPECT_FALSE(decryptor.Finish(plain));
  std::string more = "kept:";
  ASSERT_TRUE(decryptor.Start(kKey, kIv));
  ASSERT_TRUE(decryptor.Update(kCipher, more));
  ASSERT_TRUE(decryptor.Finish(more));
  EXPECT_EQ("kept:" + kPlain, more);

  // A moved-to object carries on; the moved-from one can start afresh.
  Aes128CbcDecryptor moved;
  plain.clear();
  ASSERT_TRUE(decryptor.Start(kKey, kIv));
  ASSERT_TRUE(decryptor.Update(kCipher.substr(0, 33), plain));
  moved = std::move(decryptor);
  ASSERT_TRUE(moved.Update(kCipher.substr(33), plain));
  ASSERT_TRUE(moved.Finish(plain));
  EXPECT_EQ(kPlain, plain);
  std::string again;
  ASSERT_TRUE(decryptor.Start(kKey, kIv));  // NOLINT(bugprone-use-after-move)
  ASSERT_TRUE(decryptor.Update(kCipher, again));
  ASSERT_TRUE(decryptor.Finish(again));
  EXPECT_EQ(kPlain, again);
}

TEST(Aes128CbcDecryptor, PiecesOfAnySizeGiveTheSameBytes) {
  std::mt19937 random(5);
  std::string plain(100003, '\0');
  for (char& byte : plain) byte = static_cast<char>(random());
  const std::string key = plain.substr(0, 16);
  const std::string iv = plain.substr(16, 16);
  const std::string cipher = EncryptAes128Cbc(plain, key, iv);
  ASSERT_EQ(100016u, cipher.size());
  for (const std::vector<std::size_t>& sizes : kPieceSizes) {
    SCOPED_TRACE(testing::PrintToString(sizes));
    EXPECT_EQ(std::optional<std::string>(plain), DecryptInPieces(cipher, key, iv, sizes));
  }
  // Pieces of random sizes, including empty ones.
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 200; ++i) sizes.push_back(random() % 3000);
  EXPECT_EQ(std::optional<std::string>(plain), DecryptInPieces(cipher, key, iv, sizes));
}

// Segments that FFmpeg encrypted itself (explicit IV) and segments
// encrypted with their sequence numbers as IV decrypt to FFmpeg's clear
// output of the same encode, byte for byte, in pieces of any size.
TEST(Aes128CbcDecryptor, DecryptsEncryptedHlsSegmentsToTheClearOnes) {
  const Text cache = FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache";
  for (HlsFixtureShape shape :
       {HlsFixtureShape::kAes128ExplicitIv, HlsFixtureShape::kAes128SequenceIv}) {
    SCOPED_TRACE(HlsFixtureName(shape));
    std::optional<HlsFixture> fixture = CachedHlsFixture(cache, shape);
    ASSERT_TRUE(fixture);
    ASSERT_EQ(fixture->segmentUris.size(), fixture->clearSegmentPaths.size());
    for (std::size_t i = 0; i < fixture->segmentUris.size(); ++i) {
      SCOPED_TRACE(fixture->segmentUris[i]);
      std::optional<std::string> cipher = fixture->Read(fixture->segmentUris[i]);
      std::optional<std::string> clear = fixture->Read(fixture->clearSegmentPaths[i]);
      ASSERT_TRUE(cipher && clear);
      ASSERT_NE(*clear, *cipher);
      for (const std::vector<std::size_t>& sizes : kPieceSizes)
        EXPECT_EQ(clear, DecryptInPieces(*cipher, fixture->key, fixture->segmentIvs[i], sizes));
      // Another segment's IV spoils the first block only, which is the
      // transport stream's first packet header.
      const std::string otherIv = fixture->segmentIvs[(i + 1) % fixture->segmentIvs.size()];
      if (otherIv != fixture->segmentIvs[i]) {
        std::optional<std::string> wrong = DecryptAes128Cbc(*cipher, fixture->key, otherIv);
        ASSERT_TRUE(wrong);
        EXPECT_NE(clear->substr(0, 16), wrong->substr(0, 16));
        EXPECT_EQ(clear->substr(16), wrong->substr(16));
      }
    }
  }
}

}  // namespace
