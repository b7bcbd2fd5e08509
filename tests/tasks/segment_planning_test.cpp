/*
 * Checks how playlist text becomes a download plan. PlanHls parses the text with ReadHlsPlaylist,
 * plans it with PlanHlsSegments against kBase and a regex, and flattens each planned segment into
 * a Row so whole lists can be compared. The table cases cover relative addresses, pattern
 * filtering, ignored comments and tags, gap marks, period breaks and exact key methods. Later
 * tests check that keys and init sections are stored once, how IVs are built, what non-HLS text
 * gives and which playlists count as live.
 */
#include "tasks/segment_planning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gbk_text.h"

namespace {

const Text kBase = "https://cdn.example.com/show/index.m3u8";
// The pattern is matched against the resolved address, so every segment passes, relative ones
// included. Case two shows this: "cdn\.example\.com" keeps the relative c1.ts.
const Text kDefaultPattern = "//[^\\s]*";

// One planned segment, in short: address, period, and what is unusual.
struct Row {
  // gap and keyMethod have defaults so most expected rows are written as just {address, period}.
  Row(Text address, int period, bool gap = false, Text keyMethod = {})
      : address(std::move(address)), period(period), gap(gap), keyMethod(std::move(keyMethod)) {}
  Text address;
  int period = 0;
  bool gap = false;
  Text keyMethod;  // empty in the clear
  // The defaulted equality compares all four fields. The operator<< below lets gtest print the
  // rows that differ.
  bool operator==(const Row&) const = default;
};

// The key method is printed only when it is set, so rows in the clear print as address and period
// alone.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << ToUtf8(row.address) << " period " << row.period << (row.gap ? " gap" : "")
             << (row.keyMethod.empty() ? "" : " key ") << ToUtf8(row.keyMethod);
}

// The plan is kept beside the rows so tests can inspect keys, init sections and IVs directly.
struct Planned {
  std::vector<Row> rows;
  bool unusable = false;
  SegmentPlan plan;
};

Planned PlanHls(const std::string& text, const Text& pattern = kDefaultPattern) {
  Planned planned;
  RegexObject regex;
  regex.Create(pattern);
  const HlsPlaylist playlist = ReadHlsPlaylist(text);
  const PlannedRows rows =
      PlanHlsSegments(planned.plan, playlist, kBase, regex, SegmentTrack::kMain);
  planned.unusable = rows.unusableResource;
  for (const PlannedSegment& s : planned.plan.segments) {
    Row row(s.address, s.period, s.gap);
    // s.key indexes plan.keys and is negative for a segment in the clear. The row keeps only the
    // method text.
    if (s.key >= 0) row.keyMethod = planned.plan.keys[static_cast<size_t>(s.key)].method;
    planned.rows.push_back(row);
  }
  // The row count PlanHlsSegments reports must equal the segments it stored.
  EXPECT_EQ(rows.rows, static_cast<int>(planned.rows.size()));
  return planned;
}

