#include "platform/directory_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using Result = DirectoryLock::Result;

TEST(DirectoryLockTest, OneHolderAtATimeWithinTheProcess) {
  TempDir dir;
  const Text a = dir / "程序", b = dir / "other";
  MakeDirectoryPath(a);
  MakeDirectoryPath(b);
  auto first = std::make_unique<DirectoryLock>();
  DirectoryLock second, elsewhere;
  EXPECT_EQ(first->TryLock(a), Result::kLocked);
  EXPECT_TRUE(first->held());
  EXPECT_EQ(second.TryLock(a + "/"), Result::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(elsewhere.TryLock(b), Result::kLocked);
  // Locking again gives up what the object held.
  EXPECT_EQ(elsewhere.TryLock(a), Result::kHeldElsewhere);
  EXPECT_EQ(second.TryLock(b), Result::kLocked);
  first.reset();
  EXPECT_EQ(elsewhere.TryLock(a), Result::kLocked);
  EXPECT_EQ(DirectoryLock().TryLock(dir / "missing"), Result::kUnavailable);
}

TEST(DirectoryLockTest, AnotherProcessSeesTheLockHeld) {
  TempDir dir;
  DirectoryLock lock;
  ASSERT_EQ(lock.TryLock(dir.path()), Result::kLocked);
  auto childResult = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      DirectoryLock other;
      ::_exit(static_cast<int>(other.TryLock(dir.path())));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return static_cast<Result>(WEXITSTATUS(status));
  };
  EXPECT_EQ(childResult(), Result::kHeldElsewhere);
  ASSERT_EQ(lock.TryLock(dir / "missing"), Result::kUnavailable);
  EXPECT_EQ(childResult(), Result::kLocked);
}

}  // namespace
