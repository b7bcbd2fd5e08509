#include "tasks/hls_attribute_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

struct ListCase {
  const char* list;
  Pairs expected;
};

TEST(HlsAttributeList, ReadsEveryValueFormAndToleratesWhatRealPlaylistsWrite) {
  const ListCase cases[] = {
      // Quoted strings keep their commas, "=" and blanks, and lose their quotes.
      {R"(METHOD=AES-128,URI="https://k.example/key?a=1,b=2",IV=0x10ef8f758ca555115584bb5b3c687f52)",
       {{"METHOD", "AES-128"},
        {"URI", "https://k.example/key?a=1,b=2"},
        {"IV", "0x10ef8f758ca555115584bb5b3c687f52"}}},
      {R"(BANDWIDTH=2500000,CODECS="mp4a.40.2,avc1.4D401F",RESOLUTION=1024x576,FRAME-RATE=25.000,AUDIO="aac")",
       {{"BANDWIDTH", "2500000"},
        {"CODECS", "mp4a.40.2,avc1.4D401F"},
        {"RESOLUTION", "1024x576"},
        {"FRAME-RATE", "25.000"},
        {"AUDIO", "aac"}}},
      // A blank after the comma, as servers write it.
      {"PROGRAM-ID=1, BANDWIDTH=1280000", {{"PROGRAM-ID", "1"}, {"BANDWIDTH", "1280000"}}},
      {R"(URI="/hls-key/key.bin", IV=0X10EF)", {{"URI", "/hls-key/key.bin"}, {"IV", "0X10EF"}}},
      {" A = 1 ,\tB=two\t", {{"A", "1"}, {"B", "two"}}},
      {R"(URI="", DEFAULT=YES)", {{"URI", ""}, {"DEFAULT", "YES"}}},
      {"TIME-OFFSET=-2.5,PRECISE=NO", {{"TIME-OFFSET", "-2.5"}, {"PRECISE", "NO"}}},
      // GBK text inside a quoted value is kept byte for byte.
      {R"(NAME="中文音轨",LANGUAGE="zh")", {{"NAME", "中文音轨"}, {"LANGUAGE", "zh"}}},
      // Garbage: empty items, items without "=", an empty name, text after a
      // closing quote, an unclosed quote running to the end.
      {",,A=1,,", {{"A", "1"}}},
      {"JUNK,A=1,MORE JUNK", {{"A", "1"}}},
      {"=x,A=1", {{"A", "1"}}},
      {R"(URI="a.ts"trailing,B=2)", {{"URI", "a.ts"}, {"B", "2"}}},
      {R"(A=1,URI="never closed, B=2)", {{"A", "1"}, {"URI", "never closed, B=2"}}},
      {"A=", {{"A", ""}}},
      {"", {}},
      {"   ", {}},
      {"\"", {}},
      {"=", {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(c.expected, ParseAttributeList(c.list));
  }
}

TEST(HlsAttributeList, FindGivesTheFirstValueOfAnExactName) {
  HlsAttributeList list(R"(TYPE=AUDIO,GROUP-ID="aac",URI="a.m3u8",URI="b.m3u8")");
  EXPECT_EQ(std::optional<Text>("AUDIO"), list.Find("TYPE"));
  EXPECT_EQ(std::optional<Text>("aac"), list.Find("GROUP-ID"));
  EXPECT_EQ(std::optional<Text>("a.m3u8"), list.Find("URI"));
  // Names are compared exactly: no prefix, no other letter case.
  EXPECT_FALSE(list.Find("GROUP"));
  EXPECT_FALSE(list.Find("type"));
  EXPECT_FALSE(HlsAttributeList().Find("TYPE"));
}

TEST(HlsAttributeList, TypedValues) {
  struct IntegerCase {
    const char* value;
    std::optional<std::int64_t> expected;
  };
  const IntegerCase integers[] = {
      {"0", 0},
      {"7794", 7794},
      {" 42 ", 42},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},  // beyond the signed range
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
  };
  for (const IntegerCase& c : integers) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.expected, ParseDecimalInteger(c.value));
  }

  struct HexCase {
    const char* value;
    std::optional<std::string> expected;
  };
  const HexCase hexes[] = {
      {"0x10ef", std::string("\x10\xef", 2)},
      {"0X10EF", std::string("\x10\xef", 2)},
      {"0xabc", std::string("\x0a\xbc", 2)},  // odd digit count: a leading 0 is implied
      {"0x00", std::string("\x00", 1)},
      {"0x", std::nullopt},
      {"10ef", std::nullopt},
      {"0x1g", std::nullopt},
      {"", std::nullopt},
  };
  for (const HexCase& c : hexes) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.expected, ParseHexSequence(c.value));
  }

  struct ResolutionCase {
    const char* value;
    bool valid;
    int width;
    int height;
  };
  const ResolutionCase resolutions[] = {
      {"1280x720", true, 1280, 720},  {"1920X1012", true, 1920, 1012}, {"0x0", true, 0, 0},
      {"1280", false, 0, 0},          {"x720", false, 0, 0},           {"1280x", false, 0, 0},
      {"99999999999x1", false, 0, 0}, {"12a0x720", false, 0, 0},
  };
  for (const ResolutionCase& c : resolutions) {
    SCOPED_TRACE(c.value);
    std::optional<HlsResolution> size = ParseResolution(c.value);
    ASSERT_EQ(c.valid, size.has_value());
    if (size) {
      EXPECT_EQ(c.width, size->width);
      EXPECT_EQ(c.height, size->height);
    }
  }
}

}  // namespace
