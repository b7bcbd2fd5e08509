#include "http/curl_command.h"

#include <gtest/gtest.h>

#include "support/gbk_text.h"

namespace {

using Lines = std::vector<Text>;

TEST(CurlCommand, ABrowsersCopyAsCurlGivesTheAddressAndTheHeaders) {
  // As Chromium writes it: one option a line, with continuations.
  const Text chromium =
      "curl 'https://media.example.com/hls/index.m3u8?t=1&s=a' \\\n"
      "  -H 'accept: */*' \\\n"
      "  -H 'origin: https://site.example' \\\n"
      "  -H 'referer: https://site.example/watch/1' \\\n"
      "  -b 'sid=abc; pref=1' \\\n"
      "  -H $'x-note: it\\'s \\\\ok' \\\n"
      "  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64)' \\\n"
      "  --compressed";
  const std::optional<CurlCommand> command = ParseCurlCommand(chromium);
  ASSERT_TRUE(command.has_value());
  EXPECT_TEXT_EQ("https://media.example.com/hls/index.m3u8?t=1&s=a", command->url);
  EXPECT_EQ(command->headerLines,
            (Lines{"accept: */*", "origin: https://site.example",
                   "referer: https://site.example/watch/1", "Cookie: sid=abc; pref=1",
                   "x-note: it's \\ok", "user-agent: Mozilla/5.0 (X11; Linux x86_64)"}));
}

TEST(CurlCommand, ShellQuotingAndCurlsOwnOptions) {
  const struct {
    const char* name;
    Text text;
    Text url;
    Lines lines;
  } cases[] = {
      // Firefox: one line, the URL first, CR LF continuations.
      {"one line",
       "curl 'http://h/a.m3u8' -H 'Referer: http://s/' --compressed -k -L",
       "http://h/a.m3u8",
       {"Referer: http://s/"}},
      {"crlf", "curl 'http://h/a.m3u8' \\\r\n -H 'A: 1'", "http://h/a.m3u8", {"A: 1"}},
      // A text box that made the line ends blanks.
      {"flattened",
       "curl 'http://h/a.m3u8' \\   -H 'A: 1' \\   --compressed",
       "http://h/a.m3u8",
       {"A: 1"}},
      // The '\'' idiom, double quotes with escapes, unquoted words.
      {"quotes",
       "curl \"http://h/a b.m3u8\" -H 'X: it'\\''s' -H \"Y: \\\"q\\\" \\$x\" --url x",
       "http://h/a b.m3u8",
       {"X: it's", "Y: \"q\" $x"}},
      {"url option", "curl --url https://h/u.m3u8 -H A:1", "https://h/u.m3u8", {"A:1"}},
      // Options with values are passed over with them; the URL may come last.
      {"values",
       "curl -X GET -o out.ts -m 30 --data-raw 'a=1' -A 'UA/1' -e http://r/ "
       "-u user:pw http://h/last.m3u8",
       "http://h/last.m3u8",
       {"User-Agent: UA/1", "Referer: http://r/", "Authorization: Basic dXNlcjpwdw=="}},
      // A cookie file is not a cookie.
      {"cookie file", "curl -b cookies.txt http://h/a.m3u8", "http://h/a.m3u8", {}},
      // GBK characters whose second byte is a backslash stay whole.
      {"gbk",
       "curl 'http://h/视频.m3u8' -H \"X-Name: 乗\" -H X:乗",
       "http://h/视频.m3u8",
       {"X-Name: 乗", "X:乗"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CurlCommand> command = ParseCurlCommand(c.text);
    ASSERT_TRUE(command.has_value());
    EXPECT_TEXT_EQ(c.url, command->url);
    EXPECT_EQ(command->headerLines, c.lines);
  }
}

TEST(CurlCommand, AnythingElseIsNoCommand) {
  const Text cases[] = {
      "http://h/a.m3u8",
      "curl",
      "curl -H 'A: 1'",
      "curl 'ftp://h/a'",
      "curl 'http://h/a.m3u8",   // a quote that does not close
      "curl \"http://h/a.m3u8",  // the same, double
      "wget 'http://h/a.m3u8'",
      "curlx http://h/a.m3u8",
      "",
  };
  for (const Text& text : cases) {
    SCOPED_TRACE(ToUtf8(text));
    EXPECT_FALSE(ParseCurlCommand(text).has_value());
  }
}

}  // namespace
