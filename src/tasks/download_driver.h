#pragma once

#include <memory>

#include "app/app_context.h"
#include "download/segment_plan.h"
#include "tasks/task_job.h"

// Downloads the planned segments (one per download-list row) on the worker
// pool with as many workers as the thread count box asks for (at least one,
// at most one per row and at most kMaxSegmentWorkers), handing out rows only
// as workers become free; then, when every segment arrived (gaps aside),
// hands the task to the merge. Returns when the task has been merged and
// transcoded, or when the download stopped short: a task with failed
// segments is marked "下载失败" (its files stay for a resume), and a pool
// found stopped leaves "开始下载". Task-runner thread.
void DriveDownload(AppContext& context, const TaskJob& job, std::shared_ptr<SegmentPlan> plan);

// The most workers one task gets, whatever the thread count box says: more
// connections than this to one server only queue up behind each other.
inline constexpr int kMaxSegmentWorkers = 64;

// Identity of a task's segment files: its save directory and file name.
Text TaskKey(const TaskJob& job);
