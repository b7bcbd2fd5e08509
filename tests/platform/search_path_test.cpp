#include "platform/search_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
#include "support/gbk_text.h"
#include "support/temp_dir.h"

namespace {

void MakeProgram(const Text& path, mode_t mode) {
  ASSERT_TRUE(WriteWholeFile(path, "#!/bin/sh\n"));
  ASSERT_EQ(0, ::chmod(ToUtf8(path).c_str(), mode));
}

TEST(SearchPath, TheFirstExecutableFileInTheAbsoluteEntriesIsFound) {
  TempDir dir;
  const Text plain = dir / "plain", notExecutable = dir / "不可执行", directory = dir / "dir",
             found = dir / "程序 目录", later = dir / "later";
  for (const Text& d : {plain, notExecutable, directory, found, later})
    ASSERT_TRUE(MakeDirectoryPath(d));
  MakeProgram(notExecutable + "/ffmpeg", 0644);
  ASSERT_TRUE(MakeDirectoryPath(directory + "/ffmpeg"));
  MakeProgram(found + "/ffmpeg", 0755);
  MakeProgram(later + "/ffmpeg", 0755);
  // The current directory holds one too; neither an empty entry nor a
  // relative one may pick it.
  MakeProgram(dir / "ffmpeg", 0755);
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string previous = cwd;
  ::free(cwd);
  ASSERT_EQ(0, ::chdir(ToUtf8(dir.path()).c_str()));

  struct Case {
    Text searchPath;
    Text expected;
  };
  const Case cases[] = {
      {plain + ":" + notExecutable + ":" + directory + ":" + found + "/:" + later,
       found + "/ffmpeg"},
      {"::.:plain:" + later, later + "/ffmpeg"},
      {"", ""},
      {":.:" + plain, ""},
  };
  for (const Case& c : cases)
    EXPECT_TEXT_EQ(c.expected, FindOnSearchPath("ffmpeg", c.searchPath)) << ToUtf8(c.searchPath);
  ASSERT_EQ(0, ::chdir(previous.c_str()));
}

}  // namespace
