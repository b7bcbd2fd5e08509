#pragma once

#include <string_view>
#include <vector>

#include "platform/text.h"

// Reading the transcoder's console output, one line at a time. Lines end in
// "\n" or, for the progress lines FFmpeg rewrites in place, in "\r";
// `TranscoderOutputReader` joins the pipe's reads into such lines, so where
// a read happens to cut the output never matters.

// What the transcoder's input report ("Input #0, ..." up to the output
// report) said about the files it reads.
struct TranscoderInputs {
  // Some input holds a stream of that kind (its "Stream #i:j...: Video:" or
  // "Audio:" line). A cover picture ("attached pic") is no video.
  bool video = false;
  bool audio = false;
  // The first input's duration as printed ("HH:MM:SS.cc", "N/A"); empty
  // when none was printed.
  Text durationText;
};

// What the parser keeps between lines. The owner keeps one for the life of
// the program and lets one transcoder run at a time use it; the parser only
// touches what it is given, from the thread that parses.
struct TranscoderOutputState {
  // The input's duration as printed, normally "HH:MM:SS.cc". Survives from
  // line to line and from run to run; emptied when a run reports
  // completion, replaced by the next "Duration: " line.
  Text durationText;
  // The last error word ("授权失败", "数据无效", "地址错误") that this run's
  // output produced; empty when there was none.
  Text errorWord;
  // This run's input report, and whether the lines now parsed belong to it.
  TranscoderInputs inputs;
  bool readingInputs = false;
};

// Readies the state for a new run: forgets the error word and the input
// report of the last run; the duration stays, as it always has between
// runs.
void BeginTranscoderRun(TranscoderOutputState& state);

// Parses one line (without its end, taken up to its first zero byte) and
// updates `state`. Returns the status words for the task, in the order they
// are to be written; the last one is what the task shows, and none means
// the status stays as it is. In order:
//  1. the first known phrase in the line (the banner "Copyright (c) 2000-"
//     year " the FFmpeg developers" of any year, then the error phrases)
//     gives a status word, and the rest of the line is ignored;
//  2. a "Duration: " line sets the duration: the text up to the next comma,
//     or the rest of the line (a value with its last hundredths digit
//     missing gets a random one); inside the input report the first one is
//     also the inputs' duration, and the stream lines there give the kinds
//     of stream the inputs hold;
//  3. a progress line ("frame=" ... "time=" ... " bitrate=") gives
//     "转码：" with the percentage, unless the duration gives 0 seconds;
//  4. the closing statistics ("other streams:" with text before "global")
//     give "转码完成" and empty the duration. The word is all they give: a
//     transcoder can still fail after them (a full disk while it writes
//     the end of its file), so nothing may be finished on them.
// Pure apart from the random digit; any thread.
std::vector<Text> ParseTranscoderLine(std::string_view line, TranscoderOutputState& state);

// The status a run that did not succeed leaves on its task: the error word
// its output produced, or "转码失败" when it produced none (the transcoder
// could not start, was killed or failed silently).
Text TranscodeFailureStatus(const TranscoderOutputState& state);
