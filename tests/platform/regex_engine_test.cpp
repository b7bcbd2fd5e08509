#include "platform/regex_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/gbk_text.h"

namespace {

TEST(RegexEngine, MatchPositionsCountGbkBytesFromZero) {
  RegexEngine engine;
  engine.SetGlobal(true);
  engine.SetPattern("([a-z]+)(\\d)?");
  auto matches = engine.Execute("中文ab中c1");
  ASSERT_NE(nullptr, matches);
  ASSERT_EQ(2, matches->Count());
  EXPECT_EQ(2, matches->GroupCount());

  auto first = matches->Item(0);
  ASSERT_TRUE(first);
  EXPECT_TEXT_EQ("ab", first->value);
  EXPECT_EQ(4, first->firstIndex);
  EXPECT_EQ(2, first->length);
  ASSERT_EQ(2u, first->subMatches.size());
  EXPECT_TEXT_EQ("", first->subMatches[1]);

  auto second = matches->Item(1);
  ASSERT_TRUE(second);
  EXPECT_TEXT_EQ("c1", second->value);
  EXPECT_EQ(8, second->firstIndex);
  EXPECT_EQ(2, second->length);
  EXPECT_TEXT_EQ("1", second->subMatches[1]);

  EXPECT_FALSE(matches->Item(2));
  EXPECT_FALSE(matches->Item(-1));
}

TEST(RegexEngine, PropertyChangesTakeEffectAtTheNextSearch) {
  RegexEngine engine;
  EXPECT_FALSE(engine.IgnoreCase());
  EXPECT_FALSE(engine.Multiline());
  EXPECT_FALSE(engine.Global());
  engine.SetPattern("^a");
  ASSERT_EQ(1, engine.Execute("a\nA\na")->Count());
  engine.SetMultiline(true);
  engine.SetGlobal(true);
  ASSERT_EQ(2, engine.Execute("a\nA\na")->Count());
  engine.SetIgnoreCase(true);
  ASSERT_EQ(3, engine.Execute("a\nA\na")->Count());
  engine.SetPattern("(");
  EXPECT_EQ(nullptr, engine.Execute("a"));
  EXPECT_FALSE(engine.Replace("a", "b"));
  engine.SetPattern("A$");
  ASSERT_EQ(3, engine.Execute("a\nA\na")->Count());
}

// A collection keeps the bytes of its matches and groups, not the subject:
// the subject is overwritten before the matches are read. Look-around puts
// groups before their match, after it, or over later matches.
TEST(RegexEngine, MatchesAndGroupsOutliveTheSubject) {
  struct Expected {
    std::int32_t position;
    std::vector<Text> texts;  // the match, then its groups
  };
  struct Case {
    const char* pattern;
    Text subject;
    std::vector<Expected> matches;
  };
  const Case cases[] = {
      {"x(?=(y+))", "xyyxyy中xy", {{0, {"x", "yy"}}, {3, {"x", "yy"}}, {8, {"x", "y"}}}},
      {"(?<=(ab))c", "abcabc", {{2, {"c", "ab"}}, {5, {"c", "ab"}}}},
      // The second match's group begins before the first match.
      {"(?<=(abc))d|b", "abcd", {{1, {"b", ""}}, {3, {"d", "abc"}}}},
      {"a(?=([a-z]*))", "aab a", {{0, {"a", "ab"}}, {1, {"a", "b"}}, {4, {"a", ""}}}},
      {"(?=(\\d+))", "12", {{0, {"", "12"}}, {1, {"", "2"}}}},
      {"(b)|(c)", "abc", {{1, {"b", "b", ""}}, {2, {"c", "", "c"}}}},
      {"//[^\\s]*",
       "#EXTINF:4,\n//h/视频.ts\n#EXTINF:4,\n//h/b.ts\n",
       {{11, {"//h/视频.ts"}}, {34, {"//h/b.ts"}}}},
      {"z", "abc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    RegexEngine engine;
    engine.SetGlobal(true);
    engine.SetPattern(c.pattern);
    Text subject = c.subject;
    auto matches = engine.Execute(subject);
    subject.assign(subject.size(), '#');
    ASSERT_NE(nullptr, matches);
    ASSERT_EQ(static_cast<std::int32_t>(c.matches.size()), matches->Count());
    for (std::size_t i = 0; i < c.matches.size(); ++i) {
      SCOPED_TRACE(i);
      const auto index = static_cast<std::int32_t>(i);
      const Expected& expected = c.matches[i];
      const std::optional<RegexMatch> match = matches->Item(index);
      ASSERT_TRUE(match);
      EXPECT_EQ(expected.position, match->firstIndex);
      EXPECT_EQ(expected.position, matches->FirstIndex(index));
      EXPECT_TEXT_EQ(expected.texts[0], match->value);
      EXPECT_TEXT_EQ(expected.texts[0], matches->Value(index));
      ASSERT_EQ(expected.texts.size() - 1, match->subMatches.size());
      for (std::size_t group = 1; group < expected.texts.size(); ++group)
        EXPECT_TEXT_EQ(expected.texts[group], match->subMatches[group - 1]) << "group " << group;
    }
    EXPECT_EQ(-1, matches->FirstIndex(matches->Count()));
    EXPECT_TEXT_EQ("", matches->Value(-1));
  }
}

}  // namespace
