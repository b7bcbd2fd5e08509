#include "http/request_url.h"

#include "http/url_handle.h"
#include "http/url_parts.h"
#include "platform/encode_url.h"

namespace {

bool IsSchemeByte(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme in lower case, or the empty text when the address has none.
Text SchemeOf(const Text& url) {
  size_t end = 0;
  while (end < url.size() && IsSchemeByte(url[end], end == 0)) ++end;
  if (end == 0 || url.compare(end, 3, "://") != 0) return Text();
  return FoldAsciiCase(std::string_view(url).substr(0, end));
}

Text HttpUrl(const Text& url) {
  const Text host = UrlHost(url);
  if (host.empty()) return Text();
  const std::int32_t port = UrlPort(url);
  // Port 0 stands for the service's default port.
  return "http://" + host + (port == 0 ? "" : ":" + DecimalText(port)) + UrlPath(url);
}

Text HttpsUrl(const Text& url) {
  // libcurl would skip the extra slashes of "https:///h/p" and find a host
  // where the address has none.
  static constexpr size_t kPrefix = 8;  // "https://"
  const size_t authorityEnd = url.find_first_of("/?#", kPrefix);
  if (authorityEnd == kPrefix || url.size() == kPrefix) return Text();
  UrlHandle parsed;
  if (!parsed.Set(EncodeUrl(url), CURLU_PATH_AS_IS)) return Text();
  const std::optional<std::string> host = parsed.Get(CURLUPART_HOST);
  if (!host || host->empty()) return Text();
  return parsed.Get(CURLUPART_URL).value_or(Text());
}

}  // namespace

Text RequestUrl(const Text& url) {
  const Text scheme = SchemeOf(url);
  if (scheme.empty() || scheme == "http") return HttpUrl(url);
  if (scheme == "https") return HttpsUrl(url);
  return Text();
}
