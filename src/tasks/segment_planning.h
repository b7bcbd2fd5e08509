#pragma once

#include <string_view>

#include "download/segment_plan.h"
#include "regex/regex_object.h"
#include "tasks/hls_playlist.h"

// Turning a fetched playlist into planned segments: the one place where text
// becomes rows. Pure apart from the pattern object, which the caller has
// made with the task's pattern; task-runner thread.

struct PlannedRows {
  int rows = 0;  // segments added to the plan
  // A key or init section the added segments need has an address that
  // cannot be requested (it resolves to nothing http or https).
  bool unusableResource = false;
};

// An HLS media playlist: its segments are the candidates, each URI line
// resolved against `base` (the playlist's final address); the pattern is
// searched in each resolved address and a segment whose address it matches
// is added, in playlist order, with its duration, byte range, key and IV,
// init section, gap flag and period, in `track`. Nothing else in the text
// (comments, tags, URIs of keys or variants) ever gives a segment. A new
// period starts wherever a discontinuity or another init section lies
// between two added segments of the track.
PlannedRows PlanHlsSegments(SegmentPlan& plan, const HlsPlaylist& playlist, const Text& base,
                            RegexObject& pattern, SegmentTrack track);

// Any other text: every match of the pattern is a segment, its address the
// match resolved against `base` (a match that begins with "//" takes the
// base's scheme, or "https:" when that stands right before it in the text).
// In an HLS text, matches inside tag lines that name other resources give
// nothing.
PlannedRows PlanPatternMatches(SegmentPlan& plan, std::string_view text,
                               const HlsPlaylist& playlist, const Text& base, RegexObject& pattern);
