#include "media/merge_task.h"

#include "download/segment_directory.h"
#include "media/join_files.h"
#include "media/transcode_task.h"
#include "platform/files.h"
#include "tasks/task_list.h"
#include "tasks/task_status.h"

std::vector<Text> SegmentFilePaths(AppContext& context) {
  const Text directory = context.TempDirectory();
  const int segments = context.window.超级列表框_下载列表.RowCount();
  std::vector<Text> paths;
  paths.reserve(static_cast<size_t>(segments));
  for (int k = 0; k < segments; ++k) paths.push_back(directory + SegmentFileName(k));
  return paths;
}

void DeleteSegmentFiles(AppContext& context, const TaskJob& job) {
  SetTaskStatus(context, job.id, task_status::kDeletingTemp);
  for (const Text& path : SegmentFilePaths(context)) DeleteFileAt(path);
}

void ConcatenateSegments(AppContext& context, const Text& name, const TaskJob& job) {
  // What goes into the merged file, in order.
  const std::vector<Text> pieces = SegmentFilePaths(context);
  // A segment file under its row's name is always whole (it is renamed
  // into place only then), so being there is all a piece needs. A missing
  // one is never merged over: the video would come out short.
  if (FirstMissingFile(pieces)) {
    SetTaskStatus(context, job.id, task_status::kMergeFailed);
    return;
  }
  switch (JoinFiles(pieces, job.saveDirectory + name, context.shared.closing)) {
    case JoinResult::kOk:
      break;
    case JoinResult::kStopped:
      // The window is closing: the segments stay, nothing more is done.
      return;
    case JoinResult::kFileMissing:
    case JoinResult::kWriteFailed:
      // Nothing is lost: the segments stay for the next try of the task.
      SetTaskStatus(context, job.id, task_status::kMergeFailed);
      return;
  }
  context.window.进度条1.SetPosition(-1);
  DeleteSegmentFiles(context, job);
  SetTaskStatus(context, job.id, task_status::kTranscodeStarting);
  if (TranscodeTask(context, job)) SetTaskStatus(context, job.id, task_status::kFinished);
}

void MergeTask(AppContext& context, const TaskJob& job) {
  if (context.window.超级列表框_下载列表.RowCount() == 0) {
    ShowInfo(context.desktop, "不可以合并");
    return;
  }
  ConcatenateSegments(context, job.fileName + ".mp4", job);
}
