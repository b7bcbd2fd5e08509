#include "http/http_request.h"

#include <algorithm>
#include <string>

#include "http/header_line.h"
#include "http/request_url.h"

namespace {

constexpr int kTimeoutMs = 18000;
constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Each test looks at the header text as it stands by then.
bool Contains(const Text& headers, const char* lowerNeedle) {
  return FoldAsciiCase(headers).find(lowerNeedle) != Text::npos;
}

// Appends a piece of a body that the backend keeps within
// kHttpRequestMaxBodyBytes, with room for an announced length taken at once.
// Otherwise the room doubles, and past half the limit goes straight to the
// limit, so that a body near the limit costs about its own size: a step
// short of the limit would be followed by one more copy of almost the whole
// body. (A fresh string gets exactly the room it reserves; a grown one
// would double it again.)
void AppendPiece(std::string& body, std::string_view piece, std::int64_t announced) {
  constexpr size_t kLimit = static_cast<size_t>(kHttpRequestMaxBodyBytes);
  const size_t needed = body.size() + piece.size();
  if (needed > body.capacity()) {
    size_t room = std::max(needed, 2 * body.capacity());
    if (room > kLimit / 2) room = std::max(needed, kLimit);
    if (body.empty() && announced > 0) room = std::max(needed, static_cast<size_t>(announced));
    std::string grown;
    grown.reserve(room);
    grown.append(body);
    body.swap(grown);
  }
  body.append(piece);
}

void CutAtZero(std::string& bytes) {
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
}

}  // namespace

void CompleteWinInetHeaders(Text& headers, const Text& url) {
  if (!Contains(headers, "accept: "))
    headers +=
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/x-shockwave-flash, application/vnd.ms-excel, "
        "application/vnd.ms-powerpoint, application/msword, */*\r\n";
  if (!Contains(headers, "referer: ")) headers += "Referer: " + url + "\r\n";
  if (!Contains(headers, "accept-language: ")) headers += "Accept-Language: zh-cn\r\n";
}

Text HttpRequest(HttpBackend& backend, const Text& url) {
  HttpRequestOptions options;
  return HttpRequest(backend, url, options);
}

Text HttpRequest(HttpBackend& backend, const Text& url, HttpRequestOptions& options) {
  options.finalUrl.reset();
  const Text requestUrl = RequestUrl(url);
  if (requestUrl.empty()) {
    // As when no connection can be opened: nothing is sent, and the method
    // and header text stay as the caller gave them.
    if (options.responseHeaders) options.responseHeaders = Text();
    return Text();
  }
  if (FoldAsciiCase(options.method) != "post") options.method = "GET";
  CompleteWinInetHeaders(options.headers, url);

  HttpTransfer transfer;
  transfer.url = requestUrl;
  transfer.pathAsIs = true;
  transfer.method = options.method;
  if (options.method != "GET") {
    if (!options.postData.empty())
      options.headers += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         DecimalText(static_cast<std::int64_t>(options.postData.size())) + "\r\n";
    transfer.body = options.postData;
  }
  transfer.headerLines = HeaderLines(options.headers);
  bool hasAgent = false;
  for (const std::string& line : transfer.headerLines)
    hasAgent = hasAgent || FoldAsciiCase(HeaderName(line)) == "user-agent";
  // The session's agent comes after the caller's lines, unless they carry
  // their own.
  if (!hasAgent) transfer.headerLines.push_back(std::string("User-Agent: ") + kAgent);
  if (options.proxy && !options.proxy->empty()) {
    transfer.proxyMode = HttpProxyMode::kServer;
    transfer.proxyServer = *options.proxy;
  }
  transfer.timeouts = {kTimeoutMs, kTimeoutMs, kTimeoutMs};
  transfer.maxBodyBytes = kHttpRequestMaxBodyBytes;
  transfer.policy = options.policy;

  std::string body;
  const HttpTransferResult result =
      backend.Perform(transfer, [&body](std::string_view piece, const HttpResponseHead& head) {
        AppendPiece(body, piece, head.contentLength);
        return true;
      });
  if (options.responseHeaders) {
    options.responseHeaders = result.rawHeaders;
    CutAtZero(*options.responseHeaders);
  }
  if (!result.effectiveUrl.empty()) options.finalUrl = result.effectiveUrl;
  // A body cut short is no playlist: read as whole it would lose its end
  // without a sign.
  if (!result.completed) return Text();
  CutAtZero(body);
  return body;
}
