#include "tasks/task_runner.h"

#include <vector>

#include "http/http_request.h"
#include "platform/files.h"
#include "platform/plain_http_read.h"
#include "tasks/download_driver.h"
#include "tasks/live_recording.h"
#include "tasks/playlist_analysis.h"
#include "tasks/task_list.h"
#include "tasks/task_request_policy.h"
#include "tasks/task_status.h"

void StartTasks(AppContext& context) {
  MainWindow& window = context.window;
  window.按钮_开始任务.SetEnabled(false);
  const Text saveDirectory = window.编辑框_保存位置.text();
  if (saveDirectory.empty() || saveDirectory.back() != '/')
    window.编辑框_保存位置.SetText(saveDirectory + "/");
  context.shared.CurrentTaskNumber = 0;
  window.时钟1.SetPeriod(1000);
  if (window.编辑框_线程数.text().empty()) {
    ShowInfo(context.desktop, "请输入线程数");
    window.SetFocus(&window.编辑框_线程数);
    window.按钮_开始任务.SetEnabled(true);
    return;
  }
  // The previous run has ended (the button was enabled again by it), so
  // joining its thread returns at once.
  if (context.shared.TaskRunnerThread.joinable()) context.shared.TaskRunnerThread.join();
  context.shared.TaskRunnerThread = std::thread([&context] { RunTasks(context); });
}

int CountWaitingTasks(AppContext& context) {
  ListView& tasks = context.window.超级列表框_任务;
  const int rows = tasks.RowCount();
  int waiting = 0;
  for (int row = 0; row < rows; ++row)
    if (tasks.GetCell(row, task_column::kStatus).empty()) ++waiting;
  return waiting;
}

void AnalyseTask(AppContext& context, const TaskJob& job) {
  ListView& segments = context.window.超级列表框_下载列表;
  segments.RemoveAllRows();
  SetTaskStatus(context, job.id, task_status::kAnalysing);
  PlaylistAnalysis analysis = AnalysePlaylist(context, job);
  // The list shows the plan: one row per planned segment, its address.
  for (const PlannedSegment& segment : analysis.plan->segments) {
    const int row = segments.AppendRow();
    segments.SetCell(row, segment_column::kAddress, segment.address);
  }
  context.shared.MatchCount = analysis.matches;
  context.shared.SegmentDoneCount = 0;
  const std::shared_ptr<RequestPolicy> policy = context.shared.requestPolicy;
  // A playlist that came from a refused server gave no rows: nothing is
  // downloaded or merged.
  if (policy && policy->certificateFailed()) {
    SetTaskStatus(context, job.id, task_status::kCertificateInvalid);
    return;
  }
  if (!analysis.failure.empty()) {
    SetTaskStatus(context, job.id, analysis.failure);
    return;
  }
  if (!context.shared.DownloadIdle) return;
  if (analysis.live.empty())
    DriveDownload(context, job, analysis.plan);
  else
    RecordLive(context, job, analysis);
  // Segments, keys or init sections from a refused server: the task says
  // why its download failed.
  if (policy && policy->certificateFailed() &&
      TaskCell(context, job.id, task_column::kStatus) == task_status::kDownloadFailed)
    SetTaskStatus(context, job.id, task_status::kCertificateInvalid);
}

void RunTasks(AppContext& context) {
  MainWindow& window = context.window;
  ListView& tasks = window.超级列表框_任务;
  SharedValues& shared = context.shared;
  do {
    // The tasks of this pass, by identity: rows deleted meanwhile are
    // skipped, and the others keep their place in the pass.
    std::vector<ListView::RowId> pass;
    const int rows = tasks.RowCount();
    for (int row = 0; row < rows; ++row) pass.push_back(tasks.IdAt(row));
    for (ListView::RowId task : pass) {
      if (shared.closing) break;
      const int row = tasks.IndexOf(task);
      if (row < 0) continue;
      shared.CurrentTaskNumber = row + 1;
      // Every step below works on these cells, read once: a task deleted
      // meanwhile is never worked on under another task's cells.
      const std::optional<TaskJob> job = CaptureTask(context, task);
      if (!job) continue;
      if (!IsDirectory(job->saveDirectory)) MakeDirectoryPath(job->saveDirectory);
      const std::shared_ptr<RequestPolicy> policy = MakeTaskRequestPolicy(context, *job);
      shared.requestPolicy = policy;
      // Bounded like the playlist: a body without end is refused at the
      // playlist's limit. Only its length is kept.
      const std::optional<std::int64_t> answer =
          PlainHttpReadLength(context.http, job->url, policy.get(), kHttpRequestMaxBodyBytes);
      // A URL that answers without a single byte is as dead as one that
      // does not answer.
      if (!answer || *answer == 0) {
        SetTaskStatus(
            context, task,
            policy->certificateFailed() ? task_status::kCertificateInvalid : task_status::kUrlDead);
        continue;
      }
      // Deleted during the URL check: its status reads empty, but it is gone.
      if (tasks.IndexOf(task) < 0) continue;
      if (IsResumableStatus(TaskCell(context, task, task_column::kStatus)))
        AnalyseTask(context, *job);
    }
  } while (!shared.closing && CountWaitingTasks(context) > 0);

  window.按钮_开始任务.SetEnabled(true);
  window.时钟1.SetPeriod(0);
  shared.CurrentTaskNumber = 0;
  shared.SegmentDoneCount = 0;
  window.状态条1.SetPanelText(0, "当前任务：0/0");
  window.状态条1.SetPanelText(1, "当前下载：0/0");
}
