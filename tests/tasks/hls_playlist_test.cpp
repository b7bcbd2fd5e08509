#include "tasks/hls_playlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace {

std::string_view LineOf(std::string_view text, const HlsSegment& segment) {
  return text.substr(segment.lineBegin, segment.lineEnd - segment.lineBegin);
}

// Empty, or a piece of the text.
bool InText(std::string_view text, std::string_view piece) {
  return piece.empty() ||
         (piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size());
}

// The playlist views its text: a temporary string cannot be read at all.
template <typename T>
concept Readable = requires(T&& text) {
  ReadHlsPlaylist(std::forward<T>(text));
};
static_assert(!Readable<std::string>);
static_assert(Readable<const std::string&>);
static_assert(Readable<std::string_view>);
static_assert(Readable<const char*>);

std::vector<Text> Uris(const HlsPlaylist& playlist) {
  std::vector<Text> uris;
  for (const HlsSegment& segment : playlist.segments)
    uris.push_back(Text(HlsUriOf(playlist, segment)));
  return uris;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::string SequenceIv(std::uint64_t sequence) {
  std::string iv(16, '\0');
  for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<char>(sequence >> (8 * i));
  return iv;
}

// Lines joined with the given line end.
std::string Joined(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

TEST(HlsPlaylist, EveryLineEndAndAByteOrderMarkReadAlike) {
  const std::vector<std::string> lines = {"#EXTM3U",
                                          "#EXT-X-TARGETDURATION:10",
                                          "#EXTINF:9.009,",
                                          "first.ts",
                                          "#EXTINF: 3.5,",
                                          "# comment",
                                          "",
                                          "  second.ts  ",
                                          "#EXT-X-ENDLIST"};
  const std::string texts[] = {
      Joined(lines, "\n"),
      Joined(lines, "\r\n"),
      Joined(lines, "\r"),
      "\xEF\xBB\xBF" + Joined(lines, "\r\n"),
      // No line end after the last line.
      Joined(lines, "\n").substr(0, Joined(lines, "\n").size() - 1),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    ASSERT_TRUE(playlist.isHls);
    EXPECT_FALSE(playlist.isMaster);
    ASSERT_EQ(2u, playlist.segments.size());
    EXPECT_EQ("first.ts", HlsUriOf(playlist, playlist.segments[0]));
    EXPECT_EQ("second.ts", HlsUriOf(playlist, playlist.segments[1]));
    // The span is the whole line, blanks included, line end excluded.
    EXPECT_EQ("first.ts", LineOf(text, playlist.segments[0]));
    EXPECT_EQ("  second.ts  ", LineOf(text, playlist.segments[1]));
    EXPECT_DOUBLE_EQ(9.009, playlist.segments[0].duration);
    EXPECT_DOUBLE_EQ(3.5, playlist.segments[1].duration);
    EXPECT_EQ(0, playlist.segments[0].sequence);
    EXPECT_EQ(1, playlist.segments[1].sequence);
  }
}

TEST(HlsPlaylist, OnlyATextThatBeginsWithTheHeaderIsAPlaylist) {
  const char* notPlaylists[] = {
      "",
      "<html><body>//cdn.example/a.ts</body></html>",
      "\n#EXTM3U\n#EXTINF:1,\na.ts\n",  // the header must be the first line
      "#EXTM3U8\n#EXTINF:1,\na.ts\n",
      "#EXTINF:1,\na.ts\n",
      "\xEF\xBB#EXTM3U\n#EXTINF:1,\na.ts\n",  // a broken byte order mark
  };
  for (const char* text : notPlaylists) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    EXPECT_FALSE(playlist.isHls);
    EXPECT_TRUE(playlist.segments.empty());
    EXPECT_TRUE(playlist.resourceTagSpans.empty());
  }
  EXPECT_TRUE(ReadHlsPlaylist("#EXTM3U").isHls);
  EXPECT_TRUE(ReadHlsPlaylist("#EXTM3U \t\r\n").isHls);
}

TEST(HlsPlaylist, SegmentLinesAreTheUriLinesThatFollowAnExtinf) {
  const std::string text =
      "#EXTM3U\n"
      "stray-before.ts\n"  // no #EXTINF before it
      "#EXT-X-MEDIA-SEQUENCE:7794\n"
      "#EXTINF:10,Advertisement\n"
      "#EXT-X-PROGRAM-DATE-TIME:2021-11-24T10:48:45.580Z\n"
      "# general comment\n"
      "\n"
      "http://myserver/api?pubid=e4&ssid=<123>&contenturl=\n"
      "stray-after.ts\n"  // its #EXTINF was used up
      "#EXTINF:10\n"      // no comma
      "#EXT-X-DISCONTINUITY\n"
      "../../hls/streamNum82400.ts\n"
      "#EXTINF:bad,\n"
      "视频/片段一.ts\n"
      "#EXTINF:2,\n"
      "#EXTINF:4,\n"  // the later one counts
      "/sec(3ae4)/frag(5)/video.ts\n"
      "#EXTINF:6,\n"  // no URI line follows
      "#EXT-X-ENDLIST\n";
  HlsPlaylist playlist = ReadHlsPlaylist(text);
  ASSERT_TRUE(playlist.isHls);
  EXPECT_EQ((std::vector<Text>{"http://myserver/api?pubid=e4&ssid=<123>&contenturl=",
                               "../../hls/streamNum82400.ts", "视频/片段一.ts",
                               "/sec(3ae4)/frag(5)/video.ts"}),
            Uris(playlist));
  const double durations[] = {10, 10, 0, 4};
  for (std::size_t i = 0; i < playlist.segments.size(); ++i) {
    SCOPED_TRACE(i);
    const HlsSegment& segment = playlist.segments[i];
    EXPECT_DOUBLE_EQ(durations[i], segment.duration);
    EXPECT_EQ(7794 + static_cast<std::int64_t>(i), segment.sequence);
    EXPECT_EQ(HlsUriOf(playlist, segment), LineOf(text, segment));
    EXPECT_FALSE(HlsRangeOf(playlist, segment));
    EXPECT_EQ(nullptr, HlsMapOf(playlist, segment));
    EXPECT_EQ(HlsEncryption::kNone, EncryptionOf(HlsKeyOf(playlist, segment)));
    EXPECT_TRUE(KeyIvOf(playlist, segment).empty());
  }
  EXPECT_TRUE(playlist.variants.empty());
  EXPECT_TRUE(playlist.resourceTagSpans.empty());
}

struct RangeCase {
  const char* name;
  const char* body;                                           // the lines after #EXTM3U
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;  // length, offset; -1: none
};

TEST(HlsPlaylist, ByteRangesWithTheImplicitOffsetRule) {
  const RangeCase cases[] = {
      {"the tag may stand before #EXTINF; no offset continues the same resource",
       "#EXT-X-BYTERANGE:0@10\n#EXTINF:9,\nhttp://h/first.ts\n"
       "#EXT-X-BYTERANGE:20\n#EXTINF:9,\nhttp://h/first.ts\n"
       "#EXT-X-BYTERANGE:30\n#EXTINF:3,\nhttp://h/first.ts\n",
       {{0, 10}, {20, 10}, {30, 30}}},
      {"the first sub-range without offset starts at 0",
       "#EXTINF:1,\n#EXT-X-BYTERANGE:100\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:50\na.ts\n",
       {{100, 0}, {50, 100}}},
      {"each resource continues its own latest sub-range",
       "#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\na.ts\n"
       "#EXTINF:1,\n#EXT-X-BYTERANGE:50\nb.ts\n"
       "#EXTINF:1,\n#EXT-X-BYTERANGE:20\na.ts\n"
       "#EXTINF:1,\n#EXT-X-BYTERANGE:10\nb.ts\n",
       {{100, 0}, {50, 0}, {20, 100}, {10, 50}}},
      {"an explicit offset moves the continuation",
       "#EXTINF:1,\n#EXT-X-BYTERANGE:10@1000\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:10@0\na.ts\n"
       "#EXTINF:1,\n#EXT-X-BYTERANGE:10\na.ts\n",
       {{10, 1000}, {10, 0}, {10, 10}}},
      {"a range belongs to one segment only, and a clear one does not break the chain",
       "#EXTINF:1,\n#EXT-X-BYTERANGE:10@5\na.ts\n#EXTINF:1,\na.ts\n#EXTINF:1,\n"
       "#EXT-X-BYTERANGE:7\na.ts\n",
       {{10, 5}, {-1, -1}, {7, 15}}},
      {"malformed ranges are no ranges",
       "#EXTINF:1,\n#EXT-X-BYTERANGE:abc\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:@5\na.ts\n"
       "#EXTINF:1,\n#EXT-X-BYTERANGE:5@\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:-5@1\na.ts\n"
       "#EXTINF:1,\n#EXT-X-BYTERANGE:9223372036854775807@1\na.ts\n",
       {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}},
      {"a range before a stray URI line is used up by it",
       "#EXT-X-BYTERANGE:10@5\nstray.ts\n#EXTINF:1,\na.ts\n",
       {{-1, -1}}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("#EXTM3U\n") + c.body;
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    ASSERT_EQ(c.ranges.size(), playlist.segments.size());
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      SCOPED_TRACE(i);
      const std::optional<HlsByteRange> range = HlsRangeOf(playlist, playlist.segments[i]);
      if (c.ranges[i].first < 0) {
        EXPECT_FALSE(range);
        continue;
      }
      ASSERT_TRUE(range);
      EXPECT_EQ(c.ranges[i].first, range->length);
      EXPECT_EQ(c.ranges[i].second, range->offset);
    }
  }
}

struct KeyExpectation {
  HlsEncryption encryption;
  const char* method;
  const char* uri;
  std::string iv;
  const char* keyFormat = "";
};

struct KeyCase {
  const char* name;
  const char* body;  // after "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7794\n"
  std::vector<KeyExpectation> segments;
};

TEST(HlsPlaylist, KeysApplyUntilTheNextKeyTag) {
  const std::string iv = Bytes({0x10, 0xef, 0x8f, 0x75, 0x8c, 0xa5, 0x55, 0x11, 0x55, 0x84, 0xbb,
                                0x5b, 0x3c, 0x68, 0x7f, 0x52});
  const KeyCase cases[] = {
      {"an IV attribute, with a blank before it and upper-case 0X",
       "#EXT-X-KEY:METHOD=AES-128,URI=\"/hls-key/key.bin\", IV=0X10ef8f758ca555115584bb5b3c687f52\n"
       "#EXTINF:8,\na.ts\n#EXTINF:8,\nb.ts\n",
       {{HlsEncryption::kAes128, "AES-128", "/hls-key/key.bin", iv},
        {HlsEncryption::kAes128, "AES-128", "/hls-key/key.bin", iv}}},
      {"without IV, the media sequence number is the IV",
       "#EXT-X-KEY:METHOD=AES-128,URI=\"https://priv.example.com/key.php?r=52\"\n"
       "#EXTINF:15,\na.ts\n#EXTINF:15,\nb.ts\n",
       {{HlsEncryption::kAes128, "AES-128", "https://priv.example.com/key.php?r=52",
         SequenceIv(7794)},
        {HlsEncryption::kAes128, "AES-128", "https://priv.example.com/key.php?r=52",
         SequenceIv(7795)}}},
      {"a clear start, a key, a new key, then METHOD=NONE",
       "#EXTINF:1,\na.ts\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"k1\"\n#EXTINF:1,\nb.ts\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"k2\",IV=0x1\n#EXTINF:1,\nc.ts\n"
       "#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\nd.ts\n",
       {{HlsEncryption::kNone, "", "", ""},
        {HlsEncryption::kAes128, "AES-128", "k1", SequenceIv(7795)},
        {HlsEncryption::kAes128, "AES-128", "k2", SequenceIv(1)},  // a short IV is a number
        {HlsEncryption::kNone, "NONE", "", ""}}},
      {"an identity key wins over other formats offered for the same segments",
       "#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"data:text/plain;base64,AAAA\","
       "KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\",KEYFORMATVERSIONS=\"1\"\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"clear-key.bin\"\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://key\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
       "#EXTINF:1,\na.ts\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"second.bin\",KEYFORMAT=\"identity\"\n"
       "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://"
       "key2\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
       "#EXTINF:1,\nb.ts\n",
       {{HlsEncryption::kAes128, "AES-128", "clear-key.bin", SequenceIv(7794)},
        {HlsEncryption::kAes128, "AES-128", "second.bin", SequenceIv(7795), "identity"}}},
      {"a key offered only in other formats cannot be used",
       "#EXT-X-KEY:METHOD=AES-128,URI=\"clear-key.bin\"\n#EXTINF:1,\na.ts\n"
       "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
       "#EXTINF:1,\nb.ts\n",
       {{HlsEncryption::kAes128, "AES-128", "clear-key.bin", SequenceIv(7794)},
        {HlsEncryption::kUnsupported, "SAMPLE-AES", "skd://k", SequenceIv(7795),
         "com.apple.streamingkeydelivery"}}},
      {"other methods are unsupported",
       "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",IV=0x10ef8f758ca555115584bb5b3c687f52\n"
       "#EXTINF:1,\na.ts\n",
       {{HlsEncryption::kUnsupported, "SAMPLE-AES", "k", iv}}},
      {"broken key tags are unsupported, never clear",
       "#EXT-X-KEY:URI=\"k\"\n#EXTINF:1,\na.ts\n"
       "#EXT-X-KEY:METHOD=AES-128\n#EXTINF:1,\nb.ts\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0xnothex\n#EXTINF:1,\nc.ts\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x0110ef8f758ca555115584bb5b3c687f52\n"
       "#EXTINF:1,\nd.ts\n"
       "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x0010ef8f758ca555115584bb5b3c687f52\n"
       "#EXTINF:1,\ne.ts\n",
       {{HlsEncryption::kUnsupported, "", "k", ""},
        {HlsEncryption::kUnsupported, "AES-128", "", ""},
        {HlsEncryption::kUnsupported, "AES-128", "k", ""},
        {HlsEncryption::kUnsupported, "AES-128", "k", ""},  // 17 bytes
        {HlsEncryption::kAes128, "AES-128", "k", iv}}},     // a leading zero byte is fine
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7794\n") + c.body;
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    ASSERT_EQ(c.segments.size(), playlist.segments.size());
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      SCOPED_TRACE(i);
      const HlsKey key = HlsKeyOf(playlist, playlist.segments[i]);
      const KeyExpectation& expected = c.segments[i];
      EXPECT_EQ(expected.encryption, EncryptionOf(key));
      EXPECT_EQ(expected.method, key.method);
      EXPECT_EQ(expected.uri, key.uri);
      EXPECT_EQ(expected.iv, KeyIvOf(playlist, playlist.segments[i]));
      EXPECT_EQ(expected.keyFormat, key.keyFormat);
    }
  }
  // The key tags are resource tag lines, whatever they hold.
  HlsPlaylist playlist = ReadHlsPlaylist("#EXTM3U\n#EXT-X-KEY:\n#EXTINF:1,\na.ts\n");
  ASSERT_EQ(1u, playlist.segments.size());
  EXPECT_EQ(HlsEncryption::kUnsupported, EncryptionOf(HlsKeyOf(playlist, playlist.segments[0])));
  EXPECT_TRUE(InResourceTagLine(playlist, 8));
}

