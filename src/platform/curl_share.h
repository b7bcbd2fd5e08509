#pragma once

#include <array>
#include <initializer_list>
#include <mutex>

#include <curl/curl.h>

// A libcurl share handle whose data (caches, cookies) transfers on many
// threads use at once, each kind behind a lock of its own. A null handle
// when libcurl could not make one; transfers then go without it.
class CurlShare {
 public:
  explicit CurlShare(std::initializer_list<curl_lock_data> shared) : handle_(curl_share_init()) {
    if (!handle_) return;
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &CurlShare::Lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock);
    for (curl_lock_data data : shared) curl_share_setopt(handle_, CURLSHOPT_SHARE, data);
  }
  ~CurlShare() {
    if (handle_) curl_share_cleanup(handle_);
  }
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;

  CURLSH* handle() const { return handle_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlShare*>(user)->locks_[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlShare*>(user)->locks_[data].unlock();
  }

  CURLSH* handle_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};
