#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "download/segment_plan.h"
#include "http/request_policy.h"

// What the workers of one task's download share: the application, the
// task's plan, and the keys and init sections fetched so far. Made by the
// download driver for one call, alive until every work item of that call
// has run. Any thread.
//
// The plan of a recording grows while the workers fetch its rows: it is
// read and grown only under the session's lock, and a worker works on its
// own copy of its row's segment.
class SegmentSession {
 public:
  // Takes the request policy of the task taken up last (task-runner thread).
  SegmentSession(AppContext& context, std::shared_ptr<SegmentPlan> plan);
  SegmentSession(const SegmentSession&) = delete;
  SegmentSession& operator=(const SegmentSession&) = delete;

  AppContext& context() { return context_; }
  // The policy of the task's requests; null when the task has none.
  const HttpTransferPolicy* policy() const { return policy_.get(); }

  // Copies of the plan's segment of a row and of a key.
  PlannedSegment Segment(int row) const;
  PlannedKey KeyAt(int index) const;

  // Changes the plan under the lock (appending rows, keys and init
  // sections; never removing or reordering them) and makes room for the
  // keys and init sections it added.
  void Grow(const std::function<void(SegmentPlan&)>& change);

  // The 16 bytes of the plan's key `index`, fetched at most once per
  // session (with the retries of a segment) and kept in memory only;
  // nothing when it could not be fetched or is not 16 bytes long.
  std::optional<std::string> Key(int index);

  // Fetches the plan's init section `index` into its file in the segment
  // directory, at most once per session; true when the file is there.
  bool Init(int index);

 private:
  // One resource that many rows need: the first row to ask fetches it,
  // without holding the lock, and the others wait for that one request.
  struct Once {
    enum class State { kNotYet, kFetching, kDone } state = State::kNotYet;
    std::optional<std::string> value;
  };
  template <typename Fetch>
  std::optional<std::string> FetchOnce(Once& once, Fetch fetch);

  AppContext& context_;
  std::shared_ptr<SegmentPlan> plan_;
  const std::shared_ptr<RequestPolicy> policy_;
  mutable std::mutex mutex_;
  std::condition_variable fetched_;
  // Deques: growing them leaves every entry where it is, and a waiting
  // worker holds a reference to its entry.
  std::deque<Once> keys_;
  std::deque<Once> inits_;
};
