#include "http/resolve_address.h"

#include <gtest/gtest.h>

#include "platform/http_backend.h"
#include "support/gbk_text.h"
#include "support/test_http_server.h"

using testing_support::HttpReply;
using testing_support::TestHttpServer;

namespace {

TEST(ResolveSegmentAddress, ReferencesAgainstThePlaylistAddress) {
  const Text base = "http://h:81/a/b/list.m3u8?x=1";
  struct Case {
    Text base;
    Text reference;
    Text address;
  } const cases[] = {
      // "//" takes the base's scheme and is kept byte for byte, blanks and
      // GBK included, as the system has always done for http.
      {base, "//cdn/x.ts", "http://cdn/x.ts"},
      {"https://h/list.m3u8", "//cdn/x.ts?t=1", "https://cdn/x.ts?t=1"},
      {"HTTPS://H/list.m3u8", "//cdn/x.ts", "https://cdn/x.ts"},
      {"h/list.m3u8", "//cdn/视频 1.ts", "http://cdn/视频 1.ts"},
      {"", "//cdn/x.ts", "http://cdn/x.ts"},
      {"ftp://h/list.m3u8", "//cdn/x.ts", "http://cdn/x.ts"},
      // Relative references, RFC 3986.
      {base, "seg1.ts", "http://h:81/a/b/seg1.ts"},
      {base, "./seg1.ts", "http://h:81/a/b/seg1.ts"},
      {base, "../c/seg1.ts", "http://h:81/a/c/seg1.ts"},
      {base, "../../../../seg1.ts", "http://h:81/seg1.ts"},
      {base, "/root/seg1.ts", "http://h:81/root/seg1.ts"},
      {base, "seg1.ts?token=a&b=c", "http://h:81/a/b/seg1.ts?token=a&b=c"},
      {base, "?q=2", "http://h:81/a/b/list.m3u8?q=2"},
      {base, "..", "http://h:81/a/"},
      {"https://h/p/list.m3u8", "s/1.ts", "https://h/p/s/1.ts"},
      {"https://h:8443/p/", "1.ts", "https://h:8443/p/1.ts"},
      // A base without a scheme is an http address.
      {"h/p/list.m3u8", "1.ts", "http://h/p/1.ts"},
      {"127.0.0.1:8080/p/list.m3u8", "../1.ts", "http://127.0.0.1:8080/1.ts"},
      // Absolute references need no base.
      {base, "https://o/x.ts", "https://o/x.ts"},
      {base, "HTTP://o/x.ts", "http://o/x.ts"},
      {"", "http://o/x.ts", "http://o/x.ts"},
      // Blanks, GBK bytes and controls are sent percent-encoded; so they are
      // written here, and escapes already there stay.
      {base, "视频 1.ts", "http://h:81/a/b/%CA%D3%C6%B5%201.ts"},
      {base, "a b.ts?k=值", "http://h:81/a/b/a%20b.ts?k=%D6%B5"},
      {base, "seg%201.ts", "http://h:81/a/b/seg%201.ts"},
      {base, "seg1.ts\r", "http://h:81/a/b/seg1.ts%0D"},
      {"http://h/视频/list.m3u8", "1.ts", "http://h/%CA%D3%C6%B5/1.ts"},
      // Nothing to resolve.
      {base, "", ""},
      {"", "seg1.ts", ""},
      {"javascript:alert", "seg1.ts", ""},
      {"http://h:99999/list.m3u8", "seg1.ts", ""},
      // Only http and https are fetched.
      {base, "ftp://o/x.ts", ""},
      {base, "file:///etc/passwd", ""},
      {"ftp://h/list.m3u8", "seg1.ts", ""},
      {base, "mailto:x", ""},
      {base, "C:\\v\\1.ts", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.base) + " + " + ToUtf8(c.reference));
    EXPECT_TEXT_EQ(c.address, ResolveSegmentAddress(c.base, c.reference));
  }
}

TEST(ResolveSegmentAddress, AGbkReferenceReachesTheServerAsItsPath) {
  TestHttpServer server;
  server.Serve("/v/%CA%D3%C6%B5%201.ts", HttpReply::Ok("segment"));
  const Text address =
      ResolveSegmentAddress(server.Url("/v/list.m3u8?k=1"), testing_support::Gbk(u8"视频 1.ts"));
  HttpBackend backend;
  HttpTransfer transfer;
  transfer.url = address;
  std::string body;
  const HttpTransferResult result =
      backend.Perform(transfer, [&body](std::string_view piece, const HttpResponseHead&) {
        body.append(piece);
        return true;
      });
  EXPECT_TRUE(result.completed) << result.error;
  EXPECT_EQ(body, "segment");
  EXPECT_EQ(server.Requests().at(0).target, "/v/%CA%D3%C6%B5%201.ts");
}

}  // namespace
