#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "support/gbk_text.h"
#include "support/temp_dir.h"

TEST(FilesTest, WholeFileWriteReadDelete) {
  TempDir dir;
  const Text path = dir / "视频.bin";
  const std::string bytes("a\0b\r\n", 5);
  ASSERT_TRUE(WriteWholeFile(path, bytes));
  EXPECT_TRUE(FileExists(path));
  EXPECT_FALSE(IsDirectory(path));
  EXPECT_EQ(ReadWholeFile(path), bytes);
  EXPECT_EQ(FileSize(path), 5);
  ASSERT_TRUE(WriteFileAtomically(path, "x"));
  EXPECT_EQ(ReadWholeFile(path), "x");
  EXPECT_TRUE(DeleteFileAt(path));
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(ReadWholeFile(path).has_value());
  EXPECT_EQ(FileSize(path), -1);
  EXPECT_FALSE(WriteWholeFile(dir / "missing/x", "y"));
}

TEST(FilesTest, MakeDirectoryPathFromManyThreadsAtOnce) {
  TempDir dir;
  const Text path = dir / "a/下载/c";
  std::vector<std::thread> threads;
  std::vector<char> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { results[i] = MakeDirectoryPath(path); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](char r) { return r; }));
  EXPECT_TRUE(IsDirectory(path));
  EXPECT_TRUE(MakeDirectoryPath(path + "/"));
}

TEST(FilesTest, RenameNoReplaceNeverOverwrites) {
  TempDir dir;
  WriteWholeFile(dir / "a", "A");
  WriteWholeFile(dir / "b", "B");
  EXPECT_FALSE(RenameNoReplace(dir / "a", dir / "b"));
  EXPECT_EQ(ReadWholeFile(dir / "a"), "A");
  EXPECT_EQ(ReadWholeFile(dir / "b"), "B");
  EXPECT_TRUE(RenameNoReplace(dir / "a", dir / "c"));
  EXPECT_EQ(ReadWholeFile(dir / "c"), "A");
}

TEST(FilesTest, RenameNoReplaceFallsBackWhereTheFileSystemRefusesTheFlag) {
  // Stand-ins for file systems (FUSE, network shares, FAT) that refuse
  // RENAME_NOREPLACE, and some that refuse hard links too.
  constexpr auto kFlagInvalid = [](const char*, const char*) {
    errno = EINVAL;
    return -1;
  };
  constexpr auto kNoSuchCall = [](const char*, const char*) {
    errno = ENOSYS;
    return -1;
  };
  constexpr auto kNotSupported = [](const char*, const char*) {
    errno = EOPNOTSUPP;
    return -1;
  };
  constexpr auto kNoLinks = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  const NoReplaceRenameCalls system = SystemNoReplaceRenameCalls();
  struct Case {
    const char* name;
    NoReplaceRenameCalls calls;
  } cases[] = {
      {"flag invalid", {kFlagInvalid, system.link}},
      {"no renameat2", {kNoSuchCall, system.link}},
      {"flag not supported", {kNotSupported, system.link}},
      {"flag invalid, no hard links", {kFlagInvalid, kNoLinks}},
      {"flag not supported, no hard links", {kNotSupported, kNoLinks}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteWholeFile(dir / "a_已转码.mp4", "A");
    WriteWholeFile(dir / "b.mp4", "B");
    // An existing target is never replaced.
    EXPECT_FALSE(RenameNoReplaceWith(c.calls, dir / "a_已转码.mp4", dir / "b.mp4"));
    EXPECT_EQ(ReadWholeFile(dir / "a_已转码.mp4"), "A");
    EXPECT_EQ(ReadWholeFile(dir / "b.mp4"), "B");
    // A free target takes the file, which leaves its old name.
    EXPECT_TRUE(RenameNoReplaceWith(c.calls, dir / "a_已转码.mp4", dir / "a.mp4"));
    EXPECT_FALSE(FileExists(dir / "a_已转码.mp4"));
    EXPECT_EQ(ReadWholeFile(dir / "a.mp4"), "A");
    // A missing source renames nothing.
    EXPECT_FALSE(RenameNoReplaceWith(c.calls, dir / "missing", dir / "c.mp4"));
    EXPECT_FALSE(FileExists(dir / "c.mp4"));
  }
}

TEST(FilesTest, RenameNoReplaceFailsWithoutFallbackOnOtherErrors) {
  // Only a refused flag means "try another way"; any other failure is the
  // rename's answer.
  const NoReplaceRenameCalls calls{[](const char*, const char*) {
                                     errno = EACCES;
                                     return -1;
                                   },
                                   SystemNoReplaceRenameCalls().link};
  TempDir dir;
  WriteWholeFile(dir / "a", "A");
  EXPECT_FALSE(RenameNoReplaceWith(calls, dir / "a", dir / "c"));
  EXPECT_EQ(ReadWholeFile(dir / "a"), "A");
  EXPECT_FALSE(FileExists(dir / "c"));
}

TEST(FilesTest, FindFilesMatchesThePrefixAndSkipsDirectories) {
  TempDir dir;
  MakeDirectoryPath(dir / "save");
  WriteWholeFile(dir / "save/片1.mp4", "");
  WriteWholeFile(dir / "save/other", "");
  MakeDirectoryPath(dir / "save/sub.mp4");
  WriteWholeFile(dir / "saved.txt", "");
  WriteWholeFile(dir / "nosave", "");

  auto sorted = [](std::vector<Text> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::vector<Text> all{"other", "片1.mp4"};
  EXPECT_EQ(sorted(FindFiles(dir / "save/", "")), all);
  EXPECT_EQ(sorted(FindFiles(dir / "save", "")), all);
  EXPECT_EQ(FindFiles(dir / "save", "片"), (std::vector<Text>{"片1.mp4"}));
  EXPECT_EQ(FindFiles(dir.path(), "save"), (std::vector<Text>{"saved.txt"}));
  EXPECT_TRUE(FindFiles(dir / "missing/", "").empty());
  // An empty directory text is no directory, not the current one.
  EXPECT_TRUE(FindFiles("", "").empty());
}

TEST(FilesTest, ADirectoryTextSearchesOnlyWhenItIsAnAbsolutePath) {
  struct Case {
    const char* text;
    std::optional<DirectorySearch> search;
  } cases[] = {
      {"/home/用户/视频/", DirectorySearch{"/home/用户/视频/", ""}},
      // Without a final "/" the last part begins the names in the parent.
      {"/home/用户/视频", DirectorySearch{"/home/用户/", "视频"}},
      {"/", DirectorySearch{"/", ""}},
      {"", std::nullopt},
      {"视频/", std::nullopt},
      {"./", std::nullopt},
      {"D:\\AAAA\\", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<DirectorySearch> search = SearchOfDirectoryText(c.text);
    ASSERT_EQ(search.has_value(), c.search.has_value());
    if (!search) continue;
    EXPECT_TEXT_EQ(c.search->directory, search->directory);
    EXPECT_TEXT_EQ(c.search->namePrefix, search->namePrefix);
  }
}

TEST(FilesTest, IsFileSystemRoot) {
  TempDir dir;
  for (const char* root : {"/", "//", "/.", "/tmp/.."}) EXPECT_TRUE(IsFileSystemRoot(root)) << root;
  EXPECT_FALSE(IsFileSystemRoot(""));
  EXPECT_FALSE(IsFileSystemRoot("/tmp"));
  EXPECT_FALSE(IsFileSystemRoot(dir.path()));
  EXPECT_FALSE(IsFileSystemRoot(dir / "missing"));
}
