/*
 * Checks a finished MP4 against what the task's plan promised and turns the outcome into the
 * task's last status word. ExpectedResultOf works out the expected seconds for each track from the
 * plan's segment durations, and the stream kinds from the transcoder's report. CompareResult
 * measures the movie's tracks against those figures. ResultWord then formats any shortfall, and
 * CheckResult chains the three steps over the movie read from `path`.
 */
#include "media/result_check.h"

#include <algorithm>
#include <cstdio>

#include "media/progress_text.h"
#include "tasks/task_status.h"

namespace {

// The sum of the durations of a track's merged segments; nothing when a
// segment has none, or the track has no segment.
std::optional<double> ListedSeconds(const SegmentPlan& plan, SegmentTrack track) {
  double sum = 0;
  bool any = false;
  for (const PlannedSegment& segment : plan.segments) {
    if (segment.track != track || segment.gap) continue;
    // A single segment without a positive duration makes the whole sum unknown, so the check is
    // skipped rather than run against a total that is too small.
    if (segment.seconds <= 0) return std::nullopt;
    sum += segment.seconds;
    any = true;
  }
  if (!any) return std::nullopt;
  return sum;
}

Text OneDecimal(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

ExpectedResult ExpectedResultOf(const SegmentPlan& plan, const TranscoderInputs& inputs) {
  ExpectedResult expected;
  expected.separateAudio = plan.HasSeparateAudio();
  expected.mainSeconds = ListedSeconds(plan, SegmentTrack::kMain);
  if (expected.separateAudio) expected.audioSeconds = ListedSeconds(plan, SegmentTrack::kAudio);
  // The printed duration covers every input, so it is used only when there is no separate audio
  // track to share it with.
  if (!expected.mainSeconds && !expected.separateAudio) {
    const double printed = TimestampSeconds(inputs.durationText);
    if (printed > 0) expected.mainSeconds = printed;
  }
  expected.video = inputs.video;
  expected.audio = inputs.audio;
  return expected;
}

// Example: 30 s expected gives max(0.5, 0.3) = 0.5 s; 200 s expected gives 2 s.
double DurationTolerance(double expectedSeconds) { return std::max(0.5, expectedSeconds * 0.01); }

ResultShortfall CompareResult(const std::optional<Mp4Movie>& movie,
                              const ExpectedResult& expected) {
  ResultShortfall shortfall;
  if (!movie) {
    shortfall.unreadable = true;
    return shortfall;
  }
  bool video = false, audio = false;
  for (const Mp4Track& track : movie->tracks) {
    if (track.kind == Mp4Track::Kind::kOther) continue;
    const bool isAudio = track.kind == Mp4Track::Kind::kAudio;
    (isAudio ? audio : video) = true;
    // Audio tracks are measured against the audio segments only when those are separate; otherwise
    // every track is measured against the main duration.
    const std::optional<double>& wanted =
        isAudio && expected.separateAudio ? expected.audioSeconds : expected.mainSeconds;
    if (!wanted) continue;
    // Example: wanted 120 s and the track has 118.5 s, so missing is 1.5, which is above the 1.2 s
    // tolerance and gets recorded.
    const double missing = *wanted - track.Seconds();
    if (missing > DurationTolerance(*wanted))
      shortfall.missingSeconds = std::max(shortfall.missingSeconds, missing);
  }
  shortfall.videoMissing = expected.video && !video;
  shortfall.audioMissing = expected.audio && !audio;
  return shortfall;
}

Text ResultWord(const SegmentPlan& plan, const ResultShortfall& shortfall) {
  if (!shortfall.Any())
    return plan.HasGaps() ? task_status::kFinishedWithGaps : task_status::kFinished;
  Text missing;
  auto add = [&missing](const Text& part) { missing += (missing.empty() ? "" : " ") + part; };
  if (shortfall.videoMissing) add("缺视频");
  if (shortfall.audioMissing) add("缺音频");
  if (shortfall.missingSeconds > 0) add("缺" + OneDecimal(shortfall.missingSeconds) + "秒");
  // Reached when the movie was unreadable and nothing else was noted: the bare word, with no
  // brackets.
  if (missing.empty()) return task_status::kIncomplete;
  return task_status::kIncomplete + "(" + missing + ")";
}

Text CheckResult(const Text& path, const SegmentPlan& plan, const TranscoderInputs& inputs) {
  return ResultWord(plan, CompareResult(ReadMp4Movie(path), ExpectedResultOf(plan, inputs)));
}
