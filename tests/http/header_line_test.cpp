#include "http/header_line.h"

#include <gtest/gtest.h>

#include "support/gbk_text.h"

namespace {

TEST(HeaderLine, NameAndValueAroundTheFirstColon) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } const cases[] = {
      {"Accept: */*", "Accept", "*/*"},  {"  X-Key :  a b  ", "X-Key", "a b"},
      {"　名称　:　值　", "名称", "值"}, {"Referer: http://h:80/p", "Referer", "http://h:80/p"},
      {":value", "", "value"},           {"Name:", "Name", ""},
      {"no colon here", "", ""},         {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    EXPECT_TEXT_EQ(c.name, HeaderName(c.line));
    EXPECT_TEXT_EQ(c.value, HeaderValue(c.line));
  }
}

TEST(HeaderLines, LinesEndAtLfWithOrWithoutCrAndEmptyOnesAreLeftOut) {
  using Lines = std::vector<Text>;
  const std::pair<Text, Lines> cases[] = {
      {"A: 1\r\nB: 2\r\n", {"A: 1", "B: 2"}},
      {"A: 1\nB: 2", {"A: 1", "B: 2"}},
      {"A: 1", {"A: 1"}},
      {"\r\n\r\nA: 1\r\n\r\n", {"A: 1"}},
      // A lone CR is no line end; it stays for the header check to refuse.
      {"A: 1\rB: 2\r\n", {"A: 1\rB: 2"}},
      {"A: \r\r\n", {"A: \r"}},
      {"X-名: 值\r\n", {"X-名: 值"}},
      {"", {}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(HeaderLines(text), lines) << ToUtf8(text);
}

}  // namespace
