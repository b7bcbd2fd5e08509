#include "platform/http_backend.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/test_http_server.h"

using testing_support::HttpReply;
using testing_support::TestHttpServer;

namespace {

HttpTransferResult Get(HttpBackend& backend, const std::string& url, std::string* body = nullptr,
                       HttpTimeouts timeouts = {}) {
  HttpTransfer transfer;
  transfer.url = url;
  transfer.timeouts = timeouts;
  return backend.Perform(transfer, [body](std::string_view piece, const HttpResponseHead&) {
    if (body) body->append(piece);
    return true;
  });
}

TEST(HttpBackend, CancelAllEndsATransferUnderWayAndRefusesLaterOnes) {
  TestHttpServer server;
  HttpReply silent;
  silent.stall = true;
  server.Serve("/stall", silent);
  HttpBackend backend;
  HttpTransferResult stalled;
  std::thread caller([&] {
    stalled = Get(backend, server.Url("/stall"), nullptr, {18000, 18000, 18000});
  });
  ASSERT_TRUE(server.WaitForRequests(1));
  backend.CancelAll();
  caller.join();
  EXPECT_FALSE(stalled.completed);
  EXPECT_EQ(stalled.error, "cancelled");
  const HttpTransferResult later = Get(backend, server.Url("/stall"));
  EXPECT_FALSE(later.completed);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(HttpBackend, TheReceiveLimitCountsFromTheLastByteNotTheStart) {
  // 100 bytes per second: the whole answer takes about two seconds, with a
  // byte every few milliseconds.
  TestHttpServer server({.bytesPerSecond = 100});
  server.Serve("/trickle", HttpReply::Ok(std::string(120, 't')));
  HttpBackend backend;
  std::string body;
  const HttpTransferResult result = Get(backend, server.Url("/trickle"), &body, {1000, 500, 500});
  EXPECT_TRUE(result.completed) << result.error;
  EXPECT_EQ(body, std::string(120, 't'));
}

TEST(HttpBackend, ConsecutiveRequestsReuseOneConnection) {
  TestHttpServer server;
  server.Serve("/a", HttpReply::Ok("a"));
  HttpBackend backend;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Get(backend, server.Url("/a")).completed);
  EXPECT_EQ(server.ConnectionCount(), 1);
  // Two backends share nothing.
  HttpBackend other;
  EXPECT_TRUE(Get(other, server.Url("/a")).completed);
  EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST(HttpBackend, GbkTextAndBlanksInTheAddressTravelPercentEncoded) {
  TestHttpServer server;
  server.Serve("/视频 1.ts", HttpReply::Ok("never"));
  HttpBackend backend;
  Get(backend, server.Url("/视频 1.ts?a=b c"));
  // 视频 is CA D3 C6 B5 in GBK.
  EXPECT_EQ(server.Requests().at(0).target, "/%CA%D3%C6%B5%201.ts?a=b%20c");
}

TEST(HttpBackend, BodyPiecesOfTheRequestedSizeAndTheFinalHead) {
  TestHttpServer server;
  HttpReply reply = HttpReply::Ok(std::string(1300, 'p')).Header("X-Tag", "t");
  reply.framing = HttpReply::Framing::kChunked;
  reply.chunkBytes = 333;
  server.Serve("/p", reply);
  server.Serve("/r", HttpReply::Redirect(301, "/p"));
  HttpBackend backend;
  HttpTransfer transfer;
  transfer.url = server.Url("/r");
  transfer.chunkBytes = 512;
  std::vector<size_t> pieces;
  const HttpTransferResult result =
      backend.Perform(transfer, [&](std::string_view piece, const HttpResponseHead& head) {
        EXPECT_EQ(head.status, 200);
        pieces.push_back(piece.size());
        return true;
      });
  EXPECT_TRUE(result.completed);
  EXPECT_EQ(pieces, (std::vector<size_t>{512, 512, 276}));
  EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nX-Tag: t\r\nTransfer-Encoding: chunked\r\n\r\n");
}

TEST(HttpBackend, EncodedBodiesAreDecodedOrFailWhenAskedAndKeptOtherwise) {
  const std::string media(50000, 'G');
  const std::string gzipped = testing_support::GzipBytes(media);
  std::string damaged = gzipped;
  damaged[damaged.size() / 2] ^= 0x5A;
  struct Case {
    const char* path;
    const char* encoding;
    std::string sent;
    bool decodes;  // with decodeContent: the media arrives; else the transfer fails
  } const cases[] = {
      {"/gzip", "gzip", gzipped, true},
      {"/x-gzip", "x-gzip", gzipped, true},
      {"/deflate", "deflate", testing_support::DeflateBytes(media, 15), true},
      {"/raw-deflate", "deflate", testing_support::DeflateBytes(media, -15), true},
      {"/identity", "identity", media, true},
      {"/damaged", "gzip", damaged, false},
      {"/unknown", "x-vantrelo", gzipped, false},
  };
  TestHttpServer server;
  for (const Case& c : cases)
    server.Serve(c.path, HttpReply::Ok(c.sent).Header("Content-Encoding", c.encoding));
  HttpBackend backend;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (bool decode : {true, false}) {
      HttpTransfer transfer;
      transfer.url = server.Url(c.path);
      transfer.decodeContent = decode;
      std::string body;
      std::int64_t announced = 0;
      const HttpTransferResult result =
          backend.Perform(transfer, [&](std::string_view piece, const HttpResponseHead& head) {
            announced = head.contentLength;
            body.append(piece);
            return true;
          });
      if (!decode) {
        EXPECT_TRUE(result.completed) << result.error;
        EXPECT_EQ(body, c.sent);
        EXPECT_EQ(result.contentLength, static_cast<std::int64_t>(c.sent.size()));
      } else if (c.decodes) {
        EXPECT_TRUE(result.completed) << result.error;
        EXPECT_EQ(body, media);
        // The announced length is the encoded one: no use for the media.
        const std::int64_t expected = std::string(c.encoding) == "identity" ? media.size() : -1;
        EXPECT_EQ(announced, expected);
        EXPECT_EQ(result.contentLength, expected);
      } else {
        EXPECT_FALSE(result.completed);
        EXPECT_NE(body, c.sent);
      }
    }
  }
  // Decoding asks for nothing: no Accept-Encoding line goes out.
  for (const auto& request : server.Requests())
    EXPECT_EQ(request.Header("Accept-Encoding"), std::nullopt) << request.target;
  // A line of the caller's goes out as written, once.
  HttpTransfer asking;
  asking.url = server.Url("/gzip");
  asking.decodeContent = true;
  asking.headerLines = {"Accept-Encoding: gzip"};
  std::string body;
  EXPECT_TRUE(backend
                  .Perform(asking,
                           [&body](std::string_view piece, const HttpResponseHead&) {
                             body.append(piece);
                             return true;
                           })
                  .completed);
  EXPECT_EQ(body, media);
  EXPECT_EQ(server.Requests().back().headerLines,
            (std::vector<std::string>{"Host: " + server.hostAndPort(), "Accept-Encoding: gzip"}));
}

TEST(HttpBackend, ABodyOverItsLimitFailsAtOnce) {
  constexpr std::int64_t kLimit = 10000;
  TestHttpServer server;
  HttpReply announced;
  announced.fillBodyBytes = kLimit + 1;
  server.Serve("/announced", announced);
  HttpReply chunked = HttpReply::EndlessChunked(4096);
  server.Serve("/endless-chunked", chunked);
  HttpReply untilClose = chunked;
  untilClose.framing = HttpReply::Framing::kUntilClose;
  server.Serve("/endless-until-close", untilClose);
  // 1 MB of zeros compresses to about a kilobyte: counted after decoding.
  server.Serve("/bomb", HttpReply::Gzipped(std::string(1 << 20, '\0')));
  HttpReply atLimit;
  atLimit.fillBodyBytes = kLimit;
  server.Serve("/at-limit", atLimit);
  HttpBackend backend;
  struct Case {
    const char* path;
    bool completes;
    std::int64_t maxBytesHandedOn;
  } const cases[] = {
      // An announced length over the limit fails before any body byte.
      {"/announced", false, 0},
      {"/endless-chunked", false, kLimit},
      {"/endless-until-close", false, kLimit},
      {"/bomb", false, kLimit},
      {"/at-limit", true, kLimit},
  };
  for (const Case& c : cases) {
    HttpTransfer transfer;
    transfer.url = server.Url(c.path);
    transfer.maxBodyBytes = kLimit;
    transfer.decodeContent = true;
    std::int64_t handedOn = 0;
    const HttpTransferResult result =
        backend.Perform(transfer, [&](std::string_view piece, const HttpResponseHead&) {
          handedOn += static_cast<std::int64_t>(piece.size());
          return true;
        });
    EXPECT_EQ(result.completed, c.completes) << c.path;
    EXPECT_EQ(result.bodyTooLarge, !c.completes) << c.path;
    EXPECT_FALSE(result.timedOut) << c.path;
    EXPECT_LE(handedOn, c.maxBytesHandedOn) << c.path;
    if (c.completes) {
      EXPECT_EQ(handedOn, kLimit);
    } else {
      EXPECT_NE(result.error.find("limit"), std::string::npos) << result.error;
    }
  }
}

TEST(HttpBackend, ATransferBelowTheFloorRateIsAbandonedAsTimedOut) {
  TestHttpServer server;
  // The head at once, then five bytes a second: the idle limit never fires.
  HttpReply trickle = HttpReply::Ok(std::string(100000, 't'));
  trickle.bodyBytesPerSecond = 5;
  server.Serve("/trickle", trickle);
  HttpBackend backend({.lowSpeedBytesPerSecond = 100, .lowSpeedWindowSeconds = 1});
  HttpTransfer transfer;
  transfer.url = server.Url("/trickle");
  transfer.timeouts = {18000, 18000, 18000};
  std::int64_t received = 0;
  // Should the floor never act, the sink ends the transfer after about ten
  // seconds of trickle, not as a time-out.
  constexpr std::int64_t kGiveUpBytes = 50;
  const HttpTransferResult result =
      backend.Perform(transfer, [&](std::string_view piece, const HttpResponseHead&) {
        received += static_cast<std::int64_t>(piece.size());
        return received < kGiveUpBytes;
      });
  EXPECT_FALSE(result.completed);
  EXPECT_TRUE(result.timedOut) << result.error;
  EXPECT_LT(received, kGiveUpBytes);
}

TEST(HttpBackend, TheGivenAuthorityIsTrustedAndNoOther) {
  TestHttpServer tls({.tls = true});
  tls.Serve("/list.m3u8", HttpReply::Ok("#EXTM3U\n"));
  TestHttpServer other({.tls = true});
  other.Serve("/list.m3u8", HttpReply::Ok("#EXTM3U\n"));
  HttpBackend trusting({.caFile = ToUtf8(tls.caFile())});
  std::string body;
  const HttpTransferResult result = Get(trusting, tls.Url("/list.m3u8"), &body);
  EXPECT_TRUE(result.completed) << result.error;
  EXPECT_EQ(body, "#EXTM3U\n");
  // Another server's authority, or the system's store, is not enough.
  EXPECT_FALSE(Get(trusting, other.Url("/list.m3u8")).completed);
  HttpBackend systemStore;
  EXPECT_FALSE(Get(systemStore, tls.Url("/list.m3u8")).completed);
  // Unless the transfer checks nothing.
  HttpTransfer unchecked;
  unchecked.url = other.Url("/list.m3u8");
  unchecked.verifyPeer = false;
  unchecked.verifyHost = false;
  EXPECT_TRUE(trusting.Perform(unchecked, {}).completed);
}

TEST(HttpBackend, TheEffectiveAddressIsTheOneOfTheFinalResponse) {
  TestHttpServer server;
  server.Serve("/a", HttpReply::Redirect(302, "/b/c?d=1"));
  server.Serve("/b/c", HttpReply::Ok("c"));
  HttpBackend backend;
  EXPECT_EQ(Get(backend, server.Url("/a")).effectiveUrl, server.Url("/b/c?d=1"));
  HttpTransfer stay;
  stay.url = server.Url("/a");
  stay.followRedirects = false;
  EXPECT_EQ(backend.Perform(stay, {}).effectiveUrl, server.Url("/a"));
}

}  // namespace