TEST(HlsPlaylist, InitSectionsApplyUntilTheNextMap) {
  const std::string text =
      "#EXTM3U\n#EXT-X-VERSION:7\n"
      "#EXTINF:1,\nbefore.m4s\n"
      "#EXT-X-MAP:URI=\"main.mp4\",BYTERANGE=\"720@0\"\n"
      "#EXTINF:6.006,\n#EXT-X-BYTERANGE:5666510@720\nmain.mp4\n"
      "#EXTINF:6.006,\n#EXT-X-BYTERANGE:5861577\nmain.mp4\n"
      "#EXT-X-MAP:URI=\"https://mock.vod.com/init.m4s\"\n"
      "#EXTINF:3.84,\nhttps://mock.vod.com/549.m4s\n"
      "#EXT-X-MAP:URI=\"other.mp4\",BYTERANGE=\"100\"\n"
      "#EXTINF:1,\nc.m4s\n"
      // Maps that cannot be fetched as written leave the one in force.
      "#EXT-X-MAP:BYTERANGE=\"100@0\"\n#EXT-X-MAP:URI=\"x.mp4\",BYTERANGE=\"bad\"\n"
      "#EXTINF:1,\nd.m4s\n";
  HlsPlaylist playlist = ReadHlsPlaylist(text);
  ASSERT_EQ(6u, playlist.segments.size());
  auto map = [&](int i) { return HlsMapOf(playlist, playlist.segments[i]); };
  EXPECT_FALSE(map(0));
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(map(i));
    EXPECT_EQ("main.mp4", map(i)->uri);
    ASSERT_TRUE(map(i)->range);
    EXPECT_EQ(720, map(i)->range->length);
    EXPECT_EQ(0, map(i)->range->offset);
  }
  // The init section's range does not count as the segments' previous sub-range.
  EXPECT_EQ(720, HlsRangeOf(playlist, playlist.segments[1])->offset);
  EXPECT_EQ(720 + 5666510, HlsRangeOf(playlist, playlist.segments[2])->offset);
  ASSERT_TRUE(map(3));
  EXPECT_EQ("https://mock.vod.com/init.m4s", map(3)->uri);
  EXPECT_FALSE(map(3)->range);
  for (int i : {4, 5}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(map(i));
    EXPECT_EQ("other.mp4", map(i)->uri);
    ASSERT_TRUE(map(i)->range);
    EXPECT_EQ(100, map(i)->range->length);
    EXPECT_EQ(0, map(i)->range->offset);
  }
}

