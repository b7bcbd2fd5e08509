// The transcoder's real output, as Debian's FFmpeg writes it for each case
// the program recognises, fed to the reader cut at every byte: the words and
// figures must not depend on where the pipe's reads fall.

#include "media/transcoder_output_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/progress_text.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "support/gbk_text.h"
#include "support/hls_stream.h"
#include "support/temp_dir.h"
#include "support/test_http_server.h"

namespace {

using testing_support::HttpReply;
using testing_support::TestHttpServer;

// Everything FFmpeg printed for these arguments, in one piece.
std::string FfmpegOutput(const Text& arguments) {
  ChildProcess child;
  EXPECT_TRUE(child.Start("/usr/bin/ffmpeg " + arguments));
  std::string output;
  child.ReadUntilExit(4096, [&](std::string_view chunk) { output.append(chunk); });
  return output;
}

Text Quoted(const Text& path) { return "\"" + path + "\""; }

// What the reader made of the output, fed in these pieces.
struct Reading {
  std::vector<Text> statuses;
  Text durationText;
  Text errorWord;
  bool operator==(const Reading&) const = default;
};

Reading Read(const std::vector<std::string_view>& pieces) {
  TranscoderOutputState state;
  BeginTranscoderRun(state);
  Reading reading;
  {
    TranscoderOutputReader reader(state);
    for (std::string_view piece : pieces)
      for (Text& word : reader.Feed(piece)) reading.statuses.push_back(std::move(word));
    for (Text& word : reader.Finish()) reading.statuses.push_back(std::move(word));
  }
  reading.durationText = state.durationText;
  reading.errorWord = state.errorWord;
  return reading;
}

std::string Describe(const Reading& reading) {
  std::string text = "duration '" + ToUtf8(reading.durationText) + "', error '" +
                     ToUtf8(reading.errorWord) + "', words:";
  for (const Text& word : reading.statuses) text += " " + ToUtf8(word);
  return text;
}

// Every cut in two, and cuts in three with the second cut close behind the
// first (both in one line) or a read's length away.
void ExpectTheSameReadingWhereverCut(std::string_view output, const Reading& whole) {
  for (size_t i = 0; i <= output.size(); ++i) {
    const Reading two = Read({output.substr(0, i), output.substr(i)});
    ASSERT_TRUE(two == whole) << "cut at " << i << ": " << Describe(two);
    for (size_t gap : {size_t{1}, size_t{7}, size_t{60}, size_t{1023}}) {
      const size_t j = std::min(output.size(), i + gap);
      const Reading three = Read({output.substr(0, i), output.substr(i, j - i), output.substr(j)});
      ASSERT_TRUE(three == whole) << "cut at " << i << " and " << j << ": " << Describe(three);
    }
  }
}

bool IsProgress(const Text& word) { return word.starts_with("转码：") && word.ends_with("%"); }

TEST(TranscoderOutputReader, TheRealOutputOfEachCaseReadsTheSameWhereverItIsCut) {
  TempDir dir;
  std::optional<HlsStream> stream = GenerateHlsStream(dir / "stream", {.segmentCount = 3});
  ASSERT_TRUE(stream);
  std::string joined;
  for (const Text& path : stream->segmentPaths) joined += ReadWholeFile(path).value_or("");
  ASSERT_TRUE(WriteWholeFile(dir / "joined.mp4", joined));
  std::string garbage;
  for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 251));
  ASSERT_TRUE(WriteWholeFile(dir / "garbage.mp4", garbage));
  TestHttpServer server;
  server.Serve("/locked.ts", HttpReply::Ok("no", 401));

  auto transcode = [&](const Text& input) {
    return "-threads 0 -i " + input + " -c copy -y -bsf:a aac_adtstoasc " + Quoted(dir / "out.mp4");
  };
  struct Case {
    const char* what;
    std::string output;
    const char* errorWord;  // also the last word
  };
  const Case cases[] = {
      {"bad data", FfmpegOutput(transcode(Quoted(dir / "garbage.mp4"))), "数据无效"},
      {"missing file", FfmpegOutput(transcode(Quoted(dir / "absent.mp4"))), "地址错误"},
      {"404", FfmpegOutput(transcode(Text(server.Url("/absent.ts")))), "数据无效"},
      {"401", FfmpegOutput(transcode(Text(server.Url("/locked.ts")))), "授权失败"},
      // A resolver's message that this machine cannot be made to print
      // without looking up a name, written as FFmpeg would.
      {"name does not resolve",
       "ffmpeg version 5.1.9 Copyright (c) 2000-2026 the FFmpeg developers\n"
       "[tcp @ 0x5580a1c0] Failed to resolve hostname media.invalid: The name does not "
       "resolve for the supplied parameters\nhttp://media.invalid/a.ts: Input/output error\n",
       "数据无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading whole = Read({c.output});
    ASSERT_FALSE(whole.statuses.empty()) << c.output;
    EXPECT_TEXT_EQ("正在转码", whole.statuses.front());
    EXPECT_TEXT_EQ(c.errorWord, whole.statuses.back()) << c.output;
    EXPECT_TEXT_EQ(c.errorWord, whole.errorWord);
    ExpectTheSameReadingWhereverCut(c.output, whole);
  }

  // A whole run: the duration line, progress lines ending in "\r" and the
  // closing statistics.
  const std::string success = FfmpegOutput(transcode(Quoted(dir / "joined.mp4")));
  TranscoderOutputState state;
  std::vector<Text> words;
  Text duration;
  {
    TranscoderOutputReader reader(state);
    size_t begin = 0;
    // Line by line, to see the duration before completion empties it.
    for (size_t end; (end = success.find_first_of("\r\n", begin)) != std::string::npos;
         begin = end + 1) {
      for (Text& word : reader.Feed(std::string_view(success).substr(begin, end + 1 - begin)))
        words.push_back(std::move(word));
      if (!state.durationText.empty()) duration = state.durationText;
    }
    for (Text& word : reader.Feed(std::string_view(success).substr(begin)))
      words.push_back(std::move(word));
    for (Text& word : reader.Finish()) words.push_back(std::move(word));
  }
  EXPECT_NEAR(stream->totalSeconds, TimestampSeconds(duration), 0.2) << ToUtf8(duration);
  ASSERT_GE(words.size(), 3u) << success;
  EXPECT_TEXT_EQ("正在转码", words.front());
  EXPECT_TRUE(std::any_of(words.begin(), words.end(), IsProgress)) << success;
  EXPECT_TEXT_EQ("转码完成", words.back());
  const Reading whole = Read({success});
  EXPECT_TRUE(whole.statuses == words);
  EXPECT_TRUE(whole.errorWord.empty());
  ExpectTheSameReadingWhereverCut(success, whole);
}

TEST(TranscoderOutputReader, ALineWithoutAnEndIsReadWhenTheOutputEndsOrGrowsTooLong) {
  TranscoderOutputState state;
  TranscoderOutputReader reader(state);
  EXPECT_TRUE(
      reader
          .Feed(
              "  Duration: 00:00:08.00, start: 0.0\r\nframe=  1 time=00:00:02.00 bitrate=1kbits/s")
          .empty());
  std::vector<Text> last = reader.Finish();
  ASSERT_EQ(1u, last.size());
  EXPECT_TEXT_EQ("转码：25%", last[0]);

  // Output that never ends a line is not held without bound: it is read
  // once it grows long.
  const std::string endless = std::string(63 * 1024, 'x') +
                              " Invalid data found when processing input" +
                              std::string(2 * 1024, 'y');
  std::vector<Text> words = reader.Feed(endless);
  ASSERT_EQ(1u, words.size());
  EXPECT_TEXT_EQ("数据无效", words[0]);
}

}  // namespace
