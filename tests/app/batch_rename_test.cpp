#include "app/batch_rename.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/files.h"
#include "support/app_harness.h"
#include "support/gbk_text.h"
#include "support/private_root.h"

using testing_support::AppHarness;
using testing_support::RunInPrivateRoot;

namespace {

std::vector<Text> Sorted(std::vector<Text> names) {
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(BatchRenameTest, NumbersFilesInEnumerationOrderAndSkipsDirectories) {
  AppHarness harness;
  const Text save = harness.dir().path() + "save/";
  MakeDirectoryPath(save + "子目录");
  for (const char* name : {"a.mp4", "第二.ts", "notes.txt"}) WriteWholeFile(save + name, name);
  const std::vector<Text> order = FindFiles(save, "");
  harness.window().编辑框_保存位置.SetText(save);
  harness.window().按钮_批量改名.Click();
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(ReadWholeFile(save + "#" + DecimalText(i + 1) + ".mp4"), order[i]);
  EXPECT_EQ(Sorted(FindFiles(save, "")), (std::vector<Text>{"#1.mp4", "#2.mp4", "#3.mp4"}));
  EXPECT_TRUE(IsDirectory(save + "子目录"));
  EXPECT_TRUE(harness.desktop().messages().empty());
}

TEST(BatchRenameTest, AClashLeavesBothFilesIntact) {
  AppHarness harness;
  const Text save = harness.dir().path() + "save/";
  MakeDirectoryPath(save);
  for (const char* name : {"x1", "x2", "#2.mp4"}) WriteWholeFile(save + name, name);
  const std::vector<Text> order = FindFiles(save, "");
  harness.window().编辑框_保存位置.SetText(save);
  harness.window().按钮_批量改名.Click();
  // What the listed order must give: each file in turn takes its number
  // unless a file of that name is there already, which then stays as it is.
  std::map<Text, std::string> expected;
  for (const Text& name : order) expected[name] = name;
  for (size_t i = 0; i < order.size(); ++i) {
    const Text target = "#" + DecimalText(i + 1) + ".mp4";
    if (expected.count(target)) continue;
    expected[target] = expected[order[i]];
    expected.erase(order[i]);
  }
  std::map<Text, std::string> actual;
  for (const Text& name : FindFiles(save, "")) actual[name] = *ReadWholeFile(save + name);
  EXPECT_EQ(actual, expected);
}

TEST(BatchRenameTest, MissingDirectoryChangesNothing) {
  AppHarness harness;
  harness.window().编辑框_保存位置.SetText(harness.dir().path() + "missing/");
  harness.window().按钮_批量改名.Click();
  EXPECT_TRUE(harness.desktop().messages().empty());
  EXPECT_TRUE(FindFiles(harness.dir().path(), "").empty());
}

namespace {

// Runs the test from inside a directory of its own and goes back after.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const Text& path) : previous_(::get_current_dir_name()) {
    EXPECT_EQ(::chdir(ToUtf8(path).c_str()), 0);
  }
  ~CurrentDirectory() {
    EXPECT_EQ(::chdir(previous_), 0);
    ::free(previous_);
  }

 private:
  char* previous_;
};

}  // namespace

TEST(BatchRenameTest, ATextThatIsNoAbsoluteDirectoryChangesNothing) {
  AppHarness harness;
  // Files in the current directory and below it: none of the texts below may
  // reach them.
  const Text current = harness.dir().path() + "current/";
  MakeDirectoryPath(current + "视频");
  for (const char* name : {"a.mp4", "第二.ts", "视频/c.mp4", "视频/d.mp4"})
    WriteWholeFile(current + name, name);
  WriteWholeFile(harness.dir().path() + "notadir", "");
  CurrentDirectory inside(current);
  const Text texts[] = {"",
                        "视频/",
                        "./",
                        "视频",
                        "D:\\AAAA\\",
                        harness.dir().path() + "missing/",
                        harness.dir().path() + "notadir/"};
  for (const Text& text : texts) {
    SCOPED_TRACE(ToUtf8(text));
    harness.window().编辑框_保存位置.SetText(text);
    harness.window().按钮_批量改名.Click();
    EXPECT_EQ(Sorted(FindFiles(current, "")), (std::vector<Text>{"a.mp4", "第二.ts"}));
    EXPECT_EQ(Sorted(FindFiles(current + "视频", "")), (std::vector<Text>{"c.mp4", "d.mp4"}));
    EXPECT_EQ(FindFiles(harness.dir().path(), ""), (std::vector<Text>{"notadir"}));
  }
  EXPECT_TRUE(harness.desktop().messages().empty());
}

TEST(BatchRenameTest, TheRootDirectoryIsNeverNumbered) {
  // An emptied save box becomes "/" when tasks start. The click runs in a
  // root of its own, so that a fault here cannot rename this machine's files.
  // The child answers 0, or the index + 1 of the text that renamed something.
  const std::optional<int> failure = RunInPrivateRoot([] {
    WriteWholeFile("/a.mp4", "a");
    WriteWholeFile("/b.txt", "b");
    MakeDirectoryPath("/program");
    HeadlessDesktop desktop;
    Application application("/program", desktop, TranscoderSource{});
    const char* texts[] = {"/", "//", "/tmp/../", "/a"};
    for (int i = 0; i < 4; ++i) {
      application.window().编辑框_保存位置.SetText(texts[i]);
      application.window().按钮_批量改名.Click();
      if (Sorted(FindFiles("/", "")) != std::vector<Text>{"a.mp4", "b.txt"}) return i + 1;
    }
    return 0;
  });
  if (!failure) GTEST_SKIP() << "this system grants no private mount namespace";
  EXPECT_EQ(*failure, 0);
}
