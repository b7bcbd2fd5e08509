// The whole road, from a playlist on a loopback server to an MP4 file,
// through the application's own handlers with Debian's FFmpeg as transcoder.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "download/segment_directory.h"
#include "media/join_files.h"
#include "media/transcode_command.h"
#include "support/hls_stream.h"
#include "support/media_like_body.h"
#include "support/status_recorder.h"
#include "support/task_fixture.h"

using namespace testing_support;

namespace {

class RoadTest : public TaskFixture {
 protected:
  // Serves a real stream (8 segments unless told); returns the playlist's URL.
  std::string ServeRealStream(const HlsStreamOptions& options = {}) {
    stream = CachedHlsStream(FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache", options);
    EXPECT_TRUE(stream.has_value());
    if (!stream) return {};
    for (size_t i = 0; i < stream->segmentNames.size(); ++i) {
      HttpReply reply;
      reply.bodyFile = stream->segmentPaths[i];
      server.Serve("/hls/" + stream->segmentNames[i], reply);
    }
    server.Serve("/hls/index.m3u8", HttpReply::Ok(stream->PlaylistText(server.Url("/hls/"))));
    return server.Url("/hls/index.m3u8");
  }
  bool TmpHasSegments() {
    for (const Text& name : FindFiles(context().TempDirectory(), "tmp_"))
      if (name != "tmp_owner") return true;
    return false;
  }
  // The stream's segments joined, as the merged file holds them.
  std::string JoinedStream() const {
    std::string joined;
    for (const Text& path : stream->segmentPaths) joined += ReadWholeFile(path).value_or("");
    return joined;
  }
  Text SegmentPath(int row) { return context().TempDirectory() + SegmentFileName(row); }
  // Replaces the installed transcoder by a shell script that runs `prelude`,
  // then Debian's FFmpeg with the arguments it was given.
  void InstallTranscoderScript(const std::string& prelude) {
    const Text path = TranscoderPath(context().programDirectory);
    ASSERT_TRUE(WriteWholeFile(
        path, "#!/bin/sh\n" + prelude + "\nexec " + std::string(kSystemFfmpeg) + " \"$@\"\n"));
    ASSERT_EQ(0, ::chmod(ToUtf8(path).c_str(), 0755));
  }
  std::optional<HlsStream> stream;
};

}  // namespace

TEST_F(RoadTest, PlaylistBecomesAPlayableMp4) {
  const std::string url = ServeRealStream();
  ASSERT_FALSE(url.empty());
  const ListView::RowId task = Add(url, "成片");
  StatusRecorder recorder(tasks(), task);
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("任务完成", Status(task));
  const std::optional<MediaProbe> probe = ProbeMedia(save + "成片.mp4");
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->videoStreams, 1);
  EXPECT_EQ(probe->audioStreams, 1);
  EXPECT_NEAR(probe->durationSeconds, stream->totalSeconds, 0.2);
  EXPECT_FALSE(FileExists(save + "成片_已转码.mp4"));
  EXPECT_FALSE(TmpHasSegments());
  for (const char* status :
       {"开始下载", "开始合并", "删除临时文件", "开始转码", "正在转码", "转码完成", "任务完成"})
    EXPECT_TRUE(recorder.Saw(status)) << ToUtf8(status);
  bool percentage = false;
  for (const Text& s : recorder.seen()) percentage |= s.rfind("转码：", 0) == 0 && s.back() == '%';
  EXPECT_TRUE(percentage);
  EXPECT_EQ(window().进度条1.position(), -1);
}

TEST_F(RoadTest, GarbageSegmentsEndInAnErrorWordAndKeepTheMergedFile) {
  ServePlaylist("/index.m3u8", {MediaLikeBody("not media"), MediaLikeBody("at all")});
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "坏");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("数据无效", Status(task));
  EXPECT_EQ(ReadWholeFile(save + "坏.mp4"), MediaLikeBody("not media") + MediaLikeBody("at all"));
  EXPECT_FALSE(FileExists(save + "坏_已转码.mp4"));
}

