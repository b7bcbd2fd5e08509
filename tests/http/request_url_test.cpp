#include "http/request_url.h"

#include <gtest/gtest.h>

#include "http/http_request.h"
#include "http/url_parts.h"
#include "support/gbk_text.h"
#include "support/test_http_server.h"

using testing_support::HttpReply;
using testing_support::RecordedRequest;
using testing_support::TestHttpServer;
using testing_support::TestHttpServerOptions;

namespace {

TEST(RequestUrl, EveryAddressAsLibcurlReadsItNothingElse) {
  const std::pair<Text, Text> cases[] = {
      // http and no scheme.
      {"http://Host/p?q=1", "http://Host/p?q=1"},
      {"HTTP://h:8080/a/../b", "http://h:8080/a/../b"},
      {"h/p", "http://h/p"},
      {"h:8080", "http://h:8080/"},
      {"http://h:/p", "http://h/p"},
      {"h/p?next=https://o/x", "http://h/p?next=https://o/x"},
      {"http://h/视频 1.ts", "http://h/%CA%D3%C6%B5%201.ts"},
      {"http://h?x=/y", "http://h/?x=/y"},
      // User information stays with its host.
      {"http://user:pw@media.example.com/v.m3u8", "http://user:pw@media.example.com/v.m3u8"},
      {"http://user@h/v", "http://user@h/v"},
      {"http://a%40b:p%3Aw@h/", "http://a%40b:p%3Aw@h/"},
      // IPv6 literals, percent-encoded hosts.
      {"http://[::1]:8080/index.m3u8", "http://[::1]:8080/index.m3u8"},
      {"http://[::1]/index.m3u8", "http://[::1]/index.m3u8"},
      {"https://user:pw@[::1]:8443/x", "https://user:pw@[::1]:8443/x"},
      {"http://%31%32%37.0.0.1:8080/p", "http://127.0.0.1:8080/p"},
      // https.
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
      {"http://h:81x/p", ""},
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

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// One address: what the text rules of the URL helpers cut from it, beside
// the server that the playlist request reached and the request it sent.
struct AddressCase {
  const char* address;  // {4}: the IPv4 server's port, {6}: the IPv6 server's
  // UrlHost, UrlPort, UrlPath.
  const char* helperHost;
  std::int32_t helperPort;
  const char* helperPath;
  char server;  // '4' or '6': the server the request reached
  const char* target;
  const char* host;           // the Host line
  const char* authorization;  // empty: none sent
};

// Plain http addresses keep what the helpers gave them; user information,
// IPv6 literals and percent-encoded hosts reach their real host.
TEST(RequestUrl, TheHostAndPortConnectedToAndTheRequestLineSent) {
  TestHttpServer v4;
  std::unique_ptr<TestHttpServer> v6;
  if (TestHttpServer::Ipv6LoopbackAvailable()) {
    TestHttpServerOptions options;
    options.ipv6 = true;
    v6 = std::make_unique<TestHttpServer>(options);
  } else {
    std::cout << "[ SKIPPED  ] the IPv6 rows: this machine has no IPv6 on its loopback\n";
  }
  for (TestHttpServer* server : {&v4, v6.get()}) {
    if (!server) continue;
    server->Serve("/v.m3u8", HttpReply::Ok("#EXTM3U\n"));
    server->Serve("/a/../v.m3u8", HttpReply::Ok("#EXTM3U\n"));
  }
  const AddressCase cases[] = {
      {"http://127.0.0.1:{4}/v.m3u8", "127.0.0.1", -4, "/v.m3u8", '4', "/v.m3u8", "127.0.0.1:{4}",
       ""},
      {"HTTP://127.0.0.1:{4}/a/../v.m3u8?k=A", "127.0.0.1", -4, "/a/../v.m3u8?k=A", '4',
       "/a/../v.m3u8?k=A", "127.0.0.1:{4}", ""},
      {"127.0.0.1:{4}/v.m3u8", "127.0.0.1", -4, "/v.m3u8", '4', "/v.m3u8", "127.0.0.1:{4}", ""},
      {"http://user:pw@127.0.0.1:{4}/v.m3u8", "user", 0, "/v.m3u8", '4', "/v.m3u8", "127.0.0.1:{4}",
       "Basic dXNlcjpwdw=="},
      {"http://user@127.0.0.1:{4}/v.m3u8", "user@127.0.0.1", -4, "/v.m3u8", '4', "/v.m3u8",
       "127.0.0.1:{4}", "Basic dXNlcjo="},
      {"http://%31%32%37.0.0.1:{4}/v.m3u8", "%31%32%37.0.0.1", -4, "/v.m3u8", '4', "/v.m3u8",
       "127.0.0.1:{4}", ""},
      {"http://[::1]:{6}/v.m3u8", "[", 0, "/v.m3u8", '6', "/v.m3u8", "[::1]:{6}", ""},
      {"http://user:pw@[::1]:{6}/v.m3u8?x=1", "user", 0, "/v.m3u8?x=1", '6', "/v.m3u8?x=1",
       "[::1]:{6}", "Basic dXNlcjpwdw=="},
  };
  for (const AddressCase& c : cases) {
    TestHttpServer* expected = c.server == '4' ? &v4 : v6.get();
    if (!expected) continue;
    auto fill = [&](const std::string& text) {
      std::string filled = ReplaceAll(text, "{4}", std::to_string(v4.port()));
      return v6 ? ReplaceAll(filled, "{6}", std::to_string(v6->port())) : filled;
    };
    const std::string address = fill(c.address);
    SCOPED_TRACE(address);
    EXPECT_TEXT_EQ(c.helperHost, UrlHost(address));
    // -4: the IPv4 server's port.
    EXPECT_EQ(c.helperPort == -4 ? v4.port() : c.helperPort, UrlPort(address));
    EXPECT_TEXT_EQ(c.helperPath, UrlPath(address));

    const size_t before4 = v4.RequestCount();
    const size_t before6 = v6 ? v6->RequestCount() : 0;
    HttpBackend backend;
    EXPECT_EQ(HttpRequest(backend, address), "#EXTM3U\n");
    ASSERT_EQ(v4.RequestCount() - before4, c.server == '4' ? 1u : 0u);
    if (v6) {
      ASSERT_EQ(v6->RequestCount() - before6, c.server == '6' ? 1u : 0u);
    }
    const RecordedRequest request = expected->Requests().back();
    EXPECT_EQ(request.method + " " + request.target + " " + request.version,
              "GET " + std::string(c.target) + " HTTP/1.1");
    EXPECT_EQ(request.Header("Host"), fill(c.host));
    EXPECT_EQ(request.Header("Authorization").value_or(""), c.authorization);
  }
}

// Addresses on the default port, seen through a proxy: the absolute target
// names the host and port the request is meant for (nothing is looked up:
// the proxy answers every target itself). The Host line is not compared:
// libcurl writes an IPv6 literal there without its brackets when it talks
// to a proxy, which proxies ignore for the absolute target.
TEST(RequestUrl, UserInformationIsNeverTakenForTheHostBehindAProxyEither) {
  TestHttpServer proxy;
  proxy.Serve("/v.m3u8", HttpReply::Ok("#EXTM3U\n"));
  const struct {
    const char* address;
    const char* target;
    const char* authorization;
  } cases[] = {
      {"http://media.example.com/v.m3u8", "http://media.example.com/v.m3u8", ""},
      {"http://user:pw@media.example.com/v.m3u8", "http://media.example.com/v.m3u8",
       "Basic dXNlcjpwdw=="},
      {"http://user@media.example.com:8080/v.m3u8", "http://media.example.com:8080/v.m3u8",
       "Basic dXNlcjo="},
      {"http://[::1]/v.m3u8", "http://[::1]/v.m3u8", ""},
      {"http://[::1]:8080/v.m3u8", "http://[::1]:8080/v.m3u8", ""},
  };
  HttpBackend backend;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    HttpRequestOptions options;
    options.proxy = proxy.hostAndPort();
    EXPECT_EQ(HttpRequest(backend, c.address, options), "#EXTM3U\n");
    const RecordedRequest request = proxy.Requests().back();
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.Header("Authorization").value_or(""), c.authorization);
  }
  EXPECT_EQ(proxy.RequestCount(), std::size(cases));
}

// The credentials of an address go to its host alone: a redirect to
// another server gets none.
TEST(RequestUrl, CredentialsDoNotFollowARedirectToAnotherServer) {
  TestHttpServer first;
  TestHttpServer second;
  second.Serve("/v.m3u8", HttpReply::Ok("#EXTM3U\n"));
  first.Serve("/v.m3u8", HttpReply::Redirect(302, second.Url("/v.m3u8")));
  HttpBackend backend;
  const std::string address = "http://user:pw@" + first.hostAndPort() + "/v.m3u8";
  EXPECT_EQ(HttpRequest(backend, address), "#EXTM3U\n");
  ASSERT_EQ(first.RequestCount(), 1u);
  ASSERT_EQ(second.RequestCount(), 1u);
  EXPECT_EQ(first.Requests()[0].Header("Authorization"), "Basic dXNlcjpwdw==");
  EXPECT_EQ(second.Requests()[0].Header("Authorization"), std::nullopt);
}

}  // namespace
