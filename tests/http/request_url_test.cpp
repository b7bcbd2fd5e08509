#include "http/request_url.h"

#include <gtest/gtest.h>

#include "support/gbk_text.h"

namespace {

TEST(RequestUrl, HttpAsAlwaysHttpsByItsRealHostNothingElse) {
  const std::pair<Text, Text> cases[] = {
      // http and no scheme: host, port and path as the URL helpers cut them.
      {"http://Host/p?q=1", "http://host:80/p?q=1"},
      {"HTTP://h:8080/a/../b", "http://h:8080/a/../b"},
      {"h/p", "http://h:80/p"},
      {"h:8080", "http://h:8080/"},
      {"http://h:/p", "http://h/p"},
      {"h/p?next=https://o/x", "http://h:80/p?next=https://o/x"},
      {"http://h/视频 1.ts", "http://h:80/视频 1.ts"},
      // https: the real host and port, the path as written.
      {"https://h/p?q=1", "https://h/p?q=1"},
      {"HTTPS://h:8443/a/../b", "https://h:8443/a/../b"},
      {"https://127.0.0.1:1/x", "https://127.0.0.1:1/x"},
      {"https://h", "https://h/"},
      {"https://h/视频 1.ts", "https://h/%CA%D3%C6%B5%201.ts"},
      // Nothing that could be requested.
      {"", ""},
      {"http://", ""},
      {"http:///p", ""},
      {"http://:80/p", ""},
      {"https://", ""},
      {"https:///h/p", ""},
      {"https://?q", ""},
      {"https://h:99999/p", ""},
      {"https://h:port/p", ""},
      {"ftp://h/p", ""},
      {"file:///etc/hostname", ""},
      {"HttpS+x://h/p", ""},
  };
  for (const auto& [url, requested] : cases) {
    SCOPED_TRACE(ToUtf8(url));
    EXPECT_TEXT_EQ(requested, RequestUrl(url));
  }
}

}  // namespace
