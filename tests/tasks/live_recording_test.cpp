// Live streams recorded through the application's own handlers, from a
// loopback server whose playlist advances in real time (a window of six
// one-second segments of one real stream), to an MP4 that FFmpeg reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/files.h"
#include "support/decoded_media.h"
#include "support/gbk_text.h"
#include "support/hls_stream.h"
#include "support/live_hls_server.h"
#include "support/program_run.h"
#include "support/status_recorder.h"
#include "support/task_fixture.h"

using namespace testing_support;

namespace {

Text CacheDirectory() { return FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache"; }

// The duration of each stream of a media file, video first, as ffprobe
// reads them from the packets.
struct StreamSpans {
  double video = -1;
  double audio = -1;
};
StreamSpans SpansOf(const Text& path) {
  StreamSpans spans;
  for (const char* type : {"v:0", "a:0"}) {
    const std::optional<ProgramRun> run =
        RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", type, "-show_entries",
                    "packet=pts_time,duration_time", "-of", "csv=p=0", ToUtf8(path)});
    if (!run || run->exitCode != 0) continue;
    double first = 1e18, last = -1e18;
    std::istringstream lines(run->output);
    std::string line;
    while (std::getline(lines, line)) {
      const double pts = std::strtod(line.c_str(), nullptr);
      const size_t comma = line.find(',');
      const double duration =
          comma == std::string::npos ? 0 : std::strtod(&line[comma + 1], nullptr);
      first = std::min(first, pts);
      last = std::max(last, pts + duration);
    }
    (type[0] == 'v' ? spans.video : spans.audio) = last > first ? last - first : -1;
  }
  return spans;
}

class LiveRecordingTest : public TaskFixture {
 protected:
  LiveRecordingTest() {
    std::optional<HlsStream> made =
        CachedHlsStream(CacheDirectory(), HlsStreamOptions{.segmentCount = 24});
    EXPECT_TRUE(made.has_value());
    stream = made.value_or(HlsStream{});
  }

  // The sum of the durations of the stream's segments that were requested.
  double RequestedSeconds(const LiveHlsServer& live) const {
    double seconds = 0;
    const std::vector<int> requests = live.SegmentRequests();
    for (size_t i = 0; i < requests.size(); ++i)
      if (requests[i] > 0) seconds += stream.segmentDurations[i];
    return seconds;
  }

  Text Mp4(const Text& name) const { return save + name + ".mp4"; }

  void Stop(ListView::RowId task) {
    tasks().SetSelection(tasks().IndexOf(task));
    window().右键.Select(2);  // "停止录制"
  }

  HlsStream stream;
};

// The playlist ends after 12 segments: they are all in the file, each
// fetched once, and the playlist was loaded no faster than its target
// duration allows.
TEST_F(LiveRecordingTest, RecordsUntilTheEndTagAtTheReloadPaceOfThePlaylist) {
  LiveHlsServer live(server, stream, {.endAfter = 12});
  const ListView::RowId task = Add(live.PlaylistUrl(), "ended");
  StatusRecorder statuses(tasks(), task);
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("任务完成", Status(task));
  bool sawRecording = false;
  for (const Text& word : statuses.seen()) sawRecording |= word.starts_with("正在录制 ");
  EXPECT_TRUE(sawRecording);

  const std::optional<MediaProbe> probe = ProbeMedia(Mp4("ended"));
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->videoStreams, 1);
  EXPECT_EQ(probe->audioStreams, 1);
  double listed = 0;
  for (int i = 0; i < 12; ++i) listed += stream.segmentDurations[static_cast<size_t>(i)];
  EXPECT_NEAR(probe->durationSeconds, listed, 0.5);
  const std::vector<int> requests = live.SegmentRequests();
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i], i < 12 ? 1 : 0) << i;

  // The first load, then one per target duration after a change and one
  // per half after none: never more than one per half second, and enough
  // to see each of the six changes.
  const std::vector<LiveHlsServer::Load> loads = live.Loads();
  ASSERT_GE(loads.size(), 2u);
  const double span = loads.back().at - loads.front().at;
  // The task's URL check reads the playlist once before the recording.
  EXPECT_LE(static_cast<double>(loads.size()), span / 0.5 + 3) << span;
  const auto changes = std::count_if(loads.begin(), loads.end(),
                                     [](const LiveHlsServer::Load& l) { return l.changed; });
  EXPECT_GE(changes, 2);
  EXPECT_GE(loads.size(), 4u);
}

// Stopped by the user: the file holds what was recorded, and the next task
// of the queue runs.
TEST_F(LiveRecordingTest, StoppedByTheUserTheFileHoldsTheRecordedSegments) {
  LiveHlsServer live(server, stream, {});
  const ListView::RowId recording = Add(live.PlaylistUrl(), "stopped");
  std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
  for (size_t i = 0; i < 2; ++i) {
    HttpReply reply;
    reply.bodyFile = stream.segmentPaths[i];
    server.Serve("/after/" + std::to_string(i) + ".ts", reply);
    playlist += "#EXTINF:1,\n" + std::to_string(i) + ".ts\n";
  }
  server.Serve("/after/index.m3u8", HttpReply::Ok(playlist + "#EXT-X-ENDLIST\n"));
  const std::string after = server.Url("/after/index.m3u8");
  const ListView::RowId next = Add(after, "after");
  window().按钮_开始任务.Click();
  ASSERT_TRUE(WaitUntil([&] { return live.Published() >= 11; }, std::chrono::seconds(30)));
  EXPECT_TRUE(Status(recording).starts_with("正在录制 "));
  Stop(recording);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TEXT_EQ("任务完成", Status(recording));
  const std::optional<MediaProbe> probe = ProbeMedia(Mp4("stopped"));
  ASSERT_TRUE(probe.has_value());
  EXPECT_NEAR(probe->durationSeconds, RequestedSeconds(live), 0.5);
  EXPECT_GE(RequestedSeconds(live), 10.0);
  // It stopped: far fewer segments than the stream has.
  EXPECT_LT(RequestedSeconds(live), 20.0);
  EXPECT_TEXT_EQ("任务完成", Status(next));  // the queue went on
}

