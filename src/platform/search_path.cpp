#include "platform/search_path.h"

#include <sys/stat.h>
#include <unistd.h>

Text FindOnSearchPath(const Text& name, const Text& searchPath) {
  size_t start = 0;
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == Text::npos) end = searchPath.size();
    Text directory = searchPath.substr(start, end - start);
    start = end + 1;
    if (directory.empty() || directory.front() != '/') continue;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    const Text candidate = (directory == "/" ? Text{} : directory) + "/" + name;
    const std::string path = ToUtf8(candidate);
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(path.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}
