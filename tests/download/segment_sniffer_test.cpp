#include "download/segment_sniffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/hls_fixture.h"
#include "support/hls_stream.h"

namespace {

Text Cache() { return FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache"; }

// Real segments made by FFmpeg: a transport stream and an fMP4 fragment.
std::string TsSegment() {
  const std::optional<HlsStream> stream = CachedHlsStream(Cache(), {.segmentCount = 2});
  return stream ? ReadWholeFile(stream->segmentPaths[1]).value_or("") : std::string();
}

std::string Fmp4Segment() {
  const std::optional<HlsFixture> fixture = CachedHlsFixture(Cache(), HlsFixtureShape::kFmp4);
  return fixture ? ReadWholeFile(fixture->PathOf(fixture->segmentUris[0])).value_or("")
                 : std::string();
}

// `count` ADTS frames of `length` bytes each (AAC LC, 48 kHz, stereo).
std::string AdtsFrames(int count, size_t length = 200) {
  std::string frames;
  for (int i = 0; i < count; ++i) {
    std::string frame(length, '\x21');
    const unsigned char header[7] = {0xFF,
                                     0xF1,
                                     0x4C,
                                     static_cast<unsigned char>(0x80 | ((length >> 11) & 0x03)),
                                     static_cast<unsigned char>((length >> 3) & 0xFF),
                                     static_cast<unsigned char>(((length & 0x07) << 5) | 0x1F),
                                     0xFC};
    frame.replace(0, 7, reinterpret_cast<const char*>(header), 7);
    frames += frame;
  }
  return frames;
}

// An ID3v2.4 tag with one PRIV frame, as HLS packed audio starts.
std::string Id3Tag() {
  const std::string frame = std::string("PRIV\0\0\0\x35\0\0", 10) +
                            "com.apple.streaming.transportStreamTimestamp" + std::string(9, '\0');
  std::string tag = std::string("ID3\x04\0\0\0\0\0", 9);
  tag.push_back(static_cast<char>(frame.size()));
  return tag + frame;
}

std::string Png() {
  return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29) +
         "GGG some image data with G bytes" + std::string(300, '\0');
}

std::string Jpeg() {
  // A JPEG header whose data holds sync bytes one packet apart, but not
  // two: the stream starts later.
  std::string jpeg = std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(400, '\x55');
  jpeg[20] = 0x47;
  jpeg[20 + 188] = 0x47;
  return jpeg;
}

std::string RandomBytes(size_t count) {
  std::mt19937 generator(19);
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(generator() & 0xFF));
  return bytes;
}

// The body as the fetcher writes it, fed in pieces of `piece` bytes; nothing
// when it is refused.
std::optional<std::string> Written(const std::string& body, size_t piece) {
  SniffedBody sniffed;
  std::string written;
  for (size_t at = 0; at < body.size(); at += piece) {
    const std::optional<std::string_view> now =
        sniffed.Take(std::string_view(body).substr(at, piece));
    if (!now) return std::nullopt;
    written += *now;
  }
  const std::optional<std::string_view> rest = sniffed.End();
  if (!rest) return std::nullopt;
  return written + std::string(*rest);
}

TEST(SegmentSniffer, TellsMediaFromOtherBodies) {
  const std::string ts = TsSegment();
  const std::string fmp4 = Fmp4Segment();
  ASSERT_GT(ts.size(), 3 * 188u);
  ASSERT_FALSE(fmp4.empty());
  struct Case {
    const char* name;
    std::string body;
    bool media;
    size_t mediaStart;
  };
  const Case cases[] = {
      {"TS", ts, true, 0},
      {"fMP4", fmp4, true, 0},
      {"ADTS", AdtsFrames(5), true, 0},
      {"ID3 then ADTS", Id3Tag() + AdtsFrames(3), true, 0},
      {"WebVTT", "WEBVTT\n\n00:00.000 --> 00:01.000\nhello\n", true, 0},
      {"WebVTT with BOM", "\xEF\xBB\xBFWEBVTT\r\n", true, 0},
      {"one TS packet", ts.substr(0, 188), true, 0},
      {"PNG-wrapped TS", Png() + ts, true, Png().size()},
      {"JPEG-wrapped TS", Jpeg() + ts, true, Jpeg().size()},
      {"GIF-wrapped TS", "GIF89a" + std::string(50, '\0') + ts, true, 56},
      {"HTML page", "<!DOCTYPE html><html><body>Token expired</body></html>", false, 0},
      {"JSON answer", "{\"error\":\"forbidden\"}", false, 0},
      {"empty body", "", false, 0},
      {"random bytes", RandomBytes(4096), false, 0},
      {"TS cut mid-packet", ts.substr(0, 300), false, 0},
      {"sync bytes out of step", "G" + std::string(187, 'x') + "x" + std::string(300, 'G'), false,
       0},
      {"ADTS then garbage", AdtsFrames(1) + "<html>", false, 0},
      {"ID3 tag alone", Id3Tag(), false, 0},
      {"PNG without a stream", Png(), false, 0},
      {"TS behind text, not an image", "HTTP/1.1 200 OK\r\n\r\n" + ts, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SegmentSniff sniff = SniffSegment(c.body, true);
    EXPECT_EQ(sniff.verdict,
              c.media ? SegmentSniff::Verdict::kMedia : SegmentSniff::Verdict::kNotMedia);
    if (c.media) {
      EXPECT_EQ(sniff.mediaStart, c.mediaStart);
    }
    // Fed in pieces as the network gives them, the file gets the media
    // alone, whatever the pieces.
    for (size_t piece : {size_t{1}, size_t{100}, size_t{16384}}) {
      SCOPED_TRACE(piece);
      const std::optional<std::string> written = Written(c.body, piece);
      ASSERT_EQ(written.has_value(), c.media);
      if (c.media) {
        EXPECT_TRUE(*written == c.body.substr(c.mediaStart));
      }
    }
  }
}

TEST(SegmentSniffer, DecidesEarlyOnAPageAndWaitsOnAStreamStart) {
  EXPECT_EQ(SniffSegment("<html><head>", false).verdict, SegmentSniff::Verdict::kNotMedia);
  EXPECT_EQ(SniffSegment(TsSegment().substr(0, 200), false).verdict,
            SegmentSniff::Verdict::kNeedMore);
  EXPECT_EQ(SniffSegment("", false).verdict, SegmentSniff::Verdict::kNeedMore);
}

TEST(SegmentSniffer, AnImageWithoutStreamIsRefusedAfterTheSniffLimit) {
  // No stream in the first kSniffBytes: the body is refused without being
  // held in memory to its end.
  SniffedBody sniffed;
  const std::string chunk = Png() + std::string(kSniffBytes, '\0');
  EXPECT_FALSE(sniffed.Take(chunk).has_value());
  EXPECT_TRUE(sniffed.refused());
  EXPECT_FALSE(sniffed.Take(TsSegment()).has_value());
}

}  // namespace
