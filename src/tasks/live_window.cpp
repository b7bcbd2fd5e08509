#include "tasks/live_window.h"

#include <utility>

#include "tasks/segment_planning.h"

LiveWindow::Taken LiveWindow::Take(HlsPlaylist& playlist, const Text& base, RegexObject& pattern,
                                   SegmentPlan& tables) {
  Taken taken;
  if (playlist.segments.empty()) return taken;
  windowStart_ = playlist.segments.front().sequence;
  if (!loaded_) lastSequence_ = windowStart_ - 1;
  loaded_ = true;
  // Each new segment is planned alone, through the playlist it came in, so
  // that its key, IV, byte range and init section are read as for any
  // playlist; the other segments are put back afterwards.
  std::vector<HlsSegment> all = std::move(playlist.segments);
  for (const HlsSegment& segment : all) {
    if (segment.sequence <= lastSequence_) continue;
    lastSequence_ = segment.sequence;
    playlist.segments.assign(1, segment);
    const PlannedRows rows = PlanHlsSegments(tables, playlist, base, pattern, track_);
    if (rows.unusableResource) taken.unusableResource = true;
    if (rows.rows == 0) continue;
    PlannedSegment planned = std::move(tables.segments.back());
    tables.segments.pop_back();
    const std::int64_t discontinuity = playlist.discontinuitySequence + segment.discontinuity;
    if (havePrevious_ && (discontinuity != previousDiscontinuity_ || planned.init != previousInit_))
      ++period_;
    planned.period = period_;
    havePrevious_ = true;
    previousDiscontinuity_ = discontinuity;
    previousInit_ = planned.init;
    taken.segments.push_back({segment.sequence, std::move(planned)});
  }
  playlist.segments = std::move(all);
  return taken;
}
