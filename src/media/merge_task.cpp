#include "media/merge_task.h"

#include "download/init_sections.h"
#include "download/segment_attributes.h"
#include "download/segment_directory.h"
#include "media/join_files.h"
#include "media/transcode_task.h"
#include "platform/files.h"
#include "tasks/task_list.h"
#include "tasks/task_status.h"

MergePieces CollectMergePieces(AppContext& context) {
  const Text directory = context.TempDirectory();
  const ListView& segments = context.window.超级列表框_下载列表;
  const InitSections inits = CollectInitSections(segments);
  MergePieces pieces;
  // The init section in force in each track's file so far (−1: none yet).
  int mainInit = -1, audioInit = -1;
  const int rows = segments.RowCount();
  for (int row = 0; row < rows; ++row) {
    const bool audio = segments.GetCell(row, segment_column::kTrack) == kAudioTrack;
    std::vector<Text>& track = audio ? pieces.audio : pieces.main;
    int& current = audio ? audioInit : mainInit;
    // An init section goes before the first segment that needs it, and
    // again wherever the segments switch to another one.
    const int init = inits.sectionOfRow[row];
    if (init >= 0 && init != current) track.push_back(directory + InitSectionFileName(init));
    current = init;
    track.push_back(directory + SegmentFileName(row));
  }
  return pieces;
}

void DeleteSegmentFiles(AppContext& context, const TaskJob& job) {
  SetTaskStatus(context, job.id, task_status::kDeletingTemp);
  const MergePieces pieces = CollectMergePieces(context);
  for (const std::vector<Text>* track : {&pieces.main, &pieces.audio})
    for (const Text& path : *track) DeleteFileAt(path);
}

Text AudioMergePath(const TaskJob& job) { return job.saveDirectory + job.fileName + "_音频.mp4"; }

void ConcatenateSegments(AppContext& context, const Text& name, const TaskJob& job) {
  // What goes into the merged files, in order.
  const MergePieces pieces = CollectMergePieces(context);
  const bool hasAudio = !pieces.audio.empty();
  // A segment file under its row's name is always whole (it is renamed
  // into place only then), so being there is all a piece needs. A missing
  // one is never merged over: the video would come out short.
  if (FirstMissingFile(pieces.main) || FirstMissingFile(pieces.audio)) {
    SetTaskStatus(context, job.id, task_status::kMergeFailed);
    return;
  }
  const Text mainPath = job.saveDirectory + name;
  JoinResult result = JoinFiles(pieces.main, mainPath, context.shared.closing);
  if (result == JoinResult::kOk && hasAudio) {
    result = JoinFiles(pieces.audio, AudioMergePath(job), context.shared.closing);
    // The two files stand or fall together: the segments stay for a retry.
    if (result != JoinResult::kOk) DeleteFileAt(mainPath);
  }
  switch (result) {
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
  if (TranscodeTask(context, job, hasAudio ? AudioMergePath(job) : Text()))
    SetTaskStatus(context, job.id, task_status::kFinished);
}

void MergeTask(AppContext& context, const TaskJob& job) {
  if (context.window.超级列表框_下载列表.RowCount() == 0) {
    ShowInfo(context.desktop, "不可以合并");
    return;
  }
  ConcatenateSegments(context, job.fileName + ".mp4", job);
}
