#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/temp_directory.h"
#include "platform/files.h"
#include "support/app_harness.h"
#include "support/gbk_text.h"
#include "support/private_root.h"

using testing_support::AppHarness;
using testing_support::RunInPrivateRoot;

TEST(StartupTest, WindowHasEveryControlWithItsInitialText) {
  AppHarness::Options options;
  options.start = false;
  AppHarness harness(options);
  MainWindow& w = harness.window();
  EXPECT_EQ(w.place, (Rect{50, 50, 1039, 580}));
  EXPECT_TEXT_EQ("Vantrelo By Brisquell", w.title);
  EXPECT_TEXT_EQ("D:\\AAAA\\", w.编辑框_保存位置.text());
  EXPECT_TEXT_EQ("//[^\\s]*", w.编辑框_正则.text());
  EXPECT_TEXT_EQ("10", w.编辑框_线程数.text());
  EXPECT_TEXT_EQ("http:", w.编辑框_地址或头.text());
  EXPECT_EQ(w.编辑框_m3u8地址.parent(), &w.分组框1);
  EXPECT_EQ(w.时钟1.period(), 1000);
  for (Control* hidden : std::initializer_list<Control*>{&w.按钮_开始下载, &w.按钮_暂停,
                                                         &w.按钮_合并, &w.按钮_分析, &w.标签1})
    EXPECT_FALSE(hidden->visible()) << ToUtf8(hidden->name());
  ASSERT_EQ(w.右键.items.size(), 5u);
  EXPECT_TEXT_EQ("复制地址", w.右键.items[0].caption);
  EXPECT_TEXT_EQ("删除任务", w.右键.items[1].caption);
  EXPECT_TEXT_EQ("停止录制", w.右键.items[2].caption);
  EXPECT_TEXT_EQ("查看请求头", w.右键.items[3].caption);
  EXPECT_TEXT_EQ("修改请求头", w.右键.items[4].caption);
  const auto& columns = w.超级列表框_任务.columns();
  ASSERT_EQ(columns.size(), 7u);
  EXPECT_TEXT_EQ("M3U8地址", columns[1].header);
  EXPECT_EQ(columns[4].width, 0);
  EXPECT_TEXT_EQ("请求头", columns[6].header);
  EXPECT_EQ(columns[6].width, 0);
  EXPECT_TRUE(w.编辑框_请求头.multiLine);
  EXPECT_TEXT_EQ("", w.编辑框_请求头.text());
}

TEST(StartupTest, WindowCreatedPlacesProgressBarFocusesUrlAndEmptiesTmp) {
  AppHarness::Options options;
  options.start = false;
  AppHarness harness(options);
  const Text tmp = harness.programDirectory() + "/tmp/";
  MakeDirectoryPath(tmp + "sub");
  WriteWholeFile(tmp + "tmp_0", "left over");
  WriteWholeFile(tmp + "tmp_3.part", "x");
  WriteWholeFile(tmp + "sub/keep", "x");
  harness.app().WindowCreated();

  MainWindow& w = harness.window();
  EXPECT_EQ(w.进度条1.parent(), &w.状态条1);
  EXPECT_EQ(w.进度条1.place().left, 292);
  EXPECT_EQ(w.进度条1.place().top, 3);
  EXPECT_EQ(w.进度条1.place().width, w.状态条1.place().width - 294);
  EXPECT_EQ(w.focus(), &w.编辑框_m3u8地址);
  EXPECT_TRUE(harness.context().shared.DownloadIdle);
  EXPECT_FALSE(FileExists(tmp + "tmp_0"));
  EXPECT_FALSE(FileExists(tmp + "tmp_3.part"));
  EXPECT_TRUE(FileExists(tmp + "sub/keep"));
  // The transcoder is in place, so the start asked nothing.
  EXPECT_TRUE(harness.desktop().messages().empty());
}

TEST(StartupTest, MissingTmpDirectoryStaysMissing) {
  AppHarness harness;
  EXPECT_FALSE(FileExists(harness.programDirectory() + "/tmp"));
}

TEST(StartupTest, SeveralInstancesLiveSideBySide) {
  AppHarness first, second;
  first.window().编辑框_线程数.SetText("3");
  second.window().编辑框_线程数.SetText("7");
  first.Restart();
  second.Restart();
  EXPECT_TEXT_EQ("3", first.window().编辑框_线程数.text());
  EXPECT_TEXT_EQ("7", second.window().编辑框_线程数.text());
}

TEST(StartupTest, NoProgramDirectoryOrTheRootStartsNothingAndClearsNoTmp) {
  // An unreadable executable path gives an empty program directory, an
  // executable in "/" the root: either way tmp/ would be the system's /tmp.
  // The start runs in a root of its own, so that a fault here cannot touch
  // this machine's /tmp.
  // The child answers 0, 10 × (1 + the directory's index) + the failed
  // check, or 45 when the clean-up itself emptied /tmp.
  const std::optional<int> failure = RunInPrivateRoot([] {
    const char* directories[] = {"", "/", "//"};
    for (int i = 0; i < 3; ++i) {
      WriteWholeFile("/tmp/canary", "another program's file");
      HeadlessDesktop desktop;
      {
        Application application(directories[i], desktop, TranscoderSource{});
        if (application.WindowCreated()) return 10 * (i + 1) + 1;
      }
      if (ReadWholeFile("/tmp/canary") != "another program's file") return 10 * (i + 1) + 2;
      if (desktop.messageTexts() != std::vector<Text>{"无法确定程序所在的目录，程序不能启动！"})
        return 10 * (i + 1) + 3;
      // Nothing else of the start ran either: no settings were written.
      if (FileExists("/data")) return 10 * (i + 1) + 4;
    }
    // The clean-up itself never empties the system's /tmp, whoever calls it.
    MakeDirectoryPath("/program");
    HeadlessDesktop desktop;
    Application application("/program", desktop, TranscoderSource{});
    for (const char* directory : {"", "/", "/tmp/.."}) {
      application.context().programDirectory = directory;
      ClearTempDirectory(application.context());
      if (!FileExists("/tmp/canary")) return 45;
    }
    return 0;
  });
  if (!failure) GTEST_SKIP() << "this system grants no private mount namespace";
  EXPECT_EQ(*failure, 0);
}

TEST(StartupTest, ASecondCopyOnTheSameProgramDirectoryLeavesTmpAlone) {
  AppHarness harness;
  const Text tmp = harness.programDirectory() + "/tmp/";
  MakeDirectoryPath(tmp);
  WriteWholeFile(tmp + "tmp_0", "a segment of the running copy");
  // Two more starts on the same directory while the first copy runs; the
  // second must not release the first copy's hold when it goes.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    HeadlessDesktop desktop;
    Application copy(harness.programDirectory(), desktop,
                     TranscoderSource{"", FileSize(testing_support::kSystemFfmpeg)});
    copy.WindowCreated();
    EXPECT_EQ(ReadWholeFile(tmp + "tmp_0"), "a segment of the running copy");
    EXPECT_EQ(desktop.messageTexts(),
              std::vector<Text>{"同一目录下的另一个程序正在运行，本程序不能启动！"});
  }
  // Once the first copy has ended, the next start clears tmp/ as before.
  harness.Restart();
  EXPECT_FALSE(FileExists(tmp + "tmp_0"));
  EXPECT_TRUE(harness.desktop().messages().empty());
}