TEST_F(RoadTest, UnwritableMergedFileKeepsTheSegmentsForARetry) {
  const std::string url = ServeRealStream();
  ASSERT_FALSE(url.empty());
  // A limit on the size of files this process writes stands in for a full
  // disk: every segment fits, the merged file does not.
  std::int64_t largest = 0;
  for (std::int64_t size : stream->segmentSizes) largest = std::max(largest, size);
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit original;
  ::getrlimit(RLIMIT_FSIZE, &original);
  rlimit limited = original;
  limited.rlim_cur = static_cast<rlim_t>(largest * 2);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const ListView::RowId task = Add(url, "满盘");
  const bool ended = RunToEnd();
  ::setrlimit(RLIMIT_FSIZE, &original);
  ASSERT_TRUE(ended);
  EXPECT_TEXT_EQ("合并失败", Status(task));
  EXPECT_FALSE(FileExists(save + "满盘.mp4"));
  for (size_t row = 0; row < stream->segmentNames.size(); ++row)
    EXPECT_TRUE(FileExists(context().TempDirectory() + SegmentFileName(static_cast<int>(row))));

  const size_t before = server.RequestCount();
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("任务完成", Status(task));
  EXPECT_EQ(server.RequestCount(), before + 2);  // URL check and playlist only
  EXPECT_TRUE(ProbeMedia(save + "满盘.mp4").has_value());
}

TEST_F(RoadTest, ATranscodeThatFailsOnAFullDiskKeepsTheMergedFile) {
  // The transcoder may write 50 KB per file, less than its output: a full
  // disk while it writes. With 8 segments FFmpeg still exits 0 and leaves
  // a cut file; with 16 it prints its closing statistics, then fails.
  InstallTranscoderScript("trap '' XFSZ\nulimit -f 100");
  struct Case {
    const char* fileName;
    int segments;
  };
  for (const Case& c : {Case{"满盘八", 8}, Case{"满盘十六", 16}}) {
    SCOPED_TRACE(c.segments);
    const std::string url = ServeRealStream({.segmentCount = c.segments});
    ASSERT_FALSE(url.empty());
    const ListView::RowId task = Add(url, c.fileName);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TEXT_EQ("转码失败", Status(task));
    // The merged file is the only copy of the media left: it stays whole.
    const std::string merged = ReadWholeFile(save + Text(c.fileName) + ".mp4").value_or("");
    EXPECT_EQ(merged.size(), JoinedStream().size());
    EXPECT_TRUE(merged == JoinedStream());
    EXPECT_FALSE(FileExists(save + Text(c.fileName) + "_已转码.mp4"));
  }
}

TEST_F(RoadTest, ASegmentMissingAtMergeTimeFailsTheMergeAndTheResumeFetchesIt) {
  const std::string url = ServeRealStream();
  ASSERT_FALSE(url.empty());
  // One worker fetches the rows in order: when the last one is asked for,
  // row 0's file is in place, and it goes (as when a second copy of the
  // program empties the segment directory).
  window().编辑框_线程数.SetText("1");
  const std::string last = "/hls/" + stream->segmentNames.back();
  server.Handle(last, [&](const RecordedRequest&) {
    DeleteFileAt(SegmentPath(0));
    HttpReply reply;
    reply.bodyFile = stream->segmentPaths.back();
    return reply;
  });
  const ListView::RowId task = Add(url, "缺段");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("合并失败", Status(task));
  EXPECT_FALSE(FileExists(save + "缺段.mp4"));
  EXPECT_FALSE(FileExists(JoiningPath(save + "缺段.mp4")));
  EXPECT_FALSE(FileExists(SegmentPath(0)));
  for (int row = 1; row < static_cast<int>(stream->segmentNames.size()); ++row)
    EXPECT_TRUE(FileExists(SegmentPath(row))) << row;

  const size_t before = server.RequestCount();
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("任务完成", Status(task));
  // The URL check, the playlist and the missing segment only.
  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), before + 3);
  EXPECT_EQ(requests.back().path(), "/hls/" + stream->segmentNames.front());
  const std::optional<MediaProbe> probe = ProbeMedia(save + "缺段.mp4");
  ASSERT_TRUE(probe.has_value());
  EXPECT_NEAR(probe->durationSeconds, stream->totalSeconds, 0.2);
}