// A master whose audio is a rendition of its own, its window published a
// little later, stopped by the user: both are recorded in step and cover
// the same span.
TEST_F(LiveRecordingTest, AMasterWithSeparateAudioIsRecordedInStep) {
  LiveHlsServer video(server, stream, {.prefix = "/live/v/"});
  LiveHlsServer audio(server, stream, {.prefix = "/live/a/", .phaseSeconds = 0.4});
  server.Serve("/live/master.m3u8",
               HttpReply::Ok("#EXTM3U\n"
                             "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"main\",DEFAULT=YES,"
                             "URI=\"a/index.m3u8\"\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=500000,AUDIO=\"aud\"\n"
                             "v/index.m3u8\n"));
  const ListView::RowId task = Add(server.Url("/live/master.m3u8"), "in-step");
  window().按钮_开始任务.Click();
  ASSERT_TRUE(WaitUntil([&] { return audio.Published() >= 9; }, std::chrono::seconds(30)));
  Stop(task);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TEXT_EQ("任务完成", Status(task));
  const std::optional<MediaProbe> probe = ProbeMedia(Mp4("in-step"));
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->videoStreams, 1);
  EXPECT_EQ(probe->audioStreams, 1);
  const StreamSpans spans = SpansOf(Mp4("in-step"));
  EXPECT_GE(spans.video, 5.5);  // at least the first window
  EXPECT_NEAR(spans.audio, spans.video, 0.5);
  EXPECT_NEAR(probe->durationSeconds, spans.video, 0.5);
  for (const LiveHlsServer* live : {&video, &audio})
    for (int requests : live->SegmentRequests()) EXPECT_LE(requests, 1);
}

// The server stops answering for its playlist: after three target
// durations and three loads without an answer, the task ends with what it
// recorded, and its word says the stream broke off.
TEST_F(LiveRecordingTest, AServerThatStopsAnsweringEndsTheRecordingWithWhatItHas) {
  LiveHlsServer live(server, stream, {.failFrom = 9});
  const ListView::RowId task = Add(live.PlaylistUrl(), "lost");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("完成(直播中断)", Status(task));
  const std::optional<MediaProbe> probe = ProbeMedia(Mp4("lost"));
  ASSERT_TRUE(probe.has_value());
  EXPECT_NEAR(probe->durationSeconds, RequestedSeconds(live), 0.5);
  EXPECT_GE(RequestedSeconds(live), 6.0);
  const std::vector<LiveHlsServer::Load> loads = live.Loads();
  const auto failed = std::count_if(loads.begin(), loads.end(),
                                    [](const LiveHlsServer::Load& l) { return l.status == 503; });
  EXPECT_GE(failed, 3);
  // Every row arrived; none is a gap.
  for (int row = 0; row < segments().RowCount(); ++row)
    EXPECT_TEXT_EQ("下载成功", segments().GetCell(row, 1)) << row;
}

// One worker, and a segment the server is slow to give: the two after it
// have left the window (and the server) before their turn. They are gaps on
// their rows and in the task's word; the rest of the file is whole.
TEST_F(LiveRecordingTest, SegmentsThatLeftTheWindowBeforeTheirTurnAreShownGaps) {
  LiveHlsServer live(server, stream,
                     {.endAfter = 12,
                      .keepSeconds = 0,
                      .slowSegment = 3,
                      .slowDelay = std::chrono::milliseconds(7000)});
  window().编辑框_线程数.SetText("1");
  const ListView::RowId task = Add(live.PlaylistUrl(), "gaps");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("完成(有缺失)", Status(task));
  ASSERT_EQ(segments().RowCount(), 12);
  for (int row = 0; row < 12; ++row)
    EXPECT_TEXT_EQ(row == 4 || row == 5 ? "已移出列表" : "下载成功", segments().GetCell(row, 1))
        << row;
  const std::optional<DecodedVideo> video = DecodeVideo(Mp4("gaps"));
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->errors, 0);
  EXPECT_NEAR(video->frames, 10 * 25, 13);  // ten segments of 25 pictures
}

// Closing the window during a recording finishes the file before the
// program ends.
TEST_F(LiveRecordingTest, ClosingTheWindowFinishesTheRecordedFile) {
  LiveHlsServer live(server, stream, {});
  Add(live.PlaylistUrl(), "closed");
  window().按钮_开始任务.Click();
  ASSERT_TRUE(WaitUntil([&] {
    int done = 0;
    for (int row = 0; row < segments().RowCount(); ++row)
      done += segments().GetCell(row, 1) == "下载成功";
    return done >= 3;
  }));
  harness.Restart();
  const std::optional<MediaProbe> probe = ProbeMedia(Mp4("closed"));
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->videoStreams, 1);
  EXPECT_EQ(probe->audioStreams, 1);
  EXPECT_GE(probe->durationSeconds, 2.5);
}

}  // namespace
