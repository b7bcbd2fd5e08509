/*
 * Tests for the line parser: ParseTranscoderLine reads one line of the transcoder's output into a
 * TranscoderOutputState and returns the status words that line produces, while the state carries
 * the duration, the run's error word and the input report from line to line. Because that state is
 * shared, the order of calls matters: BeginTranscoderRun resets it for a run, each line may read
 * or change what earlier lines left, and TranscodeFailureStatus reads the result at the end. The
 * table test seeds only the duration and checks one line at a time, and the later tests feed
 * sequences of lines to follow state across a whole run.
 */
#include "media/transcoder_output.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "support/gbk_text.h"

namespace {

using namespace std::string_view_literals;

// A banner line with a build suffix and a current year; the table expects it to yield the starting
// word 正在转码.
constexpr std::string_view kBanner =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers";
// The closing statistics line; with a duration of 00:00:08.00 already held, the table expects 转码完成
// and an emptied duration.
constexpr std::string_view kCompletion =
    "video:162kB audio:63kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
    "2.58%";

// durationBefore seeds state.durationText before the line is parsed, and durationAfter is what it
// must hold afterwards, so an empty durationAfter means the line cleared the duration or never set
// one; statuses lists the expected words in order.
struct LineCase {
  const char* what;
  std::string_view durationBefore;
  std::string_view line;
  std::vector<const char*> statuses;
  std::string_view durationAfter;
};

TEST(TranscoderOutput, LineTable) {
  // The cases pin details that are easy to break: a banner whose year has only two digits yields
  // nothing, when several error phrases match the word is chosen by table order rather than
  // position, and an error stops the line from being read for a duration.
  const LineCase cases[] = {
      {"banner of this year", "", kBanner, {"正在转码"}, ""},
      {"banner of the old build",
       "",
       "ffmpeg version 3.0 Copyright (c) 2000-2016 the FFmpeg developers",
       {"正在转码"},
       ""},
      {"banner without a year", "", "Copyright (c) 2000-20 the FFmpeg developers", {}, ""},
      {"401", "", "Server returned 401 Unauthorized (authorization failed)", {"授权失败"}, ""},
      {"name does not resolve",
       "",
       "Failed to resolve hostname x: The name does not resolve for the supplied parameters",
       {"数据无效"},
       ""},
      {"invalid data", "", "x.mp4: Invalid data found when processing input", {"数据无效"}, ""},
      {"404", "", "[http @ 0x55d0] HTTP error 404 Not Found", {"数据无效"}, ""},
      {"missing file", "", "x.mp4: No such file or directory", {"地址错误"}, ""},
      {"phrases by table order, not by place",
       "",
       "No such file or directory; Server returned 401 Unauthorized (authorization failed)",
       {"授权失败"},
       ""},
      {"an error ends the line's parsing",
       "",
       "Invalid data found when processing input  Duration: 00:00:05.00, start: 0",
       {"数据无效"},
       ""},
      {"whole duration",
       "",
       "  Duration: 00:01:02.50, start: 0.000000, bitrate: 1000 kb/s",
       {},
       "00:01:02.50"},
      {"duration N/A stays",
       "00:00:09.00",
       "  Duration: N/A, start: 0.000000, bitrate: N/A",
       {},
       "N/A"},
      {"a duration without a comma is the rest of the line",
       "",
       "  Duration: 00:00:04.02",
       {},
       "00:00:04.02"},
      {"a line that only mentions start keeps the duration",
       "00:00:10.00",
       "00:00:20.00, start: 0",
       {},
       "00:00:10.00"},
      {"progress",
       "00:01:40.00",
       "frame=   10 fps=0.0 q=-1.0 size=       1kB time=00:00:25.00 bitrate=  10.0kbits/s",
       {"转码：25%"},
       "00:01:40.00"},
      {"progress without a time",
       "00:01:40.00",
       "frame=   10 time=bitrate=  10.0kbits/s",
       {},
       "00:01:40.00"},
      {"progress with no duration", "", "frame=  10 time=00:00:01.00 bitrate=1kbits/s", {}, ""},
      {"progress with duration N/A",
       "N/A",
       "frame=  10 time=00:00:01.00 bitrate=1kbits/s",
       {},
       "N/A"},
      {"completion", "00:00:08.00", kCompletion, {"转码完成"}, ""},
      {"other streams: directly followed by global",
       "00:00:08.00",
       "other streams:global headers",
       {},
       "00:00:08.00"},
      {"the line ends at its first zero byte",
       "",
       "  Duration: 00:00:01.00, start: 0\0other streams:0kB global"sv,
       {},
       "00:00:01.00"},
  };
  // Each case gets a fresh state, so no word or duration from an earlier case can leak in.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    TranscoderOutputState state;
    state.durationText = c.durationBefore;
    std::vector<Text> statuses = ParseTranscoderLine(c.line, state);
    // Checking the count first keeps the indexed comparisons below in range.
    ASSERT_EQ(c.statuses.size(), statuses.size());
    for (size_t i = 0; i < c.statuses.size(); ++i) EXPECT_TEXT_EQ(c.statuses[i], statuses[i]);
    EXPECT_TEXT_EQ(c.durationAfter, state.durationText);
  }
}