TEST(HlsPlaylist, MasterPlaylistVariantsAndRenditions) {
  const std::string text =
      "#EXTM3U\n"
      "## Created with a packager\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,"
      "LANGUAGE=\"en\",URI=\"main/english-audio.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"中文\",DEFAULT=NO,URI=\"sub.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"CC1\",INSTREAM-ID=\"CC1\"\n"
      "#EXT-X-STREAM-INF:PROGRAM-ID=1, BANDWIDTH=1280000,RESOLUTION=640x360,AUDIO=\"aac\"\n"
      "low/video-only.m3u8\n"
      "\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=2560000,CODECS=\"avc1.42c014,mp4a.40.2\"\n"
      "# a comment between the tag and its URI\n"
      "chunklist-b2560000.m3u8?wowzasessionid=1359287668\n"
      "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9999999,URI=\"keyframes/i.m3u8\"\n"
      "#EXT-X-SESSION-DATA:DATA-ID=\"com.example.title\",URI=\"title.json\"\n";
  HlsPlaylist playlist = ReadHlsPlaylist(text);
  ASSERT_TRUE(playlist.isHls);
  EXPECT_TRUE(playlist.isMaster);
  EXPECT_TRUE(playlist.segments.empty());
  ASSERT_EQ(2u, playlist.variants.size());  // the I-frame stream is no variant
  EXPECT_EQ("low/video-only.m3u8", playlist.variants[0].uri);
  EXPECT_EQ(1280000, playlist.variants[0].bandwidth);
  EXPECT_EQ(640, playlist.variants[0].width);
  EXPECT_EQ(360, playlist.variants[0].height);
  EXPECT_EQ("aac", playlist.variants[0].audioGroup);
  EXPECT_EQ("chunklist-b2560000.m3u8?wowzasessionid=1359287668", playlist.variants[1].uri);
  EXPECT_EQ(2560000, playlist.variants[1].bandwidth);
  EXPECT_EQ(0, playlist.variants[1].width);
  EXPECT_EQ("", playlist.variants[1].audioGroup);

  ASSERT_EQ(3u, playlist.renditions.size());
  EXPECT_EQ("AUDIO", playlist.renditions[0].type);
  EXPECT_EQ("aac", playlist.renditions[0].groupId);
  EXPECT_EQ("English", playlist.renditions[0].name);
  EXPECT_EQ("main/english-audio.m3u8", playlist.renditions[0].uri);
  EXPECT_TRUE(playlist.renditions[0].isDefault);
  EXPECT_EQ("中文", playlist.renditions[1].name);
  EXPECT_FALSE(playlist.renditions[1].isDefault);
  EXPECT_EQ("", playlist.renditions[2].uri);

  // The tag lines are resource tag lines; the variants' URI lines are not.
  EXPECT_EQ(7u, playlist.resourceTagSpans.size());
  EXPECT_TRUE(InResourceTagLine(playlist, text.find("PROGRAM-ID")));
  EXPECT_TRUE(InResourceTagLine(playlist, text.find("keyframes/")));
  EXPECT_FALSE(InResourceTagLine(playlist, text.find("low/video-only")));
  EXPECT_FALSE(InResourceTagLine(playlist, text.find("chunklist-b")));
  EXPECT_FALSE(InResourceTagLine(playlist, text.find("a comment")));

  EXPECT_EQ(std::optional<std::size_t>(1), ChooseVariant(playlist.variants));
  const HlsRendition* audio = ChooseAudioRendition(playlist, playlist.variants[0]);
  ASSERT_NE(nullptr, audio);
  EXPECT_EQ("English", audio->name);
  EXPECT_EQ(nullptr, ChooseAudioRendition(playlist, playlist.variants[1]));
}

