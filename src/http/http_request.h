#pragma once

#include <cstdint>
#include <optional>

#include "platform/http_backend.h"
#include "platform/text.h"

// The optional arguments of HttpRequest. `method` and `headers` are in-out:
// the call rewrites them in the caller's struct. `proxy` and
// `responseHeaders` act on being supplied (engaged), whatever their value.
struct HttpRequestOptions {
  // "POST" in any letter case makes a POST with that verb as written; any
  // other text is replaced by "GET".
  Text method;
  // Supplied: through the proxy "host:port" for the request (an empty text
  // goes direct).
  std::optional<Text> proxy;
  // Extra header lines, each ending in CR LF; on return the complete header
  // text that was sent, with the default lines appended.
  Text headers;
  // The body of a POST.
  Text postData;
  // Supplied: receives the final response's status line and header lines,
  // each ending in CR LF, then an empty line (empty when none arrived).
  std::optional<Text> responseHeaders;
  // Out: the address the request ended on, after redirects, as it was
  // requested (percent-encoded as on the wire, scheme in lower case): the
  // base for addresses found in the body. Nothing when the address could
  // not be requested.
  std::optional<Text> finalUrl;
  // Not null: the request goes as this policy makes it (see
  // HttpTransferPolicy), which may override the rules below.
  const HttpTransferPolicy* policy = nullptr;
};

// The largest body HttpRequest takes: 64 MiB. A playlist of 100,000
// segments is a few MB; anything beyond is a broken or hostile server.
inline constexpr std::int64_t kHttpRequestMaxBodyBytes = std::int64_t{64} << 20;

// Fetches an address and returns the body up to its first zero byte, as
// received: no decoding (unless `policy` decodes, as a task's does),
// whatever the status (an error page that arrives
// whole is a body like any other). The address is requested as RequestUrl
// gives it: "http://" and addresses without a scheme over plain HTTP,
// "https://" over TLS with the certificate verified (chain and name), each
// from the host and port libcurl's URL parser reads. An address that cannot
// be requested sends nothing and gives the empty text, with `method` and
// `headers` left as they were.
//
// The empty text too when the transfer did not complete: no answer, a
// time-out, a body cut short of its length or larger than
// kHttpRequestMaxBodyBytes. Redirects are followed with the cookies they
// set. Connect, send and receive limits: 18 s each, the receive limit
// counting from the last byte received. Any thread; the call blocks until
// the transfer ends.
Text HttpRequest(HttpBackend& backend, const Text& url);
Text HttpRequest(HttpBackend& backend, const Text& url, HttpRequestOptions& options);

// The default lines of the request's header text: each test looks for the
// text anywhere in `headers`, ignoring letter case, and appends its line when
// it is missing.
void CompleteWinInetHeaders(Text& headers, const Text& url);
