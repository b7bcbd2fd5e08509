// The transcoder's real output, read through the process layer in chunks of
// at most 1023 bytes and parsed line by line as the task runner does.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/complete_mp4.h"
#include "media/progress_text.h"
#include "media/transcode_command.h"
#include "media/transcoder_output.h"
#include "media/transcoder_output_reader.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "support/gbk_text.h"
#include "support/hls_stream.h"
#include "support/temp_dir.h"

namespace {

// A program directory whose data/M3U8.exe is Debian's FFmpeg.
Text InstallTranscoder(const TempDir& dir) {
  // The blank and the non-ASCII characters in the directory name check that the transcoder's path
  // is quoted when it is put on the command line.
  Text program = dir / "程序 目录";
  EXPECT_TRUE(MakeDirectoryPath(program + "/data/"));
  // The system FFmpeg is linked in at exactly the path TranscoderPath derives, so the command line
  // that is built runs the real transcoder; symlink returns 0 on success.
  EXPECT_EQ(0, ::symlink("/usr/bin/ffmpeg", ToUtf8(TranscoderPath(program)).c_str()));
  return program;
}

struct Parsed {
  TranscoderOutputState state;
  std::vector<Text> statuses;
  Text lastDuration;  // the duration as it stood before completion emptied it
};

// The duration is saved before the new words are appended, so the last non-empty duration survives
// after completion has emptied the state.
void Keep(std::vector<Text> words, Parsed& parsed) {
  if (!parsed.state.durationText.empty()) parsed.lastDuration = parsed.state.durationText;
  for (Text& status : words) parsed.statuses.push_back(std::move(status));
}

struct TranscodeRun {
  bool started = false;
  ExitStatus exit;
  Parsed live;  // as the reads fell
};

// BeginTranscoderRun must run before the reader is built on the state; after the process exits,
// Finish reads any last line that had no line end.
TranscodeRun Transcode(const Text& program, const Text& saveLocation, const Text& fileName) {
  TranscodeRun run;
  BeginTranscoderRun(run.live.state);
  TranscoderOutputReader reader(run.live.state);
  ChildProcess child;
  run.started = child.Start(TranscodeCommandLine(TranscoderPath(program), saveLocation, fileName));
  run.exit = child.ReadUntilExit(1023, [&](std::string_view chunk) {
    // This checks that the process layer never delivers more than the requested 1023 bytes in one
    // read.
    EXPECT_LE(chunk.size(), 1023u);
    Keep(reader.Feed(chunk), run.live);
  });
  Keep(reader.Finish(), run.live);
  return run;
}

bool HasProgress(const std::vector<Text>& statuses) {
  for (const Text& status : statuses)
    if (status.starts_with("转码：") && status.ends_with("%")) return true;
  return false;
}

TEST(TranscoderRun, JoinedSegmentsBecomeAnMp4WithProgressAndCompletion) {
  TempDir dir;
  Text program = InstallTranscoder(dir);
  std::optional<HlsStream> stream = GenerateHlsStream(dir / "stream", {.segmentCount = 4});
  ASSERT_TRUE(stream);
  // The trailing "/" is needed because the command line joins the save location and the file name
  // directly.
  Text save = dir / "存 盘/";
  ASSERT_TRUE(MakeDirectoryPath(save));
  std::string joined;
  // The segments are joined byte for byte into one input named as an .mp4.
  for (const Text& path : stream->segmentPaths) joined += ReadWholeFile(path).value_or("");
  ASSERT_TRUE(WriteWholeFile(save + "第 一集.mp4", joined));

  TranscodeRun run = Transcode(program, save, "第 一集");
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(run.exit.Succeeded());
  const Parsed& lines = run.live;
  ASSERT_FALSE(lines.statuses.empty());
  EXPECT_TEXT_EQ("正在转码", lines.statuses.front());
  EXPECT_NEAR(stream->totalSeconds, TimestampSeconds(lines.lastDuration), 0.2)
      << ToUtf8(lines.lastDuration);
  EXPECT_TRUE(HasProgress(lines.statuses));
  EXPECT_TEXT_EQ("转码完成", lines.statuses.back());
  // After a successful run, the duration has been emptied by completion and no error word is left.
  EXPECT_TRUE(lines.state.durationText.empty());
  EXPECT_TRUE(lines.state.errorWord.empty());

  const Text output = TranscodedOutputPath(save, "第 一集");
  std::optional<MediaProbe> probe = ProbeMedia(output);
  ASSERT_TRUE(probe);
  EXPECT_EQ(1, probe->videoStreams);
  EXPECT_EQ(1, probe->audioStreams);
  EXPECT_NEAR(stream->totalSeconds, probe->durationSeconds, 0.2);

  // The file FFmpeg wrote is whole; the same file cut anywhere is not.
  EXPECT_TRUE(IsCompleteMp4(output));
  const std::string bytes = ReadWholeFile(output).value_or("");
  // More than 1000 bytes guarantees that the five cuts below are distinct and lie inside the file:
  // one byte short, eight short, half, 40 and 8.
  ASSERT_GT(bytes.size(), 1000u);
  for (size_t cut : {bytes.size() - 1, bytes.size() - 8, bytes.size() / 2, size_t{40}, size_t{8}}) {
    SCOPED_TRACE(cut);
    const Text truncated = dir / "cut.mp4";
    ASSERT_TRUE(WriteWholeFile(truncated, std::string_view(bytes).substr(0, cut)));
    EXPECT_FALSE(IsCompleteMp4(truncated));
  }
}

TEST(TranscoderRun, FailuresLeaveTheirWord) {
  TempDir dir;
  Text program = InstallTranscoder(dir);
  Text save = dir / "save/";
  ASSERT_TRUE(MakeDirectoryPath(save));
  std::string garbage;
  // The bytes cycle through the values 0 to 250 and form no valid media, so the transcoder is
  // expected to report 数据无效.
  for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 251));
  ASSERT_TRUE(WriteWholeFile(save + "garbage.mp4", garbage));

  struct Case {
    const char* fileName;
    const char* status;
  };
  // garbage.mp4 exists but holds invalid bytes, while missing.mp4 was never written.
  for (const Case& c : {Case{"garbage", "数据无效"}, Case{"missing", "地址错误"}}) {
    SCOPED_TRACE(c.fileName);
    TranscodeRun run = Transcode(program, save, c.fileName);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.exit.Succeeded());
    EXPECT_FALSE(IsCompleteMp4(TranscodedOutputPath(save, c.fileName)));

    const Parsed& lines = run.live;
    ASSERT_FALSE(lines.statuses.empty());
    EXPECT_TEXT_EQ(c.status, lines.statuses.back());
    EXPECT_TEXT_EQ(c.status, TranscodeFailureStatus(lines.state));
  }

  // No transcoder is installed under this directory, so Start fails, nothing is parsed, and the
  // failure status stays the generic word.
  TranscodeRun absent = Transcode(dir / "nowhere", save, "garbage");
  EXPECT_FALSE(absent.started);
  EXPECT_TRUE(absent.live.statuses.empty());
  EXPECT_TEXT_EQ("转码失败", TranscodeFailureStatus(absent.live.state));
}

}  // namespace