TEST(HlsPlaylist, ResourceTagLinesAndSegmentLinesByPosition) {
  // Every "//" of this text with the line kind it stands in.
  const std::string text =
      "#EXTM3U\r\n"
      "#EXT-X-MEDIA-SEQUENCE:1 //not a resource tag\r\n"
      "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"//k.example/s.key\"\r\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"//k.example/a.key\"\r\n"
      "#EXT-X-MAP:URI=\"//m.example/init.mp4\"\r\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"//m.example/a.m3u8\"\r\n"
      "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"//m.example/i.m3u8\"\r\n"
      "#EXT-X-SESSION-DATA:DATA-ID=\"x\",URI=\"//m.example/d.json\"\r\n"
      "#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"//m.example/p.mp4\"\r\n"
      "#EXT-X-RENDITION-REPORT:URI=\"//m.example/r.m3u8\"\r\n"
      "# https://developer.example/note\r\n"
      "#EXTINF:4,\r\n"
      "#EXT-X-PART:DURATION=1,URI=\"//m.example/part.mp4\"\r\n"
      "//cdn.example/seg1.ts\r\n"
      "#EXTINF:4,//in the title\r\n"
      "https://cdn.example/seg2.ts\r\n";
  HlsPlaylist playlist = ReadHlsPlaylist(text);
  ASSERT_EQ(2u, playlist.segments.size());
  int inTags = 0;
  int inSegments = 0;
  for (std::size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at + 2)) {
    const std::size_t lineBegin = text.rfind('\n', at) + 1;
    const std::string_view line = std::string_view(text).substr(lineBegin, at - lineBegin);
    SCOPED_TRACE(std::string(line));
    const bool resourceTag =
        line.starts_with("#EXT-X-") && !line.starts_with("#EXT-X-MEDIA-SEQUENCE");
    EXPECT_EQ(resourceTag, InResourceTagLine(playlist, at));
    const HlsSegment* segment = SegmentAtLine(playlist, at);
    if (line.starts_with("#")) {
      EXPECT_EQ(nullptr, segment);
    } else {
      ASSERT_NE(nullptr, segment);
      EXPECT_TRUE(
          HlsUriOf(playlist, *segment).ends_with(text.substr(at, text.find('\r', at) - at)));
    }
    inTags += resourceTag;
    inSegments += segment != nullptr;
  }
  EXPECT_EQ(9, inTags);
  EXPECT_EQ(2, inSegments);

  // The edges of the spans: the first and last byte of a line are in it, its
  // line end is not.
  ASSERT_EQ(9u, playlist.resourceTagSpans.size());
  for (const auto& [begin, end] : playlist.resourceTagSpans) {
    EXPECT_LT(begin, end);
    EXPECT_EQ('#', text[begin]);
    EXPECT_EQ('\r', text[end]);
    EXPECT_TRUE(InResourceTagLine(playlist, begin));
    EXPECT_TRUE(InResourceTagLine(playlist, end - 1));
    EXPECT_FALSE(InResourceTagLine(playlist, end));
    EXPECT_FALSE(InResourceTagLine(playlist, end + 1));
  }
  for (const HlsSegment& segment : playlist.segments) {
    EXPECT_EQ(&segment, SegmentAtLine(playlist, segment.lineBegin));
    EXPECT_EQ(&segment, SegmentAtLine(playlist, segment.lineEnd - 1));
    EXPECT_EQ(nullptr, SegmentAtLine(playlist, segment.lineEnd));
    EXPECT_EQ(nullptr, SegmentAtLine(playlist, segment.lineBegin - 1));
  }
  EXPECT_EQ(nullptr, SegmentAtLine(playlist, 0));
  EXPECT_EQ(nullptr, SegmentAtLine(playlist, text.size() + 100));
  EXPECT_FALSE(InResourceTagLine(playlist, 0));
  EXPECT_FALSE(InResourceTagLine(playlist, text.size() + 100));
  EXPECT_FALSE(InResourceTagLine(HlsPlaylist{}, 0));
  EXPECT_EQ(nullptr, SegmentAtLine(HlsPlaylist{}, 0));
}

