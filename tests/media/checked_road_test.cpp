// The whole road with the checks of what is fetched and of what is made:
// segments that are not media are fetched again, and the MP4 in the save
// folder is compared with the playlist before the task is called finished.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "media/transcode_command.h"
#include "platform/files.h"
#include "support/hls_stream.h"
#include "support/task_fixture.h"

using namespace testing_support;

namespace {

class CheckedRoadTest : public TaskFixture {
 protected:
  // Serves the segments of a real stream of `count` one-second segments,
  // each body made from the segment's bytes by `wrap`, and a playlist that
  // lists each segment as `listedSeconds` long; returns its URL.
  std::string Serve(
      int count, double listedSeconds,
      const std::function<std::string(const std::string&)>& wrap = [](const std::string& bytes) {
        return bytes;
      }) {
    stream = CachedHlsStream(FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache",
                             {.segmentCount = count});
    EXPECT_TRUE(stream.has_value());
    if (!stream) return {};
    HlsStream listed = *stream;
    for (size_t i = 0; i < stream->segmentNames.size(); ++i) {
      server.Serve("/hls/" + stream->segmentNames[i],
                   HttpReply::Ok(wrap(ReadWholeFile(stream->segmentPaths[i]).value_or(""))));
      listed.segmentDurations[i] = listedSeconds;
    }
    server.Serve("/hls/index.m3u8", HttpReply::Ok(listed.PlaylistText(server.Url("/hls/"))));
    return server.Url("/hls/index.m3u8");
  }

  // Replaces the transcoder by Debian's FFmpeg followed by `after`, a shell
  // command that may change the output file, "$out".
  void InstallTranscoderThen(const std::string& after) {
    const Text path = TranscoderPath(context().programDirectory);
    ASSERT_TRUE(WriteWholeFile(path, "#!/bin/sh\n" + std::string(kSystemFfmpeg) +
                                         " \"$@\" || exit 1\nfor out; do :; done\n" + after +
                                         "\n"));
    ASSERT_EQ(0, ::chmod(ToUtf8(path).c_str(), 0755));
  }

  std::optional<HlsStream> stream;
};

// A PNG header and some image bytes, as services that hide their segments
// behind an image put in front of them.
std::string InPng(const std::string& segment) {
  return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29) +
         std::string(1000, 'G') + std::string(2000, '\0') + segment;
}

TEST_F(CheckedRoadTest, AnErrorPageAnsweredWithOkIsFetchedAgain) {
  const std::string url = Serve(4, 1.0);
  ASSERT_FALSE(url.empty());
  // An expired token: 200 with a page, then the segment.
  HttpReply segment;
  segment.bodyFile = stream->segmentPaths[1];
  const std::string path = "/hls/" + stream->segmentNames[1];
  server.ServeSequence(path, {HttpReply::Ok("<html><body>Token expired</body></html>")}, segment);
  const ListView::RowId task = Add(url, "过期");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("任务完成", Status(task));
  EXPECT_EQ(server.RequestsTo(path).size(), 2u);
  const std::optional<MediaProbe> probe = ProbeMedia(save + "过期.mp4");
  ASSERT_TRUE(probe.has_value());
  EXPECT_NEAR(probe->durationSeconds, stream->totalSeconds, 0.2);
}

TEST_F(CheckedRoadTest, AnErrorPageEveryTimeFailsTheSegmentAndAResumeFetchesIt) {
  const std::string url = Serve(3, 1.0);
  ASSERT_FALSE(url.empty());
  const std::string path = "/hls/" + stream->segmentNames[2];
  server.Serve(path, HttpReply::Ok(""));  // an empty 200
  const ListView::RowId task = Add(url, "空");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("下载失败", Status(task));
  EXPECT_TEXT_EQ("下载失败", segments().GetCell(2, 1));
  EXPECT_EQ(server.RequestsTo(path).size(), 3u);
  HttpReply segment;
  segment.bodyFile = stream->segmentPaths[2];
  server.Serve(path, segment);
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("任务完成", Status(task));
  EXPECT_EQ(server.RequestsTo(path).size(), 4u);
}

TEST_F(CheckedRoadTest, APngWrappedStreamBecomesTheWholeProgramme) {
  const std::string url = Serve(4, 1.0, InPng);
  ASSERT_FALSE(url.empty());
  const ListView::RowId task = Add(url, "图包");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("任务完成", Status(task));
  const std::optional<MediaProbe> probe = ProbeMedia(save + "图包.mp4");
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->videoStreams, 1);
  EXPECT_EQ(probe->audioStreams, 1);
  EXPECT_NEAR(probe->durationSeconds, stream->totalSeconds, 0.2);
}

TEST_F(CheckedRoadTest, TheResultIsComparedWithThePlaylist) {
  struct Case {
    const char* name;
    int segments;
    double listedSeconds;  // each segment's EXTINF
    std::string transcoderAfter;
    const char* word;
    double mp4Seconds;  // what the kept MP4 holds
    int audioStreams;
  };
  const Case cases[] = {
      {"whole", 6, 1.0, "", "任务完成", 6.0, 1},
      // Listed as 8 s, holding 6.
      {"short", 6, 8.0 / 6, "", "视频不完整(缺2.0秒)", 6.0, 1},
      // The transcoder drops the audio that its input held.
      {"video only", 6, 1.0,
       std::string(kSystemFfmpeg) +
           " -y -i \"$out\" -map 0:v -c copy \"$out.v.mp4\" && mv \"$out.v.mp4\" \"$out\"",
       "视频不完整(缺音频)", 6.0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.transcoderAfter.empty()) InstallTranscoderThen(c.transcoderAfter);
    const std::string url = Serve(c.segments, c.listedSeconds);
    ASSERT_FALSE(url.empty());
    const Text name = "结果" + DecimalText(n++);
    const ListView::RowId task = Add(url, name);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TEXT_EQ(c.word, Status(task));
    // The MP4 stands in the save folder either way.
    const std::optional<MediaProbe> probe = ProbeMedia(save + name + ".mp4");
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->videoStreams, 1);
    EXPECT_EQ(probe->audioStreams, c.audioStreams);
    EXPECT_NEAR(probe->durationSeconds, c.mp4Seconds, 0.2);
    EXPECT_FALSE(FileExists(save + name + "_已转码.mp4"));
  }
}

}  // namespace
