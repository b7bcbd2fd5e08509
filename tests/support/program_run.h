#pragma once

#include <optional>
#include <string>
#include <vector>

// Runs a program of the system (FFmpeg, ffprobe) for the test helpers:
// directly, without a shell, with /dev/null as its input and our standard
// error as its own (unless asked for). Independent of the program's own process layer, which
// tests check against what these helpers make and measure. Any thread.
struct ProgramRun {
  int exitCode = -1;   // -1 when it did not exit normally
  std::string output;  // its standard output
};

// Nothing when the program could not be started. arguments[0] is its path.
// With `errorsInOutput`, its standard error goes into `output` too, in the
// order it wrote both.
std::optional<ProgramRun> RunProgram(std::vector<std::string> arguments,
                                     bool errorsInOutput = false);
