#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/http_cookie_jar.h"
#include "platform/http_transfer.h"
#include "platform/text.h"

// What the user's settings say about requests.
struct RequestPolicySettings {
  // A certificate that chains to no trusted authority (a server's self-made
  // certificate) is accepted; it must still name the host. Off: every https
  // request checks the chain against the system's authorities.
  bool trustSelfMadeCertificates = false;
  // "host:port" of the proxy every request goes through; empty: the
  // system's proxy variables (http_proxy, https_proxy, no_proxy), else
  // direct.
  Text proxy{};
};

// The one way all the requests of one task are made: the URL check, the
// master, variant and audio playlists, keys, init sections and segments.
// Made when the runner takes the task up; every request of the task names
// it. It decides, for every request alike:
// - the address, read once by libcurl's URL parser (RequestUrl): an address
//   that cannot be requested fails without sending anything;
// - certificates checked on every https request (see the settings), and
//   whether one was refused (certificateFailed), so that the task can say
//   so;
// - the proxy;
// - content decoding: a body sent gzip- or deflate-encoded arrives decoded,
//   whatever the request asked for;
// - connect, send and receive limits of kTimeoutMs each (the floor rate is
//   the backend's);
// - one cookie jar for the whole task, in memory: cookies that any response
//   sets (the playlist, a variant, a key…) go with the later requests by
//   the ordinary cookie rules;
// - the user's header lines (`headerLines`, "Name: value"), given for the
//   task's playlist `playlistUrl`:
//   - Cookie: its cookies go into the jar as cookies of the playlist's host,
//     so they follow the cookie rules (never to another site);
//   - Authorization: only to the playlist's own host and port;
//   - lines that would break the transfer are left out (Host,
//     Content-Length, Transfer-Encoding, Connection, Keep-Alive, Upgrade, TE,
//     Expect, Range, Accept-Encoding, Proxy-…, If-…): the program frames,
//     ranges and decodes its requests itself;
//   - any other line (Referer, Origin, User-Agent…) goes with every
//     request, in place of a line of the same name the request had.
// - one User-Agent for every request of the task: the user's, else
//   kDefaultAgent (a server that ties its links to the agent that fetched
//   the playlist sees the same one on the segments).
// Each caller keeps its own body limit. Any thread, many requests at once.
class RequestPolicy final : public HttpTransferPolicy {
 public:
  explicit RequestPolicy(RequestPolicySettings settings, const Text& playlistUrl = Text(),
                         const std::vector<Text>& headerLines = {});
  RequestPolicy(const RequestPolicy&) = delete;
  RequestPolicy& operator=(const RequestPolicy&) = delete;

  void Apply(HttpTransfer& transfer) const override;
  void Observe(const HttpTransferResult& result) const override;

  // A request of this policy met a certificate it refused.
  bool certificateFailed() const { return certificateFailed_.load(); }

  // The task's cookies as they stand.
  const HttpCookieJar& cookies() const { return *cookies_; }

  static constexpr int kTimeoutMs = 18000;
  static constexpr char kDefaultAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

 private:
  RequestPolicySettings settings_;
  std::unique_ptr<HttpCookieJar> cookies_;
  std::vector<std::pair<Text, Text>> headers_;  // name, value
  std::optional<Text> authorization_;           // the value
  Text authority_;                              // "host:port" of the playlist, lower case
  mutable std::atomic<bool> certificateFailed_{false};
};
