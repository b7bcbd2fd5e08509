// Where the program keeps its files: beside a portable program, in the
// user's folders for an installed one.

#include "app/program_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/application.h"
#include "app/headless_desktop.h"
#include "app/settings.h"
#include "media/ensure_transcoder.h"
#include "platform/files.h"
#include "support/gbk_text.h"
#include "support/private_root.h"
#include "support/temp_dir.h"

using testing_support::RunInPrivateRoot;

namespace {

TEST(ProgramFolders, InstalledFoldersFollowTheEnvironment) {
  struct Case {
    UserEnvironment environment;
    Text settingsPath, tempDirectory, lockDirectory, defaultSaveDirectory;
  };
  const Case cases[] = {
      // Everything set.
      {{"/home/用户", "/cfg/", "/cache", "/run/user/7", "/usr/bin", "/home/用户/影片"},
       "/cfg/vantrelo/config.ini",
       "/cache/vantrelo/tmp/",
       "/run/user/7/vantrelo",
       "/home/用户/影片/视频下载/"},
      // Nothing set but the home: the defaults under it; the lock goes to
      // the cache.
      {{"/home/u/", "", "", "", "", ""},
       "/home/u/.config/vantrelo/config.ini",
       "/home/u/.cache/vantrelo/tmp/",
       "/home/u/.cache/vantrelo",
       "/home/u/Videos/视频下载/"},
      // Relative XDG paths count as unset; a videos folder that is the home
      // itself is xdg-user-dir's "not configured".
      {{"/h", "cfg", "./cache", "run", "", "/h"},
       "/h/.config/vantrelo/config.ini",
       "/h/.cache/vantrelo/tmp/",
       "/h/.cache/vantrelo",
       "/h/Videos/视频下载/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.settingsPath));
    const std::optional<ProgramFolders> folders = InstalledProgramFolders(c.environment);
    ASSERT_TRUE(folders.has_value());
    EXPECT_TRUE(folders->installed);
    EXPECT_TEXT_EQ(c.settingsPath, folders->settingsPath);
    EXPECT_TEXT_EQ(c.tempDirectory, folders->tempDirectory);
    EXPECT_TEXT_EQ(c.lockDirectory, folders->lockDirectory);
    EXPECT_TEXT_EQ(c.defaultSaveDirectory, folders->defaultSaveDirectory);
  }
  // Without an absolute home there is no place for the user's files.
  for (const char* home : {"", "home/u"})
    EXPECT_FALSE(InstalledProgramFolders({home, "/c", "/c", "/r", "", ""}).has_value()) << home;
}

TEST(ProgramFolders, AWritableFolderIsPortableUnlessAnInstallationHoldsIt) {
  TempDir dir;
  const Text installation = dir / "root/usr", bin = installation + "/bin";
  ASSERT_TRUE(MakeDirectoryPath(bin));
  ASSERT_TRUE(MakeDirectoryPath(dir / "copy"));
  EXPECT_FALSE(IsInstalledProgramDirectory(bin));
  EXPECT_FALSE(IsInstalledProgramDirectory(dir / "copy"));
  ASSERT_TRUE(MakeDirectoryPath(installation + "/share/applications"));
  ASSERT_TRUE(WriteWholeFile(installation + "/share/applications/" + kProgramId + ".desktop", ""));
  EXPECT_TRUE(IsInstalledProgramDirectory(bin));
  // Only the installation's bin/ folder.
  ASSERT_TRUE(MakeDirectoryPath(installation + "/lib"));
  EXPECT_FALSE(IsInstalledProgramDirectory(installation + "/lib"));

  const std::optional<ProgramFolders> portable = ProgramFoldersFor(dir / "copy", {});
  ASSERT_TRUE(portable.has_value());
  EXPECT_FALSE(portable->installed);
  EXPECT_TEXT_EQ(dir / "copy/data/config.ini", portable->settingsPath);
  EXPECT_TEXT_EQ(dir / "copy/tmp/", portable->tempDirectory);
  EXPECT_TEXT_EQ(dir / "copy", portable->lockDirectory);
  EXPECT_TEXT_EQ(DefaultSaveDirectory(), portable->defaultSaveDirectory);
}

TEST(ProgramFolders, AReadOnlyFolderIsInstalledEvenForRoot) {
  // In the private root /usr is mounted read-only, which binds root too.
  const std::optional<int> failure = RunInPrivateRoot([] {
    MakeDirectoryPath("/program");
    if (!IsInstalledProgramDirectory("/usr/bin")) return 1;
    if (IsInstalledProgramDirectory("/program")) return 2;
    return 0;
  });
  if (!failure) GTEST_SKIP() << "this system grants no private mount namespace";
  EXPECT_EQ(*failure, 0);
}

// A program installed in a scratch root, and a user's environment in the
// same temporary folder.
class InstalledApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Text usr = dir_ / "root/usr";
    program_ = usr + "/bin";
    ASSERT_TRUE(MakeDirectoryPath(program_));
    ASSERT_TRUE(MakeDirectoryPath(usr + "/share/applications"));
    ASSERT_TRUE(WriteWholeFile(usr + "/share/applications/" + kProgramId + ".desktop", ""));
  }
  UserEnvironment Environment(const Text& user, const Text& searchPath = "/usr/bin:/bin") {
    const Text base = dir_ / user;
    return {base + "/home", base + "/config", base + "/cache", base + "/run", searchPath, ""};
  }