struct VariantCase {
  const char* name;
  std::vector<HlsVariant> variants;
  std::optional<std::size_t> chosen;
};

TEST(HlsPlaylist, TheHighestBandwidthThenTheLargestPictureThenTheFirstIsChosen) {
  auto variant = [](std::int64_t bandwidth, int width, int height) {
    HlsVariant v;
    v.bandwidth = bandwidth;
    v.width = width;
    v.height = height;
    return v;
  };
  const VariantCase cases[] = {
      {"none", {}, std::nullopt},
      {"one", {variant(0, 0, 0)}, 0},
      {"highest bandwidth, wherever it stands",
       {variant(1280000, 0, 0), variant(7680000, 0, 0), variant(2560000, 0, 0),
        variant(65000, 0, 0)},
       1},
      {"bandwidth before resolution", {variant(500000, 1920, 1080), variant(600000, 640, 360)}, 1},
      {"equal bandwidth: the larger picture",
       {variant(4850073, 1280, 720), variant(4850073, 1920, 1012), variant(4850073, 1920, 800)},
       1},
      {"equal in both: the first",
       {variant(300000, 640, 360), variant(300000, 360, 640), variant(300000, 640, 360)},
       0},
      {"large pictures do not overflow", {variant(1, 2000000000, 2), variant(1, 2000000000, 3)}, 1},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.chosen, ChooseVariant(c.variants));
  }
}

