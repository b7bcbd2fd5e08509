#include "tasks/live_recording.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "download/segment_directory.h"
#include "download/segment_fetcher.h"
#include "download/segment_session.h"
#include "download/segment_status.h"
#include "download/worker_pool.h"
#include "media/merge_task.h"
#include "platform/now_milliseconds.h"
#include "tasks/download_driver.h"
#include "tasks/live_window.h"
#include "tasks/playlist_reload.h"
#include "tasks/task_list.h"
#include "tasks/task_status.h"

namespace {

constexpr int kRunning = 1;
// The longest the recorder waits for a worker before it looks at the
// playlists, the stop command and the closing window again.
constexpr std::int64_t kPollMs = 50;

enum class Ending { kEndList, kStopped, kGivenUp, kClosing, kUnsupportedKey };

// One live media playlist being recorded.
struct Source {
  Source(SegmentTrack track, Text url, std::int64_t startedMs)
      : url(std::move(url)), window(track), reload(startedMs, 1) {}

  Text url;  // loaded again from here: the first load's final address
  LiveWindow window;
  PlaylistReload reload;
  Text lastText;       // of the latest load that answered, to see a change
  bool ended = false;  // it has its end: no segment will be added
  // Listed, not yet rows: waiting for the other playlists to list them too.
  std::deque<LiveWindow::NewSegment> pending;
};

class Recorder {
 public:
  Recorder(AppContext& context, const TaskJob& job, std::shared_ptr<SegmentPlan> plan)
      : context_(context),
        job_(job),
        plan_(std::move(plan)),
        session_(std::make_shared<SegmentSession>(context, plan_)),
        tables_{{}, plan_->keys, plan_->inits} {
    // Rows planned before (a track that is not live) are fetched first.
    rows_ = static_cast<int>(plan_->segments.size());
    rowSequence_.assign(plan_->segments.size(), std::numeric_limits<std::int64_t>::max());
    rowSource_.assign(plan_->segments.size(), 0);
  }

  Ending Record(std::vector<LivePlaylist>& live);
  void Finish(Ending ending);

 private:
  void Take(Source& source, const FetchedPlaylist& fetched, std::int64_t startedMs);
  void AlignFirstLoads();
  void Admit();
  void AddRow(size_t source, LiveWindow::NewSegment segment);
  void HandOut();
  void ShowRecorded();
  bool AllEnded() const;
  bool Interrupted() const {
    return context_.pool.GetState() != kRunning || context_.shared.closing;
  }
  std::intptr_t session() const { return reinterpret_cast<std::intptr_t>(session_.get()); }

