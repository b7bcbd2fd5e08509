#include "http/file_size_on_disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

TEST(FileSizeOnDisk, SizeOfAWrittenFileMinusOneWhenMissing) {
  TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir / "written", std::string(100003, 'x')));
  ASSERT_TRUE(WriteWholeFile(dir / "empty", ""));
  EXPECT_EQ(FileSizeOnDisk(dir / "written"), 100003);
  EXPECT_EQ(FileSizeOnDisk(dir / "empty"), 0);
  EXPECT_EQ(FileSizeOnDisk(dir / "missing"), -1);
}

TEST(FileSizeOnDisk, AFileWithHolesOrSpareBlocksCountsItsBytes) {
  // What the file system allocates differs from the bytes a file holds: less
  // for a file with holes (or on a compressing file system), more for a
  // small one. A correct file must match its expected size either way.
  TempDir dir;
  const std::string path = ToUtf8(dir / "sparse");
  {
    std::ofstream out(path, std::ios::binary);
    out << "head";
  }
  std::filesystem::resize_file(path, 35515392);
  EXPECT_EQ(FileSizeOnDisk(dir / "sparse"), 35515392);
  ASSERT_TRUE(WriteWholeFile(dir / "one", "1"));
  EXPECT_EQ(FileSizeOnDisk(dir / "one"), 1);
}

}  // namespace
