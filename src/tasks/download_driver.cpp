#include "tasks/download_driver.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "download/init_sections.h"
#include "download/segment_attributes.h"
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

// A row whose key we cannot use: a method other than AES-128, or a key cell
// that does not read.
bool HasUnsupportedEncryption(const ListView& segments) {
  const int rows = segments.RowCount();
  for (int row = 0; row < rows; ++row) {
    const SegmentKey key = ParseKeyCell(segments.GetCell(row, segment_column::kKey));
    if (!key.method.empty() && key.method != kAes128) return true;
  }
  return false;
}

// What a row's segment file stands for: its address and, when the playlist
// said more, the byte range, key, init section and track. A file is kept for
// a resume only when all of it is unchanged.
std::vector<Text> RowIdentities(const ListView& segments) {
  std::vector<Text> identities;
  const int rows = segments.RowCount();
  identities.reserve(rows);
  for (int row = 0; row < rows; ++row) {
    Text identity = segments.GetCell(row, segment_column::kAddress);
    Text attributes;
    for (int column : {segment_column::kRange, segment_column::kKey, segment_column::kInit,
                       segment_column::kTrack})
      attributes += "\t" + segments.GetCell(row, column);
    if (attributes.find_first_not_of('\t') != Text::npos) identity += attributes;
    identities.push_back(std::move(identity));
  }
  return identities;
}

// Fetches each init section the rows need once, into its own file beside
// the segments; false when one did not arrive.
bool FetchInitSections(AppContext& context, const ListView& segments) {
  const InitSections inits = CollectInitSections(segments);
  for (size_t k = 0; k < inits.sections.size(); ++k) {
    const SegmentInit& init = inits.sections[k];
    const Text path = context.TempDirectory() + InitSectionFileName(static_cast<int>(k));
    if (!FetchToFile(context, init.uri, init.range, std::nullopt, path)) return false;
  }
  return true;
}

bool AllSegmentsDone(ListView& segments) {
  const int rows = segments.RowCount();
  for (int row = 0; row < rows; ++row)
    if (segments.GetCell(row, segment_column::kStatus) != segment_status::kDone) return false;
  return true;
}

}  // namespace

Text TaskKey(const TaskJob& job) { return job.saveDirectory + "\t" + job.fileName; }

void DriveDownload(AppContext& context, const TaskJob& job) {
  MainWindow& window = context.window;
  ListView& segments = window.超级列表框_下载列表;
  WorkerPool& pool = context.pool;
  SetTaskStatus(context, job.id, task_status::kDownloading);
  context.shared.DownloadIdle = false;
  int threadCount = LeadingInteger(window.编辑框_线程数.text());
  const int total = segments.RowCount();
  if (threadCount > total) threadCount = total;
  if (threadCount > kMaxSegmentWorkers) threadCount = kMaxSegmentWorkers;

  if (HasUnsupportedEncryption(segments)) {
    SetTaskStatus(context, job.id, task_status::kUnsupportedEncryption);
    context.shared.DownloadIdle = true;
    return;
  }
  PrepareSegmentDirectory(context.TempDirectory(), TaskKey(job), RowIdentities(segments));

  auto session = std::make_shared<SegmentSession>(context);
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
  if (!AllSegmentsDone(segments) || !FetchInitSections(context, segments)) {
    SetTaskStatus(context, job.id, task_status::kDownloadFailed);
    return;
  }
  SetTaskStatus(context, job.id, task_status::kMerging);
  MergeTask(context, job);
  context.desktop.ProcessPendingEvents();
}
