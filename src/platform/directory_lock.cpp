#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

DirectoryLock::~DirectoryLock() { Release(); }

void DirectoryLock::Release() {
  if (descriptor_ < 0) return;
  // Closing the only descriptor of the open file releases its lock.
  ::close(descriptor_);
  descriptor_ = -1;
}

DirectoryLock::Result DirectoryLock::TryLock(const Text& directory) {
  Release();
  // flock, not fcntl: its lock belongs to the open file, so two objects in
  // one process exclude each other, and closing some other descriptor of the
  // directory elsewhere in the process does not drop it.
  const int descriptor = ::open(ToUtf8(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return Result::kUnavailable;
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(descriptor);
    return held ? Result::kHeldElsewhere : Result::kUnavailable;
  }
  descriptor_ = descriptor;
  return Result::kLocked;
}
