#pragma once

#include <optional>

#include "app/app_context.h"
#include "media/transcoder_output.h"
#include "platform/child_process.h"
#include "tasks/task_job.h"

// The transcoder run of a task, on the task-runner thread. A run has three
// steps, kept apart so that the files are finished once, after the
// transcoder has exited and its outcome is known: running the process,
// judging the outcome, finishing the files.

// The files of a task's transcode, taken from the task as captured.
struct TranscodeFiles {
  Text input;   // the task's MP4: save directory + file name + ".mp4"
  Text output;  // the transcoder's output: ... + "_已转码.mp4"
};
TranscodeFiles TranscodeFilesOf(const TaskJob& job);

// How a transcoder process went.
struct TranscoderRun {
  bool started = false;     // false: it could not start, or the window is closing
  ExitStatus exit;          // how it ended, when started
  Text failureWord;         // the word a failure leaves: the output's error word, or "转码失败"
  TranscoderInputs inputs;  // what its output said about its inputs
};

// Runs the transcoder with `commandLine` (unless the window is closing) and
// returns once it has exited. Its output, read as lines whatever the pipe's
// reads (TranscoderOutputReader), sets the task's status words as it arrives ("正在转码", "转码："
// with a percentage, "转码完成", an error word). While it runs it is the
// process that closing the window ends, and the task is the one that cannot
// be deleted (shared.transcodingTask).
TranscoderRun RunTranscoderProcess(AppContext& context, const Text& commandLine,
                                   const TaskJob& job);

// True when the run succeeded: the transcoder started, exited with code 0,
// and left a whole MP4 file as its output. A transcoder that exits 0 with
// its file cut short (a full disk while it writes the file's end) fails.
bool TranscodeSucceeded(const TranscoderRun& run, const TranscodeFiles& files);

// The finishing step after a success: the output takes the task's MP4
// name, replacing what stood there in one step. False when the rename
// failed; the files then stay as they were.
bool FinishOutput(const TranscodeFiles& files);

// The whole run: the process, the judgement, then the files. What the
// transcoder reported about its inputs, only when the output now stands
// whole under the task's MP4 name; nothing otherwise. Then the task shows
// the run's failure word, and an output that is not whole is removed (a
// whole one that could not be renamed keeps its own name).
std::optional<TranscoderInputs> RunTranscoder(AppContext& context, const Text& commandLine,
                                              const TaskJob& job);
