#include "tasks/download_driver.h"

#include <algorithm>
#include <atomic>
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

}  // namespace

Text TaskKey(const TaskJob& job) { return job.saveDirectory + "\t" + job.fileName; }

void DriveDownload(AppContext& context, const TaskJob& job,
                   std::shared_ptr<const SegmentPlan> plan) {
  MainWindow& window = context.window;
  ListView& segments = window.超级列表框_下载列表;
  WorkerPool& pool = context.pool;
  SetTaskStatus(context, job.id, task_status::kDownloading);
  context.shared.DownloadIdle = false;
  int threadCount = LeadingInteger(window.编辑框_线程数.text());
  const int total = segments.RowCount();
  if (threadCount > total) threadCount = total;
  if (threadCount > kMaxSegmentWorkers) threadCount = kMaxSegmentWorkers;

  if (plan->HasUnsupportedKey()) {
    SetTaskStatus(context, job.id, task_status::kUnsupportedEncryption);
    context.shared.DownloadIdle = true;
    return;
  }
  PrepareSegmentDirectory(context.TempDirectory(), TaskKey(job), RowIdentities(*plan));

  auto session = std::make_shared<SegmentSession>(context, plan);
  context.shared.segmentSession = session;
  pool.Start(threadCount);
  const auto sessionArgument = reinterpret_cast<std::intptr_t>(session.get());
  std::atomic<int> next{0};
  while (next < total) {
    int free = FreeWorkers(pool);
    while (free == 0) {
      if (pool.GetState() != kRunning || context.shared.closing) return GiveUp(context);
      // Wakes as soon as a worker finishes an item, at the latest after
      // 50 ms: no worker idles waiting for the next poll.
      pool.WaitForItemDone(50);
      free = FreeWorkers(pool);
    }
    for (; free > 0 && next < total; --free) {
      pool.Post(&FetchSegmentItem, next.load(), sessionArgument);
      next.fetch_add(1);
      segments.EnsureVisible(next);
      context.desktop.ProcessPendingEvents();
    }
  }
  while (!pool.IsIdle()) {
    if (pool.GetState() != kRunning || context.shared.closing) return GiveUp(context);
    context.desktop.ProcessPendingEvents();
    pool.WaitForItemDone(50);
  }
  pool.Stop(0);
  context.shared.DownloadIdle = true;
  if (context.shared.closing) return;
  // A segment that did not arrive is never merged over: the task waits for a
  // resume, which fetches only the rows whose files are missing.
  if (!AllSegmentsDone(segments, *plan)) {
    SetTaskStatus(context, job.id, task_status::kDownloadFailed);
    return;
  }
  SetTaskStatus(context, job.id, task_status::kMerging);
  MergeTask(context, job, *plan);
  context.desktop.ProcessPendingEvents();
}
