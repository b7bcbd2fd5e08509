#pragma once

#include "platform/text.h"

// An advisory lock on a directory, held from a successful TryLock until the
// object goes (or locks again). It excludes every other holder of a lock on
// the same directory, another object in this process as well as another
// process; it binds nobody who does not ask for it. Child processes started
// later do not inherit it. One thread at a time per object.
class DirectoryLock {
 public:
  enum class Result {
    kLocked,         // this object holds the lock now
    kHeldElsewhere,  // someone else holds it
    kUnavailable,    // the directory cannot be opened, or its file system
                     // keeps no such locks: nobody can tell who works there
  };

  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Tries once, without waiting; a lock this object held before is given up
  // first.
  Result TryLock(const Text& directory);
  bool held() const { return descriptor_ >= 0; }

 private:
  void Release();

  int descriptor_ = -1;
};
