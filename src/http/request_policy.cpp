#include "http/request_policy.h"

#include <string_view>

#include "http/header_line.h"
#include "http/request_url.h"
#include "http/url_handle.h"

namespace {

Text Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return Text();
  const size_t end = text.find_last_not_of(" \t");
  return Text(text.substr(begin, end - begin + 1));
}

// Lines the program makes itself, or that would change how a response
// comes (a part, a 304, an encoding libcurl cannot undo).
bool IsLeftOut(const Text& lowerName) {
  static constexpr std::string_view kNames[] = {
      "host",   "content-length", "transfer-encoding", "connection", "keep-alive", "upgrade", "te",
      "expect", "range",          "accept-encoding",   "cookie2",    "trailer",
  };
  for (std::string_view name : kNames)
    if (lowerName == name) return true;
  return lowerName.starts_with("proxy-") || lowerName.starts_with("if-");
}

// "host:port" of an address as it is requested, the host in lower case and
// the port always written; empty when it cannot be requested.
Text AuthorityOf(const Text& url) {
  const Text requested = RequestUrl(url);
  UrlHandle parsed;
  if (requested.empty() || !parsed.Set(requested, CURLU_PATH_AS_IS)) return Text();
  const std::optional<std::string> host = parsed.Get(CURLUPART_HOST);
  std::optional<std::string> portText = parsed.Get(CURLUPART_PORT);
  if (!portText) {
    const std::optional<std::string> scheme = parsed.Get(CURLUPART_SCHEME);
    portText = scheme == "https" ? "443" : "80";
  }
  return host ? FoldAsciiCase(*host) + ":" + *portText : Text();
}

// The host of an address as a cookie's domain: IPv6 literals without their
// brackets.
Text CookieHostOf(const Text& authority) {
  Text host = authority.substr(0, authority.rfind(':'));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

RequestPolicy::RequestPolicy(RequestPolicySettings settings, const Text& playlistUrl,
                             const std::vector<Text>& headerLines)
    : settings_(std::move(settings)),
      cookies_(std::make_unique<HttpCookieJar>()),
      authority_(AuthorityOf(playlistUrl)) {
  for (const Text& line : headerLines) {
    const size_t colon = line.find(':');
    if (colon == Text::npos) continue;
    const Text name = Trimmed(std::string_view(line).substr(0, colon));
    const Text value = Trimmed(std::string_view(line).substr(colon + 1));
    const Text lowerName = FoldAsciiCase(name);
    if (name.empty() || name.find_first_of(" \t\r\n") != Text::npos ||
        value.find_first_of("\r\n") != Text::npos)
      continue;
    if (lowerName == "cookie") {
      if (authority_.empty()) continue;
      const Text host = CookieHostOf(authority_);
      for (size_t from = 0; from <= value.size();) {
        size_t end = value.find(';', from);
        if (end == Text::npos) end = value.size();
        const Text pair = Trimmed(std::string_view(value).substr(from, end - from));
        const size_t equals = pair.find('=');
        if (equals != Text::npos)
          cookies_->AddHostCookie(host, Trimmed(std::string_view(pair).substr(0, equals)),
                                  Trimmed(std::string_view(pair).substr(equals + 1)));
        from = end + 1;
      }
    } else if (lowerName == "authorization") {
      authorization_ = value;
    } else if (!IsLeftOut(lowerName)) {
      headers_.emplace_back(name, value);
    }
  }
  bool agent = false;
  for (const auto& header : headers_) agent = agent || FoldAsciiCase(header.first) == "user-agent";
  if (!agent) headers_.emplace_back("User-Agent", kDefaultAgent);
}

namespace {

// Puts "name: value" in place of the first line of that name (letter case
// ignored) and drops the others; appends it when there is none.
void PutHeader(std::vector<std::string>& lines, const Text& name, const Text& value) {
  const Text lowerName = FoldAsciiCase(name);
  bool placed = false;
  for (auto line = lines.begin(); line != lines.end();) {
    if (FoldAsciiCase(Trimmed(HeaderName(*line))) != lowerName) {
      ++line;
    } else if (!placed) {
      *line = name + ": " + value;
      placed = true;
      ++line;
    } else {
      line = lines.erase(line);
    }
  }
  if (!placed) lines.push_back(name + ": " + value);
}

}  // namespace

void RequestPolicy::Apply(HttpTransfer& transfer) const {
  // Empty when it cannot be requested: the backend then sends nothing.
  transfer.url = RequestUrl(transfer.url);
  transfer.verifyPeer = !settings_.trustSelfMadeCertificates;
  transfer.verifyHost = true;
  if (settings_.proxy.empty()) {
    transfer.proxyMode = HttpProxyMode::kSystem;
    transfer.proxyServer.clear();
  } else {
    transfer.proxyMode = HttpProxyMode::kServer;
    transfer.proxyServer = settings_.proxy;
  }
  transfer.decodeContent = true;
  transfer.timeouts = {kTimeoutMs, kTimeoutMs, kTimeoutMs};
  transfer.sharedCookies = cookies_.get();
  for (const auto& [name, value] : headers_) PutHeader(transfer.headerLines, name, value);
  if (authorization_) {
    // libcurl itself keeps the line from a host that a redirect leads to.
    if (!authority_.empty() && AuthorityOf(transfer.url) == authority_)
      PutHeader(transfer.headerLines, "Authorization", *authorization_);
  }
}

void RequestPolicy::Observe(const HttpTransferResult& result) const {
  if (result.certificateFailed) certificateFailed_.store(true);
}
