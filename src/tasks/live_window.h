#pragma once

#include <cstdint>
#include <vector>

#include "download/segment_plan.h"
#include "regex/regex_object.h"
#include "tasks/hls_playlist.h"

// The moving window of one live media playlist, load after load: which of
// its segments are new, and how they continue the ones planned before.
// A segment is known by its media sequence number: a load adds the
// segments numbered above the highest one seen so far, whatever the window
// dropped meanwhile. Periods go on across loads: a segment starts a new one
// when its discontinuity sequence number (EXT-X-DISCONTINUITY-SEQUENCE plus
// the discontinuities before it in the load) or its init section differs
// from the previous planned segment's. Task-runner thread.
class LiveWindow {
 public:
  explicit LiveWindow(SegmentTrack track) : track_(track) {}

  struct NewSegment {
    std::int64_t sequence = 0;
    PlannedSegment segment;
  };

  struct Taken {
    std::vector<NewSegment> segments;  // in playlist order
    // A key or init section they need cannot be requested (see
    // PlannedRows).
    bool unusableResource = false;
  };

  // The new segments of a load that the pattern matches (as PlanHlsSegments
  // plans them, resolved against `base`), their keys and init sections
  // indexes into `tables`, where they are added when new. `playlist` is
  // used for the call and left as it was.
  Taken Take(HlsPlaylist& playlist, const Text& base, RegexObject& pattern, SegmentPlan& tables);

  // The highest media sequence number seen; below the first load's first
  // one before any.
  std::int64_t lastSequence() const { return lastSequence_; }
  // The first media sequence number of the latest load: segments numbered
  // below it have left the window.
  std::int64_t windowStart() const { return windowStart_; }
  bool loaded() const { return loaded_; }

 private:
  SegmentTrack track_;
  bool loaded_ = false;
  std::int64_t lastSequence_ = 0;
  std::int64_t windowStart_ = 0;
  // The previous planned segment: its discontinuity sequence number, init
  // section and period.
  bool havePrevious_ = false;
  std::int64_t previousDiscontinuity_ = 0;
  int previousInit_ = -1;
  int period_ = 0;
};
