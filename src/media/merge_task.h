#pragma once

#include <vector>

#include "app/app_context.h"
#include "download/segment_plan.h"
#include "tasks/task_job.h"

// Joining a task's segments and handing the result to the transcoder. All
// run on the task-runner thread, after the download of the task ended.

// Joins the planned segments' files and has the transcoder rewrite the
// result as the task's MP4 (save directory + file name + ".mp4"); "任务完成"
// when all went well ("完成(有缺失)" when the playlist lists gaps), or
// "视频不完整" with what is missing when the MP4 is not what the segments
// promised (see CheckResult; the MP4 stays). With no
// segments it says "不可以合并". When a segment file is missing, or a joined
// file cannot be written, the task shows "合并失败", nothing stands under
// the MP4's name that was not there before, and every segment file stays,
// so that a resume fetches only the missing rows. Closing the window stops
// the join between two segments with the same outcome on the files, and
// the status left as it was.
//
// A plan whose tracks run in one period is joined as one merged file in the
// save directory (the separate audio track into the segment directory) and
// transcoded from there. A plan with periods (discontinuities, changes of
// init section) is joined one period at a time into the segment directory,
// and the transcoder puts the periods one after another, each re-timed to
// follow the one before; when the transcoder fails, the periods are joined
// into the merged file in the save directory, which the user keeps.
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
