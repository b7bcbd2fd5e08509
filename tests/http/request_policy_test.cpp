#include "http/request_policy.h"

#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
