#include "media/result_check.h"

#include <gtest/gtest.h>

#include "support/gbk_text.h"

namespace {

SegmentPlan Plan(int mainRows, int audioRows, double seconds, bool gapAtEnd = false) {
  SegmentPlan plan;
  for (int i = 0; i < mainRows + audioRows; ++i) {
    PlannedSegment segment;
    segment.address = "http://127.0.0.1/" + DecimalText(i);
    segment.seconds = seconds;
    if (i >= mainRows) segment.track = SegmentTrack::kAudio;
    plan.segments.push_back(segment);
  }
  if (gapAtEnd) plan.segments.back().gap = true;
  return plan;
}

Mp4Track Track(Mp4Track::Kind kind, double media, double presented) {
  Mp4Track track;
  track.kind = kind;
  track.mediaSeconds = media;
  track.presentedSeconds = presented;
  return track;
}

constexpr auto kVideo = Mp4Track::Kind::kVideo;
constexpr auto kAudio = Mp4Track::Kind::kAudio;

TEST(ResultCheck, WordTable) {
  const TranscoderInputs both{.video = true, .audio = true, .durationText = "00:00:30.00"};
  struct Case {
    const char* name;
    SegmentPlan plan;
    TranscoderInputs inputs;
    std::vector<Mp4Track> tracks;
    const char* word;
  };
  const Case cases[] = {
      {"whole",
       Plan(10, 0, 6.0),
       both,
       {Track(kVideo, 60, 60), Track(kAudio, 60.02, 60)},
       "任务完成"},
      // Audio priming hidden by an edit list: the media is whole.
      {"priming",
       Plan(10, 0, 6.0),
       both,
       {Track(kVideo, 60, 60), Track(kAudio, 60, 59.95)},
       "任务完成"},
      {"5.5 s short of 600 (within 1 %), audio missing",
       Plan(100, 0, 6.0),
       both,
       {Track(kVideo, 594.5, 594.5)},
       "视频不完整(缺音频)"},
      {"half a second short",
       Plan(2, 0, 2.0),
       both,
       {Track(kVideo, 3.5, 3.5), Track(kAudio, 3.5, 3.5)},
       "任务完成"},
      {"a segment short",
       Plan(10, 0, 6.0),
       both,
       {Track(kVideo, 54, 54), Track(kAudio, 60, 60)},
       "视频不完整(缺6.0秒)"},
      {"longer than listed",
       Plan(10, 0, 6.0),
       both,
       {Track(kVideo, 70, 70), Track(kAudio, 70, 70)},
       "任务完成"},
      {"gap left out",
       Plan(11, 0, 6.0, true),
       both,
       {Track(kVideo, 60, 60), Track(kAudio, 60, 60)},
       "完成(有缺失)"},
      {"separate audio short",
       Plan(10, 10, 6.0),
       both,
       {Track(kVideo, 60, 60), Track(kAudio, 50, 50)},
       "视频不完整(缺10.0秒)"},
      {"no video", Plan(10, 0, 6.0), both, {Track(kAudio, 60, 60)}, "视频不完整(缺视频)"},
      {"pattern rows: the printed duration",
       Plan(3, 0, 0),
       both,
       {Track(kVideo, 20, 20), Track(kAudio, 30, 30)},
       "视频不完整(缺10.0秒)"},
      {"pattern rows, no duration printed",
       Plan(3, 0, 0),
       {.video = true, .audio = false, .durationText = "N/A"},
       {Track(kVideo, 2, 2)},
       "任务完成"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mp4Movie movie;
    movie.tracks = c.tracks;
    EXPECT_TEXT_EQ(c.word,
                   ResultWord(c.plan, CompareResult(movie, ExpectedResultOf(c.plan, c.inputs))));
  }
  EXPECT_TEXT_EQ("视频不完整", ResultWord(Plan(1, 0, 1), CompareResult(std::nullopt, {})));
}

}  // namespace
