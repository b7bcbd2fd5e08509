#include "app/program_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include "app/settings.h"
#include "platform/files.h"

namespace {

const Text kSaveFolderName = "视频下载";

Text WithoutFinalSlashes(Text path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsAbsolute(const Text& path) { return !path.empty() && path.front() == '/'; }

// The variable's folder when it is an absolute path, else the home's
// fallback.
Text BaseDirectory(const Text& variable, const Text& home, const Text& fallback) {
  return IsAbsolute(variable) ? WithoutFinalSlashes(variable) : home + fallback;
}

}  // namespace

bool IsInstalledProgramDirectory(const Text& programDirectory) {
  if (::faccessat(AT_FDCWD, ToUtf8(programDirectory).c_str(), W_OK, AT_EACCESS) != 0) return true;
  const size_t slash = programDirectory.rfind('/');
  if (slash == Text::npos || programDirectory.substr(slash) != "/bin") return false;
  return FileExists(programDirectory.substr(0, slash) + "/share/applications/" + kProgramId +
                    ".desktop");
}

ProgramFolders PortableProgramFolders(const Text& programDirectory) {
  ProgramFolders folders;
  folders.dataDirectory = programDirectory + "/data";
  folders.settingsPath = programDirectory + "/data/config.ini";
  folders.tempDirectory = programDirectory + "/tmp/";
  folders.lockDirectory = programDirectory;
  folders.defaultSaveDirectory = DefaultSaveDirectory();
  return folders;
}

std::optional<ProgramFolders> InstalledProgramFolders(const UserEnvironment& environment) {
  const Text home = WithoutFinalSlashes(environment.home);
  if (!IsAbsolute(home)) return std::nullopt;
  const Text config = BaseDirectory(environment.configHome, home, "/.config");
  const Text cache = BaseDirectory(environment.cacheHome, home, "/.cache");
  ProgramFolders folders;
  folders.installed = true;
  folders.dataDirectory = config + "/vantrelo";
  folders.settingsPath = folders.dataDirectory + "/config.ini";
  folders.tempDirectory = cache + "/vantrelo/tmp/";
  folders.lockDirectory = IsAbsolute(environment.runtimeDirectory)
                              ? WithoutFinalSlashes(environment.runtimeDirectory) + "/vantrelo"
                              : cache + "/vantrelo";
  const Text videos = WithoutFinalSlashes(environment.videosDirectory);
  folders.defaultSaveDirectory =
      (IsAbsolute(videos) && videos != home ? videos : home + "/Videos") + "/" + kSaveFolderName +
      "/";
  folders.searchPath = environment.searchPath;
  return folders;
}

std::optional<ProgramFolders> ProgramFoldersFor(const Text& programDirectory,
                                                const UserEnvironment& environment) {
  if (IsInstalledProgramDirectory(programDirectory)) return InstalledProgramFolders(environment);
  return PortableProgramFolders(programDirectory);
}
