#include "http/http_request.h"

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

  std::string body;
  const HttpTransferResult result =
      backend.Perform(transfer, [&body](std::string_view piece, const HttpResponseHead& head) {
        // One allocation for an announced length: a playlist near the limit
        // then needs its own size, not the spare room of a growing buffer.
        if (body.empty() && head.contentLength > 0)
          body.reserve(static_cast<size_t>(head.contentLength));
        body.append(piece);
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