// "00:01:02.5" is 10 characters; the parser is expected to add one more digit whose value is not
// fixed, so the test checks only the length, the prefix and that the digit lies between 0 and 9.
TEST(TranscoderOutput, ADurationCutAfterItsFirstHundredthsDigitGetsARandomSecond) {
  TranscoderOutputState state;
  ParseTranscoderLine("  Duration: 00:01:02.5", state);
  ASSERT_EQ(11u, state.durationText.size());
  EXPECT_EQ("00:01:02.5", state.durationText.substr(0, 10));
  EXPECT_TRUE(state.durationText[10] >= '0' && state.durationText[10] <= '9');
}

TEST(TranscoderOutput, ARunRemembersItsErrorWordUntilTheNextRun) {
  TranscoderOutputState state;
  state.durationText = "00:00:08.00";
  BeginTranscoderRun(state);
  // With no output parsed since BeginTranscoderRun, the failure status is the generic 转码失败.
  EXPECT_TEXT_EQ("转码失败", TranscodeFailureStatus(state));  // no output at all

  ParseTranscoderLine("x.mp4: No such file or directory", state);
  ParseTranscoderLine("frame=  50 time=00:00:02.00 bitrate=1.0kbits/s", state);
  // A progress line after the error leaves the error word in place.
  EXPECT_TEXT_EQ("地址错误", TranscodeFailureStatus(state));  // progress does not hide it
  // The closing statistics do not make a run good: only its exit can.
  ParseTranscoderLine(kCompletion, state);
  EXPECT_TEXT_EQ("地址错误", TranscodeFailureStatus(state));

  // BeginTranscoderRun clears the error word but keeps the duration: 00:00:09.00 is still there
  // afterwards.
  state.durationText = "00:00:09.00";  // left by a run that did not complete
  BeginTranscoderRun(state);
  EXPECT_TEXT_EQ("转码失败", TranscodeFailureStatus(state));
  EXPECT_TEXT_EQ("00:00:09.00", state.durationText);
}

}  // namespace

namespace {

// The input report sets the video and audio flags and the duration only from Input sections:
// streams under Output are not counted, with two inputs the duration of Input #0 (8 s) wins over
// Input #1 (7 s), an attached picture does not count as video, and a report with no Duration line
// leaves the duration empty.
TEST(TranscoderOutput, TheInputReportGivesTheKindsAndDurationOfTheInputs) {
  struct Case {
    const char* name;
    std::vector<std::string_view> lines;
    bool video;
    bool audio;
    const char* duration;
  };
  const Case cases[] = {
      {"video and audio",
       {"Input #0, mpegts, from 'a.mp4':", "  Duration: 00:00:06.00, start: 1.4, bitrate: 300 kb/s",
        "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p",
        "  Stream #0:1[0x101](und): Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz"},
       true,
       true,
       "00:00:06.00"},
      // The output report lists the streams again: they are not inputs.
      {"audio in the output only",
       {"Input #0, mpegts, from 'a.mp4':", "  Duration: 00:00:04.00, start: 1.4, bitrate: 1 kb/s",
        "  Stream #0:0[0x100]: Video: h264 (High), yuv420p", "Output #0, mp4, to 'b.mp4':",
        "  Duration: 00:00:09.00, start: 0, bitrate: 1 kb/s", "  Stream #0:1: Audio: aac (LC)"},
       true,
       false,
       "00:00:04.00"},
      {"two inputs",
       {"Input #0, mpegts, from 'v.mp4':", "  Duration: 00:00:08.00, start: 0, bitrate: 1 kb/s",
        "  Stream #0:0: Video: h264",
        "Input #1, aac, from 'a.mp4':", "  Duration: 00:00:07.00, bitrate: 1 kb/s",
        "  Stream #1:0: Audio: aac (LC)", "Stream mapping:", "  Stream #0:0 -> #0:0 (copy)"},
       true,
       true,
       "00:00:08.00"},
      {"a cover picture is no video",
       {"Input #0, mp3, from 'a.mp3':", "  Stream #0:0: Audio: mp3, 44100 Hz",
        "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p, 500x500 (attached pic)"},
       false,
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TranscoderOutputState state;
    // Both flags start out true, so a false result proves that BeginTranscoderRun reset them
    // rather than that they were never set.
    state.inputs.video = state.inputs.audio = true;  // left from the run before
    BeginTranscoderRun(state);
    for (std::string_view line : c.lines) ParseTranscoderLine(line, state);
    EXPECT_EQ(state.inputs.video, c.video);
    EXPECT_EQ(state.inputs.audio, c.audio);
    EXPECT_EQ(state.inputs.durationText, c.duration);
  }
}

}  // namespace
