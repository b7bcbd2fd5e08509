#pragma once

#include <memory>
#include <vector>

#include "app/app_context.h"
#include "download/segment_plan.h"
#include "tasks/task_job.h"

// A playlist as fetched.
struct FetchedPlaylist {
  Text text;
  Text url;  // after redirects: the base of the addresses in it
  // The answer's status: 0 when none arrived (the text is then empty).
  int status = 0;

  bool ok() const { return status >= 200 && status <= 299; }
};

// Fetches a playlist; task-runner thread.
FetchedPlaylist FetchPlaylist(AppContext& context, const Text& url);

// A live media playlist of the task: recorded from its first fetch on.
struct LivePlaylist {
  SegmentTrack track = SegmentTrack::kMain;
  FetchedPlaylist first;  // the first fetch, whose segments are not yet planned
};

// What the analysis of a task found.
struct PlaylistAnalysis {
  // The segments to download, one per download-list row; never null.
  std::shared_ptr<SegmentPlan> plan = std::make_shared<SegmentPlan>();
  int matches = 0;  // segments planned
  // A task word that ends the task here (a pattern that does not compile,
  // a live stream, playlists that could not be had, a key or init section
  // that cannot be requested); empty when the task goes on to its download.
  Text failure;
  // The live media playlists (the main one, and the audio rendition's when
  // separate): the task records them (see RecordLive), and their segments
  // are not in `plan` yet. Empty for a finished programme.
  std::vector<LivePlaylist> live;
};

// The playlist analysis of a task, on the task-runner thread: fetches the
// task's playlist (and, for a master playlist, the variant and audio
// playlists) and plans its segments:
// - an HLS media playlist gives its segments that the task's pattern
//   matches (see PlanHlsSegments); a live one goes to `live` with its text,
//   unplanned;
// - a master playlist stands for its best variant (by bandwidth, then
//   resolution) whose playlist answers as a media playlist; when it answers
//   with an error or with something else, the next best is tried. The
//   audio rendition of the variant's AUDIO group (its DEFAULT=YES one, else
//   its first) adds its segments as the audio track, unless its audio is in
//   the variant itself: no URI, the variant's own playlist, or a variant
//   that is audio only;
// - any other text gives every match of the pattern (PlanPatternMatches),
//   unless the answer was an error status, which gives nothing.
PlaylistAnalysis AnalysePlaylist(AppContext& context, const TaskJob& job);
