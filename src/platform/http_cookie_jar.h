#pragma once

#include <memory>
#include <string>
#include <vector>

// The cookies of one task, kept in memory by libcurl's cookie engine: a
// transfer that names the jar sends the cookies that apply to its address
// and keeps those its responses set (redirects included), by the ordinary
// cookie rules (domain, path, secure, expiry). Its own DNS and TLS-session
// caches go with it. Many transfers may use one jar at once, from any
// thread; the jar must outlive them.
class HttpCookieJar {
 public:
  HttpCookieJar();
  ~HttpCookieJar();
  HttpCookieJar(const HttpCookieJar&) = delete;
  HttpCookieJar& operator=(const HttpCookieJar&) = delete;

  // Adds a session cookie for exactly `host` (a name or an address, an IPv6
  // one without brackets; not its subdomains), path "/", over http and
  // https, as if that host had set it. A name or value that holds a blank,
  // ";" or a control is not added: false.
  bool AddHostCookie(const std::string& host, const std::string& name, const std::string& value);

  // Every cookie held, one line each in libcurl's cookie-file form
  // (domain, subdomains, path, secure, expiry, name, value, by tabs).
  std::vector<std::string> Lines() const;

  // libcurl's share handle (CURLSH*) that transfers attach to.
  void* share() const;

 private:
  struct Share;
  std::unique_ptr<Share> share_;
};
