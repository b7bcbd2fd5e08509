#include "platform/http_cookie_jar.h"

#include "platform/curl_share.h"

struct HttpCookieJar::Share {
  // libcurl's global state lives as long as the share handle: made before
  // it, cleaned up after it.
  struct GlobalState {
    GlobalState() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~GlobalState() { curl_global_cleanup(); }
  } global;
  CurlShare cache{CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION};
  CURLSH* handle() const { return cache.handle(); }
};

namespace {

// An easy handle attached to the share for the jar's own reads and writes.
class JarHandle {
 public:
  explicit JarHandle(CURLSH* share) : easy_(curl_easy_init()) {
    if (easy_) curl_easy_setopt(easy_, CURLOPT_SHARE, share);
  }
  ~JarHandle() {
    if (easy_) curl_easy_cleanup(easy_);
  }
  JarHandle(const JarHandle&) = delete;
  JarHandle& operator=(const JarHandle&) = delete;
  CURL* get() const { return easy_; }

 private:
  CURL* easy_;
};

bool IsCookieText(const std::string& text, bool isName) {
  if (isName && text.empty()) return false;
  for (const unsigned char c : text)
    if (c <= ' ' || c == ';' || c == 0x7F || (isName && c == '=')) return false;
  return true;
}

}  // namespace

HttpCookieJar::HttpCookieJar() : share_(std::make_unique<Share>()) {}

HttpCookieJar::~HttpCookieJar() = default;

void* HttpCookieJar::share() const { return share_->handle(); }

bool HttpCookieJar::AddHostCookie(const std::string& host, const std::string& name,
                                  const std::string& value) {
  if (!share_->handle() || host.empty() || !IsCookieText(host, true) || !IsCookieText(name, true) ||
      !IsCookieText(value, false))
    return false;
  JarHandle easy(share_->handle());
  if (!easy.get()) return false;
  const std::string line = host + "\tFALSE\t/\tFALSE\t0\t" + name + "\t" + value;
  return curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

std::vector<std::string> HttpCookieJar::Lines() const {
  std::vector<std::string> lines;
  if (!share_->handle()) return lines;
  JarHandle easy(share_->handle());
  curl_slist* cookies = nullptr;
  if (easy.get() && curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
    for (curl_slist* item = cookies; item; item = item->next) lines.push_back(item->data);
    curl_slist_free_all(cookies);
  }
  return lines;
}
