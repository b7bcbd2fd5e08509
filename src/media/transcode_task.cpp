#include "media/transcode_task.h"

#include "media/complete_mp4.h"
#include "media/transcode_command.h"
#include "media/transcoder_output.h"
#include "media/transcoder_output_reader.h"
#include "platform/files.h"
#include "tasks/task_list.h"

namespace {

// How much one read from the transcoder's pipe takes; the reader joins the
// reads into lines, so any size works.
constexpr size_t kChunkBytes = 4096;

// Starts the transcoder and, for as long as this object lives, makes it the
// process that closing the window ends and its task the one that cannot be
// deleted.
class RunningTranscoder {
 public:
  RunningTranscoder(SharedValues& shared, ChildProcess& process, const Text& commandLine,
                    const TaskJob& job)
      : shared_(shared) {
    std::lock_guard lock(shared_.transcoderMutex);
    // Marked before the start, so that the task is never deletable while
    // its transcoder may be running.
    shared_.transcodingTask = job.id;
    // A recording ended by the closing window is still finished into its
    // file.
    const bool allowed = !shared_.closing || shared_.recordingTask == job.id;
    if (allowed && process.Start(commandLine)) {
      shared_.transcoder = &process;
      started_ = true;
    }
  }
  ~RunningTranscoder() {
    std::lock_guard lock(shared_.transcoderMutex);
    shared_.transcoder = nullptr;
    shared_.transcodingTask = 0;
  }
  RunningTranscoder(const RunningTranscoder&) = delete;
  RunningTranscoder& operator=(const RunningTranscoder&) = delete;

  bool started() const { return started_; }

 private:
  SharedValues& shared_;
  bool started_ = false;
};

}  // namespace

TranscodeFiles TranscodeFilesOf(const TaskJob& job) {
  return {job.saveDirectory + job.fileName + ".mp4",
          TranscodedOutputPath(job.saveDirectory, job.fileName)};
}

TranscoderRun RunTranscoderProcess(AppContext& context, const Text& commandLine,
                                   const TaskJob& job) {
  SharedValues& shared = context.shared;
  TranscoderOutputState state;
  state.durationText = shared.DurationText;
  BeginTranscoderRun(state);
  TranscoderOutputReader reader(state);
  TranscoderRun run;
  {
    ChildProcess transcoder;
    RunningTranscoder running(shared, transcoder, commandLine, job);
    run.started = running.started();
    if (run.started) {
      run.exit = transcoder.ReadUntilExit(kChunkBytes, [&](std::string_view chunk) {
        for (const Text& word : reader.Feed(chunk)) SetTaskStatus(context, job.id, word);
        context.desktop.PumpPendingInput();
      });
      for (const Text& word : reader.Finish()) SetTaskStatus(context, job.id, word);
    }
  }
  shared.DurationText = state.durationText;
  run.failureWord = TranscodeFailureStatus(state);
  run.inputs = state.inputs;
  return run;
}

bool TranscodeSucceeded(const TranscoderRun& run, const TranscodeFiles& files) {
  return run.started && run.exit.Succeeded() && IsCompleteMp4(files.output);
}

bool FinishOutput(const TranscodeFiles& files) {
  return RenameReplacing(files.output, files.input);
}

std::optional<TranscoderInputs> RunTranscoder(AppContext& context, const Text& commandLine,
                                              const TaskJob& job) {
  const TranscodeFiles files = TranscodeFilesOf(job);
  const TranscoderRun run = RunTranscoderProcess(context, commandLine, job);
  const bool whole = TranscodeSucceeded(run, files);
  if (whole && FinishOutput(files)) return run.inputs;
  // A cut output is worthless and goes; a whole one that could not be
  // renamed stays.
  if (!whole) DeleteFileAt(files.output);
  SetTaskStatus(context, job.id, run.failureWord);
  return std::nullopt;
}
