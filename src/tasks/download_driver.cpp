#include "tasks/download_driver.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "download/segment_directory.h"
#include "download/segment_fetcher.h"
#include "download/segment_session.h"
#include "download/segment_status.h"
#include "download/worker_pool.h"
#include "media/merge_task.h"
#include "tasks/task_list.h"
#include "tasks/task_status.h"

namespace {

constexpr int kRunning = 1;

// Gives up on the download: the task keeps "开始下载" and is taken up again
// by a later pass; later tasks can still be downloaded.
void GiveUp(AppContext& context) {
  if (context.shared.closing) context.pool.Stop(0);
  context.shared.DownloadIdle = true;
}

// Workers that can take an item now: the idle ones, less the items already
// waiting for them. Right after a post the workers have not woken yet, so
// the idle count alone would hand out every row at once.
int FreeWorkers(const WorkerPool& pool) {
  return std::max(0, pool.GetIdleCount() - pool.GetQueuedCount());
}

// What each row's segment file stands for, so that a resume keeps only
// files of unchanged segments.
std::vector<Text> RowIdentities(const SegmentPlan& plan) {
  std::vector<Text> identities;
  identities.reserve(plan.segments.size());
  for (size_t row = 0; row < plan.segments.size(); ++row)
    identities.push_back(SegmentIdentity(plan, static_cast<int>(row)));
  return identities;
}

// Every segment is in its file, but the ones the playlist lists as gaps.
bool AllSegmentsDone(ListView& segments, const SegmentPlan& plan) {
  const int rows = segments.RowCount();
  if (static_cast<size_t>(rows) != plan.segments.size()) return false;
  for (int row = 0; row < rows; ++row) {
    const Text status = segments.GetCell(row, segment_column::kStatus);
    if (status != segment_status::kDone &&
        !(plan.segments[static_cast<size_t>(row)].gap && status == segment_status::kGap))
      return false;
  }
  return true;
}

// How many workers the task gets: what the thread count box asks for, at
// most one per row and at most kMaxSegmentWorkers.
int WorkerCount(MainWindow& window, int rows) {
  int count = LeadingInteger(window.编辑框_线程数.text());
  if (count > rows) count = rows;
  if (count > kMaxSegmentWorkers) count = kMaxSegmentWorkers;
  return count;
}

// Whether the download must stop short: the pool was stopped, or the
// window is closing.
bool Interrupted(AppContext& context) {
  return context.pool.GetState() != kRunning || context.shared.closing;
}

// Posts every row as a work item, only as workers become free, so that
// the list shows the rows being worked on. False when interrupted.
bool HandOutRows(AppContext& context, int rows, std::intptr_t session) {
  WorkerPool& pool = context.pool;
  ListView& segments = context.window.超级列表框_下载列表;
  int next = 0;
  while (next < rows) {
    int free = FreeWorkers(pool);
    while (free == 0) {
      if (Interrupted(context)) return false;
      // Wakes as soon as a worker finishes an item, at the latest after
      // 50 ms: no worker idles waiting for the next poll.
      pool.WaitForItemDone(50);
      free = FreeWorkers(pool);
    }
    for (; free > 0 && next < rows; --free) {
      pool.Post(&FetchSegmentItem, next, session);
      ++next;
      segments.EnsureVisible(next);
      context.desktop.ProcessPendingEvents();
    }
  }
  return true;
}

// Waits until every posted row has been worked on. False when interrupted.
bool WaitForWorkers(AppContext& context) {
  while (!context.pool.IsIdle()) {
    if (Interrupted(context)) return false;
    context.desktop.ProcessPendingEvents();
    context.pool.WaitForItemDone(50);
  }
  return true;
}

}  // namespace

Text TaskKey(const TaskJob& job) { return job.saveDirectory + "\t" + job.fileName; }

void DriveDownload(AppContext& context, const TaskJob& job, std::shared_ptr<SegmentPlan> plan) {
  SetTaskStatus(context, job.id, task_status::kDownloading);
  if (plan->HasUnsupportedKey()) {
    SetTaskStatus(context, job.id, task_status::kUnsupportedEncryption);
    return;
  }
  context.shared.DownloadIdle = false;
  const int rows = static_cast<int>(plan->segments.size());
  PrepareSegmentDirectory(context.TempDirectory(), TaskKey(job), RowIdentities(*plan));

  auto session = std::make_shared<SegmentSession>(context, plan);
  context.shared.segmentSession = session;
  context.pool.Start(WorkerCount(context.window, rows));
  if (!HandOutRows(context, rows, reinterpret_cast<std::intptr_t>(session.get())) ||
      !WaitForWorkers(context))
    return GiveUp(context);
  context.pool.Stop(0);
  context.shared.DownloadIdle = true;
  if (context.shared.closing) return;
  // A segment that did not arrive is never merged over: the task waits for a
  // resume, which fetches only the rows whose files are missing.
  if (!AllSegmentsDone(context.window.超级列表框_下载列表, *plan)) {
    SetTaskStatus(context, job.id, task_status::kDownloadFailed);
    return;
  }
  SetTaskStatus(context, job.id, task_status::kMerging);
  MergeTask(context, job, *plan);
  context.desktop.ProcessPendingEvents();
}
