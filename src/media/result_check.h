#pragma once

#include <optional>

#include "download/segment_plan.h"
#include "media/mp4_movie.h"
#include "media/transcoder_output.h"
#include "platform/text.h"

// The last step of a task: the MP4 the transcoder wrote is compared with
// what was asked for before the task is called finished. Each track must
// last as long as the segments merged into it say (the playlist's
// durations, gaps left out), and every kind of stream the transcoder read
// (video, audio) must be in it. Real encoders do not match the playlist to
// the frame, so a track passes when it falls short by at most
// DurationTolerance: the encoder's priming samples at the start of the
// audio, and a last segment whose listed duration is rounded up, take far
// less than that. A track longer than listed passes: nothing is missing.

// What the result of a task should hold.
struct ExpectedResult {
  // Seconds of the tracks made from the main segments, and of those made
  // from the separate audio segments; nothing when not known (segments
  // without durations, and no usable duration from the transcoder).
  std::optional<double> mainSeconds;
  std::optional<double> audioSeconds;
  bool separateAudio = false;  // audio tracks come from the audio segments
  // Kinds of stream the transcoder's inputs held.
  bool video = false;
  bool audio = false;
};

// From the plan: per track the sum of the durations of the segments that
// were merged. Where the segments carry no durations (pattern matches of a
// text that is not a playlist), the input duration the transcoder printed.
ExpectedResult ExpectedResultOf(const SegmentPlan& plan, const TranscoderInputs& inputs);

// How far short a track may fall of its expected duration: half a second,
// or 1 % of a longer programme.
double DurationTolerance(double expectedSeconds);

// What the result lacks; nothing lacking when all is false and 0.
struct ResultShortfall {
  bool unreadable = false;  // the movie box could not be read
  bool videoMissing = false;
  bool audioMissing = false;
  // The most any track falls short by, when beyond the tolerance; else 0.
  double missingSeconds = 0;
  bool Any() const { return unreadable || videoMissing || audioMissing || missingSeconds > 0; }
};

// Compares the movie (nothing: it could not be read) with the expectation.
// Pure; any thread.
ResultShortfall CompareResult(const std::optional<Mp4Movie>& movie, const ExpectedResult& expected);

// The task's last word: "任务完成" ("完成(有缺失)" when the playlist lists
// gaps) for a result that lacks nothing; otherwise "视频不完整" followed by
// what is missing in brackets: "(缺音频)", "(缺视频)", "(缺2.0秒)"...
Text ResultWord(const SegmentPlan& plan, const ResultShortfall& shortfall);

// Reads the MP4 at `path` (its movie box only) and gives its word as above.
Text CheckResult(const Text& path, const SegmentPlan& plan, const TranscoderInputs& inputs);
