#include "media/merge_task.h"

#include <optional>

#include "download/segment_directory.h"
#include "media/ensure_transcoder.h"
#include "media/join_files.h"
#include "media/result_check.h"
#include "media/transcode_command.h"
#include "media/transcode_task.h"
#include "platform/files.h"
#include "tasks/task_list.h"
#include "tasks/task_status.h"

namespace {

std::vector<Text> Flatten(const TrackPieces& track) {
  std::vector<Text> files;
  for (const std::vector<Text>& period : track)
    files.insert(files.end(), period.begin(), period.end());
  return files;
}

// Every file of every track, segment files and init sections alike.
std::vector<Text> AllPieceFiles(const MergePieces& pieces) {
  std::vector<Text> files = Flatten(pieces.main);
  for (Text& file : Flatten(pieces.audio)) files.push_back(std::move(file));
  return files;
}

// Shows "删除临时文件" and deletes the segment files and init sections.
void DeleteSegmentFiles(AppContext& context, const TaskJob& job, const MergePieces& pieces) {
  SetTaskStatus(context, job.id, task_status::kDeletingTemp);
  for (const Text& path : AllPieceFiles(pieces)) DeleteFileAt(path);
}

Text PeriodPath(const AppContext& context, bool audio, size_t period) {
  return context.TempDirectory() + (audio ? "tmp_period_audio_" : "tmp_period_") +
         DecimalText(static_cast<std::int64_t>(period));
}

Text ConcatListPath(const AppContext& context, bool audio) {
  return context.TempDirectory() + (audio ? "tmp_periods_audio.txt" : "tmp_periods.txt");
}

// The transcoder's list of the periods of a track, in order.
bool WriteConcatList(const Text& path, const std::vector<Text>& periods) {
  std::string list = "ffconcat version 1.0\n";
  for (const Text& period : periods) list += ConcatListEntry(period);
  return WriteWholeFile(path, list);
}

// Joins each period of a track into a file of its own in the segment
// directory; the paths of those files go to `joined`.
JoinResult JoinPeriods(AppContext& context, const TrackPieces& track, bool audio,
                       std::vector<Text>& joined) {
  for (size_t p = 0; p < track.size(); ++p) {
    const Text path = PeriodPath(context, audio, p);
    const JoinResult result = JoinFiles(track[p], path, context.shared.closing);
    if (result != JoinResult::kOk) return result;
    joined.push_back(path);
  }
  return JoinResult::kOk;
}

void DeleteAll(const std::vector<Text>& paths) {
  for (const Text& path : paths) DeleteFileAt(path);
}

// Says what a join that did not succeed means; true when the merge goes on.
bool JoinWent(AppContext& context, const TaskJob& job, JoinResult result) {
  switch (result) {
    case JoinResult::kOk:
      return true;
    case JoinResult::kStopped:
      // The window is closing: the segments stay, nothing more is done.
      return false;
    case JoinResult::kFileMissing:
    case JoinResult::kWriteFailed:
      // Nothing is lost: the segments stay for the next try of the task.
      SetTaskStatus(context, job.id, task_status::kMergeFailed);
      return false;
  }
  return false;
}

// The merged audio file, kept for the user when the transcoder failed: it
// moves into the save directory under a name nothing stands under.
void KeepAudioFor(const TaskJob& job, const Text& audio) {
  if (!FileExists(audio)) return;
  RenameReplacing(audio, UnusedPath(job.saveDirectory, job.fileName + "_音频", ".mp4"));
}

// One period per track: the merged file in the save directory, as always.
void MergeWhole(AppContext& context, const TaskJob& job, const SegmentPlan& plan,
                const MergePieces& pieces) {
  const bool hasAudio = !pieces.audio.empty();
  const Text mainPath = job.saveDirectory + job.fileName + ".mp4";
  const Text audioPath = hasAudio ? AudioMergePath(context) : Text();
  JoinResult result = JoinFiles(Flatten(pieces.main), mainPath, context.shared.closing);
  if (result == JoinResult::kOk && hasAudio) {
    result = JoinFiles(Flatten(pieces.audio), audioPath, context.shared.closing);
    // The two files stand or fall together: the segments stay for a retry.
    if (result != JoinResult::kOk) DeleteFileAt(mainPath);
  }
  if (!JoinWent(context, job, result)) return;
  context.window.进度条1.SetPosition(-1);
  DeleteSegmentFiles(context, job, pieces);
  SetTaskStatus(context, job.id, task_status::kTranscodeStarting);
  if (const std::optional<TranscoderInputs> inputs = TranscodeTask(context, job, audioPath)) {
    SetTaskStatus(context, job.id, CheckResult(mainPath, plan, *inputs));
    return;
  }
  if (hasAudio) KeepAudioFor(job, audioPath);
}

// Periods: joined one by one in the segment directory, put together by the
// transcoder.
void MergePeriods(AppContext& context, const TaskJob& job, const SegmentPlan& plan,
                  const MergePieces& pieces) {
  const bool hasAudio = !pieces.audio.empty();
  std::vector<Text> mainPeriods, audioPeriods;
  JoinResult result = JoinPeriods(context, pieces.main, false, mainPeriods);
  if (result == JoinResult::kOk && hasAudio)
    result = JoinPeriods(context, pieces.audio, true, audioPeriods);
  const Text mainList = ConcatListPath(context, false);
  const Text audioList = hasAudio ? ConcatListPath(context, true) : Text();
  if (result == JoinResult::kOk && (!WriteConcatList(mainList, mainPeriods) ||
                                    (hasAudio && !WriteConcatList(audioList, audioPeriods))))
    result = JoinResult::kWriteFailed;
  auto cleanUp = [&] {
    DeleteAll(mainPeriods);
    DeleteAll(audioPeriods);
    DeleteFileAt(mainList);
    if (hasAudio) DeleteFileAt(audioList);
  };
  if (result != JoinResult::kOk) {
    cleanUp();
    JoinWent(context, job, result);
    return;
  }
  context.window.进度条1.SetPosition(-1);
  DeleteSegmentFiles(context, job, pieces);
  SetTaskStatus(context, job.id, task_status::kTranscodeStarting);
  const Text commandLine = TranscodePeriodsCommandLine(context.programDirectory, job.saveDirectory,
                                                       job.fileName, mainList, audioList);
  if (const std::optional<TranscoderInputs> inputs = RunTranscoder(context, commandLine, job)) {
    cleanUp();
    SetTaskStatus(context, job.id,
                  CheckResult(job.saveDirectory + job.fileName + ".mp4", plan, *inputs));
    return;
  }
  // The transcoder failed: the user keeps the media as merged files, as
  // with a stream of one period. The transcoder's word stays on the task.
  const Text mainPath = job.saveDirectory + job.fileName + ".mp4";
  if (JoinFiles(mainPeriods, mainPath, context.shared.closing) == JoinResult::kOk && hasAudio) {
    const Text audioPath = AudioMergePath(context);
    if (JoinFiles(audioPeriods, audioPath, context.shared.closing) == JoinResult::kOk)
      KeepAudioFor(job, audioPath);
  }
  cleanUp();
}

}  // namespace

