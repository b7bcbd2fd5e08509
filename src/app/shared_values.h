#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/text.h"

class ChildProcess;
class RequestPolicy;

// The values that the system's routines share across threads, owned by the
// application. The numbers are read and written whole (atomics); each has
// one writing thread except SegmentDoneCount, which the workers increment.
struct SharedValues {
  // True while no download run is active; an analysis hands its task to the
  // download driver only when true.
  std::atomic<bool> DownloadIdle{true};
  // 1-based number of the task row the runner looks at; 0 outside a run.
  std::atomic<std::int32_t> CurrentTaskNumber{0};
  // Matches of the last analysis.
  std::atomic<std::int32_t> MatchCount{0};
  // Finished segments of the current task.
  std::atomic<std::int32_t> SegmentDoneCount{0};
  // Input duration read from the transcoder's output (task-runner thread only).
  Text DurationText;

  // The task-runner thread of the current or last run (window thread only).
  std::thread TaskRunnerThread;

  // What the workers of the last download shared, kept until the next
  // download starts, so that work items of a download that was given up
  // never outlive it (task-runner thread only).
  std::shared_ptr<void> segmentSession;

  // The request policy of the task the runner took up last, which every
  // request of that task goes by (written on the task-runner thread, when
  // it takes a task up; read there, and copied by the download's session
  // for the workers).
  std::shared_ptr<RequestPolicy> requestPolicy;

  // Set once when the window is being destroyed: background work ends as
  // soon as it can, and nothing new starts.
  std::atomic<bool> closing{false};

  // The transcoder process this program is running, null when none; the
  // window's end terminates it (only this process, never another one of
  // the same name). Set and cleared by the task runner under the lock.
  std::mutex transcoderMutex;
  ChildProcess* transcoder = nullptr;
  // Row identity of the task whose transcoder is running, 0 when none: that
  // task cannot be deleted until its transcoder has exited.
  std::atomic<std::uint64_t> transcodingTask{0};

  // Row identity of the task recording a live stream, 0 when none (set by
  // the task runner for the whole recording, its merge included). Closing
  // the window ends its recording but lets its transcoder finish the file.
  std::atomic<std::uint64_t> recordingTask{0};
  // Set by "停止录制" (window thread) for the recording task; the recorder
  // reads and clears it.
  std::atomic<bool> stopRecording{false};
};