TEST(HlsPlaylist, TheAudioRenditionOfTheVariantsGroup) {
  struct AudioCase {
    const char* name;
    const char* renditions;
    const char* variantGroup;
    const char* chosenName;  // null: none
  };
  const AudioCase cases[] = {
      {"the DEFAULT=YES one",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"de\",DEFAULT=NO,URI=\"de.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en\",DEFAULT=YES,URI=\"en.m3u8\"\n",
       "aac", "en"},
      {"the default one without a URI: its audio is in the variant",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"de\",URI=\"de.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"muxed\",DEFAULT=YES\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en\",URI=\"en.m3u8\"\n",
       "aac", "muxed"},
      {"else the first",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"de\",URI=\"de.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en\",URI=\"en.m3u8\"\n",
       "aac", "de"},
      {"only the variant's group counts",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"other\",NAME=\"o\",DEFAULT=YES,URI=\"o.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en\",URI=\"en.m3u8\"\n",
       "aac", "en"},
      {"only audio counts",
       "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"aac\",NAME=\"s\",DEFAULT=YES,URI=\"s.m3u8\"\n",
       "aac", nullptr},
      {"audio carried in the variant itself",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"muxed\",DEFAULT=YES\n", "aac", "muxed"},
      {"a variant without a group",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"\",NAME=\"x\",DEFAULT=YES,URI=\"x.m3u8\"\n", "",
       nullptr},
  };
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("#EXTM3U\n") + c.renditions;
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    HlsVariant variant;
    variant.audioGroup = c.variantGroup;
    const HlsRendition* chosen = ChooseAudioRendition(playlist, variant);
    if (!c.chosenName) {
      EXPECT_EQ(nullptr, chosen);
    } else {
      ASSERT_NE(nullptr, chosen);
      EXPECT_EQ(c.chosenName, chosen->name);
    }
  }
}