MergePieces CollectMergePieces(const Text& directory, const SegmentPlan& plan) {
  MergePieces pieces;
  for (size_t row = 0; row < plan.segments.size(); ++row) {
    const PlannedSegment& segment = plan.segments[row];
    if (segment.gap) continue;
    TrackPieces& track = segment.track == SegmentTrack::kAudio ? pieces.audio : pieces.main;
    const size_t period = static_cast<size_t>(segment.period);
    if (track.size() <= period) track.resize(period + 1);
    std::vector<Text>& files = track[period];
    // A period's segments share one init section: it goes first.
    if (files.empty() && segment.init >= 0)
      files.push_back(directory + InitSectionFileName(segment.init));
    files.push_back(directory + SegmentFileName(static_cast<int>(row)));
  }
  // A period left empty (all of it gaps) has nothing to join.
  for (TrackPieces* track : {&pieces.main, &pieces.audio})
    std::erase_if(*track, [](const std::vector<Text>& period) { return period.empty(); });
  return pieces;
}

Text AudioMergePath(const AppContext& context) { return context.TempDirectory() + "tmp_audio.mp4"; }

Text UnusedPath(const Text& directory, const Text& stem, const Text& extension) {
  Text path = directory + stem + extension;
  for (int n = 2; FileExists(path) || IsDirectory(path); ++n)
    path = directory + stem + " (" + DecimalText(n) + ")" + extension;
  return path;
}

void MergeTask(AppContext& context, const TaskJob& job, const SegmentPlan& plan) {
  if (context.window.超级列表框_下载列表.RowCount() == 0 || plan.segments.empty()) {
    ShowInfo(context.desktop, "不可以合并");
    return;
  }
  const MergePieces pieces = CollectMergePieces(context.TempDirectory(), plan);
  // A segment file under its row's name is always whole (it is renamed
  // into place only then), so being there is all a piece needs. A missing
  // one is never merged over: the video would come out short.
  if (pieces.main.empty() || FirstMissingFile(AllPieceFiles(pieces))) {
    SetTaskStatus(context, job.id, task_status::kMergeFailed);
    return;
  }
  if (pieces.main.size() > 1 || pieces.audio.size() > 1)
    MergePeriods(context, job, plan, pieces);
  else
    MergeWhole(context, job, plan, pieces);
}