TEST_F(RoadTest, ClosingWhileTheTranscoderReadsTheSegmentsKeepsThem) {
  constexpr int kRows = 40;
  constexpr int kHeld = 12;
  std::vector<std::string> bodies;
  for (int row = 0; row < kRows; ++row)
    bodies.push_back(MediaLikeBody(std::string(20000, 'a' + row % 26)));
  const std::string url = ServePlaylist("/index.m3u8", bodies);
  // Row kHeld fails at first, so the task waits for a resume with the other
  // segments kept.
  server.Serve("/seg/" + std::to_string(kHeld) + ".ts", HttpReply::Ok("", 404));
  const ListView::RowId task = Add(url, "关窗");
  ASSERT_TRUE(RunToEnd());
  ASSERT_TEXT_EQ("下载失败", Status(task));

  // Its file becomes a FIFO: the transcoder, which reads the segment files
  // where they lie, blocks on it until this test opens the other end, so
  // the window closes while the transcoder is known to be reading them.
  const Text held = SegmentPath(kHeld);
  ASSERT_EQ(0, ::mkfifo(ToUtf8(held).c_str(), 0600));
  window().按钮_开始任务.Click();
  const int writer = ::open(ToUtf8(held).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const Text word = Status(task);
  EXPECT_TRUE(word == "开始转码" || word == "正在转码") << ToUtf8(word);
  // Closing ends the transcoder and returns once the task runner stopped.
  harness.app().WindowDestroyed();
  ::close(writer);

  EXPECT_FALSE(FileExists(save + "关窗.mp4"));
  EXPECT_FALSE(FileExists(JoiningPath(save + "关窗.mp4")));
  EXPECT_FALSE(FileExists(save + "关窗_已转码.mp4"));
  for (int row = 0; row < kRows; ++row) EXPECT_TRUE(FileExists(SegmentPath(row))) << row;
}

TEST_F(RoadTest, TheTaskOfTheRunningTranscoderIsKnownUntilItExits) {
  // The transcoder waits at its start until this test lets it go.
  const Text gate = harness.dir() / "gate";
  ASSERT_EQ(0, ::mkfifo(ToUtf8(gate).c_str(), 0600));
  InstallTranscoderScript("read go < '" + ToUtf8(gate) + "'");
  ServePlaylist("/index.m3u8", {MediaLikeBody("not media"), MediaLikeBody("at all")});
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "标记");
  EXPECT_EQ(0u, context().shared.transcodingTask.load());
  window().按钮_开始任务.Click();
  // Opens once the transcoder has started and waits at the gate.
  const int writer = ::open(ToUtf8(gate).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(task, context().shared.transcodingTask.load());
  EXPECT_EQ(3, ::write(writer, "go\n", 3));
  ::close(writer);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(0u, context().shared.transcodingTask.load());
  EXPECT_TEXT_EQ("数据无效", Status(task));
}

TEST_F(RoadTest, ATaskWhoseTranscoderRunsCannotBeDeletedWhateverItsWord) {
  // The transcoder reports bad data (a word that is final, so deletable),
  // then waits at a gate while still running on the task's files.
  const Text gate = harness.dir() / "gate";
  ASSERT_EQ(0, ::mkfifo(ToUtf8(gate).c_str(), 0600));
  InstallTranscoderScript(std::string(kSystemFfmpeg) + " -i \"$4\" 2>&1\nread go < '" +
                          ToUtf8(gate) + "'");
  ServePlaylist("/index.m3u8", {MediaLikeBody("not media"), MediaLikeBody("at all")});
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "转码中");
  window().按钮_开始任务.Click();
  const int writer = ::open(ToUtf8(gate).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(WaitUntil([&] { return Status(task) == "数据无效"; })) << ToUtf8(Status(task));
  tasks().SetSelection(tasks().IndexOf(task));
  window().右键.Select(1);
  EXPECT_EQ(tasks().IndexOf(task), 0);
  EXPECT_EQ(harness.desktop().messageTexts(),
            std::vector<Text>{"只能删除执行完的任务或未执行的任务！"});
  EXPECT_EQ(3, ::write(writer, "go\n", 3));
  ::close(writer);
  ASSERT_TRUE(WaitForRunEnd());
  // Its files are where the task said, and now it may go.
  EXPECT_EQ(ReadWholeFile(save + "转码中.mp4"),
            MediaLikeBody("not media") + MediaLikeBody("at all"));
  tasks().SetSelection(tasks().IndexOf(task));
  window().右键.Select(1);
  EXPECT_EQ(tasks().IndexOf(task), -1);
}

AppHarness::Options WithoutTranscoder() {
  AppHarness::Options options;
  options.installTranscoder = false;
  return options;
}

class RoadWithoutTranscoderTest : public TaskFixture {
 protected:
  RoadWithoutTranscoderTest() : TaskFixture(WithoutTranscoder()) {}
};

TEST_F(RoadWithoutTranscoderTest, MissingTranscoderIsAFailedTranscode) {
  ServePlaylist("/index.m3u8", {MediaLikeBody("a"), MediaLikeBody("b")});
  const ListView::RowId task = Add(server.Url("/index.m3u8"), "无");
  ASSERT_TRUE(RunToEnd());
  EXPECT_TEXT_EQ("转码失败", Status(task));
  EXPECT_EQ(ReadWholeFile(save + "无.mp4"), MediaLikeBody("a") + MediaLikeBody("b"));
}
