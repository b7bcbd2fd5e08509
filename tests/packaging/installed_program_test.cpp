// The package unpacked into a scratch root and its program run from there as
// an installed program, with the user's folders in a temporary folder.

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "app/application.h"
#include "app/headless_desktop.h"
#include "app/settings.h"
#include "package_files.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/directory_lock.h"
#include "platform/files.h"
#include "support/app_harness.h"
#include "support/gbk_text.h"
#include "support/hls_stream.h"
#include "support/temp_dir.h"
#include "support/test_http_server.h"

using namespace package_testing;
using testing_support::HttpReply;
using testing_support::TestHttpServer;
using testing_support::WaitUntil;

namespace {

class InstalledProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "root/";
    ASSERT_TRUE(UnpackPackage(root_));
    packageFiles_ = FilesUnder(root_);
    environment_ = {dir_ / "用户", dir_ / "config", dir_ / "cache",
                    dir_ / "run",  "/usr/bin:/bin", ""};
    ASSERT_TRUE(MakeDirectoryPath(environment_.home));
    // A runtime folder is the user's alone.
    ASSERT_EQ(0, ::mkdir(ToUtf8(environment_.runtimeDirectory).c_str(), 0700));
  }
  Text SettingsPath() const { return environment_.configHome + "/vantrelo/config.ini"; }
  // A fresh user's settings: the save folder in their Videos folder.
  std::string FreshSettings() const {
    return DefaultSettingsFile(environment_.home + "/Videos/视频下载/");
  }

  TempDir dir_;
  Text root_;
  std::vector<Text> packageFiles_;
  UserEnvironment environment_;
};

TEST_F(InstalledProgramTest, TheProgramKeepsItsFilesInTheUsersFolders) {
  // This test runs in a process of its own: the program inherits these.
  ::setenv("HOME", ToUtf8(environment_.home).c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", ToUtf8(environment_.configHome).c_str(), 1);
  ::setenv("XDG_CACHE_HOME", ToUtf8(environment_.cacheHome).c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", ToUtf8(environment_.runtimeDirectory).c_str(), 1);
  ::setenv("PATH", "/usr/bin:/bin", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ChildProcess program;
  ASSERT_TRUE(program.Start(QuoteCommandLineArgument(root_ + "usr/bin/vantrelo")));
  // The settings are the start's first write; the lock was taken before.
  const bool started = WaitUntil(
      [&] { return ReadWholeFile(SettingsPath()) == FreshSettings() || program.HasExited(); },
      std::chrono::seconds(60));
  ASSERT_TRUE(started);
  ASSERT_FALSE(program.HasExited());
  DirectoryLock probe;
  EXPECT_EQ(probe.TryLock(environment_.runtimeDirectory + "/vantrelo"),
            DirectoryLock::Result::kHeldElsewhere);
  // Nothing beside the executable, nor anywhere else in the installation.
  EXPECT_EQ(FilesUnder(root_), packageFiles_);
  EXPECT_TRUE(program.Terminate());
  program.Wait();
}

TEST_F(InstalledProgramTest, ATaskOverALoopbackServerCompletesWithTheSystemsFfmpeg) {
  const std::optional<HlsStream> stream =
      CachedHlsStream(FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache", {});
  ASSERT_TRUE(stream.has_value());
  TestHttpServer server;
  for (size_t i = 0; i < stream->segmentNames.size(); ++i) {
    HttpReply reply;
    reply.bodyFile = stream->segmentPaths[i];
    server.Serve("/hls/" + stream->segmentNames[i], reply);
  }
  server.Serve("/hls/index.m3u8", HttpReply::Ok(stream->PlaylistText(server.Url("/hls/"))));

  // The installed program's folder, as the package lays it out.
  HeadlessDesktop desktop;
  Application application(root_ + "usr/bin", desktop, TranscoderSource{}, {}, environment_);
  ASSERT_TRUE(application.WindowCreated());
  EXPECT_TRUE(desktop.messages().empty());
  EXPECT_EQ(ReadWholeFile(SettingsPath()), FreshSettings());

  MainWindow& window = application.window();
  const Text save = dir_ / "save/";
  window.编辑框_保存位置.SetText(save);
  window.编辑框_m3u8地址.SetText(server.Url("/hls/index.m3u8"));
  window.编辑框_文件名.SetText("成片");
  window.按钮_添加任务.Click();
  ASSERT_EQ(window.超级列表框_任务.RowCount(), 1);
  window.按钮_开始任务.Click();
  ASSERT_TRUE(WaitUntil([&] { return window.按钮_开始任务.enabled(); }, std::chrono::seconds(120)));
  EXPECT_TEXT_EQ("任务完成", window.超级列表框_任务.GetCell(0, 3));
  const std::optional<MediaProbe> probe = ProbeMedia(save + "成片.mp4");
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->videoStreams, 1);
  EXPECT_EQ(probe->audioStreams, 1);
  EXPECT_NEAR(probe->durationSeconds, stream->totalSeconds, 0.2);
  // The segments went through the user's cache, and the save folder chosen
  // is in the user's settings.
  EXPECT_TRUE(IsDirectory(environment_.cacheHome + "/vantrelo/tmp"));
  EXPECT_NE(ReadWholeFile(SettingsPath()).value_or("").find(save), std::string::npos);
  EXPECT_EQ(FilesUnder(root_), packageFiles_);
}

}  // namespace
