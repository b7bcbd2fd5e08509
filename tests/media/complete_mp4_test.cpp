#include "media/complete_mp4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

// One box: 32-bit size, type, payload of `payload` zero bytes.
std::string Box(const char* type, std::uint32_t payload) {
  const std::uint32_t size = payload + 8;
  std::string box{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                  static_cast<char>(size >> 8), static_cast<char>(size)};
  return box + type + std::string(payload, '\0');
}

// A box whose size is written as 64 bits after the type.
std::string LargeBox(const char* type, std::uint32_t payload) {
  const std::uint64_t size = payload + 16;
  std::string box("\0\0\0\1", 4);
  box += type;
  for (int shift = 56; shift >= 0; shift -= 8) box.push_back(static_cast<char>(size >> shift));
  return box + std::string(payload, '\0');
}

// A box whose size 0 says it runs to the end of the file.
std::string OpenBox(const char* type, std::uint32_t payload) {
  return std::string("\0\0\0\0", 4) + type + std::string(payload, '\0');
}

TEST(CompleteMp4, TopLevelBoxesMustTileTheFileAndHoldTheMovie) {
  const std::string head = Box("ftyp", 24) + Box("free", 0);
  struct Case {
    const char* what;
    std::string bytes;
    bool whole;
  };
  const Case cases[] = {
      {"as the transcoder writes it", head + Box("mdat", 5000) + Box("moov", 700), true},
      {"movie first", head + Box("moov", 700) + Box("mdat", 5000), true},
      {"64-bit media box", head + LargeBox("mdat", 5000) + Box("moov", 700), true},
      {"movie running to the end", head + Box("mdat", 5000) + OpenBox("moov", 700), true},
      {"no movie: the end was never written", head + Box("mdat", 5000), false},
      {"media box left open, no movie", head + OpenBox("mdat", 5000), false},
      {"cut inside the movie", (head + Box("mdat", 5000) + Box("moov", 700)).substr(0, 5600),
       false},
      {"cut inside a box header", head + Box("mdat", 5000) + Box("moov", 700).substr(0, 5), false},
      {"box longer than the file", head + Box("moov", 700) + Box("mdat", 5000).substr(0, 4000),
       false},
      {"box size below its header", head + std::string("\0\0\0\4moov", 8), false},
      {"64-bit size below its header",
       head + std::string("\0\0\0\1moov\0\0\0\0\0\0\0\x08", 16) + Box("moov", 4), false},
      {"empty file", "", false},
      {"not an MP4 at all", std::string(3000, 'G'), false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Text path = dir / "out.mp4";
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    EXPECT_EQ(c.whole, IsCompleteMp4(path));
  }
  EXPECT_FALSE(IsCompleteMp4(dir / "absent.mp4"));
}

}  // namespace
