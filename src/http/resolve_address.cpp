#include "http/resolve_address.h"

#include "http/url_handle.h"
#include "platform/encode_url.h"

namespace {

// libcurl parses what it would request: blanks stay legal, and a scheme it
// has no support for still parses, so that the scheme test below decides.
constexpr unsigned int kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

// Holds the base in `url`; false when it is no address. libcurl's default
// scheme is https, while a base without a scheme has always meant http.
bool SetBase(UrlHandle& url, const Text& base) {
  const std::string encoded = EncodeUrl(base);
  if (url.Set(encoded, kParseFlags)) return true;
  return url.Set(encoded, kParseFlags | CURLU_DEFAULT_SCHEME) &&
         url.SetPart(CURLUPART_SCHEME, "http");
}

bool IsHttpScheme(const std::optional<std::string>& scheme) {
  return scheme && (*scheme == "http" || *scheme == "https");
}

}  // namespace

Text ResolveSegmentAddress(const Text& base, const Text& reference) {
  if (reference.compare(0, 2, "//") == 0) {
    UrlHandle url;
    const bool https = SetBase(url, base) && url.Get(CURLUPART_SCHEME) == "https";
    return (https ? "https:" : "http:") + reference;
  }
  if (reference.empty()) return Text();
  UrlHandle url;
  // Without a base only an absolute reference can be resolved; libcurl
  // refuses a relative one on an empty handle.
  SetBase(url, base);
  if (!url.Set(EncodeUrl(reference), kParseFlags)) return Text();
  if (!IsHttpScheme(url.Get(CURLUPART_SCHEME))) return Text();
  return url.Get(CURLUPART_URL).value_or(Text());
}
