#pragma once

#include <optional>
#include <string>

#include <curl/curl.h>

// One address held by libcurl's URL parser, for the routines of this module
// that read or resolve addresses. Owns its handle; one thread at a time.
class UrlHandle {
 public:
  UrlHandle() : handle_(curl_url()) {}
  ~UrlHandle() { curl_url_cleanup(handle_); }
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;

  // Parses `url` (absolute, or relative to the address held) with libcurl's
  // flags; false, leaving the address held as it was, when it is refused.
  bool Set(const std::string& url, unsigned int flags) {
    return handle_ && curl_url_set(handle_, CURLUPART_URL, url.c_str(), flags) == CURLUE_OK;
  }
  bool SetPart(CURLUPart part, const std::string& value) {
    return handle_ && curl_url_set(handle_, part, value.c_str(), 0) == CURLUE_OK;
  }
  // A part of the address held; nothing when it has none.
  std::optional<std::string> Get(CURLUPart part) const {
    char* value = nullptr;
    if (!handle_ || curl_url_get(handle_, part, &value, 0) != CURLUE_OK || !value)
      return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
  }

 private:
  CURLU* handle_;
};