// Pieces of real and broken playlists, shuffled together: whatever comes,
// the reader finishes and its spans describe the text.
TEST(HlsPlaylist, ArbitraryPiecesNeverBreakTheReader) {
  const char* pieces[] = {
      "#EXTINF:",
      "#EXTINF:-1,",
      "#EXTINF:1e400,",
      "#EXT-X-BYTERANGE:",
      "#EXT-X-BYTERANGE:@",
      "#EXT-X-BYTERANGE:99999999999999999999@1",
      "#EXT-X-KEY:",
      "#EXT-X-KEY:METHOD=AES-128,URI=\"",
      "#EXT-X-MAP:URI=",
      "#EXT-X-STREAM-INF",
      "#EXT-X-STREAM-INF:RESOLUTION=x,BANDWIDTH=",
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"g\",URI=\"a\"",
      "#EXT-X-MEDIA-SEQUENCE:-5",
      "#EXT",
      "#",
      "a.ts",
      "  ",
      "\"",
      "=",
      ",",
      "\xEF\xBB\xBF",
      "\xD6\xD0",
      "\xD6",
      "\r",
      "\n",
      "\r\n",
      "\0",
  };
  std::mt19937 random(12);
  for (int round = 0; round < 2000; ++round) {
    std::string text = "#EXTM3U\n";
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      const char* piece = pieces[random() % std::size(pieces)];
      text += piece[0] ? std::string(piece) : std::string(1, '\0');
      if (random() % 2) text += "\n";
    }
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    ASSERT_TRUE(playlist.isHls);
    std::size_t previousEnd = 0;
    for (const auto& [begin, end] : playlist.resourceTagSpans) {
      ASSERT_LE(previousEnd, begin);
      ASSERT_LT(begin, end);
      ASSERT_LE(end, text.size());
      previousEnd = end;
    }
    previousEnd = 0;
    for (const HlsSegment& segment : playlist.segments) {
      ASSERT_LE(previousEnd, segment.lineBegin);
      ASSERT_LT(segment.lineBegin, segment.lineEnd);
      ASSERT_LE(segment.lineEnd, text.size());
      ASSERT_NE(std::string::npos, LineOf(text, segment).find(HlsUriOf(playlist, segment)));
      if (const std::optional<HlsByteRange> range = HlsRangeOf(playlist, segment)) {
        ASSERT_GE(range->length, 0);
        ASSERT_GE(range->offset, 0);
      }
      ASSERT_EQ(&segment, SegmentAtLine(playlist, segment.lineBegin));
      ASSERT_LT(segment.key, playlist.keys.size());
      ASSERT_TRUE(segment.map == HlsSegment::kNone || segment.map < playlist.maps.size());
      previousEnd = segment.lineEnd;
    }
    // Every text the playlist holds is a piece of the text it was read from.
    for (const HlsKey& key : playlist.keys) {
      ASSERT_TRUE(InText(text, key.method));
      ASSERT_TRUE(InText(text, key.uri));
      ASSERT_TRUE(InText(text, key.keyFormat));
    }
    for (const HlsMap& map : playlist.maps) ASSERT_TRUE(InText(text, map.uri));
    for (const HlsVariant& variant : playlist.variants) {
      ASSERT_TRUE(InText(text, variant.uri));
      ASSERT_TRUE(InText(text, variant.audioGroup));
    }
    for (const HlsRendition& rendition : playlist.renditions)
      for (std::string_view field :
           {rendition.type, rendition.groupId, rendition.name, rendition.uri})
        ASSERT_TRUE(InText(text, field));
  }
}

