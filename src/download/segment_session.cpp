/*
 * Lets the pool's workers share one task's plan and the keys and init sections its segments need.
 * Every read or change of the plan goes through mutex_. Each key or init section is fetched
 * through FetchOnce: the first worker to ask makes the request outside the lock, and later askers
 * wait on fetched_ for its result. Key keeps the fetched bytes in its Once slot, while Init keeps
 * only whether its file was written.
 */
#include "download/segment_session.h"

#include <algorithm>

#include "download/segment_directory.h"
#include "download/segment_fetcher.h"

// keys_ and inits_ are sized from plan_, not from the moved-from parameter. This relies on plan_
// being declared before them. They start with one slot per key and init section already in the
// plan.
SegmentSession::SegmentSession(AppContext& context, std::shared_ptr<SegmentPlan> plan)
    : context_(context),
      plan_(std::move(plan)),
      policy_(context.shared.requestPolicy),
      keys_(plan_->keys.size()),
      inits_(plan_->inits.size()) {}

// Returns a copy so the worker can keep using its segment after unlocking, while Grow may append
// to segments and reallocate the vector.
PlannedSegment SegmentSession::Segment(int row) const {
  std::lock_guard lock(mutex_);
  return plan_->segments[static_cast<size_t>(row)];
}

PlannedKey SegmentSession::KeyAt(int index) const {
  std::lock_guard lock(mutex_);
  return plan_->keys[static_cast<size_t>(index)];
}

// The max keeps the slot counts from ever shrinking. Because change only appends, the new slots
// line up with the new keys and init sections.
void SegmentSession::Grow(const std::function<void(SegmentPlan&)>& change) {
  std::lock_guard lock(mutex_);
  change(*plan_);
  keys_.resize(std::max(keys_.size(), plan_->keys.size()));
  inits_.resize(std::max(inits_.size(), plan_->inits.size()));
}

// A stored failure (nullopt) is returned like a success, so a resource whose fetch failed is not
// asked for again in this session.
template <typename Fetch>
std::optional<std::string> SegmentSession::FetchOnce(Once& once, Fetch fetch) {
  std::unique_lock lock(mutex_);
  fetched_.wait(lock, [&] { return once.state != Once::State::kFetching; });
  if (once.state == Once::State::kDone) return once.value;
  once.state = Once::State::kFetching;
  // Fetching without the lock lets other rows and resources proceed. The Once reference stays
  // valid because growing a deque never moves its entries.
  lock.unlock();
  std::optional<std::string> value = fetch();
  lock.lock();
  once.value = value;
  once.state = Once::State::kDone;
  // Every waiter wakes, re-checks the state and returns the value stored here.
  fetched_.notify_all();
  return value;
}

std::optional<std::string> SegmentSession::Key(int index) {
  Text uri;
  Once* once = nullptr;
  {
    std::lock_guard lock(mutex_);
    // An index beyond the slots gives nothing without any request.
    if (index < 0 || static_cast<size_t>(index) >= keys_.size()) return std::nullopt;
    uri = plan_->keys[static_cast<size_t>(index)].uri;
    once = &keys_[static_cast<size_t>(index)];
  }
  return FetchOnce(*once, [&]() -> std::optional<std::string> {
    // Asks for at most 17 bytes so that longer bodies are caught. FetchBytes gives nothing for 18
    // bytes or more, and this check drops 17 and anything under 16.
    std::optional<std::string> key = FetchBytes(context_, policy(), uri, kKeyBytes + 1);
    if (key && key->size() != kKeyBytes) key.reset();
    return key;
  });
}

// Nothing but success is kept in memory: an empty string marks the file as written, and has_value
// turns the shared result into true or false.
bool SegmentSession::Init(int index) {
  PlannedInit init;
  Once* once = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= inits_.size()) return false;
    init = plan_->inits[static_cast<size_t>(index)];
    once = &inits_[static_cast<size_t>(index)];
  }
  return FetchOnce(*once,
                   [&]() -> std::optional<std::string> {
                     const Text path = context_.TempDirectory() + InitSectionFileName(index);
                     if (!FetchToFile(context_, policy(), init.uri, init.range, std::nullopt, path))
                       return std::nullopt;
                     return std::string();
                   })
      .has_value();
}
