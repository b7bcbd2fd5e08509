#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

// The package that the PackageBuild fixture made, and the tools that read it.
namespace package_testing {

// The one vantrelo_*.deb in the fixture's folder; empty when there is not
// exactly one.
Text PackagePath();

// The output (standard output and error together) and exit code of a
// command line run without a shell.
struct CommandResult {
  int exitCode = -1;
  std::string output;
};
CommandResult RunCommand(const Text& commandLine);

// Unpacks the package into `root` with dpkg-deb -x; true on success.
bool UnpackPackage(const Text& root);

// Paths of every file and link under `root`, relative to it, sorted.
std::vector<Text> FilesUnder(const Text& root);

}  // namespace package_testing
