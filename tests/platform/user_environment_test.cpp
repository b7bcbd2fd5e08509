#include "platform/user_environment.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/gbk_text.h"
#include "support/temp_dir.h"

namespace {

// Each test runs in a process of its own, so the environment it sets stays
// its own.

TEST(UserEnvironment, VariablesAndTheUsersVideosFolderAreRead) {
  TempDir dir;
  const Text home = dir / "家", config = dir / "配置";
  ASSERT_TRUE(MakeDirectoryPath(config));
  // What xdg-user-dirs-update writes, read by xdg-user-dir.
  // The file is UTF-8, as everything outside the program.
  ASSERT_TRUE(
      WriteWholeFile(config + "/user-dirs.dirs", ToUtf8("XDG_VIDEOS_DIR=\"$HOME/我的视频\"\n")));
  ::setenv("HOME", ToUtf8(home).c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", ToUtf8(config).c_str(), 1);
  ::setenv("XDG_CACHE_HOME", ToUtf8("/缓存").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  ::setenv("PATH", "/usr/bin:/bin", 1);
  const UserEnvironment environment = ReadUserEnvironment();
  EXPECT_TEXT_EQ(home, environment.home);
  EXPECT_TEXT_EQ(config, environment.configHome);
  EXPECT_TEXT_EQ("/缓存", environment.cacheHome);
  EXPECT_TEXT_EQ("/run/user/1234", environment.runtimeDirectory);
  EXPECT_TEXT_EQ("/usr/bin:/bin", environment.searchPath);
  EXPECT_TEXT_EQ(home + "/我的视频", environment.videosDirectory);
}

TEST(UserEnvironment, WithoutHomeTheAccountsHomeCountsAndUnsetVariablesAreEmpty) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    ::unsetenv(name);
  // No xdg-user-dir on the search path: no videos folder.
  ::setenv("PATH", "/nonexistent", 1);
  const UserEnvironment environment = ReadUserEnvironment();
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_TEXT_EQ(FromUtf8(account->pw_dir), environment.home);
  EXPECT_TEXT_EQ("", environment.configHome);
  EXPECT_TEXT_EQ("", environment.cacheHome);
  EXPECT_TEXT_EQ("", environment.runtimeDirectory);
  EXPECT_TEXT_EQ("", environment.videosDirectory);
}

}  // namespace
