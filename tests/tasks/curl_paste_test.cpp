#include "tasks/curl_paste.h"

#include <gtest/gtest.h>

#include "support/app_harness.h"
#include "support/gbk_text.h"

using testing_support::AppHarness;

namespace {

TEST(CurlPaste, APastedCommandFillsTheAddressAndReplacesTheHeaders) {
  AppHarness harness;
  MainWindow& w = harness.window();
  w.编辑框_请求头.SetText("X-Old: 1\n");
  w.编辑框_m3u8地址.SetText(
      "  curl 'http://h/a.m3u8' \\\n  -H 'Referer: http://s/' \\\n  -b 'k=v' --compressed\n");
  EXPECT_TEXT_EQ("http://h/a.m3u8", w.编辑框_m3u8地址.text());
  EXPECT_TEXT_EQ("Referer: http://s/\nCookie: k=v\n", w.编辑框_请求头.text());
  // Text that is no command stays as it is.
  for (const Text& text : {Text("http://h/b.m3u8"), Text("curl 'ftp://h/x'"), Text("curl")}) {
    w.编辑框_m3u8地址.SetText(text);
    EXPECT_TEXT_EQ(text, w.编辑框_m3u8地址.text());
  }
  EXPECT_TEXT_EQ("Referer: http://s/\nCookie: k=v\n", w.编辑框_请求头.text());
}

// Typed key by key, a command is taken only once it is whole: when a header
// is given or a quote closes, not at the first prefix that reads as an
// address ("curl http://h").
TEST(CurlPaste, ACommandTypedByHandIsTakenWhenItIsWhole) {
  AppHarness harness;
  MainWindow& w = harness.window();
  const struct {
    Text command;
    Text url;
    Text headers;
  } cases[] = {
      {"curl http://h/a.m3u8 -H 'A: 1'", "http://h/a.m3u8", "A: 1\n"},
      {"curl 'http://h/b.m3u8'", "http://h/b.m3u8", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.command));
    Text typed;
    for (const char key : c.command) {
      typed += key;
      w.编辑框_m3u8地址.SetText(typed);
      if (typed.size() < c.command.size()) {
        ASSERT_TEXT_EQ(typed, w.编辑框_m3u8地址.text());
      }
    }
    EXPECT_TEXT_EQ(c.url, w.编辑框_m3u8地址.text());
    EXPECT_TEXT_EQ(c.headers, w.编辑框_请求头.text());
  }
}

}  // namespace
