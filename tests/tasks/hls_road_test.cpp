// Playlists of the shapes real HLS servers publish, from a loopback server
// (plain and TLS) through the application's own handlers to an MP4 file
// that FFmpeg reads, with the default settings.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/files.h"
#include "platform/profile.h"
#include "support/app_harness.h"
#include "support/gbk_text.h"
#include "support/hls_fixture.h"
#include "support/hls_stream.h"
#include "support/status_recorder.h"
#include "support/test_http_server.h"

using namespace testing_support;

namespace {

Text CacheDirectory() { return FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache"; }

TestHttpServerOptions Tls() {
  TestHttpServerOptions options;
  options.tls = true;
  return options;
}

AppHarness::Options Trusting(const TestHttpServer& tls) {
  AppHarness::Options options;
  options.http.caFile = ToUtf8(tls.caFile());
  return options;
}

class HlsRoadTest : public ::testing::Test {
 protected:
  HlsRoadTest() : harness(Trusting(tls)) {
    save = harness.dir().path() + "save/";
    window().编辑框_保存位置.SetText(save);
  }

  MainWindow& window() { return harness.window(); }
  ListView& tasks() { return window().超级列表框_任务; }
  ListView& segments() { return window().超级列表框_下载列表; }

  // Queues one task with the default pattern and runs it to the end;
  // returns its final status.
  Text Run(const std::string& url, const Text& name) {
    window().编辑框_m3u8地址.SetText(url);
    window().编辑框_文件名.SetText(name);
    window().按钮_添加任务.Click();
    task = tasks().IdAt(tasks().RowCount() - 1);
    window().按钮_开始任务.Click();
    EXPECT_TRUE(
        WaitUntil([&] { return window().按钮_开始任务.enabled(); }, std::chrono::seconds(60)));
    return tasks().GetCellById(task, 3);
  }
  Text Resume() {
    window().按钮_开始任务.Click();
    EXPECT_TRUE(
        WaitUntil([&] { return window().按钮_开始任务.enabled(); }, std::chrono::seconds(60)));
    return tasks().GetCellById(task, 3);
  }

  // The finished file holds these streams and lasts `seconds` (±0.5 s).
  void ExpectMp4(const Text& name, int video, int audio, double seconds) {
    const std::optional<MediaProbe> probe = ProbeMedia(save + name + ".mp4");
    ASSERT_TRUE(probe.has_value()) << ToUtf8(name);
    EXPECT_EQ(probe->videoStreams, video);
    EXPECT_EQ(probe->audioStreams, audio);
    EXPECT_NEAR(probe->durationSeconds, seconds, 0.5);
  }
  // Nothing of the task in the save directory.
  void ExpectNothingMerged(const Text& name) {
    EXPECT_FALSE(FileExists(save + name + ".mp4"));
    EXPECT_FALSE(FileExists(save + name + "_已转码.mp4"));
  }

  std::vector<std::string> PathsRequested(TestHttpServer& server, const std::string& prefix) {
    std::vector<std::string> paths;
    for (const RecordedRequest& r : server.Requests())
      if (r.path().rfind(prefix, 0) == 0) paths.push_back(r.path());
    return paths;
  }

  HlsFixture Fixture(HlsFixtureShape shape) {
    std::optional<HlsFixture> fixture = CachedHlsFixture(CacheDirectory(), shape);
    EXPECT_TRUE(fixture.has_value()) << HlsFixtureName(shape);
    return fixture.value_or(HlsFixture{});
  }

  TestHttpServer plain;
  TestHttpServer tls{Tls()};
  AppHarness harness;
  Text save;
  ListView::RowId task = 0;
};

// A plain MPEG-TS stream whose segment lines are written by `line` (given
// the segment's file name), served under /media/ of `server` with the
// playlist at `playlistPath`.
struct PlainStreamCase {
  const char* name;
  const char* playlistPath;
  std::string (*line)(const std::string& file, const std::string& query);
};

TEST_F(HlsRoadTest, RelativeSegmentLinesResolveAgainstThePlaylist) {
  const std::optional<HlsStream> stream =
      CachedHlsStream(CacheDirectory(), HlsStreamOptions{.segmentCount = 4});
  ASSERT_TRUE(stream.has_value());
  const PlainStreamCase cases[] = {
      {"same-folder", "/media/index.m3u8",
       [](const std::string& file, const std::string&) { return file; }},
      {"dot-dot", "/media/sub/index.m3u8",
       [](const std::string& file, const std::string&) { return "../" + file; }},
      {"root", "/elsewhere/index.m3u8",
       [](const std::string& file, const std::string&) { return "/media/" + file; }},
      {"query", "/media/q.m3u8",
       [](const std::string& file, const std::string& query) { return file + query; }},
  };
  for (size_t i = 0; i < stream->segmentNames.size(); ++i) {
    HttpReply reply;
    reply.bodyFile = stream->segmentPaths[i];
    plain.Serve("/media/" + ToUtf8(stream->segmentNames[i]), reply);
  }
  for (const PlainStreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
    for (size_t i = 0; i < stream->segmentNames.size(); ++i)
      playlist += "#EXTINF:1.000000,\n" +
                  c.line(ToUtf8(stream->segmentNames[i]), "?token=a%2Fb&n=" + std::to_string(i)) +
                  "\n";
    playlist += "#EXT-X-ENDLIST\n";
    plain.Serve(c.playlistPath, HttpReply::Ok(playlist));
    const size_t before = plain.Requests().size();
    EXPECT_TEXT_EQ("任务完成", Run(plain.Url(c.playlistPath), c.name));
    ExpectMp4(c.name, 1, 1, stream->totalSeconds);
    // Each segment once, under /media/, with its query when it had one.
    const std::vector<RecordedRequest> requests = plain.Requests();
    int segmentRequests = 0;
    for (size_t r = before; r < requests.size(); ++r) {
      if (requests[r].path().ends_with(".m3u8")) continue;  // checks and playlists
      EXPECT_EQ(requests[r].path().rfind("/media/", 0), 0u) << requests[r].target;
      if (std::string(c.name) == "query") {
        EXPECT_NE(requests[r].target.find("?token=a%2Fb&n="), std::string::npos);
      }
      ++segmentRequests;
    }
    EXPECT_EQ(segmentRequests, 4);
  }
}

TEST_F(HlsRoadTest, HttpsPlaylistsWithSchemeRelativeAndAbsoluteSegments) {
  const std::optional<HlsStream> stream =
      CachedHlsStream(CacheDirectory(), HlsStreamOptions{.segmentCount = 4});
  ASSERT_TRUE(stream.has_value());
  for (size_t i = 0; i < stream->segmentNames.size(); ++i) {
    HttpReply reply;
    reply.bodyFile = stream->segmentPaths[i];
    tls.Serve("/s/" + ToUtf8(stream->segmentNames[i]), reply);
  }
  auto playlistWith = [&](const std::string& prefix) {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    for (const Text& name : stream->segmentNames)
      text += "#EXTINF:1.000000,\n" + prefix + ToUtf8(name) + "\n";
    return text + "#EXT-X-ENDLIST\n";
  };
  const std::string authority = "//127.0.0.1:" + std::to_string(tls.port()) + "/s/";
  // "//…" lines of an https playlist take its scheme; absolute https lines
  // keep theirs, also in an http playlist.
  tls.Serve("/scheme-relative.m3u8", HttpReply::Ok(playlistWith(authority)));
  plain.Serve("/absolute.m3u8", HttpReply::Ok(playlistWith("https:" + authority)));
  EXPECT_TEXT_EQ("任务完成", Run(tls.Url("/scheme-relative.m3u8"), "scheme-relative"));
  ExpectMp4("scheme-relative", 1, 1, stream->totalSeconds);
  EXPECT_TEXT_EQ("任务完成", Run(plain.Url("/absolute.m3u8"), "absolute"));
  ExpectMp4("absolute", 1, 1, stream->totalSeconds);
  EXPECT_EQ(PathsRequested(tls, "/s/").size(), 8u);
  EXPECT_TRUE(PathsRequested(plain, "/s/").empty());
}

TEST_F(HlsRoadTest, AnUntrustedCertificateGivesNoRowsAndNothingMerged) {
  AppHarness untrusting;  // trusts only the system's authorities
  MainWindow& w = untrusting.window();
  const Text folder = untrusting.dir().path() + "save/";
  w.编辑框_保存位置.SetText(folder);
  tls.Serve("/index.m3u8", HttpReply::Ok("#EXTM3U\n#EXTINF:1,\n//127.0.0.1/seg.ts\n"));
  w.编辑框_m3u8地址.SetText(tls.Url("/index.m3u8"));
  w.编辑框_文件名.SetText("untrusted");
  w.按钮_添加任务.Click();
  w.按钮_开始任务.Click();
  ASSERT_TRUE(WaitUntil([&] { return w.按钮_开始任务.enabled(); }));
  EXPECT_EQ(w.超级列表框_下载列表.RowCount(), 0);
  EXPECT_TRUE(tls.RequestsTo("/index.m3u8").empty());  // refused at the handshake
  EXPECT_FALSE(FileExists(folder + "untrusted.mp4"));
  EXPECT_TEXT_EQ("证书无效", w.超级列表框_任务.GetCell(0, 3));
}

// Where a stream's resources are put on a server whose authority nobody
// trusts, the rest on the trusted one.
struct UntrustedCase {
  const char* name;
  HlsFixtureShape shape;
  // Moves a URI of the task's playlist (given as written) to the untrusted
  // server; an empty answer keeps it where it is.
  bool (*moves)(std::string_view uri);
  bool playlistUntrusted = false;  // the task's own playlist
};

// A key, segments, an init section, a variant playlist or the task's
// playlist on a server whose certificate is refused: the task says so with
// its own word, nothing is merged, and no request reaches that server after
// the handshake. With self-made certificates trusted in the settings, the
// resume completes the task.
TEST_F(HlsRoadTest, AnyResourceOnAnUntrustedServerFailsTheTaskWithTheCertificateWord) {
  const UntrustedCase cases[] = {
      {"key", HlsFixtureShape::kAes128SequenceIv,
       [](std::string_view uri) { return uri.ends_with(".key") || uri.ends_with(".bin"); }},
      {"segments", HlsFixtureShape::kAes128SequenceIv,
       [](std::string_view uri) { return uri.ends_with(".ts"); }},
      {"init", HlsFixtureShape::kFmp4,
       [](std::string_view uri) { return uri.ends_with("init.mp4"); }},
      {"variant", HlsFixtureShape::kMasterVariants,
       [](std::string_view uri) { return uri.ends_with(".m3u8"); }},
      {"playlist", HlsFixtureShape::kFmp4, [](std::string_view) { return false; }, true},
  };
  const Text settings = harness.context().SettingsPath();
  for (const UntrustedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer untrusted{Tls()};
    const HlsFixture fixture = Fixture(c.shape);
    const std::string prefix = "/u-" + std::string(c.name) + "/";
    ServeHlsFixture(tls, fixture, prefix);
    ServeHlsFixture(untrusted, fixture, prefix);
    const std::string playlistPath = prefix + ToUtf8(fixture.playlist);
    std::string url = tls.Url(playlistPath);
    if (c.playlistUntrusted) {
      url = untrusted.Url(playlistPath);
    } else {
      int moved = 0;
      const std::string text = RewritePlaylistUris(
          fixture.Read(fixture.playlist).value_or(""), [&](std::string_view uri) {
            if (!c.moves(uri)) return std::string(uri);
            ++moved;
            return untrusted.Url(prefix + std::string(uri));
          });
      ASSERT_GT(moved, 0);
      tls.Serve(playlistPath, HttpReply::Ok(text));
    }
    ASSERT_TRUE(WriteProfileString("软件设置", "信任自签证书", "0", settings));
    EXPECT_TEXT_EQ("证书无效", Run(url, c.name));
    ExpectNothingMerged(c.name);
    EXPECT_EQ(untrusted.RequestCount(), 0u);
    EXPECT_GT(untrusted.ConnectionCount(), 0);

    ASSERT_TRUE(WriteProfileString("软件设置", "信任自签证书", "1", settings));
    EXPECT_TEXT_EQ("任务完成", Resume());
    ExpectMp4(c.name, fixture.videoStreams, fixture.audioStreams, fixture.durationSeconds);
    EXPECT_GT(untrusted.RequestCount(), 0u);
  }
}

// Servers that send playlists compressed whatever the request said: the
// master and the media playlists arrive gzip- or deflate-encoded.
TEST_F(HlsRoadTest, CompressedPlaylistsAreReadDecompressed) {
  const HlsFixture fixture = Fixture(HlsFixtureShape::kMasterVariants);
  const struct {
    const char* name;
    HttpReply (*encode)(const std::string& text);
  } encodings[] = {
      {"gzip", [](const std::string& text) { return HttpReply::Gzipped(text); }},
      {"deflate",
       [](const std::string& text) {
         return HttpReply::Ok(DeflateBytes(text, 15)).Header("Content-Encoding", "deflate");
       }},
  };
  for (const auto& encoding : encodings) {
    SCOPED_TRACE(encoding.name);
    const std::string prefix = "/" + std::string(encoding.name) + "/";
    ServeHlsFixture(plain, fixture, prefix);
    int playlists = 0;
    for (const HlsFixtureFile& file : fixture.files) {
      if (!file.path.ends_with(".m3u8")) continue;
      plain.Serve(prefix + ToUtf8(file.path), encoding.encode(*fixture.Read(file.path)));
      ++playlists;
    }
    ASSERT_GE(playlists, 2);
    EXPECT_TEXT_EQ("任务完成", Run(plain.Url(prefix + ToUtf8(fixture.playlist)), encoding.name));
    ExpectMp4(encoding.name, fixture.videoStreams, fixture.audioStreams, fixture.durationSeconds);
  }
}

// Sets an environment variable for the life of the object (no transfer
// runs while it is set or restored).
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Every request of a task (the check, the playlist, the key, the segments)
// goes through the proxy that the settings name, else through the one the
// system's variables name. The task's address names a port where nothing
// listens: only the proxy can answer.
TEST_F(HlsRoadTest, EveryRequestOfATaskGoesThroughTheProxy) {
  const HlsFixture fixture = Fixture(HlsFixtureShape::kAes128SequenceIv);
  TestHttpServer proxy;
  ServeHlsFixture(proxy, fixture, "/p/");
  const std::string url = "http://127.0.0.1:1/p/" + ToUtf8(fixture.playlist);
  ScopedEnvironment noProxy("no_proxy", std::nullopt);
  ScopedEnvironment noProxyUpper("NO_PROXY", std::nullopt);
  const Text settings = harness.context().SettingsPath();
  const struct {
    const char* name;
    std::optional<std::string> setting;
    std::optional<std::string> variable;
  } cases[] = {
      {"setting", proxy.hostAndPort(), std::nullopt},
      {"variable", std::nullopt, "http://" + proxy.hostAndPort()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteProfileString("软件设置", "代理", c.setting.value_or(""), settings));
    ScopedEnvironment variable("http_proxy", c.variable);
    const size_t before = proxy.RequestCount();
    EXPECT_TEXT_EQ("任务完成", Run(url, c.name));
    ExpectMp4(c.name, 1, 1, fixture.durationSeconds);
    const std::vector<RecordedRequest> requests = proxy.Requests();
    std::vector<std::string> targets;
    for (size_t i = before; i < requests.size(); ++i) targets.push_back(requests[i].target);
    const std::string origin = "http://127.0.0.1:1/p/";
    // A pass checks the address of every task in the list, finished ones
    // too; then this task's playlist, its key and its segments.
    std::vector<std::string> expected(tasks().RowCount() + 1, origin + ToUtf8(fixture.playlist));
    expected.push_back(origin + ToUtf8(fixture.keyPath));
    const size_t ordered = expected.size();
    for (const Text& segment : fixture.segmentUris) expected.push_back(origin + ToUtf8(segment));
    // The workers fetch the segments in any order.
    std::sort(targets.begin() + std::min(ordered, targets.size()), targets.end());
    std::sort(expected.begin() + ordered, expected.end());
    EXPECT_EQ(targets, expected);
  }
}

// The headers the site's pages send, which its media server requires.
constexpr char kReferer[] = "https://site.example/watch/1";
constexpr char kAgent[] = "SiteBrowser/1.0 (X11)";

bool HasCookie(const RecordedRequest& request, std::string_view cookie) {
  const std::string line = "; " + request.Header("Cookie").value_or("") + ";";
  return line.find("; " + std::string(cookie) + ";") != std::string::npos;
}

// Where a stream is served for the header tests: its requests are refused
// (403) without the page's Referer and User-Agent and, on the playlist's
// own server, without the page's cookie and the cookie its playlists set.
struct GuardedStreamCase {
  const char* name;
  HlsFixtureShape shape;
  bool segmentsOnAnotherSite;  // the media segments come from "localhost"
  bool pasted;                 // the headers come from a "Copy as cURL" text
};

// A stream that needs the page's headers: every request of the task
// (check, master and variant playlists, key, init section, segments)
// carries them once the user gives them, typed into the headers box or
// pasted as a cURL command; a cookie a playlist sets goes with the later
// requests; the page's cookie and Authorization never reach another site.
TEST_F(HlsRoadTest, AStreamThatNeedsThePagesHeadersCompletesWithThem) {
  const GuardedStreamCase cases[] = {
      {"master", HlsFixtureShape::kMasterVariants, true, false},
      {"key", HlsFixtureShape::kAes128SequenceIv, false, true},
      {"init", HlsFixtureShape::kFmp4, false, false},
  };
  TestHttpServer otherSite;
  for (const GuardedStreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HlsFixture fixture = Fixture(c.shape);
    const std::string prefix = "/g-" + std::string(c.name) + "/";
    const std::string otherOrigin = "http://localhost:" + std::to_string(otherSite.port());
    for (const HlsFixtureFile& file : fixture.files) {
      const std::string path = ToUtf8(file.path);
      std::string bytes = fixture.Read(file.path).value_or("");
      const bool playlist = path.ends_with(".m3u8");
      const bool media = path.ends_with(".ts") || path.ends_with(".m4s");
      if (playlist && c.segmentsOnAnotherSite) {
        // The variants' segments move to the other site.
        const std::string directory = path.substr(0, path.rfind('/') + 1);
        bytes = RewritePlaylistUris(bytes, [&](std::string_view uri) {
          if (!uri.ends_with(".ts")) return std::string(uri);
          return otherOrigin + prefix + directory + std::string(uri);
        });
      }
      plain.Handle(prefix + path, [bytes, playlist](const RecordedRequest& request) {
        const bool allowed =
            request.Header("Referer") == kReferer && request.Header("User-Agent") == kAgent &&
            HasCookie(request, "sid=abc") && (playlist || HasCookie(request, "seen=1"));
        if (!allowed) return HttpReply::Ok("forbidden", 403);
        HttpReply reply = RangedReply(request, bytes);
        if (playlist) reply.Header("Set-Cookie", "seen=1; Path=/");
        return reply;
      });
      if (media && c.segmentsOnAnotherSite) {
        otherSite.Handle(prefix + path, [bytes](const RecordedRequest& request) {
          const bool allowed =
              request.Header("Referer") == kReferer && request.Header("User-Agent") == kAgent;
          return allowed ? RangedReply(request, bytes) : HttpReply::Ok("forbidden", 403);
        });
      }
    }
    const std::string url = plain.Url(prefix + ToUtf8(fixture.playlist));

    // Without the headers: refused at the check. The task goes, so that
    // later passes do not check its address again.
    EXPECT_TEXT_EQ("网址失效", Run(url, std::string(c.name) + "-bare"));
    tasks().SetSelection(tasks().IndexOf(task));
    window().右键.Select(1);
    ASSERT_EQ(tasks().IndexOf(task), -1);

    const size_t before = plain.RequestCount();
    const Text name = c.name;
    if (c.pasted) {
      window().编辑框_m3u8地址.SetText("curl '" + url + "' \\\n  -H 'referer: " + kReferer +
                                       "' \\\n  -H 'user-agent: " + kAgent +
                                       "' \\\n  -b 'sid=abc' \\\n  --compressed");
      EXPECT_TEXT_EQ(url, window().编辑框_m3u8地址.text());
    } else {
      window().编辑框_请求头.SetText("Referer: " + std::string(kReferer) +
                                     "\nUser-Agent: " + kAgent +
                                     "\nCookie: sid=abc\nAuthorization: Bearer page-token\n");
      window().编辑框_m3u8地址.SetText(url);
    }
    window().编辑框_文件名.SetText(name);
    window().按钮_添加任务.Click();
    task = tasks().IdAt(tasks().RowCount() - 1);
    EXPECT_TEXT_EQ("任务完成", Resume());
    ExpectMp4(name, fixture.videoStreams, fixture.audioStreams, fixture.durationSeconds);

    const std::vector<RecordedRequest> requests = plain.Requests();
    for (size_t i = before; i < requests.size(); ++i) {
      if (requests[i].path().rfind(prefix, 0) != 0) continue;  // other tasks' checks
      EXPECT_EQ(requests[i].Header("Referer"), kReferer);
      if (!c.pasted) {
        EXPECT_EQ(requests[i].Header("Authorization"), "Bearer page-token");
      }
    }
  }
  // The other site had the segments, and neither the page's cookie nor its
  // Authorization.
  ASSERT_GT(otherSite.RequestCount(), 0u);
  for (const RecordedRequest& request : otherSite.Requests()) {
    EXPECT_EQ(request.Header("Cookie"), std::nullopt);
    EXPECT_EQ(request.Header("Authorization"), std::nullopt);
  }
}

// Shapes served as FFmpeg wrote them, each ending in a whole MP4.
TEST_F(HlsRoadTest, EveryShapeEndsInAPlayableMp4) {
  const HlsFixtureShape shapes[] = {
      HlsFixtureShape::kAes128ExplicitIv,    HlsFixtureShape::kAes128SequenceIv,
      HlsFixtureShape::kByteRange,           HlsFixtureShape::kFmp4,
      HlsFixtureShape::kFmp4ByteRange,       HlsFixtureShape::kMasterVariants,
      HlsFixtureShape::kMasterSeparateAudio,
  };
  size_t finished = 0;
  for (HlsFixtureShape shape : shapes) {
    const std::string name = HlsFixtureName(shape);
    SCOPED_TRACE(name);
    const HlsFixture fixture = Fixture(shape);
    const std::string prefix = "/" + name + "/";
    ServeHlsFixture(tls, fixture, prefix);
    EXPECT_TEXT_EQ("任务完成", Run(tls.Url(prefix + ToUtf8(fixture.playlist)), name));
    ExpectMp4(name, fixture.videoStreams, fixture.audioStreams, fixture.durationSeconds);
    // Keys and init sections are fetched once and never land beside the video.
    for (const HlsFixtureFile& file : fixture.files) {
      const std::string path = prefix + ToUtf8(file.path);
      if (path.ends_with("key.bin") || path.ends_with("init.mp4")) {
        EXPECT_EQ(tls.RequestsTo(path).size(), 1u) << path;
      }
    }
    // Only the finished videos stand in the save folder, and the key is
    // nowhere on disk: not there, not among the segment files.
    EXPECT_EQ(FindFiles(save, "").size(), ++finished);
    if (!fixture.key.empty()) {
      for (const Text& folder : {save, harness.context().TempDirectory()})
        for (const Text& file : FindFiles(folder, ""))
          EXPECT_NE(ReadWholeFile(folder + file), fixture.key) << ToUtf8(folder + file);
    }
  }
}

TEST_F(HlsRoadTest, AMasterPlaylistDownloadsItsBestVariantOnly) {
  const HlsFixture fixture = Fixture(HlsFixtureShape::kMasterVariants);
  ServeHlsFixture(plain, fixture, "/m/");
  EXPECT_TEXT_EQ("任务完成", Run(plain.Url("/m/" + ToUtf8(fixture.playlist)), "master"));
  EXPECT_FALSE(PathsRequested(plain, "/m/high/").empty());
  EXPECT_TRUE(PathsRequested(plain, "/m/low/").empty());
  ExpectMp4("master", 1, 1, fixture.durationSeconds);
}

TEST_F(HlsRoadTest, AKeyTagTheDefaultPatternWouldMatchGivesNoRow) {
  const HlsFixture fixture = Fixture(HlsFixtureShape::kAes128ExplicitIv);
  ServeHlsFixture(plain, fixture, "/k/");
  // Every address scheme-relative: the default pattern matches the key's
  // URI="//…" as well as the segment lines.
  const std::string authority = "//127.0.0.1:" + std::to_string(plain.port()) + "/k/";
  const std::string media =
      RewritePlaylistUris(fixture.Read(fixture.mediaPlaylist).value_or(""),
                          [&](std::string_view uri) { return authority + std::string(uri); });
  ASSERT_NE(media.find("URI=\"//127.0.0.1"), std::string::npos);
  plain.Serve("/k/scheme-relative.m3u8", HttpReply::Ok(media));
  EXPECT_TEXT_EQ("任务完成", Run(plain.Url("/k/scheme-relative.m3u8"), "key-tag"));
  EXPECT_EQ(segments().RowCount(), static_cast<int>(fixture.segmentUris.size()));
  for (int row = 0; row < segments().RowCount(); ++row)
    EXPECT_EQ(segments().GetCell(row, 0).find("key"), Text::npos);
  ExpectMp4("key-tag", 1, 1, fixture.durationSeconds);
}

TEST_F(HlsRoadTest, AKeyThatCannotBeFetchedFailsItsRowsUntilAResume) {
  const HlsFixture fixture = Fixture(HlsFixtureShape::kAes128SequenceIv);
  ServeHlsFixture(plain, fixture, "/f/");
  const std::string keyPath = "/f/" + ToUtf8(fixture.keyPath);
  plain.Serve(keyPath, HttpReply::Ok("gone", 404));
  const std::string url = plain.Url("/f/" + ToUtf8(fixture.playlist));
  EXPECT_TEXT_EQ("下载失败", Run(url, "key-404"));
  for (int row = 0; row < segments().RowCount(); ++row)
    EXPECT_TEXT_EQ("密钥失败", segments().GetCell(row, 1));
  EXPECT_EQ(plain.RequestsTo(keyPath).size(), 1u);  // once per task, not per row
  ExpectNothingMerged("key-404");
  // The key is back: the resume finishes the task.
  plain.Serve(keyPath, HttpReply::Ok(fixture.key));
  EXPECT_TEXT_EQ("任务完成", Resume());
  ExpectMp4("key-404", 1, 1, fixture.durationSeconds);
}

TEST_F(HlsRoadTest, AnEncryptionWeCannotDecryptFailsTheTaskWithItsOwnWord) {
  const HlsFixture fixture = Fixture(HlsFixtureShape::kAes128ExplicitIv);
  ServeHlsFixture(plain, fixture, "/x/");
  std::string media = fixture.Read(fixture.mediaPlaylist).value_or("");
  const size_t method = media.find("METHOD=AES-128");
  ASSERT_NE(method, std::string::npos);
  media.replace(method, 14, "METHOD=SAMPLE-AES");
  plain.Serve("/x/sample-aes.m3u8", HttpReply::Ok(media));
  EXPECT_TEXT_EQ("加密方式不支持", Run(plain.Url("/x/sample-aes.m3u8"), "sample-aes"));
  ExpectNothingMerged("sample-aes");
  EXPECT_TRUE(PathsRequested(plain, "/x/").size() == 2u);  // check and playlist only
}

}  // namespace