// A long run of segments shares its key and init section: one entry per
// change, whatever repeats; the IV of a key without one follows each
// segment's sequence number.
TEST(HlsPlaylist, SegmentsShareTheKeyAndInitSectionInForce) {
  const std::string text =
      "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:41\n"
      "#EXTINF:1,\nclear.ts\n"
      "#EXT-X-MAP:URI=\"init.mp4\"\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k1\"\n#EXTINF:1,\na.ts\n"
      "#EXT-X-MAP:URI=\"init.mp4\"\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k1\"\n#EXTINF:1,\nb.ts\n"
      "#EXTINF:1,\nc.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k1\",IV=0x2A\n#EXTINF:1,\nd.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k1\",IV=0x2B\n#EXTINF:1,\ne.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k1\"\n"
      "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"10@0\"\n#EXTINF:1,\nf.ts\n";
  const HlsPlaylist playlist = ReadHlsPlaylist(text);
  ASSERT_EQ(7u, playlist.segments.size());
  struct Expected {
    std::uint32_t key;
    std::string iv;
    std::uint32_t map;
  };
  constexpr std::uint32_t kNone = HlsSegment::kNone;
  const Expected expected[] = {
      {0, "", kNone},         {1, SequenceIv(42), 0},   {1, SequenceIv(43), 0},
      {1, SequenceIv(44), 0}, {2, SequenceIv(0x2A), 0}, {3, SequenceIv(0x2B), 0},
      {4, SequenceIv(47), 1},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const HlsSegment& segment = playlist.segments[i];
    EXPECT_EQ(expected[i].key, segment.key);
    EXPECT_EQ(expected[i].iv, KeyIvOf(playlist, segment));
    EXPECT_EQ(expected[i].map, segment.map);
  }
  ASSERT_EQ(5u, playlist.keys.size());
  EXPECT_EQ("", playlist.keys[0].method);
  EXPECT_EQ("k1", playlist.keys[4].uri);
  EXPECT_FALSE(playlist.keys[4].iv);
  ASSERT_EQ(2u, playlist.maps.size());
  EXPECT_FALSE(playlist.maps[0].range);
  ASSERT_TRUE(playlist.maps[1].range);
  EXPECT_EQ(10, playlist.maps[1].range->length);

  // Out of the playlist's tables: clear, no init section, no range, no URI.
  HlsSegment stranger;
  stranger.key = 99;
  stranger.map = 99;
  stranger.range = 99;
  stranger.lineEnd = text.size() + 1;
  EXPECT_EQ(HlsEncryption::kNone, EncryptionOf(HlsKeyOf(playlist, stranger)));
  EXPECT_EQ("", KeyIvOf(playlist, stranger));
  EXPECT_EQ(nullptr, HlsMapOf(playlist, stranger));
  EXPECT_FALSE(HlsRangeOf(playlist, stranger));
  EXPECT_EQ("", HlsUriOf(playlist, stranger));
}

}  // namespace

// The target duration's value and the discontinuity sequence, which a live
// recording needs; absent or unreadable values read as 0.
TEST(HlsPlaylist, TargetDurationAndDiscontinuitySequence) {
  const struct {
    const char* tags;
    std::int64_t target;
    std::int64_t discontinuities;
  } cases[] = {
      {"#EXT-X-TARGETDURATION:6\n#EXT-X-DISCONTINUITY-SEQUENCE:14\n", 6, 14},
      {"#EXT-X-TARGETDURATION:10\n", 10, 0},
      {"#EXT-X-TARGETDURATION:x\n#EXT-X-DISCONTINUITY-SEQUENCE:-3\n", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    const std::string text = std::string("#EXTM3U\n") + c.tags + "#EXTINF:1,\na.ts\n";
    const HlsPlaylist playlist = ReadHlsPlaylist(text);
    EXPECT_EQ(playlist.targetDuration, c.target);
    EXPECT_EQ(playlist.discontinuitySequence, c.discontinuities);
  }
}