TEST(SegmentPlanning, TheSegmentsOfAnHlsPlaylistAreItsRows) {
  struct Case {
    const char* what;
    std::string text;
    Text pattern;
    std::vector<Row> rows;
  };
  const std::string head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
  const std::string end = "#EXT-X-ENDLIST\n";
  // Case one has ads with absolute addresses: they stay in period 0, and the discontinuity moves
  // c1 and c2 to period 1. In case two the ad is filtered out, and c1 still has period 0. In case
  // three, the "##" comment and the DATERANGE X-ASSET-URI add no rows, and ".//entire6.ts"
  // resolves to show/entire6.ts. In case five, a second EXT-X-MAP starts period 1. In case six,
  // "AES-128 -" is kept as written.
  const Case cases[] = {
      {"ads written out beside relative programme lines",
       head +
           "#EXTINF:1,\nhttp://ads.example.net/a1.ts\n#EXTINF:1,\nhttp://ads.example.net/a2.ts\n"
           "#EXT-X-DISCONTINUITY\n#EXTINF:1,\nc1.ts\n#EXTINF:1,\nc2.ts?t=1\n" +
           end,
       kDefaultPattern,
       {{"http://ads.example.net/a1.ts", 0},
        {"http://ads.example.net/a2.ts", 0},
        {"https://cdn.example.com/show/c1.ts", 1},
        {"https://cdn.example.com/show/c2.ts?t=1", 1}}},
      {"a pattern naming the programme's host keeps only its segments",
       head +
           "#EXTINF:1,\nhttp://ads.example.net/a1.ts\n#EXT-X-DISCONTINUITY\n"
           "#EXTINF:1,\nc1.ts\n#EXTINF:1,\nc2.ts\n" +
           end,
       "cdn\\.example\\.com",
       {{"https://cdn.example.com/show/c1.ts", 0}, {"https://cdn.example.com/show/c2.ts", 0}}},
      {"comments and tags with addresses give nothing",
       "#EXTM3U\n## Generated with http://packager.example.org/v1\n#EXT-X-TARGETDURATION:2\n"
       "#EXT-X-DATERANGE:ID=\"ad\",START-DATE=\"2026-01-01T00:00:00Z\","
       "X-ASSET-URI=\"http://ads.example.net/x.m3u8\"\n"
       "#EXTINF:1,\nentire1.ts\n#EXTINF:1,\n.//entire6.ts\n" +
           end,
       kDefaultPattern,
       {{"https://cdn.example.com/show/entire1.ts", 0},
        {"https://cdn.example.com/show/entire6.ts", 0}}},
      {"a gap is a row that is marked",
       head + "#EXTINF:1,\ns1.ts\n#EXT-X-GAP\n#EXTINF:1,\ns2.ts\n#EXTINF:1,\ns3.ts\n" + end,
       kDefaultPattern,
       {{"https://cdn.example.com/show/s1.ts", 0},
        {"https://cdn.example.com/show/s2.ts", 0, true},
        {"https://cdn.example.com/show/s3.ts", 0}}},
      {"another init section starts a period",
       head +
           "#EXT-X-MAP:URI=\"initA.mp4\"\n#EXTINF:1,\na1.m4s\n#EXTINF:1,\na2.m4s\n"
           "#EXT-X-MAP:URI=\"initB.mp4\"\n#EXTINF:1,\nb1.m4s\n" +
           end,
       kDefaultPattern,
       {{"https://cdn.example.com/show/a1.m4s", 0},
        {"https://cdn.example.com/show/a2.m4s", 0},
        {"https://cdn.example.com/show/b1.m4s", 1}}},
      {"a key method is read exactly",
       head +
           "#EXT-X-KEY:METHOD=AES-128 -,URI=\"k.bin\",IV=0x1\n#EXTINF:1,\ns1.ts\n"
           "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n#EXTINF:1,\ns2.ts\n" +
           end,
       kDefaultPattern,
       {{"https://cdn.example.com/show/s1.ts", 0, false, "AES-128 -"},
        {"https://cdn.example.com/show/s2.ts", 0, false, "AES-128"}}},
      {"a pattern that matches no segment gives no rows",
       head + "#EXTINF:1,\ns1.ts\n" + end,
       "\\.mp4$",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Planned planned = PlanHls(c.text, c.pattern);
    EXPECT_EQ(c.rows, planned.rows);
    // No case, not even one with no matching rows, may mark the resource unusable.
    EXPECT_FALSE(planned.unusable);
  }
}

TEST(SegmentPlanning, KeysAndInitSectionsStandOnceAndUnusableAddressesAreFound) {
  const Planned planned = PlanHls(
      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"100@0\"\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"/k\"\n#EXTINF:1,\n1.m4s\n#EXTINF:1,\n2.m4s\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"/k\",IV=0x0102\n#EXTINF:1,\n3.m4s\n");
  ASSERT_EQ(3u, planned.plan.segments.size());
  // Both KEY tags share a method and a URI and differ only in IV, yet they give a single key.
  ASSERT_EQ(1u, planned.plan.keys.size());
  EXPECT_EQ((PlannedKey{"AES-128", "https://cdn.example.com/k"}), planned.plan.keys[0]);
  ASSERT_EQ(1u, planned.plan.inits.size());
  // BYTERANGE "100@0" is stored as SegmentRange{100, 0}.
  EXPECT_EQ((PlannedInit{"https://cdn.example.com/show/init.mp4", SegmentRange{100, 0}}),
            planned.plan.inits[0]);
  // The IV: the sequence number (1 for the second segment), then the tag's.
  EXPECT_EQ(1, planned.plan.segments[1].iv[15]);
  // IV=0x0102 fills the last two bytes of the 16-byte IV: iv[14] is 1 and iv[15] is 2.
  EXPECT_EQ(2, planned.plan.segments[2].iv[15]);
  EXPECT_EQ(1, planned.plan.segments[2].iv[14]);

  // An init section at an ftp address and a key given as a data: URI must each mark the resource
  // unusable.
  for (const char* tag : {"#EXT-X-MAP:URI=\"ftp://x/init.mp4\"\n",
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"data:text/plain;base64,AAAA\"\n"}) {
    SCOPED_TRACE(tag);
    const Planned bad = PlanHls(std::string("#EXTM3U\n#EXT-X-TARGETDURATION:1\n") + tag +
                                "#EXTINF:1,\n1.m4s\n#EXT-X-ENDLIST\n");
    EXPECT_TRUE(bad.unusable);
  }
}

TEST(SegmentPlanning, OtherTextGivesEveryMatchOfThePattern) {
  const std::string text =
      "see //cdn.example.com/a.ts and https://cdn.example.com/b.ts\nrelative.ts\n";
  RegexObject regex;
  regex.Create(kDefaultPattern);
  SegmentPlan plan;
  const HlsPlaylist playlist = ReadHlsPlaylist(text);
  // In raw text, "//cdn..." takes the scheme of the list's address, here http. "relative.ts" has
  // no "//", so it gives no match: two rows in all.
  EXPECT_EQ(2, PlanPatternMatches(plan, text, playlist, "http://host/list.txt", regex).rows);
  ASSERT_EQ(2u, plan.segments.size());
  EXPECT_EQ("http://cdn.example.com/a.ts", plan.segments[0].address);
  EXPECT_EQ("https://cdn.example.com/b.ts", plan.segments[1].address);
}

TEST(SegmentPlanning, APlaylistIsLiveUntilItsEndIsListed) {
  struct Case {
    const char* text;
    bool live;
  };
  const Case cases[] = {
      {"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n", true},
      {"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:2,\na.ts\n", true},
      {"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n", false},
      {"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:2,\na.ts\n", false},
      // A bare list of lines is no media playlist of a server's.
      {"#EXTM3U\n#EXTINF:2,\n//host/a.ts\n", false},
  };
  // Both target-duration playlists without ENDLIST are live, EVENT type included. ENDLIST or the
  // VOD type make a playlist not live, and so does a list with no TARGETDURATION.
  for (const Case& c : cases) EXPECT_EQ(c.live, IsLivePlaylist(ReadHlsPlaylist(c.text))) << c.text;
}

}  // namespace