  AppContext& context_;
  const TaskJob& job_;
  std::shared_ptr<SegmentPlan> plan_;
  std::shared_ptr<SegmentSession> session_;
  // The plan's keys and init sections as the recorder plans them; the plan
  // receives the new ones with the rows that need them.
  SegmentPlan tables_;
  std::vector<Source> sources_;
  // Whether the playlists are recorded in step by media sequence number.
  bool inStep_ = false;
  // Per row: its media sequence number and its playlist.
  std::vector<std::int64_t> rowSequence_;
  std::vector<std::uint8_t> rowSource_;
  int rows_ = 0;    // rows in the plan and the list
  int posted_ = 0;  // rows handed to the pool, from the first on
  // The rows before `counted_` are final; `recorded_` sums the seconds of
  // the ones that arrived.
  int counted_ = 0;
  double recorded_ = 0;
  Text shown_;
};

void Recorder::Take(Source& source, const FetchedPlaylist& fetched, std::int64_t startedMs) {
  HlsPlaylist playlist;
  if (fetched.ok()) playlist = ReadHlsPlaylist(fetched.text);
  if (!fetched.ok() || !playlist.isHls || playlist.isMaster || !playlist.hasTargetDuration) {
    source.reload.Loaded(startedMs, PlaylistReload::Outcome::kFailed, 0, false);
    return;
  }
  const bool changed = fetched.text != source.lastText;
  LiveWindow::Taken taken;
  if (changed) {
    taken = source.window.Take(playlist, fetched.url, context_.regex, tables_);
    if (!IsLivePlaylist(playlist)) source.ended = true;
    source.lastText = fetched.text;
  }
  const bool progressed = !taken.segments.empty() || source.ended;
  source.reload.Loaded(
      startedMs, changed ? PlaylistReload::Outcome::kChanged : PlaylistReload::Outcome::kUnchanged,
      playlist.targetDuration, progressed);
  for (LiveWindow::NewSegment& segment : taken.segments)
    source.pending.push_back(std::move(segment));
}

// Separate audio begins where both playlists have segments: the earlier
// ones of either have nothing to go with. When their numbers have nothing
// in common, they are not numbered alike, and each goes its own way.
void Recorder::AlignFirstLoads() {
  if (sources_.size() < 2) return;
  std::int64_t start = std::numeric_limits<std::int64_t>::min();
  std::int64_t end = std::numeric_limits<std::int64_t>::max();
  for (const Source& source : sources_) {
    if (source.pending.empty()) return;
    start = std::max(start, source.pending.front().sequence);
    end = std::min(end, source.pending.back().sequence);
  }
  if (start > end) return;
  inStep_ = true;
  for (Source& source : sources_)
    while (!source.pending.empty() && source.pending.front().sequence < start)
      source.pending.pop_front();
}

void Recorder::AddRow(size_t source, LiveWindow::NewSegment segment) {
  session_->Grow([&](SegmentPlan& plan) {
    // The recorder's tables only ever grow at their end.
    plan.keys.insert(plan.keys.end(), tables_.keys.begin() + static_cast<long>(plan.keys.size()),
                     tables_.keys.end());
    plan.inits.insert(plan.inits.end(),
                      tables_.inits.begin() + static_cast<long>(plan.inits.size()),
                      tables_.inits.end());
    plan.segments.push_back(std::move(segment.segment));
  });
  rowSequence_.push_back(segment.sequence);
  rowSource_.push_back(static_cast<std::uint8_t>(source));
  ListView& list = context_.window.超级列表框_下载列表;
  const int row = list.AppendRow();
  list.SetCell(row, segment_column::kAddress, plan_->segments[static_cast<size_t>(rows_)].address);
  ++rows_;
}

// Makes rows of the listed segments: all of them, or, in step, those every
// playlist has listed (or that an ended playlist will not list), in order
// of their numbers.
void Recorder::Admit() {
  for (;;) {
    size_t best = sources_.size();
    for (size_t i = 0; i < sources_.size(); ++i) {
      const Source& source = sources_[i];
      if (source.pending.empty()) continue;
      const std::int64_t sequence = source.pending.front().sequence;
      bool listedByAll = true;
      if (inStep_) {
        for (const Source& other : sources_)
          if (&other != &source && !other.ended && other.window.lastSequence() < sequence)
            listedByAll = false;
      }
      if (!listedByAll) continue;
      if (best == sources_.size() || sequence < sources_[best].pending.front().sequence) best = i;
    }
    if (best == sources_.size()) return;
    LiveWindow::NewSegment segment = std::move(sources_[best].pending.front());
    sources_[best].pending.pop_front();
    AddRow(best, std::move(segment));
  }
}

// Hands rows to the pool as workers become free.
void Recorder::HandOut() {
  WorkerPool& pool = context_.pool;
  ListView& list = context_.window.超级列表框_下载列表;
  int free = std::max(0, pool.GetIdleCount() - pool.GetQueuedCount());
  for (; free > 0 && posted_ < rows_; --free) {
    pool.Post(&FetchSegmentItem, posted_, session());
    ++posted_;
    list.EnsureVisible(posted_);
  }
}

// The task's word: the duration of the rows that arrived, counted once
// each, in order, as far as every row is final.
void Recorder::ShowRecorded() {
  ListView& list = context_.window.超级列表框_下载列表;
  for (; counted_ < posted_; ++counted_) {
    const Text word = list.GetCell(counted_, segment_column::kStatus);
    if (word.empty()) break;
    if (word == segment_status::kDone) recorded_ += session_->Segment(counted_).seconds;
  }
  const Text status = RecordingStatus(recorded_);
  if (status != shown_) SetTaskStatus(context_, job_.id, status);
  shown_ = status;
}

bool Recorder::AllEnded() const {
  return std::all_of(sources_.begin(), sources_.end(), [](const Source& s) { return s.ended; });
}

Ending Recorder::Record(std::vector<LivePlaylist>& live) {
  const std::int64_t start = NowMilliseconds();
  for (LivePlaylist& playlist : live) {
    sources_.emplace_back(playlist.track, playlist.first.url, start);
    Take(sources_.back(), playlist.first, start);
    playlist.first = {};
  }
  AlignFirstLoads();
  Admit();
  // Nothing of such a stream could be decrypted.
  if (plan_->HasUnsupportedKey()) return Ending::kUnsupportedKey;
  for (;;) {
    if (context_.shared.closing || Interrupted()) return Ending::kClosing;
    if (context_.shared.stopRecording.exchange(false)) return Ending::kStopped;
    if (AllEnded()) return Ending::kEndList;
    if (std::any_of(sources_.begin(), sources_.end(),
                    [](const Source& s) { return !s.ended && s.reload.givenUp(); }))
      return Ending::kGivenUp;
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    for (Source& source : sources_) {
      if (source.ended) continue;
      const std::int64_t now = NowMilliseconds();
      if (now >= source.reload.dueMs()) Take(source, FetchPlaylist(context_, source.url), now);
      next = std::min(next, source.reload.dueMs());
    }
    Admit();
    HandOut();
    ShowRecorded();
    context_.desktop.ProcessPendingEvents();
    const std::int64_t wait = std::clamp<std::int64_t>(next - NowMilliseconds(), 0, kPollMs);
    if (wait > 0) context_.pool.WaitForItemDone(static_cast<std::int32_t>(wait));
  }
}

void Recorder::Finish(Ending ending) {
  WorkerPool& pool = context_.pool;
  if (ending == Ending::kUnsupportedKey) {
    pool.Stop(0);
    context_.shared.DownloadIdle = true;
    SetTaskStatus(context_, job_.id, task_status::kUnsupportedEncryption);
    return;
  }
  if (ending == Ending::kEndList) Admit();
  // The rows listed up to the end are fetched, unless the window closes.
  while (!Interrupted() && (posted_ < rows_ || !pool.IsIdle())) {
    HandOut();
    ShowRecorded();
    context_.desktop.ProcessPendingEvents();
    pool.WaitForItemDone(static_cast<std::int32_t>(kPollMs));
  }
  pool.Stop(0);
  ShowRecorded();
  context_.shared.DownloadIdle = true;

  // Every row that did not arrive is a gap, with its reason on its row.
  ListView& list = context_.window.超级列表框_下载列表;
  bool any = false;
  for (int row = 0; row < rows_; ++row) {
    const Text word = list.GetCell(row, segment_column::kStatus);
    if (word == segment_status::kDone) {
      any = true;
      continue;
    }
    PlannedSegment& segment = plan_->segments[static_cast<size_t>(row)];
    segment.gap = true;
    const Source& source = sources_[rowSource_[static_cast<size_t>(row)]];
    if (word.empty())
      list.SetCell(row, segment_column::kStatus, segment_status::kNotRecorded);
    else if (word == segment_status::kFailed &&
             rowSequence_[static_cast<size_t>(row)] < source.window.windowStart())
      list.SetCell(row, segment_column::kStatus, segment_status::kLeftWindow);
  }
  if (!any) {
    SetTaskStatus(context_, job_.id, task_status::kDownloadFailed);
    return;
  }
  SetTaskStatus(context_, job_.id, task_status::kMerging);
  MergeTask(context_, job_, *plan_);
  context_.desktop.ProcessPendingEvents();
  if (ending != Ending::kGivenUp) return;
  const Text word = TaskCell(context_, job_.id, task_column::kStatus);
  if (word == task_status::kFinished)
    SetTaskStatus(context_, job_.id, task_status::kFinishedStreamLost);
  else if (word == task_status::kFinishedWithGaps)
    SetTaskStatus(context_, job_.id, task_status::kFinishedStreamLostWithGaps);
}

int RecordingWorkers(MainWindow& window) {
  return std::clamp(LeadingInteger(window.编辑框_线程数.text()), 1, kMaxSegmentWorkers);
}

}  // namespace

void RecordLive(AppContext& context, const TaskJob& job, PlaylistAnalysis& analysis) {
  SharedValues& shared = context.shared;
  SetTaskStatus(context, job.id, RecordingStatus(0));
  shared.stopRecording = false;
  shared.recordingTask = job.id;
  shared.DownloadIdle = false;
  // A recording never resumes: no file of an earlier run stands for one of
  // its segments.
  PrepareSegmentDirectory(context.TempDirectory(),
                          TaskKey(job) + "\tlive " + DecimalText(NowMilliseconds()), {});
  auto recorder = std::make_unique<Recorder>(context, job, analysis.plan);
  context.pool.Start(RecordingWorkers(context.window));
  const Ending ending = recorder->Record(analysis.live);
  recorder->Finish(ending);
  shared.recordingTask = 0;
}