  TempDir dir_;
  Text program_;
};

TEST_F(InstalledApplicationTest, UsesTheUsersFoldersAndTheSystemsFfmpegWithoutAsking) {
  HeadlessDesktop desktop;
  const UserEnvironment environment = Environment("甲");
  Application application(program_, desktop, TranscoderSource{}, {}, environment);
  ASSERT_TRUE(application.startRefusal().empty());
  ASSERT_TRUE(application.WindowCreated());
  EXPECT_TRUE(desktop.messages().empty());

  const Text save = environment.home + "/Videos/视频下载/";
  EXPECT_TEXT_EQ(save, application.window().编辑框_保存位置.text());
  EXPECT_EQ(ReadWholeFile(environment.configHome + "/vantrelo/config.ini"),
            DefaultSettingsFile(save));
  EXPECT_TEXT_EQ(environment.cacheHome + "/vantrelo/tmp/", application.context().TempDirectory());
  EXPECT_TEXT_EQ("/usr/bin/ffmpeg", InstanceTranscoderPath(application.context()));
  EXPECT_TRUE(IsDirectory(environment.runtimeDirectory + "/vantrelo"));
  EXPECT_TRUE(FindFiles(program_, "").empty());
  EXPECT_FALSE(FileExists(program_ + "/data"));

  // A second copy for the same user is refused; another user's runs.
  HeadlessDesktop secondDesktop;
  Application second(program_, secondDesktop, TranscoderSource{}, {}, environment);
  EXPECT_FALSE(second.WindowCreated());
  EXPECT_EQ(secondDesktop.messageTexts(),
            std::vector<Text>{"本用户的另一个程序正在运行，本程序不能启动！"});
  EXPECT_FALSE(FileExists(environment.cacheHome + "/vantrelo/tmp"));

  HeadlessDesktop otherDesktop;
  Application other(program_, otherDesktop, TranscoderSource{}, {}, Environment("乙"));
  EXPECT_TRUE(other.WindowCreated());
  EXPECT_TRUE(otherDesktop.messages().empty());
}

TEST_F(InstalledApplicationTest, WithoutFfmpegTheUserIsToldHowToGetIt) {
  HeadlessDesktop desktop;
  Application application(program_, desktop, TranscoderSource{}, {},
                          Environment("甲", (dir_ / "empty") + ":/nonexistent"));
  ASSERT_TRUE(application.WindowCreated());
  EXPECT_EQ(
      desktop.messageTexts(),
      std::vector<Text>{
          "未找到转码程序 ffmpeg，下载的视频无法转为 MP4。请先安装它：sudo apt install ffmpeg"});
  EXPECT_TEXT_EQ("", InstanceTranscoderPath(application.context()));
  EXPECT_TRUE(FindFiles(program_, "").empty());
  EXPECT_FALSE(FileExists(program_ + "/data"));
}

TEST_F(InstalledApplicationTest, WithoutAHomeNothingStarts) {
  HeadlessDesktop desktop;
  UserEnvironment environment = Environment("甲");
  environment.home.clear();
  Application application(program_, desktop, TranscoderSource{}, {}, environment);
  EXPECT_FALSE(application.WindowCreated());
  EXPECT_EQ(desktop.messageTexts(), std::vector<Text>{"无法确定用户的主目录，程序不能启动！"});
  EXPECT_FALSE(FileExists(dir_ / "甲"));
  EXPECT_FALSE(FileExists(program_ + "/data"));
}

}  // namespace
