#pragma once

#include <vector>

#include "app/app_context.h"
#include "tasks/task_job.h"

// Joining a task's segments and handing the result to the transcoder. All
// run on the task-runner thread, after the download of the task ended.

// Joins the segment files of the download list, in row order, into the
// task's save directory + file name + ".mp4" (the rows of a separate audio
// track into AudioMergePath), deletes the segment files and
// has the transcoder rewrite the joined file as MP4; "任务完成" when all
// went well. With no segments it says "不可以合并". When a segment file is
// missing, or the merged file cannot be written, the task shows "合并失败",
// nothing stands under the merged file's name that was not there before,
// and every segment file that is there stays, so that a resume fetches only
// the missing rows. Closing the window stops the join between two segments
// with the same outcome on the files, and the status left as it was.
void MergeTask(AppContext& context, const TaskJob& job);

// The join itself and what follows it; `name` is file name + ".mp4".
void ConcatenateSegments(AppContext& context, const Text& name, const TaskJob& job);

// The files that make up a task's merged files, in order: the segment files
// of the rows, each track's init section before the first segment that
// needs it and again wherever the segments switch to another one. The rows
// of the separate audio track go into a file of their own.
struct MergePieces {
  std::vector<Text> main;
  std::vector<Text> audio;  // empty without a separate audio track
};
MergePieces CollectMergePieces(AppContext& context);

// The merged file of the separate audio track, beside the merged file:
// save directory + file name + "_音频.mp4". It is kept or removed with the
// merged file.
Text AudioMergePath(const TaskJob& job);

// Shows "删除临时文件" and deletes the segment files of the download list and
// their init sections.
void DeleteSegmentFiles(AppContext& context, const TaskJob& job);
