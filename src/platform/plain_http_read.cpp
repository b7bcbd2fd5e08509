#include "platform/plain_http_read.h"

namespace {

// The read itself: true when it completed with a status below 400.
bool Read(HttpBackend& backend, const Text& url, const HttpTransferPolicy* policy,
          std::int64_t maxBodyBytes, const HttpBodySink& sink) {
  HttpTransfer transfer;
  transfer.url = url;
  transfer.policy = policy;
  transfer.maxBodyBytes = maxBodyBytes;
  transfer.headerLines = {"Accept: */*",
                          "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"};
  transfer.proxyMode = HttpProxyMode::kSystem;
  transfer.timeouts = {18000, 18000, 18000};
  const HttpTransferResult result = backend.Perform(transfer, sink);
  return result.completed && result.status < 400;
}

}  // namespace

std::optional<std::string> PlainHttpRead(HttpBackend& backend, const Text& url,
                                         const HttpTransferPolicy* policy,
                                         std::int64_t maxBodyBytes) {
  std::string body;
  if (!Read(backend, url, policy, maxBodyBytes,
            [&body](std::string_view piece, const HttpResponseHead&) {
              body.append(piece);
              return true;
            }))
    return std::nullopt;
  return body;
}

std::optional<std::int64_t> PlainHttpReadLength(HttpBackend& backend, const Text& url,
                                                const HttpTransferPolicy* policy,
                                                std::int64_t maxBodyBytes) {
  std::int64_t length = 0;
  if (!Read(backend, url, policy, maxBodyBytes,
            [&length](std::string_view piece, const HttpResponseHead&) {
              length += static_cast<std::int64_t>(piece.size());
              return true;
            }))
    return std::nullopt;
  return length;
}
