// HLS playlists of the shapes real services publish, each run through the
// application's own handlers against loopback servers and judged by what the
// user gets: the task's word, the rows of the download list, the requests
// the server saw, the finished MP4 (its streams, its length against the
// playlist's #EXTINF sum, its pictures and its tone) and what stands in the
// save folder. The rows of a playlist are its segments, and "任务完成" means
// the whole programme.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/decoded_media.h"
#include "support/hls_fixture.h"
#include "support/hls_programme.h"
#include "support/hls_stream.h"
#include "support/status_recorder.h"
#include "support/task_fixture.h"

using namespace testing_support;

namespace {

constexpr const char* kDefaultPattern = "//[^\\s]*";
constexpr int kAddressColumn = 0;
constexpr int kStatusColumn = 1;
// Half a second of pictures at 25 per second: the tolerance of a length.
constexpr int kFrameTolerance = 12;

Text CacheDirectory() { return FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache"; }

std::string PlaylistHead() { return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"; }

std::string Extinf(double seconds) {
  char line[64];
  std::snprintf(line, sizeof line, "#EXTINF:%.6f,\n", seconds);
  return line;
}

// Texts as UTF-8, so that a failing comparison reads.
std::vector<std::string> Readable(const std::vector<Text>& texts) {
  std::vector<std::string> readable;
  for (const Text& text : texts) readable.push_back(ToUtf8(text));
  return readable;
}

// The route of a file of a stream.
HttpReply FileReply(const Text& path) {
  HttpReply reply;
  reply.bodyFile = path;
  return reply;
}

// An error page of the kind servers send, with a link the default pattern
// matches.
HttpReply HtmlPage(const std::string& link, int status) {
  HttpReply reply = HttpReply::Ok(
      "<!DOCTYPE html>\n<html><head><title>Not here</title></head><body>\n<p>See <a href=\"" +
          link + "\">our help</a>.</p>\n</body></html>\n",
      status);
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  return reply;
}

class HlsRowsTest : public TaskFixture {
 protected:
  // Each task saves into a folder of its own, named after it.
  Text FolderOf(const Text& name) { return save + name + "/"; }

  // Queues one task alone (earlier tasks leave the list, so a failed one is
  // not taken up again) with `pattern`; returns its row identity.
  ListView::RowId Queue(const std::string& url, const Text& name,
                        const Text& pattern = kDefaultPattern) {
    tasks().RemoveAllRows();
    window().编辑框_保存位置.SetText(FolderOf(name));
    window().编辑框_正则.SetText(pattern);
    return Add(url, name);
  }

  // Queues one task and runs it to the end; its final word.
  Text Run(const std::string& url, const Text& name, const Text& pattern = kDefaultPattern) {
    const ListView::RowId task = Queue(url, name, pattern);
    EXPECT_NE(task, 0u);
    EXPECT_TRUE(RunToEnd());
    return Status(task);
  }

  std::vector<Text> Rows(int column) {
    std::vector<Text> cells;
    for (int row = 0; row < segments().RowCount(); ++row)
      cells.push_back(segments().GetCell(row, column));
    return cells;
  }

  std::vector<Text> SavedFiles(const Text& name) {
    std::vector<Text> files = FindFiles(FolderOf(name), "");
    std::sort(files.begin(), files.end());
    return files;
  }

  // The finished file holds these streams and lasts `seconds` (±0.5 s).
  void ExpectMp4(const Text& name, int video, int audio, double seconds) {
    const std::optional<MediaProbe> probe = ProbeMedia(FolderOf(name) + name + ".mp4");
    ASSERT_TRUE(probe.has_value()) << ToUtf8(name);
    EXPECT_EQ(probe->videoStreams, video);
    EXPECT_EQ(probe->audioStreams, audio);
    EXPECT_NEAR(probe->durationSeconds, seconds, 0.5);
  }

  // Its pictures decode cleanly, as many as `seconds` of them at 25 a
  // second, in these sizes.
  void ExpectPictures(const Text& name, double seconds,
                      const std::vector<std::pair<int, int>>& sizes) {
    const std::optional<DecodedVideo> video = DecodeVideo(FolderOf(name) + name + ".mp4");
    ASSERT_TRUE(video.has_value()) << ToUtf8(name);
    EXPECT_NEAR(video->frames, seconds * 25, kFrameTolerance);
    EXPECT_EQ(video->errors, 0);
    EXPECT_EQ(video->sizes, sizes);
  }

  void ExpectTone(const Text& name, double hz) {
    const std::optional<double> tone = ToneFrequency(FolderOf(name) + name + ".mp4");
    ASSERT_TRUE(tone.has_value()) << ToUtf8(name);
    EXPECT_NEAR(*tone, hz, 20);
  }

  size_t RequestsSince(size_t before, const std::string& path) {
    const std::vector<RecordedRequest> requests = server.Requests();
    size_t count = 0;
    for (size_t r = before; r < requests.size(); ++r)
      if (requests[r].path() == path) ++count;
    return count;
  }

  HlsStream Stream(int segments) {
    std::optional<HlsStream> stream =
        CachedHlsStream(CacheDirectory(), HlsStreamOptions{.segmentCount = segments});
    EXPECT_TRUE(stream.has_value());
    return stream.value_or(HlsStream{});
  }
  HlsFixture Fixture(HlsFixtureShape shape) {
    std::optional<HlsFixture> fixture = CachedHlsFixture(CacheDirectory(), shape);
    EXPECT_TRUE(fixture.has_value()) << HlsFixtureName(shape);
    return fixture.value_or(HlsFixture{});
  }
  HlsProgramme Programme(HlsProgrammeShape shape) {
    std::optional<HlsProgramme> programme = CachedHlsProgramme(CacheDirectory(), shape);
    EXPECT_TRUE(programme.has_value()) << HlsProgrammeName(shape);
    return programme.value_or(HlsProgramme{});
  }

  // The stream's segments at `folder` (starting and ending in "/").
  void ServeSegments(const HlsStream& stream, const std::string& folder) {
    for (size_t i = 0; i < stream.segmentNames.size(); ++i)
      server.Serve(folder + ToUtf8(stream.segmentNames[i]), FileReply(stream.segmentPaths[i]));
  }

  // Another loopback server: whatever reaches it left the playlist's own.
  TestHttpServer elsewhere;
};

// Server-side ad insertion: absolute ad lines, a discontinuity, then the
// programme's own lines relative to the playlist. Every segment the pattern
// matches is a row, in playlist order, whatever form its line has.
TEST_F(HlsRowsTest, AbsoluteAdLinesBeforeRelativeContentLinesAreAllRows) {
  const HlsStream stream = Stream(6);
  ASSERT_EQ(stream.segmentNames.size(), 6u);
  std::vector<std::string> addresses;
  std::string playlist = PlaylistHead() + "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-CUE-OUT:DURATION=2\n";
  for (size_t i = 0; i < 6; ++i) {
    const std::string name = ToUtf8(stream.segmentNames[i]);
    const std::string path = (i < 2 ? "/ads/" : "/content/") + name;
    server.Serve(path, FileReply(stream.segmentPaths[i]));
    addresses.push_back(server.Url(path));
    if (i == 2) playlist += "#EXT-X-DISCONTINUITY\n#EXT-X-CUE-IN\n";
    playlist += Extinf(stream.segmentDurations[i]) + (i < 2 ? server.Url(path) : name) + "\n";
  }
  server.Serve("/content/index.m3u8", HttpReply::Ok(playlist + "#EXT-X-ENDLIST\n"));

  const struct {
    const char* name;
    const char* pattern;
    size_t firstRow;  // of the six segments, the first that is a row
  } cases[] = {
      {"default-pattern", kDefaultPattern, 0},
      {"programme-pattern", "/content/", 2},  // typed by a user who wants no ads
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TEXT_EQ("任务完成", Run(server.Url("/content/index.m3u8"), c.name, c.pattern));
    std::vector<Text> expected;
    double seconds = 0;
    for (size_t i = c.firstRow; i < 6; ++i) {
      expected.push_back(FromUtf8(addresses[i]));
      seconds += stream.segmentDurations[i];
    }
    EXPECT_EQ(Rows(kAddressColumn), expected);
    ExpectMp4(c.name, 1, 1, seconds);
  }
}

// Comments, tags and a line that only looks like an authority never give
// rows or requests outside the playlist's segments.
TEST_F(HlsRowsTest, TextOutsideTheSegmentLinesGivesNoRows) {
  const HlsStream stream = Stream(4);
  ServeSegments(stream, "/media/");
  // An asset that answers, in case its address is taken for a segment.
  for (const char* asset : {"/asset/ad.ts", "/asset/ad.ts%22", "/asset/ad.ts\""})
    server.Serve(asset, FileReply(stream.segmentPaths[0]));
  // ".//HOST/…" is a path under the playlist's folder, not an address on
  // HOST. RFC 3986 keeps its empty segment ("/media//HOST/…"); libcurl's
  // resolution drops it ("/media/HOST/…"): either stays on the playlist's
  // server.
  const std::string authority = "127.0.0.1:" + std::to_string(elsewhere.port());
  const std::string last = ToUtf8(stream.segmentNames[3]);
  const std::vector<Text> dotSlashAddresses = {
      FromUtf8(server.Url("/media//" + authority + "/" + last)),
      FromUtf8(server.Url("/media/" + authority + "/" + last))};
  for (const std::string& path :
       {"/media//" + authority + "/" + last, "/media/" + authority + "/" + last})
    server.Serve(path, FileReply(stream.segmentPaths[3]));

  const struct {
    const char* name;
    std::string tagLine;  // after the head; may be empty
    bool dotSlash;        // the last segment's line is ".//HOST/name"
  } cases[] = {
      {"comment", "## Generated with " + server.Url("/generator.html"), false},
      {"daterange",
       "#EXT-X-DATERANGE:ID=\"ad-1\",START-DATE=\"2024-05-01T10:00:00.000Z\",DURATION=1.0,"
       "X-ASSET-URI=\"" +
           server.Url("/asset/ad.ts") + "\"",
       false},
      {"dot-slash", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string playlist = PlaylistHead();
    if (!c.tagLine.empty()) playlist += c.tagLine + "\n";
    for (size_t i = 0; i < 4; ++i) {
      const std::string name = ToUtf8(stream.segmentNames[i]);
      const bool dotSlash = c.dotSlash && i == 3;
      playlist += Extinf(stream.segmentDurations[i]) +
                  (dotSlash ? ".//" + authority + "/" + name : name) + "\n";
    }
    const std::string path = "/media/" + std::string(c.name) + ".m3u8";
    server.Serve(path, HttpReply::Ok(playlist + "#EXT-X-ENDLIST\n"));
    const size_t before = server.Requests().size();
    EXPECT_TEXT_EQ("任务完成", Run(server.Url(path), c.name));
    const std::vector<Text> rows = Rows(kAddressColumn);
    EXPECT_EQ(rows.size(), 4u) << (rows.empty() ? "" : ToUtf8(rows[0]));
    if (rows.size() == 4) {  // else the line above has failed
      for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i], FromUtf8(server.Url("/media/" + ToUtf8(stream.segmentNames[i]))));
      if (c.dotSlash) {
        EXPECT_NE(std::find(dotSlashAddresses.begin(), dotSlashAddresses.end(), rows[3]),
                  dotSlashAddresses.end())
            << ToUtf8(rows[3]);
      } else {
        EXPECT_EQ(rows[3], FromUtf8(server.Url("/media/" + last)));
      }
    }
    ExpectMp4(c.name, 1, 1, stream.totalSeconds);
    const std::vector<RecordedRequest> requests = server.Requests();
    for (size_t r = before; r < requests.size(); ++r)
      EXPECT_EQ(requests[r].path().rfind("/media/", 0), 0u) << requests[r].target;
  }
  EXPECT_EQ(elsewhere.RequestCount(), 0u);
}

// Periods after discontinuities, with their own init sections, sizes and
// timelines, each after the one before: no piece lost, no hole, nothing
// squeezed.
TEST_F(HlsRowsTest, EveryPeriodOfADiscontinuousProgrammeIsInTheMp4) {
  for (HlsProgrammeShape shape : {HlsProgrammeShape::kFmp4Periods, HlsProgrammeShape::kFmp4AdBreak,
                                  HlsProgrammeShape::kTsAdBreak}) {
    const std::string name = HlsProgrammeName(shape);
    SCOPED_TRACE(name);
    const HlsProgramme programme = Programme(shape);
    ServeHlsProgramme(server, programme, "/" + name + "/");
    EXPECT_TEXT_EQ("任务完成",
                   Run(server.Url("/" + name + "/" + ToUtf8(programme.playlist)), name));
    ExpectMp4(name, 1, 1, programme.durationSeconds);
    ExpectPictures(name, programme.durationSeconds, programme.pictureSizes);
  }
}

// English is the default and lives in the variant; German has a playlist of
// its own that nobody asked for.
TEST_F(HlsRowsTest, TheDefaultAudioInTheVariantIsTheMp4sAudio) {
  const HlsProgramme programme = Programme(HlsProgrammeShape::kTwoLanguages);
  ServeHlsProgramme(server, programme, "/two/");
  EXPECT_TEXT_EQ("任务完成", Run(server.Url("/two/master.m3u8"), "two-languages"));
  ExpectMp4("two-languages", 1, 1, programme.durationSeconds);
  ExpectTone("two-languages", programme.toneHz);
  EXPECT_TRUE(RequestedPaths("/two/de/").empty());
}

// Radio: the only variant is audio, and its AUDIO group's rendition is that
// same playlist. Known as audio by its CODECS, or by the shared URI alone.
TEST_F(HlsRowsTest, AnAudioOnlyMasterGivesAnMp4OfItsAudioFetchedOnce) {
  const HlsProgramme programme = Programme(HlsProgrammeShape::kAudioOnly);
  ServeHlsProgramme(server, programme, "/radio/");
  const std::string master = programme.Read("master.m3u8").value_or("");
  const std::string codecs = "CODECS=\"mp4a.40.2\",";
  std::string withoutCodecs = master;
  ASSERT_NE(withoutCodecs.find(codecs), std::string::npos);
  withoutCodecs.erase(withoutCodecs.find(codecs), codecs.size());
  server.Serve("/radio/no-codecs.m3u8", HttpReply::Ok(withoutCodecs));
  const MediaPlaylistLines audio =
      ReadMediaPlaylistLines(programme.Read("audio/index.m3u8").value_or(""));
  ASSERT_EQ(audio.uris.size(), 4u);

  for (const char* playlist : {"master.m3u8", "no-codecs.m3u8"}) {
    SCOPED_TRACE(playlist);
    const Text name = playlist == std::string("master.m3u8") ? "codecs" : "no-codecs";
    const size_t before = server.Requests().size();
    EXPECT_TEXT_EQ("任务完成", Run(server.Url("/radio/" + std::string(playlist)), name));
    ExpectMp4(name, 0, 1, programme.durationSeconds);
    ExpectTone(name, programme.toneHz);
    EXPECT_EQ(RequestsSince(before, "/radio/audio/index.m3u8"), 1u);
    for (const Text& uri : audio.uris)
      EXPECT_EQ(RequestsSince(before, "/radio/audio/" + ToUtf8(uri)), 1u) << ToUtf8(uri);
  }
}

// A variant playlist that answers with an error page, or with a page that is
// no playlist, has failed: the next best variant is asked; when none is
// left, the task fails and leaves nothing behind.
TEST_F(HlsRowsTest, AFailedVariantGivesWayToTheNextBest) {
  const std::string help = server.Url("/help/");
  const struct {
    const char* name;
    HlsFixtureShape shape;
    std::vector<std::pair<std::string, HttpReply>> failing;  // relative path, reply
    const char* word;
  } cases[] = {
      {"not-found-page",
       HlsFixtureShape::kMasterVariants,
       {{"high/index.m3u8", HtmlPage(help, 404)}},
       "任务完成"},
      {"html-page",
       HlsFixtureShape::kMasterVariants,
       {{"high/index.m3u8", HtmlPage(help, 200)}},
       "任务完成"},
      {"all-failed-with-separate-audio",
       HlsFixtureShape::kMasterSeparateAudio,
       {{"video/index.m3u8", HtmlPage(help, 404)}, {"audio/index.m3u8", HtmlPage(help, 403)}},
       "列表失效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HlsFixture fixture = Fixture(c.shape);
    const std::string prefix = "/" + std::string(c.name) + "/";
    ServeHlsFixture(server, fixture, prefix);
    for (const auto& [path, reply] : c.failing) server.Serve(prefix + path, reply);
    EXPECT_TEXT_EQ(c.word, Run(server.Url(prefix + ToUtf8(fixture.playlist)), c.name));
    if (std::string(c.word) == "任务完成") {
      ExpectMp4(c.name, 1, 1, fixture.durationSeconds);
      EXPECT_EQ(SavedFiles(c.name), std::vector<Text>{Text(c.name) + ".mp4"});
      // The next best variant's segments, each once; the failed one's none.
      const MediaPlaylistLines low =
          ReadMediaPlaylistLines(fixture.Read("low/index.m3u8").value_or(""));
      ASSERT_EQ(low.uris.size(), 4u);
      for (const Text& uri : low.uris)
        EXPECT_EQ(server.RequestsTo(prefix + "low/" + ToUtf8(uri)).size(), 1u);
      EXPECT_EQ(RequestedPaths(prefix + "high/"),
                std::vector<std::string>{prefix + "high/index.m3u8"});
    } else {
      EXPECT_TRUE(SavedFiles(c.name).empty());
    }
    for (const Text& row : Rows(kAddressColumn)) EXPECT_EQ(row.find("/help/"), Text::npos);
  }
  EXPECT_TRUE(RequestedPaths("/help/").empty());
}

// A server that answers range requests with other bytes than those asked
// for: from the start of the file, or without saying which bytes.
TEST_F(HlsRowsTest, ARangeAnsweredWithOtherBytesFailsItsRow) {
  const HlsFixture fixture = Fixture(HlsFixtureShape::kByteRange);
  const std::string media = fixture.Read("media.ts").value_or("");
  ASSERT_FALSE(media.empty());
  const struct {
    const char* name;
    // The wrong answer to a request for bytes [first, last] of `media`.
    HttpReply (*reply)(const RecordedRequest& request, const std::string& media);
    int firstFailedRow;  // rows before it asked for bytes the answer holds
  } cases[] = {
      {"from-offset-0",
       [](const RecordedRequest& request, const std::string& bytes) {
         const std::string range = request.Header("Range").value_or("bytes=0-0");
         const size_t dash = range.find('-');
         const long first = std::stol(range.substr(6, dash - 6));
         const long last = std::stol(range.substr(dash + 1));
         RecordedRequest fromStart = request;
         fromStart.headerLines = {"Range: bytes=0-" + std::to_string(last - first)};
         return RangedReply(fromStart, bytes);
       },
       1},
      {"no-content-range",
       [](const RecordedRequest& request, const std::string& bytes) {
         HttpReply reply = RangedReply(request, bytes);
         std::erase_if(reply.headers, [](const auto& h) { return h.first == "Content-Range"; });
         return reply;
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefix = "/" + std::string(c.name) + "/";
    ServeHlsFixture(server, fixture, prefix);
    server.Handle(prefix + "media.ts", [&c, &media](const RecordedRequest& request) {
      return request.Header("Range") ? c.reply(request, media) : RangedReply(request, media);
    });
    const ListView::RowId task = Queue(server.Url(prefix + "index.m3u8"), c.name);
    StatusRecorder recorder(tasks(), task);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TEXT_EQ("下载失败", Status(task));
    EXPECT_FALSE(recorder.Saw("任务完成"));
    const std::vector<Text> words = Rows(kStatusColumn);
    ASSERT_EQ(words.size(), fixture.segmentUris.size());
    for (size_t row = c.firstFailedRow; row < words.size(); ++row)
      EXPECT_TEXT_EQ("下载失败", words[row]) << row;
    EXPECT_TRUE(SavedFiles(c.name).empty());
  }
}

// A segment marked EXT-X-GAP has no media: it is never asked for, its row
// says so, and the task ends with the rest, saying the programme has a gap.
TEST_F(HlsRowsTest, AGapSegmentIsSkippedAndTheTaskSaysSo) {
  const HlsStream stream = Stream(4);
  ServeSegments(stream, "/gap/");
  const std::string gapPath = "/gap/" + ToUtf8(stream.segmentNames[2]);
  server.Serve(gapPath, HttpReply::Ok("no such segment", 404));
  std::string playlist = PlaylistHead() + "#EXT-X-PLAYLIST-TYPE:VOD\n";
  double present = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (i == 2) playlist += "#EXT-X-GAP\n";
    playlist += Extinf(stream.segmentDurations[i]) + ToUtf8(stream.segmentNames[i]) + "\n";
    if (i != 2) present += stream.segmentDurations[i];
  }
  server.Serve("/gap/index.m3u8", HttpReply::Ok(playlist + "#EXT-X-ENDLIST\n"));
  EXPECT_TEXT_EQ("完成(有缺失)", Run(server.Url("/gap/index.m3u8"), "gap"));
  EXPECT_EQ(Readable(Rows(kStatusColumn)),
            Readable({"下载成功", "下载成功", "缺失跳过", "下载成功"}));
  EXPECT_TRUE(server.RequestsTo(gapPath).empty());
  const std::optional<MediaProbe> probe = ProbeMedia(FolderOf("gap") + "gap.mp4");
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->videoStreams, 1);
  EXPECT_EQ(probe->audioStreams, 1);
  ExpectPictures("gap", present, {{320, 240}});
}

// An init section or a key that cannot be fetched shows on the rows that
// need it, and the task fails.
TEST_F(HlsRowsTest, AnInitSectionOrKeyThatFailsShowsOnItsRows) {
  const struct {
    const char* name;
    HlsFixtureShape shape;
    const char* resource;
    const char* rowWord;
  } cases[] = {
      {"init-section", HlsFixtureShape::kFmp4, "init.mp4", "头部失败"},
      {"key", HlsFixtureShape::kAes128SequenceIv, "key.bin", "密钥失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HlsFixture fixture = Fixture(c.shape);
    const std::string prefix = "/" + std::string(c.name) + "/";
    ServeHlsFixture(server, fixture, prefix);
    server.Serve(prefix + c.resource, HttpReply::Ok("gone", 404));
    EXPECT_TEXT_EQ("下载失败", Run(server.Url(prefix + ToUtf8(fixture.playlist)), c.name));
    EXPECT_EQ(Readable(Rows(kStatusColumn)),
              Readable(std::vector<Text>(fixture.segmentUris.size(), c.rowWord)));
    EXPECT_FALSE(server.RequestsTo(prefix + c.resource).empty());
    EXPECT_TRUE(SavedFiles(c.name).empty());
  }
}

// The separate audio of a task never takes the name of a file the user
// keeps beside the video's.
TEST_F(HlsRowsTest, AUsersOwnFileNamedLikeTheAudioStaysAsItWas) {
  const HlsFixture fixture = Fixture(HlsFixtureShape::kMasterSeparateAudio);
  ServeHlsFixture(server, fixture, "/own/");
  const Text name = "concert";
  const Text own = FolderOf(name) + name + "_音频.mp4";
  const std::string mine = "the user's own recording, not to be touched\n";
  ASSERT_TRUE(MakeDirectoryPath(FolderOf(name)));
  ASSERT_TRUE(WriteWholeFile(own, mine));
  EXPECT_TEXT_EQ("任务完成", Run(server.Url("/own/master.m3u8"), name));
  EXPECT_EQ(ReadWholeFile(own), mine);
  EXPECT_EQ(Readable(SavedFiles(name)), Readable({name + ".mp4", name + "_音频.mp4"}));
  ExpectMp4(name, 1, 1, fixture.durationSeconds);
}

// A playlist still being written lists only the first minutes of a
// programme: a task never ends "任务完成" with them. One that never adds a
// segment is recorded until the recording gives it up, and the word says
// the stream broke off. A VOD playlist that forgot its end tag is whole all
// the same.
TEST_F(HlsRowsTest, ALivePlaylistIsNotTakenForAFinishedProgramme) {
  const HlsStream stream = Stream(4);
  ServeSegments(stream, "/live/");
  std::string segments;
  for (size_t i = 0; i < 4; ++i)
    segments += Extinf(stream.segmentDurations[i]) + ToUtf8(stream.segmentNames[i]) + "\n";
  const struct {
    const char* name;
    const char* tags;  // after the head, before the segments; none ends the list
    const char* word;
  } cases[] = {
      {"live", "#EXT-X-MEDIA-SEQUENCE:120\n", "完成(直播中断)"},
      {"event", "#EXT-X-PLAYLIST-TYPE:EVENT\n", "完成(直播中断)"},
      {"vod-without-end", "#EXT-X-PLAYLIST-TYPE:VOD\n", "任务完成"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/live/" + std::string(c.name) + ".m3u8";
    server.Serve(path, HttpReply::Ok(PlaylistHead() + c.tags + segments));
    EXPECT_TEXT_EQ(c.word, Run(server.Url(path), c.name));
    ExpectMp4(c.name, 1, 1, stream.totalSeconds);
  }
}

// A key method we do not know exactly, and a key or init section that is
// not on an http(s) server, end the task with their own words.
TEST_F(HlsRowsTest, KeysAndInitSectionsTheProgramCannotUseFailTheTask) {
  const struct {
    const char* name;
    HlsFixtureShape shape;
    const char* written;  // in the fixture's playlist…
    const char* instead;  // …replaced by this
    const char* word;
  } cases[] = {
      {"method-with-tail", HlsFixtureShape::kAes128SequenceIv, "METHOD=AES-128,",
       "METHOD=AES-128 -,", "加密方式不支持"},
      {"map-data", HlsFixtureShape::kFmp4, "URI=\"init.mp4\"",
       "URI=\"data:video/mp4;base64,AAAAGGZ0eXBpc29tAAACAGlzb20=\"", "资源地址无效"},
      {"map-ftp", HlsFixtureShape::kFmp4, "URI=\"init.mp4\"", "URI=\"ftp://127.0.0.1/init.mp4\"",
       "资源地址无效"},
      {"key-data", HlsFixtureShape::kAes128SequenceIv, "URI=\"key.bin\"",
       "URI=\"data:application/octet-stream;base64,MDEyMzQ1Njc4OWFiY2RlZg==\"", "资源地址无效"},
      {"key-ftp", HlsFixtureShape::kAes128SequenceIv, "URI=\"key.bin\"",
       "URI=\"ftp://127.0.0.1/key.bin\"", "资源地址无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HlsFixture fixture = Fixture(c.shape);
    const std::string prefix = "/" + std::string(c.name) + "/";
    ServeHlsFixture(server, fixture, prefix);
    std::string playlist = fixture.Read(fixture.playlist).value_or("");
    const size_t at = playlist.find(c.written);
    ASSERT_NE(at, std::string::npos);
    playlist.replace(at, std::string(c.written).size(), c.instead);
    server.Serve(prefix + "index.m3u8", HttpReply::Ok(playlist));
    EXPECT_TEXT_EQ(c.word, Run(server.Url(prefix + "index.m3u8"), c.name));
    EXPECT_TRUE(SavedFiles(c.name).empty());
  }
}

// A pattern that does not compile is the user's to fix: it says so, and
// nothing is fetched beyond the check of the address.
TEST_F(HlsRowsTest, APatternThatDoesNotCompileFetchesNothing) {
  const HlsStream stream = Stream(4);
  ServeSegments(stream, "/bad/");
  std::string playlist = PlaylistHead();
  for (size_t i = 0; i < 4; ++i)
    playlist += Extinf(stream.segmentDurations[i]) + ToUtf8(stream.segmentNames[i]) + "\n";
  server.Serve("/bad/index.m3u8", HttpReply::Ok(playlist + "#EXT-X-ENDLIST\n"));
  EXPECT_TEXT_EQ("正则错误", Run(server.Url("/bad/index.m3u8"), "bad-pattern", "(["));
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(segments().RowCount(), 0);
  EXPECT_TRUE(SavedFiles("bad-pattern").empty());
}

}  // namespace
