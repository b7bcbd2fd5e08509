#pragma once

#include <vector>

#include "app/app_context.h"
#include "download/segment_plan.h"
#include "tasks/task_job.h"

// Joining a task's segments and handing the result to the transcoder. All
// run on the task-runner thread, after the download of the task ended.

// Has the transcoder rewrite the planned segments as the task's MP4 (save
// directory + file name + ".mp4"), reading the segment files where they
// lie, through lists in the segment directory; "任务完成" when all went
// well ("完成(有缺失)" when the playlist lists gaps), or "视频不完整" with
// what is missing when the MP4 is not what the segments promised (see
// CheckResult; the MP4 stays). Only after a transcoder's success are the
// segment files deleted ("删除临时文件"). With no segments it says
// "不可以合并". When a segment file is missing, or a list cannot be
// written, the task shows "合并失败" and every segment file stays, so that a
// resume fetches only the missing rows.
//
// A track in one period is read as one stream of bytes, as if its files
// were joined; a track with periods (discontinuities, changes of init
// section) is read period by period, each re-timed by the transcoder to
// follow the one before.
//
// When the transcoder fails, its word stays on the task and the user gets
// the merged files instead: the main track's segments joined into save
// directory + file name + ".mp4", a separate audio track's beside it under
// a free name (UnusedPath of file name + "_音频"); the segment files go
// once those are whole, else the task shows "合并失败" and they stay.
// Closing the window stops everything with the segment files kept.
void MergeTask(AppContext& context, const TaskJob& job, const SegmentPlan& plan);

// The files that make up a track, period by period: each period's init
// section first (when its segments need one), then its segment files in
// row order; gaps are left out.
using TrackPieces = std::vector<std::vector<Text>>;
struct MergePieces {
  TrackPieces main;
  TrackPieces audio;  // empty without a separate audio track
};
MergePieces CollectMergePieces(const Text& directory, const SegmentPlan& plan);

// Where the separate audio track is joined: a file of the segment
// directory, so that nothing in the save directory is ever overwritten.
Text AudioMergePath(const AppContext& context);

// A free name in `directory` for `stem` + `extension`: that name when
// nothing stands there, else stem + " (2)" + extension, " (3)"… Touches
// nothing.
Text UnusedPath(const Text& directory, const Text& stem, const Text& extension);
