#include "http/request_url.h"

#include "http/url_handle.h"
#include "platform/encode_url.h"

namespace {

bool IsSchemeByte(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Length of the scheme in front of "://", 0 when the address has none.
size_t SchemeLength(const Text& url) {
  size_t end = 0;
  while (end < url.size() && IsSchemeByte(url[end], end == 0)) ++end;
  if (end == 0 || url.compare(end, 3, "://") != 0) return 0;
  return end;
}

}  // namespace

Text RequestUrl(const Text& url) {
  const size_t schemeLength = SchemeLength(url);
  const Text scheme = FoldAsciiCase(std::string_view(url).substr(0, schemeLength));
  if (schemeLength > 0 && scheme != "http" && scheme != "https") return Text();
  // An address without a scheme has always meant http; libcurl's own
  // default would be https.
  const Text absolute = schemeLength == 0 ? "http://" + url : url;
  const size_t authority = absolute.find("://") + 3;
  // libcurl would skip the extra slashes of "http:///h/p" and find a host
  // where the address has none.
  const size_t authorityEnd = absolute.find_first_of("/?#", authority);
  if (authorityEnd == authority || absolute.size() == authority) return Text();
  UrlHandle parsed;
  if (!parsed.Set(EncodeUrl(absolute), CURLU_PATH_AS_IS)) return Text();
  const std::optional<std::string> host = parsed.Get(CURLUPART_HOST);
  if (!host || host->empty()) return Text();
  return parsed.Get(CURLUPART_URL).value_or(Text());
}
