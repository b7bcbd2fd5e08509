#include "platform/user_environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/child_process.h"

namespace {

Text Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? FromUtf8(value) : Text{};
}

Text AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return FromUtf8(found->pw_dir);
  return {};
}

Text VideosDirectory() {
  ChildProcess child;
  if (!child.Start("xdg-user-dir VIDEOS")) return {};
  std::string output;
  const ExitStatus status =
      child.ReadUntilExit(4096, [&](std::string_view chunk) { output.append(chunk); });
  if (!status.Succeeded()) return {};
  const size_t end = output.find('\n');
  if (end != std::string::npos) output.resize(end);
  if (output.empty() || output.front() != '/') return {};
  return FromUtf8(output);
}

}  // namespace

UserEnvironment ReadUserEnvironment() {
  UserEnvironment environment;
  environment.home = Variable("HOME");
  if (environment.home.empty()) environment.home = AccountHome();
  environment.configHome = Variable("XDG_CONFIG_HOME");
  environment.cacheHome = Variable("XDG_CACHE_HOME");
  environment.runtimeDirectory = Variable("XDG_RUNTIME_DIR");
  environment.searchPath = Variable("PATH");
  environment.videosDirectory = VideosDirectory();
  return environment;
}
