#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_context.h"

// What the workers of one task's download share: the application, and the
// keys fetched so far. Made by the download driver for one call, alive until
// every work item of that call has run. Any thread.
class SegmentSession {
 public:
  explicit SegmentSession(AppContext& context) : context_(context) {}
  SegmentSession(const SegmentSession&) = delete;
  SegmentSession& operator=(const SegmentSession&) = delete;

  AppContext& context() { return context_; }

  // The 16-byte key at `uri`, fetched at most once per session (with the
  // retries of a segment) and kept in memory only; nothing when it could not
  // be fetched or is not 16 bytes long. Rows that need the same key while
  // it is on its way wait for that one request.
  std::optional<std::string> Key(const Text& uri);

 private:
  AppContext& context_;
  std::mutex keysMutex_;
  std::map<Text, std::optional<std::string>> keys_;
};
