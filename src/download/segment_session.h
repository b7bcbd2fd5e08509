#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "download/segment_plan.h"

// What the workers of one task's download share: the application, the
// task's plan, and the keys and init sections fetched so far. Made by the
// download driver for one call, alive until every work item of that call
// has run. Any thread.
class SegmentSession {
 public:
  SegmentSession(AppContext& context, std::shared_ptr<const SegmentPlan> plan);
  SegmentSession(const SegmentSession&) = delete;
  SegmentSession& operator=(const SegmentSession&) = delete;

  AppContext& context() { return context_; }
  const SegmentPlan& plan() const { return *plan_; }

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
  std::shared_ptr<const SegmentPlan> plan_;
  std::mutex mutex_;
  std::condition_variable fetched_;
  std::vector<Once> keys_;
  std::vector<Once> inits_;
};
