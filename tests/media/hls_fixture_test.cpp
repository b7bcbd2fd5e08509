#include "support/hls_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/files.h"
#include "support/hls_stream.h"
#include "support/temp_dir.h"

namespace {

using testing_support::HttpReply;
using testing_support::RecordedRequest;
using testing_support::TestHttpServer;

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// True when the bytes are whole MPEG-TS packets, each with its sync byte.
bool IsTransportStream(std::string_view bytes) {
  if (bytes.empty() || bytes.size() % 188 != 0) return false;
  for (std::size_t at = 0; at < bytes.size(); at += 188)
    if (bytes[at] != 0x47) return false;
  return true;
}

std::optional<std::string> HeaderOf(const HttpReply& reply, std::string_view name) {
  for (const auto& [headerName, value] : reply.headers)
    if (headerName == name) return value;
  return std::nullopt;
}

// What each playlist must say for its shape.
void ExpectPlaylistOfShape(const HlsFixture& fixture) {
  const std::string playlist = fixture.Read(fixture.playlist).value_or("");
  const std::string media = fixture.Read(fixture.mediaPlaylist).value_or("");
  switch (fixture.shape) {
    case HlsFixtureShape::kAes128ExplicitIv:
      EXPECT_NE(std::string::npos,
                media.find("#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x3c5e1f0a9b7d2468"));
      EXPECT_NE(std::string::npos, media.find("#EXT-X-MEDIA-SEQUENCE:3\n"));
      break;
    case HlsFixtureShape::kAes128SequenceIv:
      EXPECT_NE(std::string::npos, media.find("#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n"));
      EXPECT_EQ(std::string::npos, media.find("IV="));
      EXPECT_NE(std::string::npos, media.find("#EXT-X-MEDIA-SEQUENCE:5\n"));
      break;
    case HlsFixtureShape::kFmp4:
      EXPECT_NE(std::string::npos, media.find("#EXT-X-MAP:URI=\"init.mp4\"\n"));
      EXPECT_GT(fixture.BytesOf("init.mp4"), 0);
      EXPECT_TRUE(fixture.segmentUris[0].ends_with(".m4s"));
      break;
    case HlsFixtureShape::kFmp4ByteRange:
      EXPECT_NE(std::string::npos, media.find("#EXT-X-MAP:URI=\"media.mp4\",BYTERANGE=\""));
      EXPECT_EQ(4u, Count(media, "#EXT-X-BYTERANGE:"));
      EXPECT_EQ(2u, fixture.files.size());  // the playlist and one media file
      break;
    case HlsFixtureShape::kByteRange:
      EXPECT_EQ(4u, Count(media, "#EXT-X-BYTERANGE:"));
      EXPECT_EQ(2u, fixture.files.size());
      for (const Text& uri : fixture.segmentUris) EXPECT_EQ("media.ts", uri);
      break;
    case HlsFixtureShape::kMasterVariants:
      EXPECT_EQ(2u, Count(playlist, "#EXT-X-STREAM-INF:"));
      EXPECT_NE(std::string::npos, playlist.find("\nhigh/index.m3u8"));
      EXPECT_GT(fixture.BytesOf("low/index.m3u8"), 0);
      break;
    case HlsFixtureShape::kMasterSeparateAudio:
      EXPECT_NE(std::string::npos, playlist.find("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"group_aud\""));
      EXPECT_NE(std::string::npos, playlist.find("URI=\"audio/index.m3u8\""));
      EXPECT_NE(std::string::npos, playlist.find("AUDIO=\"group_aud\"\nvideo/index.m3u8"));
      break;
  }
}

// Each shape is made, found again in its cache, described truly, and read
// by FFmpeg from the loopback server: through its key, its init section,
// its byte ranges.
TEST(HlsFixture, EveryShapeIsMadeAndFfmpegReadsItOverHttp) {
  TempDir cache;
  TestHttpServer server;
  for (HlsFixtureShape shape : kAllHlsFixtureShapes) {
    SCOPED_TRACE(HlsFixtureName(shape));
    std::optional<HlsFixture> fixture = CachedHlsFixture(cache.path(), shape);
    ASSERT_TRUE(fixture);
    std::optional<HlsFixture> again = CachedHlsFixture(cache.path(), shape);
    ASSERT_TRUE(again);
    EXPECT_EQ(fixture->directory, again->directory);

    for (const HlsFixtureFile& file : fixture->files)
      EXPECT_EQ(file.bytes, FileSize(fixture->PathOf(file.path))) << file.path;
    EXPECT_GT(fixture->BytesOf(fixture->playlist), 0);
    EXPECT_GT(fixture->BytesOf(fixture->mediaPlaylist), 0);
    EXPECT_EQ(4u, fixture->segmentUris.size());
    EXPECT_NEAR(4.0, fixture->durationSeconds, 0.05);
    ExpectPlaylistOfShape(*fixture);

    if (!fixture->keyPath.empty()) {
      EXPECT_EQ(16, fixture->BytesOf(fixture->keyPath));
      ASSERT_EQ(4u, fixture->clearSegmentPaths.size());
      ASSERT_EQ(4u, fixture->segmentIvs.size());
      for (std::size_t i = 0; i < 4; ++i) {
        std::optional<std::string> clear = fixture->Read(fixture->clearSegmentPaths[i]);
        std::optional<std::string> encrypted = fixture->Read(fixture->segmentUris[i]);
        ASSERT_TRUE(clear && encrypted);
        EXPECT_TRUE(IsTransportStream(*clear));
        EXPECT_FALSE(IsTransportStream(*encrypted));
        EXPECT_EQ(*encrypted,
                  EncryptAes128Cbc(*clear, fixture->key, fixture->segmentIvs[i]));  // padded
        EXPECT_EQ(-1, fixture->BytesOf(fixture->clearSegmentPaths[i]));             // not served
      }
    }

    const std::string prefix = std::string("/hls/") + HlsFixtureName(shape) + "/";
    ServeHlsFixture(server, *fixture, prefix);
    const bool separateAudio = !fixture->audioPlaylist.empty();
    std::optional<MediaProbe> video = ProbeMedia(server.Url(prefix + fixture->mediaPlaylist));
    ASSERT_TRUE(video);
    EXPECT_EQ(1, video->videoStreams);
    EXPECT_EQ(separateAudio ? 0 : 1, video->audioStreams);
    EXPECT_NEAR(fixture->durationSeconds, video->durationSeconds, 0.3);
    if (separateAudio) {
      std::optional<MediaProbe> audio = ProbeMedia(server.Url(prefix + fixture->audioPlaylist));
      ASSERT_TRUE(audio);
      EXPECT_EQ(0, audio->videoStreams);
      EXPECT_EQ(1, audio->audioStreams);
      EXPECT_NEAR(fixture->durationSeconds, audio->durationSeconds, 0.3);
    }
  }

  // FFmpeg asked for byte ranges (as many as it needed to see the streams),
  // and got them.
  for (const char* file : {"/hls/byterange/media.ts", "/hls/fmp4-byterange/media.mp4"}) {
    SCOPED_TRACE(file);
    std::size_t ranged = 0;
    for (const RecordedRequest& request : server.RequestsTo(file))
      ranged += request.Header("Range").has_value();
    EXPECT_GE(ranged, 2u);
  }
  EXPECT_FALSE(server.RequestsTo("/hls/aes128-sequence-iv/key.bin").empty());
  EXPECT_FALSE(server.RequestsTo("/hls/fmp4/init.mp4").empty());
}

TEST(HlsFixture, RangedRepliesFollowTheRangeHeader) {
  struct Case {
    const char* range;  // null: no Range header
    int status;
    const char* body;
    const char* contentRange;  // null: none
  };
  const Case cases[] = {
      {nullptr, 200, "0123456789", nullptr},
      {"bytes=0-3", 206, "0123", "bytes 0-3/10"},
      {"bytes=4-4", 206, "4", "bytes 4-4/10"},
      {"bytes=5-", 206, "56789", "bytes 5-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=-30", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=8-100", 206, "89", "bytes 8-9/10"},
      {" bytes=2-3 ", 206, "23", "bytes 2-3/10"},
      {"bytes=10-12", 416, "", "bytes */10"},
      {"bytes=99999999999999999999999-", 416, "", "bytes */10"},
      {"bytes=-0", 416, "", "bytes */10"},
      // Ignored: served whole.
      {"bytes=3-2", 200, "0123456789", nullptr},
      {"bytes=0-1,4-5", 200, "0123456789", nullptr},
      {"items=0-1", 200, "0123456789", nullptr},
      {"bytes=a-b", 200, "0123456789", nullptr},
      {"bytes=", 200, "0123456789", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range ? c.range : "(none)");
    RecordedRequest request;
    request.method = "GET";
    request.target = "/f";
    if (c.range) request.headerLines.push_back(std::string("Range: ") + c.range);
    HttpReply reply = RangedReply(request, "0123456789", "video/mp2t");
    EXPECT_EQ(c.status, reply.status);
    EXPECT_EQ(c.body, reply.body);
    EXPECT_EQ(c.contentRange ? std::optional<std::string>(c.contentRange) : std::nullopt,
              HeaderOf(reply, "Content-Range"));
    EXPECT_EQ(std::optional<std::string>("bytes"), HeaderOf(reply, "Accept-Ranges"));
    EXPECT_EQ(std::optional<std::string>("video/mp2t"), HeaderOf(reply, "Content-Type"));
  }
}

TEST(HlsFixture, PlaylistUrisAreRewrittenAndNothingElse) {
  const std::string playlist =
      "#EXTM3U\r\n"
      "# a comment with URI=\"keep.bin\"\r\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x01\n"
      "#EXT-X-MAP:URI=\"media.mp4\",BYTERANGE=\"720@0\"\r"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"audio/index.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1\n"
      "video/index.m3u8\n"
      "#EXTINF:1.000000,\n"
      "#EXT-X-BYTERANGE:100@720\n"
      "  seg_000.ts \r\n"
      "\n"
      "seg_001.ts";
  const std::string expected =
      "#EXTM3U\r\n"
      "# a comment with URI=\"keep.bin\"\r\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"../x/key.bin?t=1\",IV=0x01\n"
      "#EXT-X-MAP:URI=\"../x/media.mp4?t=1\",BYTERANGE=\"720@0\"\r"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"../x/audio/index.m3u8?t=1\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1\n"
      "../x/video/index.m3u8?t=1\n"
      "#EXTINF:1.000000,\n"
      "#EXT-X-BYTERANGE:100@720\n"
      "  ../x/seg_000.ts?t=1 \r\n"
      "\n"
      "../x/seg_001.ts?t=1";
  EXPECT_EQ(expected, RewritePlaylistUris(playlist, [](std::string_view uri) {
              return "../x/" + std::string(uri) + "?t=1";
            }));
}

}  // namespace
