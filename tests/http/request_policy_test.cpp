#include "http/request_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "http/http_request.h"
#include "http/win_http_request_call.h"
#include "platform/plain_http_read.h"
#include "support/gbk_text.h"
#include "support/test_http_server.h"

using testing_support::HttpReply;
using testing_support::TestHttpServer;
using testing_support::TestHttpServerOptions;

namespace {

TestHttpServerOptions Tls() {
  TestHttpServerOptions options;
  options.tls = true;
  return options;
}

// The cookies of a Cookie line, sorted (their order is the cookie
// engine's); "-" when there is no line.
std::string SortedCookies(const std::optional<std::string>& line) {
  if (!line) return "-";
  std::vector<std::string> cookies;
  for (size_t from = 0; from <= line->size();) {
    size_t end = line->find("; ", from);
    if (end == std::string::npos) end = line->size();
    cookies.push_back(line->substr(from, end - from));
    from = end + 2;
  }
  std::sort(cookies.begin(), cookies.end());
  std::string joined;
  for (const std::string& cookie : cookies) joined += (joined.empty() ? "" : "; ") + cookie;
  return joined;
}

// The three routines a task's requests go through, each giving the body it
// read (nothing when it failed).
struct Routine {
  const char* name;
  std::function<std::optional<std::string>(HttpBackend&, const std::string&,
                                           const HttpTransferPolicy*)>
      read;
};

const Routine kRoutines[] = {
    {"url check",
     [](HttpBackend& backend, const std::string& url, const HttpTransferPolicy* policy) {
       return PlainHttpRead(backend, url, policy);
     }},
    {"playlist",
     [](HttpBackend& backend, const std::string& url,
        const HttpTransferPolicy* policy) -> std::optional<std::string> {
       HttpRequestOptions options;
       options.policy = policy;
       Text body = HttpRequest(backend, url, options);
       if (body.empty()) return std::nullopt;
       return body;
     }},
    {"segment",
     [](HttpBackend& backend, const std::string& url,
        const HttpTransferPolicy* policy) -> std::optional<std::string> {
       WinHttpRequestOptions options;
       options.policy = policy;
       const WinHttpResponse response = WinHttpRequestCall(backend, url, options);
       if (!response.completed) return std::nullopt;
       return response.body;
     }},
};

// Every routine checks the certificate under a policy (the segment request
// ignores certificate errors without one), and a refusal is told apart from
// other failures; with the setting on, a self-made certificate is taken.
TEST(RequestPolicy, CertificatesAreCheckedOnEveryRoutineAndARefusalIsNamed) {
  TestHttpServer trusted{Tls()};
  TestHttpServer untrusted{Tls()};  // its authority is not the backend's
  for (TestHttpServer* server : {&trusted, &untrusted}) server->Serve("/r", HttpReply::Ok("body"));
  HttpBackendOptions backendOptions;
  backendOptions.caFile = ToUtf8(trusted.caFile());
  HttpBackend backend(backendOptions);
  for (const Routine& routine : kRoutines) {
    SCOPED_TRACE(routine.name);
    RequestPolicy checking({});
    EXPECT_EQ(routine.read(backend, trusted.Url("/r"), &checking), "body");
    EXPECT_FALSE(checking.certificateFailed());
    const size_t before = untrusted.RequestCount();
    EXPECT_EQ(routine.read(backend, untrusted.Url("/r"), &checking), std::nullopt);
    EXPECT_TRUE(checking.certificateFailed());
    // Refused at the handshake: no request reached the server.
    EXPECT_EQ(untrusted.RequestCount(), before);

    // A server that does not answer is no certificate failure.
    RequestPolicy other({});
    EXPECT_EQ(routine.read(backend, "https://127.0.0.1:1/r", &other), std::nullopt);
    EXPECT_FALSE(other.certificateFailed());

    RequestPolicy trusting({.trustSelfMadeCertificates = true});
    EXPECT_EQ(routine.read(backend, untrusted.Url("/r"), &trusting), "body");
    EXPECT_FALSE(trusting.certificateFailed());
  }
  // Without a policy the segment request keeps its own rule.
  EXPECT_EQ(kRoutines[2].read(backend, untrusted.Url("/r"), nullptr), "body");
}

// A certificate that does not name the host is refused even when self-made
// certificates are trusted.
TEST(RequestPolicy, TrustingSelfMadeCertificatesStillChecksTheName) {
  if (!TestHttpServer::Ipv6LoopbackAvailable())
    GTEST_SKIP() << "this machine has no IPv6 on its loopback";
  TestHttpServerOptions options = Tls();
  options.ipv6 = true;
  TestHttpServer unnamed{options};  // its certificate names 127.0.0.1, not ::1
  unnamed.Serve("/r", HttpReply::Ok("body"));
  HttpBackend backend;
  RequestPolicy trusting({.trustSelfMadeCertificates = true});
  EXPECT_EQ(PlainHttpRead(backend, unnamed.Url("/r"), &trusting), std::nullopt);
  EXPECT_TRUE(trusting.certificateFailed());
  EXPECT_EQ(unnamed.RequestCount(), 0u);
}

// Cookies that a response sets go with the later requests of the same
// policy, whichever routine makes them; another task's policy has its own
// jar.
TEST(RequestPolicy, CookiesSetByAnyResponseGoWithTheTasksLaterRequests) {
  TestHttpServer server;
  TestHttpServer other;  // the same host on another port: the same site for cookies
  server.Serve("/playlist", HttpReply::Ok("#EXTM3U\n").Header("Set-Cookie", "s=1; Path=/"));
  server.Serve("/variant", HttpReply::Ok("#EXTM3U\n").Header("Set-Cookie", "v=2; Path=/"));
  other.Serve("/seg", HttpReply::Ok("seg"));
  server.Serve("/elsewhere", HttpReply::Ok("x"));
  HttpBackend backend;
  RequestPolicy task({}, server.Url("/playlist"));
  RequestPolicy anotherTask({}, server.Url("/playlist"));
  EXPECT_EQ(kRoutines[1].read(backend, server.Url("/playlist"), &task), "#EXTM3U\n");
  EXPECT_EQ(kRoutines[1].read(backend, server.Url("/variant"), &task), "#EXTM3U\n");
  for (const Routine& routine : kRoutines) {
    SCOPED_TRACE(routine.name);
    EXPECT_EQ(routine.read(backend, other.Url("/seg"), &task), "seg");
    EXPECT_EQ(SortedCookies(other.Requests().back().Header("Cookie")), "s=1; v=2");
    EXPECT_EQ(routine.read(backend, other.Url("/seg"), &anotherTask), "seg");
    EXPECT_EQ(other.Requests().back().Header("Cookie"), std::nullopt);
    EXPECT_EQ(routine.read(backend, other.Url("/seg"), nullptr), "seg");
    EXPECT_EQ(other.Requests().back().Header("Cookie"), std::nullopt);
  }
}

// The user's lines: Referer, Origin, User-Agent and others go with every
// request in place of the routine's own; the cookie is the playlist site's
// and the Authorization the playlist host's alone; lines the program makes
// itself are left out.
TEST(RequestPolicy, TheUsersHeadersGoWhereTheyBelong) {
  TestHttpServer playlistHost;
  TestHttpServer otherPort;  // the same host, another port
  playlistHost.Serve("/p", HttpReply::Ok("p"));
  otherPort.Serve("/p", HttpReply::Ok("p"));
  const std::vector<Text> lines = {
      "Referer: https://site.example/watch?v=1",
      "origin: https://site.example",
      "User-Agent: Browser/1.0 (X11)",
      "X-Token: t-1",
      "Cookie: sid=abc; pref=1",
      "Authorization: Bearer secret",
      "Host: evil.example",
      "Range: bytes=0-1",
      "Accept-Encoding: gzip, deflate, br, zstd",
      "If-None-Match: \"e\"",
      "no colon here",
  };
  HttpBackend backend;
  RequestPolicy policy({}, playlistHost.Url("/list.m3u8"), lines);
  const std::string localhostUrl = "http://localhost:" + std::to_string(playlistHost.port()) + "/p";
  const struct {
    std::string url;
    TestHttpServer* server;
    const char* cookies;  // sorted; "-": no Cookie line
    const char* authorization;
  } targets[] = {
      {playlistHost.Url("/p"), &playlistHost, "pref=1; sid=abc", "Bearer secret"},
      {otherPort.Url("/p"), &otherPort, "pref=1; sid=abc", nullptr},
      // Another site (by name) on the same server.
      {localhostUrl, &playlistHost, "-", nullptr},
  };
  for (const Routine& routine : kRoutines) {
    for (const auto& target : targets) {
      SCOPED_TRACE(std::string(routine.name) + " " + target.url);
      EXPECT_EQ(routine.read(backend, target.url, &policy), "p");
      const testing_support::RecordedRequest request = target.server->Requests().back();
      EXPECT_EQ(request.Header("Referer"), "https://site.example/watch?v=1");
      EXPECT_EQ(request.Header("Origin"), "https://site.example");
      EXPECT_EQ(request.Header("User-Agent"), "Browser/1.0 (X11)");
      EXPECT_EQ(request.Header("X-Token"), "t-1");
      EXPECT_EQ(SortedCookies(request.Header("Cookie")), target.cookies);
      EXPECT_EQ(
          request.Header("Authorization"),
          target.authorization ? std::optional<std::string>(target.authorization) : std::nullopt);
      EXPECT_NE(request.Header("Host"), "evil.example");
      EXPECT_EQ(request.Header("Range"), std::nullopt);
      EXPECT_EQ(request.Header("Accept-Encoding"), std::nullopt);
      EXPECT_EQ(request.Header("If-None-Match"), std::nullopt);
      int referers = 0;
      for (const std::string& line : request.headerLines)
        referers += FoldAsciiCase(line.substr(0, 8)) == "referer:";
      EXPECT_EQ(referers, 1);
    }
  }
}

// Without the user's agent, every request of a task sends one agent, the
// playlist request's: the routines' own agents differ.
TEST(RequestPolicy, EveryRequestOfATaskSendsOneAgent) {
  TestHttpServer server;
  server.Serve("/r", HttpReply::Ok("body"));
  HttpBackend backend;
  RequestPolicy policy({}, server.Url("/index.m3u8"));
  for (const Routine& routine : kRoutines) {
    SCOPED_TRACE(routine.name);
    EXPECT_EQ(routine.read(backend, server.Url("/r"), &policy), "body");
    const testing_support::RecordedRequest request = server.Requests().back();
    EXPECT_EQ(request.Header("User-Agent"), RequestPolicy::kDefaultAgent);
    int agents = 0;
    for (const std::string& line : request.headerLines)
      agents += FoldAsciiCase(line.substr(0, 11)) == "user-agent:";
    EXPECT_EQ(agents, 1);
  }
  // Without a policy the segment request keeps its own agent.
  EXPECT_EQ(kRoutines[2].read(backend, server.Url("/r"), nullptr), "body");
  EXPECT_NE(server.Requests().back().Header("User-Agent"), RequestPolicy::kDefaultAgent);
}

// The workers of a task use its jar at once: every cookie that any of their
// responses set is kept, and each request sends the cookies set before it.
TEST(RequestPolicy, ManyRequestsAtOnceShareTheTasksJar) {
  TestHttpServer server;
  server.Handle("/set", [](const testing_support::RecordedRequest& request) {
    // "/set?n" sets the cookie cn.
    const std::string n = request.target.substr(request.target.find('?') + 1);
    return HttpReply::Ok("ok").Header("Set-Cookie", "c" + n + "=" + n + "; Path=/");
  });
  HttpBackend backend;
  RequestPolicy policy({}, server.Url("/index.m3u8"));
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::vector<std::thread> threads;
  std::atomic<int> completed{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        WinHttpRequestOptions options;
        options.policy = &policy;
        const std::string url = server.Url("/set?" + std::to_string(t * kEach + i));
        if (WinHttpRequestCall(backend, url, options).completed) ++completed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(completed.load(), kThreads * kEach);
  EXPECT_EQ(policy.cookies().Lines().size(), static_cast<size_t>(kThreads * kEach));
  // A thread's second request carries the cookie its first one got.
  for (const testing_support::RecordedRequest& request : server.Requests()) {
    const int n = std::stoi(request.target.substr(request.target.find('?') + 1));
    if (n % kEach == 0) continue;
    const std::string previous = "c" + std::to_string(n - 1) + "=" + std::to_string(n - 1);
    EXPECT_NE(("; " + request.Header("Cookie").value_or("") + ";").find("; " + previous + ";"),
              std::string::npos)
        << request.target;
  }
}

}  // namespace
