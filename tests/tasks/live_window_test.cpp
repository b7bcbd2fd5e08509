#include "tasks/live_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A media playlist of a live window: segment i is "s<i>.ts".
std::string Window(int first, int count, const std::string& extra = "",
                   const std::string& beforeSegment = "", int atSegment = -1) {
  std::string text =
      "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n" +
      extra;
  for (int i = first; i < first + count; ++i) {
    if (i == atSegment) text += beforeSegment;
    text += "#EXTINF:2,\ns" + std::to_string(i) + ".ts\n";
  }
  return text;
}

struct Taken {
  std::vector<std::int64_t> sequences;
  std::vector<int> periods;
};

Taken TakeFrom(LiveWindow& window, SegmentPlan& tables, const std::string& text,
               const Text& pattern = "//[^\\s]*") {
  RegexObject regex;
  regex.Create(pattern);
  HlsPlaylist playlist = ReadHlsPlaylist(text);
  const LiveWindow::Taken taken = window.Take(playlist, "http://127.0.0.1/live/", regex, tables);
  EXPECT_EQ(playlist.segments.size(), ReadHlsPlaylist(text).segments.size());
  Taken result;
  for (const LiveWindow::NewSegment& s : taken.segments) {
    result.sequences.push_back(s.sequence);
    result.periods.push_back(s.segment.period);
    EXPECT_EQ(s.segment.address, "http://127.0.0.1/live/s" + std::to_string(s.sequence) + ".ts");
  }
  return result;
}

// Segments are new by media sequence number: a load adds those above the
// highest seen, whatever the window dropped or repeated.
TEST(LiveWindowTest, NewSegmentsAreTheOnesNumberedAboveTheLastSeen) {
  const struct {
    const char* name;
    std::vector<std::string> loads;
    std::vector<std::vector<std::int64_t>> added;
  } cases[] = {
      {"advancing", {Window(10, 3), Window(11, 3), Window(13, 3)}, {{10, 11, 12}, {13}, {14, 15}}},
      {"unchanged", {Window(5, 2), Window(5, 2)}, {{5, 6}, {}}},
      {"jumped past segments", {Window(0, 2), Window(7, 2)}, {{0, 1}, {7, 8}}},
      {"an older copy of the window", {Window(4, 3), Window(3, 3)}, {{4, 5, 6}, {}}},
      {"an event playlist grows", {Window(0, 2), Window(0, 4)}, {{0, 1}, {2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveWindow window(SegmentTrack::kMain);
    SegmentPlan tables;
    for (size_t i = 0; i < c.loads.size(); ++i)
      EXPECT_EQ(TakeFrom(window, tables, c.loads[i]).sequences, c.added[i]) << i;
  }
}

// Periods continue across loads: a discontinuity starts one whether the
// tag is still in the window or only counted by the discontinuity sequence.
TEST(LiveWindowTest, PeriodsFollowTheDiscontinuitySequenceAcrossLoads) {
  LiveWindow window(SegmentTrack::kMain);
  SegmentPlan tables;
  EXPECT_EQ(TakeFrom(window, tables, Window(0, 3)).periods, (std::vector<int>{0, 0, 0}));
  // A discontinuity before segment 3, seen in the window.
  EXPECT_EQ(TakeFrom(window, tables, Window(1, 4, "", "#EXT-X-DISCONTINUITY\n", 3)).periods,
            (std::vector<int>{1, 1}));
  // The tag has left; the discontinuity sequence counts it: still period 1.
  EXPECT_EQ(TakeFrom(window, tables, Window(4, 2, "#EXT-X-DISCONTINUITY-SEQUENCE:1\n")).periods,
            (std::vector<int>{1}));
  // A discontinuity that came and went between two loads: a new period.
  EXPECT_EQ(TakeFrom(window, tables, Window(9, 2, "#EXT-X-DISCONTINUITY-SEQUENCE:2\n")).periods,
            (std::vector<int>{2, 2}));
}

// Segments the pattern does not match are seen but never planned.
TEST(LiveWindowTest, ThePatternChoosesAmongTheNewSegments) {
  LiveWindow window(SegmentTrack::kMain);
  SegmentPlan tables;
  EXPECT_EQ(TakeFrom(window, tables, Window(0, 4), "s[13]\\.ts").sequences,
            (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(TakeFrom(window, tables, Window(2, 4), "s[13579]\\.ts").sequences,
            (std::vector<std::int64_t>{5}));
  EXPECT_EQ(window.lastSequence(), 5);
  EXPECT_EQ(window.windowStart(), 2);
}

}  // namespace
