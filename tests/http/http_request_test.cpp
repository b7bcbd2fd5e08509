#include "http/http_request.h"

#include <gtest/gtest.h>

#include "support/gbk_text.h"
#include "support/test_http_server.h"

using testing_support::HttpReply;
using testing_support::TestHttpServer;

namespace {

using Lines = std::vector<std::string>;

const std::string kDefaultAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
const std::string kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

TEST(HttpRequest, OmittedArgumentsSendTheDefaultLinesInOrder) {
  TestHttpServer server;
  server.Serve("/list.m3u8", HttpReply::Ok("#EXTM3U\n//cdn/a.ts\n"));
  HttpBackend backend;
  const std::string url = server.Url("/list.m3u8?k=1");
  EXPECT_EQ(HttpRequest(backend, url), "#EXTM3U\n//cdn/a.ts\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/list.m3u8?k=1");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].headerLines, (Lines{"Host: " + server.hostAndPort(), kDefaultAccept,
                                            "Referer: " + url, "Accept-Language: zh-cn", kAgent}));
}

TEST(HttpRequest, CompletesTheHeaderTextIgnoringLetterCase) {
  const std::string url = "http://h/p";
  const std::pair<Text, Text> cases[] = {
      {"", kDefaultAccept + "\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
      {"accept: text/html\r\n",
       "accept: text/html\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
      {"REFERER: x\r\nACCEPT-LANGUAGE: en\r\n",
       "REFERER: x\r\nACCEPT-LANGUAGE: en\r\n" + kDefaultAccept + "\r\n"},
      // A last line without CR LF gets the first default line glued to it.
      {"X-A: 1",
       "X-A: 1" + kDefaultAccept + "\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
  };
  for (const auto& [given, completed] : cases) {
    Text headers = given;
    CompleteWinInetHeaders(headers, url);
    EXPECT_TEXT_EQ(completed, headers);
  }
}

TEST(HttpRequest, SuppliedHeadersAndPostDataAreSentAsTheCompletedText) {
  TestHttpServer server;
  server.Serve("/form", HttpReply::Ok("done"));
  HttpBackend backend;
  const std::string url = server.Url("/form");
  HttpRequestOptions options;
  options.method = "post";
  options.headers = "accept: text/html\r\nX-Tag: 值\r\n";
  options.postData = "a=1&b=2";
  EXPECT_EQ(HttpRequest(backend, url, options), "done");
  EXPECT_TEXT_EQ("post", options.method);
  const Text expectedHeaders =
      "accept: text/html\r\nX-Tag: 值\r\nReferer: " + url +
      "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 7\r\n";
  EXPECT_TEXT_EQ(expectedHeaders, options.headers);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "post");
  EXPECT_EQ(requests[0].body, "a=1&b=2");
  EXPECT_EQ(
      requests[0].headerLines,
      (Lines{"Host: " + server.hostAndPort(), "accept: text/html", "X-Tag: 值", "Referer: " + url,
             "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
             "Content-Length: 7", kAgent}));
}

TEST(HttpRequest, MethodOtherThanPostBecomesGet) {
  TestHttpServer server;
  server.Serve("/m", HttpReply::Ok("m"));
  HttpBackend backend;
  const std::pair<Text, Text> cases[] = {
      {"", "GET"}, {"PUT", "GET"}, {"HEAD", "GET"}, {"get", "GET"}, {"Post", "Post"}};
  for (const auto& [given, sent] : cases) {
    HttpRequestOptions options;
    options.method = given;
    EXPECT_EQ(HttpRequest(backend, server.Url("/m"), options), "m") << given;
    EXPECT_TEXT_EQ(sent, options.method);
    EXPECT_EQ(server.Requests().back().method, sent);
  }
  // A POST without data adds neither Content-Type nor Content-Length to the
  // text; the wire still says the body is empty.
  const auto last = server.Requests().back();
  EXPECT_EQ(last.Header("Content-Type"), std::nullopt);
  EXPECT_EQ(last.Header("Content-Length"), "0");
}

TEST(HttpRequest, BodyAsReceivedUpToItsFirstZeroByteWhateverTheStatus) {
  TestHttpServer server;
  server.Serve("/zero", HttpReply::Ok(std::string("abc\0def", 7)));
  server.Serve("/missing", HttpReply::Ok("<h1>Not here</h1>", 404));
  HttpReply chunked = HttpReply::Ok("0123456789abcdef");
  chunked.framing = HttpReply::Framing::kChunked;
  chunked.chunkBytes = 3;
  server.Serve("/chunked", chunked);
  HttpBackend backend;
  EXPECT_EQ(HttpRequest(backend, server.Url("/zero")), "abc");
  EXPECT_EQ(HttpRequest(backend, server.Url("/missing")), "<h1>Not here</h1>");
  EXPECT_EQ(HttpRequest(backend, server.Url("/chunked")), "0123456789abcdef");
}

TEST(HttpRequest, RawResponseHeadersOnlyWhenSupplied) {
  TestHttpServer server;
  server.Serve("/h", HttpReply::Ok("ok").Header("X-A", "1"));
  HttpBackend backend;
  HttpRequestOptions options;
  options.responseHeaders = "";
  HttpRequest(backend, server.Url("/h"), options);
  EXPECT_EQ(options.responseHeaders, "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\n");
  HttpRequestOptions without;
  HttpRequest(backend, server.Url("/h"), without);
  EXPECT_EQ(without.responseHeaders, std::nullopt);
}

TEST(HttpRequest, FollowsRedirectsWithTheCookiesTheySet) {
  TestHttpServer server;
  server.Serve("/old", HttpReply::Redirect(302, "/new").Header("Set-Cookie", "s=1; path=/"));
  server.Serve("/new", HttpReply::Ok("moved here"));
  HttpBackend backend;
  EXPECT_EQ(HttpRequest(backend, server.Url("/old")), "moved here");
  const auto requests = server.RequestsTo("/new");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Cookie"), "s=1");
  // Nothing survives the call: the next one starts without the cookie.
  HttpRequest(backend, server.Url("/new"));
  EXPECT_EQ(server.RequestsTo("/new").back().Header("Cookie"), std::nullopt);
}

TEST(HttpRequest, GoesThroughASuppliedProxy) {
  TestHttpServer proxy;
  proxy.Serve("/list.m3u8", HttpReply::Ok("via proxy"));
  HttpBackend backend;
  HttpRequestOptions options;
  options.proxy = proxy.hostAndPort();
  // The host does not exist: only the proxy can answer.
  EXPECT_EQ(HttpRequest(backend, "http://video.invalid:8080/list.m3u8", options), "via proxy");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://video.invalid:8080/list.m3u8");
  EXPECT_EQ(requests[0].Header("Host"), "video.invalid:8080");
}

TEST(HttpRequest, ATransferThatDidNotCompleteGivesTheEmptyText) {
  TestHttpServer server;
  HttpReply stalled = HttpReply::Ok("#EXTM3U\n#EXTINF:1,\n//h/1.ts\n");
  stalled.stallAfterBodyBytes = 9;
  server.Serve("/stall-body", stalled);
  HttpReply silent;
  silent.stall = true;
  server.Serve("/stall", silent);
  HttpReply cut = HttpReply::Ok("#EXTM3U\n#EXTINF:1,\n//h/1.ts\n#EXTINF:1,\n//h/2.ts\n");
  cut.closeAfterBodyBytes = 28;
  server.Serve("/cut", cut);
  HttpReply cutChunked = cut;
  cutChunked.framing = HttpReply::Framing::kChunked;
  cutChunked.chunkBytes = 10;
  server.Serve("/cut-chunked", cutChunked);
  HttpBackend backend({.timeoutCeilingMs = 300});
  for (const char* path : {"/stall-body", "/stall", "/cut", "/cut-chunked"}) {
    HttpRequestOptions options;
    options.responseHeaders = "";
    EXPECT_EQ(HttpRequest(backend, server.Url(path), options), "") << path;
    // The head that did arrive is still reported.
    if (std::string(path) != "/stall") {
      EXPECT_EQ(options.responseHeaders->compare(0, 15, "HTTP/1.1 200 OK"), 0) << path;
    }
  }
  server.ReleaseStalled();
}

TEST(HttpRequest, HttpsOverTlsWithTheSameLinesAndTheCertificateChecked) {
  TestHttpServer tls({.tls = true});
  tls.Serve("/v/../list.m3u8", HttpReply::Ok("#EXTM3U\nseg1.ts\n"));
  HttpBackend trusting({.caFile = ToUtf8(tls.caFile())});
  // The scheme in any letter case; the path as written.
  const std::string url = "HTTPS://127.0.0.1:" + std::to_string(tls.port()) + "/v/../list.m3u8?t=1";
  HttpRequestOptions options;
  EXPECT_EQ(HttpRequest(trusting, url, options), "#EXTM3U\nseg1.ts\n");
  EXPECT_EQ(options.finalUrl, tls.Url("/v/../list.m3u8?t=1"));
  const auto requests = tls.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v/../list.m3u8?t=1");
  EXPECT_EQ(requests[0].headerLines, (Lines{"Host: " + tls.hostAndPort(), kDefaultAccept,
                                            "Referer: " + url, "Accept-Language: zh-cn", kAgent}));

  // A server whose authority is not trusted gets no request through.
  HttpBackend systemStore;
  HttpRequestOptions refused;
  EXPECT_EQ(HttpRequest(systemStore, tls.Url("/list.m3u8"), refused), "");
  EXPECT_EQ(tls.RequestCount(), 1u);
}

TEST(HttpRequest, TheFinalAddressAfterRedirectsIsReported) {
  TestHttpServer tls({.tls = true});
  tls.Serve("/live/list.m3u8", HttpReply::Ok("#EXTM3U\n"));
  TestHttpServer server;
  server.Serve("/old", HttpReply::Redirect(302, tls.Url("/live/list.m3u8")));
  server.Serve("/plain", HttpReply::Ok("#EXTM3U\n"));
  HttpBackend backend({.caFile = ToUtf8(tls.caFile())});
  HttpRequestOptions moved;
  EXPECT_EQ(HttpRequest(backend, server.Url("/old"), moved), "#EXTM3U\n");
  EXPECT_EQ(moved.finalUrl, tls.Url("/live/list.m3u8"));
  // Without a redirect: the address as requested, GBK percent-encoded.
  HttpRequestOptions plain;
  HttpRequest(backend, server.Url("/plain"), plain);
  EXPECT_EQ(plain.finalUrl, server.Url("/plain"));
  HttpRequestOptions gbk;
  HttpRequest(backend, server.Url("/视频.m3u8"), gbk);
  EXPECT_EQ(gbk.finalUrl, server.Url("/%CA%D3%C6%B5.m3u8"));
}

TEST(HttpRequest, AnAddressThatCannotBeRequestedSendsNothing) {
  // Through a proxy that records everything: any request, for any host,
  // would reach it.
  TestHttpServer proxy;
  HttpBackend backend;
  const Text urls[] = {"ftp://127.0.0.1/list.m3u8",
                       "file:///etc/hostname",
                       "http:///list.m3u8",
                       "https:///list.m3u8",
                       "https://",
                       ""};
  for (const Text& url : urls) {
    HttpRequestOptions options;
    options.proxy = proxy.hostAndPort();
    options.method = "PUT";
    options.headers = "X-A: 1\r\n";
    options.responseHeaders = "stale";
    options.finalUrl = "stale";
    EXPECT_EQ(HttpRequest(backend, url, options), "") << url;
    EXPECT_TEXT_EQ("PUT", options.method);
    EXPECT_TEXT_EQ("X-A: 1\r\n", options.headers);
    EXPECT_EQ(options.responseHeaders, "");
    EXPECT_EQ(options.finalUrl, std::nullopt);
  }
  EXPECT_EQ(proxy.ConnectionCount(), 0);
}

TEST(HttpRequest, ABodyOverTheLimitGivesTheEmptyText) {
  TestHttpServer server;
  HttpReply announced;
  announced.fillBodyBytes = kHttpRequestMaxBodyBytes + 1;
  server.Serve("/announced", announced);
  HttpReply endless = HttpReply::EndlessChunked(1 << 20);
  server.Serve("/endless", endless);
  HttpReply atLimit;
  atLimit.fillBodyBytes = kHttpRequestMaxBodyBytes;
  server.Serve("/at-limit", atLimit);
  HttpBackend backend;
  EXPECT_EQ(HttpRequest(backend, server.Url("/announced")), "");
  EXPECT_EQ(HttpRequest(backend, server.Url("/endless")), "");
  EXPECT_EQ(HttpRequest(backend, server.Url("/at-limit")).size(),
            static_cast<size_t>(kHttpRequestMaxBodyBytes));
}

}  // namespace
