#include "media/ensure_transcoder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/app_harness.h"
#include "support/gbk_text.h"
#include "support/test_http_server.h"

using namespace testing_support;

namespace {

AppHarness::Options NotInstalled(const std::string& url) {
  AppHarness::Options options;
  options.installTranscoder = false;
  options.transcoderUrl = url;
  return options;
}

}  // namespace

TEST(EnsureTranscoderTest, RightSizeAsksNothing) {
  AppHarness harness;
  EXPECT_TRUE(harness.desktop().messages().empty());
  EXPECT_EQ(EnsureTranscoder(harness.context()), 1);
  EXPECT_TRUE(harness.desktop().messages().empty());
}

TEST(EnsureTranscoderTest, DecliningCreatesNothing) {
  AppHarness harness(NotInstalled("http://127.0.0.1:1/none"));
  const auto messages = harness.desktop().messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TEXT_EQ("亲，检测到未安装转码运行库，是否自动安装？", messages[0].text);
  EXPECT_TEXT_EQ("温馨提示：", messages[0].caption);
  EXPECT_EQ(messages[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(messages[0].icon, MessageIcon::Error);
  EXPECT_FALSE(FileExists(harness.programDirectory() + "/data/M3U8.exe"));
}

TEST(EnsureTranscoderTest, YesInstallsFromTheServerAndMakesItExecutable) {
  TestHttpServer server;
  HttpReply reply;
  reply.bodyFile = Text(kSystemFfmpeg);
  server.Serve("/ffmpeg", reply);
  AppHarness::Options options = NotInstalled(server.Url("/ffmpeg"));
  options.start = false;
  AppHarness harness(options);
  harness.desktop().ScriptAnswers({MessageAnswer::Yes});
  EXPECT_EQ(EnsureTranscoder(harness.context()), 1);
  const auto messages = harness.desktop().messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TEXT_EQ("需要等待提示安装成功！", messages[1].text);
  EXPECT_EQ(messages[1].icon, MessageIcon::Warning);
  EXPECT_TEXT_EQ("安装成功！", messages[2].text);
  EXPECT_EQ(messages[2].icon, MessageIcon::Information);
  EXPECT_TEXT_EQ("信息：", messages[2].caption);
  const Text path = harness.programDirectory() + "/data/M3U8.exe";
  EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(kSystemFfmpeg));
  struct stat st;
  ASSERT_EQ(::stat(ToUtf8(path).c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // The next start asks nothing.
  harness.desktop().ClearRecords();
  harness.Restart();
  EXPECT_TRUE(harness.desktop().messages().empty());
}

TEST(EnsureTranscoderTest, AFailedOrWrongDownloadIsNotASuccess) {
  TestHttpServer server;
  server.Serve("/small", HttpReply::Ok("not the transcoder"));
  for (const char* path : {"/missing", "/small"}) {
    SCOPED_TRACE(path);
    AppHarness::Options options = NotInstalled(server.Url(path));
    options.start = false;
    AppHarness harness(options);
    harness.desktop().ScriptAnswers({MessageAnswer::Yes});
    EnsureTranscoder(harness.context());
    const auto messages = harness.desktop().messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TEXT_EQ("安装失败！", messages[2].text);
    EXPECT_EQ(messages[2].icon, MessageIcon::Error);
    EXPECT_FALSE(FileExists(harness.programDirectory() + "/data/M3U8.exe"));
  }
}

namespace {

// Names of the files in the program's data directory.
std::vector<Text> DataFiles(AppHarness& harness) {
  return FindFiles(harness.programDirectory() + "/data/", "");
}

}  // namespace

TEST(EnsureTranscoderTest, AFailedInstallationKeepsTheFileThatWasThere) {
  TestHttpServer server;
  server.Serve("/small", HttpReply::Ok("not the transcoder"));
  // An older build of the right program, of another size: the start offers
  // a new one, and a download that brings none must leave the old in place.
  const std::string older = "an older transcoder build";
  const std::string urls[] = {server.Url("/missing"), server.Url("/small"),
                              "http://127.0.0.1:1/none"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    AppHarness::Options options = NotInstalled(url);
    options.start = false;
    AppHarness harness(options);
    const Text path = harness.programDirectory() + "/data/M3U8.exe";
    MakeDirectoryPath(harness.programDirectory() + "/data");
    ASSERT_TRUE(WriteWholeFile(path, older));
    harness.desktop().ScriptAnswers({MessageAnswer::Yes});
    EXPECT_EQ(EnsureTranscoder(harness.context()), 1);
    const auto messages = harness.desktop().messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TEXT_EQ("安装失败！", messages[2].text);
    EXPECT_EQ(ReadWholeFile(path), older);
    // Nothing the download wrote is left behind.
    EXPECT_EQ(DataFiles(harness), (std::vector<Text>{"M3U8.exe"}));
  }
}

TEST(EnsureTranscoderTest, TheExpectedSizeFollowsALocalSource) {
  TempDir source;
  // A local link whose file is not the size configured with the program, as
  // after an update of the package that provides it; a blank in the path is
  // written as %20 in the link.
  MakeDirectoryPath(source / "new build");
  const Text sourcePath = source / "new build/ffmpeg";
  ASSERT_TRUE(WriteWholeFile(sourcePath, std::string(5000, 'x')));
  AppHarness::Options options = NotInstalled("");
  options.start = false;
  AppHarness harness(options);
  harness.context().transcoder = {"file://" + source.path() + "new%20build/ffmpeg", 1234};
  harness.desktop().ScriptAnswers({MessageAnswer::Yes});
  EXPECT_EQ(EnsureTranscoder(harness.context()), 1);
  auto messages = harness.desktop().messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TEXT_EQ("安装成功！", messages[2].text);
  const Text path = harness.programDirectory() + "/data/M3U8.exe";
  EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(sourcePath));
  EXPECT_EQ(DataFiles(harness), (std::vector<Text>{"M3U8.exe"}));
  // In place: the next check asks nothing.
  harness.desktop().ClearRecords();
  EXPECT_EQ(EnsureTranscoder(harness.context()), 1);
  EXPECT_TRUE(harness.desktop().messages().empty());
  // The source changes again: the installed copy no longer matches it.
  ASSERT_TRUE(WriteWholeFile(sourcePath, std::string(6000, 'y')));
  EXPECT_EQ(EnsureTranscoder(harness.context()), 0);
  messages = harness.desktop().messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TEXT_EQ("亲，检测到未安装转码运行库，是否自动安装？", messages[0].text);
}

TEST(EnsureTranscoderTest, AMissingLocalSourceNeverPassesForAMissingTranscoder) {
  TempDir source;
  AppHarness::Options options = NotInstalled("");
  options.start = false;
  AppHarness harness(options);
  // The size of a missing file and of a missing source are both unknown
  // (-1), and unknown is no match.
  harness.context().transcoder = {"file://" + source.path() + "missing", -1};
  EXPECT_EQ(EnsureTranscoder(harness.context()), 0);
  EXPECT_EQ(harness.desktop().messages().size(), 1u);
}

TEST(EnsureTranscoderTest, ExpectedSizeOfLocalAndOtherLinks) {
  TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir / "转码 器", std::string(321, 'x')));
  const Text directory = dir.path();
  struct Case {
    Text url;
    std::int64_t configured;
    std::int64_t expected;
  } cases[] = {
      {"file://" + directory + "转码%20器", 5, 321},
      {"FILE://" + directory + "转码%20器", 5, 321},
      {"file://localhost" + directory + "转码%20器", 5, 321},
      // Escapes stand for the bytes of the UTF-8 path.
      {"file://" + directory + "%E8%BD%AC%E7%A0%81%20%E5%99%A8", 5, 321},
      {"file://" + directory + "missing", 5, -1},
      {"http://127.0.0.1/ffmpeg", 35515392, 35515392},
      {"file://127.0.0.1" + directory + "转码%20器", 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.url));
    EXPECT_EQ(ExpectedTranscoderSize({c.url, c.configured}), c.expected);
  }
}
