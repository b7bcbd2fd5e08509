#include "media/join_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/files.h"
#include "support/gbk_text.h"
#include "support/temp_dir.h"

namespace {

class JoinFilesTest : public ::testing::Test {
 protected:
  JoinFilesTest() {
    EXPECT_TRUE(WriteWholeFile(a, "AAAA"));
    EXPECT_TRUE(WriteWholeFile(b, ""));
    EXPECT_TRUE(WriteWholeFile(c, "CC"));
    EXPECT_TRUE(MakeDirectoryPath(dir / "片段目录"));
    EXPECT_TRUE(WriteWholeFile(output, "old"));
  }

  void ExpectPiecesUntouched() {
    EXPECT_EQ(ReadWholeFile(a), "AAAA");
    EXPECT_EQ(ReadWholeFile(b), "");
    EXPECT_EQ(ReadWholeFile(c), "CC");
  }

  TempDir dir;
  const Text a = dir / "tmp_2";
  const Text b = dir / "tmp_10";
  const Text c = dir / "片 段";
  const Text output = dir / "合并.mp4";
  std::atomic<bool> closing{false};
};

TEST_F(JoinFilesTest, JoinsThePiecesInTheirOrderAndReplacesTheOutputWhenWhole) {
  EXPECT_EQ(JoinResult::kOk, JoinFiles({c, a, b, a}, output, closing));
  EXPECT_EQ(ReadWholeFile(output), "CCAAAAAAAA");
  EXPECT_FALSE(FileExists(JoiningPath(output)));
  ExpectPiecesUntouched();

  // No pieces at all: an empty output.
  EXPECT_EQ(JoinResult::kOk, JoinFiles({}, output, closing));
  EXPECT_EQ(ReadWholeFile(output), "");
}

TEST_F(JoinFilesTest, AFailureLeavesNothingNewAndThePiecesAsTheyWere) {
  const Text directoryOutput = dir / "片段目录";
  struct Case {
    const char* what;
    std::vector<Text> pieces;
    Text output;
    bool closing;
    JoinResult result;
  };
  const Case cases[] = {
      {"a piece missing in the middle",
       {a, dir / "tmp_3", c},
       output,
       false,
       JoinResult::kFileMissing},
      {"the last piece missing", {a, b, dir / "tmp_11"}, output, false, JoinResult::kFileMissing},
      {"a directory as a piece", {a, dir / "片段目录"}, output, false, JoinResult::kFileMissing},
      {"closing before the first piece", {a, b, c}, output, true, JoinResult::kStopped},
      {"the output's directory does not exist",
       {a, c},
       dir / "无/合并.mp4",
       false,
       JoinResult::kWriteFailed},
      {"a directory stands at the output's name",
       {a, c},
       directoryOutput,
       false,
       JoinResult::kWriteFailed},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    closing = k.closing;
    EXPECT_EQ(k.result, JoinFiles(k.pieces, k.output, closing));
    EXPECT_FALSE(FileExists(JoiningPath(k.output)));
    EXPECT_EQ(ReadWholeFile(output), "old");
    EXPECT_TRUE(IsDirectory(directoryOutput));
    ExpectPiecesUntouched();
  }
  EXPECT_FALSE(FileExists(dir / "无"));
}

TEST_F(JoinFilesTest, FirstMissingFileNamesTheFirstGap) {
  EXPECT_EQ(std::nullopt, FirstMissingFile({a, b, c}));
  EXPECT_EQ(std::nullopt, FirstMissingFile({}));
  EXPECT_EQ(1u, FirstMissingFile({a, dir / "x", dir / "y"}));
  EXPECT_EQ(0u, FirstMissingFile({dir / "片段目录", a}));
}

TEST_F(JoinFilesTest, ClosingStopsTheJoinBetweenTwoPieces) {
  // The second piece is a FIFO: the join blocks reading it until this test
  // has opened its other end, so closing is set while the join is known to
  // be in the middle of that piece.
  const Text fifo = dir / "tmp_1";
  ASSERT_EQ(0, ::mkfifo(ToUtf8(fifo).c_str(), 0600));
  JoinResult result = JoinResult::kOk;
  std::thread join([&] { result = JoinFiles({a, fifo, c}, output, closing); });
  const int writer = ::open(ToUtf8(fifo).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // The first piece is written, under the temporary name only.
  EXPECT_EQ(ReadWholeFile(JoiningPath(output)), "AAAA");
  EXPECT_EQ(ReadWholeFile(output), "old");
  closing = true;
  EXPECT_EQ(3, ::write(writer, "FFF", 3));
  ::close(writer);
  join.join();

  EXPECT_EQ(JoinResult::kStopped, result);
  EXPECT_FALSE(FileExists(JoiningPath(output)));
  EXPECT_EQ(ReadWholeFile(output), "old");
  EXPECT_TRUE(FileExists(fifo));
  ExpectPiecesUntouched();
}

}  // namespace
