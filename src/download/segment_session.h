#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "http/request_policy.h"

// What the workers of one task's download share: the application, and the
// keys fetched so far. Made by the download driver for one call, alive until
// every work item of that call has run. Any thread.
class SegmentSession {
 public:
  // Takes the request policy of the task taken up last (task-runner thread).
  explicit SegmentSession(AppContext& context)
      : context_(context), policy_(context.shared.requestPolicy) {}
  SegmentSession(const SegmentSession&) = delete;
  SegmentSession& operator=(const SegmentSession&) = delete;

  AppContext& context() { return context_; }
  // The policy of the task's requests; null when the task has none.
  const HttpTransferPolicy* policy() const { return policy_.get(); }

  // The 16-byte key at `uri`, fetched at most once per session (with the
  // retries of a segment) and kept in memory only; nothing when it could not
  // be fetched or is not 16 bytes long. Rows that need the same key while
  // it is on its way wait for that one request.
  std::optional<std::string> Key(const Text& uri);

 private:
  AppContext& context_;
  const std::shared_ptr<RequestPolicy> policy_;
  std::mutex keysMutex_;
  std::map<Text, std::optional<std::string>> keys_;
};
