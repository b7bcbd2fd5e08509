#include "media/mp4_movie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

std::string Be(std::uint64_t value, int bytes) {
  std::string out;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(value >> shift));
  return out;
}

std::string Box(const std::string& type, const std::string& body) {
  return Be(body.size() + 8, 4) + type + body;
}

// A box whose size is written as 64 bits after its type.
std::string LargeBox(const std::string& type, const std::string& body) {
  return Be(1, 4) + type + Be(body.size() + 16, 8) + body;
}

// Version and flags, creation and modification times, then what follows.
std::string FullBox(int version, const std::string& rest) {
  const int time = version == 1 ? 8 : 4;
  return Be(static_cast<std::uint64_t>(version) << 24, 4) + Be(0, time) + Be(0, time) + rest;
}

std::string Mvhd(int version, std::uint32_t scale, std::uint64_t duration) {
  return Box("mvhd", FullBox(version, Be(scale, 4) + Be(duration, version == 1 ? 8 : 4)) +
                         std::string(80, '\0'));
}

std::string Trak(int version, const char* handler, std::uint64_t presented,
                 std::uint32_t mediaScale, std::uint64_t mediaDuration) {
  const int width = version == 1 ? 8 : 4;
  const std::string tkhd = Box(
      "tkhd", FullBox(version, Be(1, 4) + Be(0, 4) + Be(presented, width)) + std::string(60, '\0'));
  const std::string mdhd =
      Box("mdhd", FullBox(version, Be(mediaScale, 4) + Be(mediaDuration, width)) + Be(0, 4));
  const std::string hdlr = Box("hdlr", Be(0, 4) + Be(0, 4) + handler + std::string(12, '\0'));
  return Box("trak", tkhd + Box("mdia", mdhd + hdlr));
}

const std::string kFtyp = Box("ftyp", "isom" + Be(512, 4) + "isomiso2");
const std::string kMdat = Box("mdat", std::string(4096, 'm'));

TEST(Mp4Movie, TheMovieBoxIsReadWhereverItStandsAndBrokenBoxesGiveNothing) {
  // Movie timescale 1000: 10 s; video 9.96 s presented, 10 s of media at
  // 90 kHz; audio 10.02 s of media at 48 kHz.
  const std::string tracks =
      Trak(0, "vide", 9960, 90000, 900000) + Trak(1, "soun", 10000, 48000, 480960);
  const std::string moov = Box("moov", Mvhd(0, 1000, 10000) + tracks);
  struct Case {
    const char* what;
    std::string file;
    bool readable;
  };
  const Case cases[] = {
      {"moov before mdat", kFtyp + moov + kMdat, true},
      {"moov after mdat, passed over by seeking", kFtyp + kMdat + moov, true},
      {"mdat with a 64-bit size", kFtyp + LargeBox("mdat", std::string(100, 'm')) + moov, true},
      {"moov with a 64-bit size", kFtyp + LargeBox("moov", Mvhd(1, 1000, 10000) + tracks), true},
      {"no moov", kFtyp + kMdat, false},
      {"moov cut short", kFtyp + kMdat + moov.substr(0, moov.size() - 10), false},
      {"a box larger than the file", kFtyp + Be(1 << 20, 4) + "mdat" + moov, false},
      {"a box smaller than its header", kFtyp + Be(4, 4) + "free" + moov, false},
      {"no mvhd", kFtyp + Box("moov", tracks), false},
      {"a track without its media box",
       kFtyp + Box("moov", Mvhd(0, 1000, 10000) + Box("trak", Box("tkhd", std::string(84, '\0')))),
       false},
      {"an empty file", "", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Text path = dir / "movie.mp4";
    ASSERT_TRUE(WriteWholeFile(path, c.file));
    const std::optional<Mp4Movie> movie = ReadMp4Movie(path);
    ASSERT_EQ(c.readable, movie.has_value());
    if (!movie) continue;
    EXPECT_DOUBLE_EQ(10.0, movie->seconds);
    ASSERT_EQ(2u, movie->tracks.size());
    EXPECT_EQ(Mp4Track::Kind::kVideo, movie->tracks[0].kind);
    EXPECT_DOUBLE_EQ(9.96, movie->tracks[0].presentedSeconds);
    EXPECT_DOUBLE_EQ(10.0, movie->tracks[0].mediaSeconds);
    EXPECT_EQ(Mp4Track::Kind::kAudio, movie->tracks[1].kind);
    EXPECT_DOUBLE_EQ(10.0, movie->tracks[1].presentedSeconds);
    EXPECT_DOUBLE_EQ(10.02, movie->tracks[1].Seconds());
  }
  EXPECT_FALSE(ReadMp4Movie(dir / "absent.mp4").has_value());
}

}  // namespace
