#include "package_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/files.h"

namespace package_testing {

Text PackagePath() {
  const Text directory = FromUtf8(VANTRELO_PACKAGE_DIR) + "/";
  std::vector<Text> packages;
  for (const Text& name : FindFiles(directory, "vantrelo_"))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".deb") packages.push_back(name);
  return packages.size() == 1 ? directory + packages.front() : Text{};
}

CommandResult RunCommand(const Text& commandLine) {
  CommandResult result;
  ChildProcess child;
  if (!child.Start(commandLine)) return result;
  const ExitStatus status =
      child.ReadUntilExit(65536, [&](std::string_view chunk) { result.output.append(chunk); });
  result.exitCode = status.signalled ? -1 : status.code;
  return result;
}

bool UnpackPackage(const Text& root) {
  const Text package = PackagePath();
  return !package.empty() && RunCommand("dpkg-deb -x " + QuoteCommandLineArgument(package) + " " +
                                        QuoteCommandLineArgument(root))
                                     .exitCode == 0;
}

std::vector<Text> FilesUnder(const Text& root) {
  namespace fs = std::filesystem;
  const fs::path base(ToUtf8(root));
  std::vector<Text> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base))
    if (!entry.is_directory() || entry.is_symlink())
      files.push_back(FromUtf8(fs::relative(entry.path(), base).string()));
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace package_testing
