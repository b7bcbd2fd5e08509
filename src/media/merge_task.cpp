#include "media/merge_task.h"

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

void DeleteAll(const std::vector<Text>& paths) {
  for (const Text& path : paths) DeleteFileAt(path);
}

// Shows "删除临时文件" and deletes the segment files and init sections.
void DeleteSegmentFiles(AppContext& context, const TaskJob& job, const MergePieces& pieces) {
  SetTaskStatus(context, job.id, task_status::kDeletingTemp);
  DeleteAll(AllPieceFiles(pieces));
}

// Without an extension: the transcoder would take one as a hint of the
// format it reads through the list (".txt" as text art).
Text SegmentListPath(const AppContext& context, bool audio, size_t period) {
  return context.TempDirectory() + (audio ? "tmp_list_audio_" : "tmp_list_") +
         DecimalText(static_cast<std::int64_t>(period));
}

Text PeriodListPath(const AppContext& context, bool audio) {
  return context.TempDirectory() + (audio ? "tmp_periods_audio.txt" : "tmp_periods.txt");
}

// Writes the lists through which the transcoder reads a track's segment
// files where they lie: one list per period, and with several periods the
// list of those lists. Every list written goes to `written`; nothing when
// one could not be written.
std::optional<TranscodeInput> WriteTrackLists(const AppContext& context, const TrackPieces& track,
                                              bool audio, std::vector<Text>& written) {
  std::string periods = "ffconcat version 1.0\n";
  Text list;
  for (size_t p = 0; p < track.size(); ++p) {
    std::string lines;
    for (const Text& file : track[p]) lines += SegmentListLine(file);
    list = SegmentListPath(context, audio, p);
    if (!WriteWholeFile(list, lines)) return std::nullopt;
    written.push_back(list);
    periods += PeriodListLine(list);
  }
  if (track.size() == 1) return TranscodeInput{list, false};
  const Text periodList = PeriodListPath(context, audio);
  if (!WriteWholeFile(periodList, periods)) return std::nullopt;
  written.push_back(periodList);
  return TranscodeInput{periodList, true};
}

// When the transcoder failed, the user keeps the media as merged files: the
// main track joined into save directory + file name + ".mp4", the separate
// audio track beside it under a name nothing stands under. True when both
// are whole.
bool KeepMergedFiles(AppContext& context, const TaskJob& job, const MergePieces& pieces) {
  const Text mainPath = job.saveDirectory + job.fileName + ".mp4";
  if (JoinFiles(Flatten(pieces.main), mainPath, context.shared.closing) != JoinResult::kOk)
    return false;
  if (pieces.audio.empty()) return true;
  const Text audioPath = AudioMergePath(context);
  return JoinFiles(Flatten(pieces.audio), audioPath, context.shared.closing) == JoinResult::kOk &&
         RenameReplacing(audioPath, UnusedPath(job.saveDirectory, job.fileName + "_音频", ".mp4"));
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
  // The transcoder reads the segment files where they lie: the bytes are
  // read once and written once, into the MP4.
  std::vector<Text> lists;
  const std::optional<TranscodeInput> main = WriteTrackLists(context, pieces.main, false, lists);
  std::optional<TranscodeInput> audio;
  if (!pieces.audio.empty()) audio = WriteTrackLists(context, pieces.audio, true, lists);
  if (!main || (!pieces.audio.empty() && !audio)) {
    DeleteAll(lists);
    SetTaskStatus(context, job.id, task_status::kMergeFailed);
    return;
  }
  context.window.进度条1.SetPosition(-1);
  SetTaskStatus(context, job.id, task_status::kTranscodeStarting);
  const std::optional<TranscoderInputs> inputs =
      RunTranscoder(context,
                    TranscodeInputsCommandLine(InstanceTranscoderPath(context), job.saveDirectory,
                                               job.fileName, *main, audio),
                    job);
  DeleteAll(lists);
  if (inputs) {
    DeleteSegmentFiles(context, job, pieces);
    // The MP4 is compared with what the segments promised before the task
    // is called finished.
    SetTaskStatus(context, job.id,
                  CheckResult(job.saveDirectory + job.fileName + ".mp4", plan, *inputs));
    return;
  }
  // The transcoder's word stays on the task. The segments go only once the
  // merged files stand whole; closing the window keeps them for the next
  // start.
  if (context.shared.closing) return;
  if (KeepMergedFiles(context, job, pieces)) {
    DeleteAll(AllPieceFiles(pieces));
    return;
  }
  // Nothing is lost: the segments stay, and a resume tries again.
  SetTaskStatus(context, job.id, task_status::kMergeFailed);
}
