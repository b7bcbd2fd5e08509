#include "download/segment_session.h"

#include "download/segment_directory.h"
#include "download/segment_fetcher.h"

SegmentSession::SegmentSession(AppContext& context, std::shared_ptr<const SegmentPlan> plan)
    : context_(context),
      plan_(std::move(plan)),
      keys_(plan_->keys.size()),
      inits_(plan_->inits.size()) {}

template <typename Fetch>
std::optional<std::string> SegmentSession::FetchOnce(Once& once, Fetch fetch) {
  std::unique_lock lock(mutex_);
  fetched_.wait(lock, [&] { return once.state != Once::State::kFetching; });
  if (once.state == Once::State::kDone) return once.value;
  once.state = Once::State::kFetching;
  lock.unlock();
  std::optional<std::string> value = fetch();
  lock.lock();
  once.value = value;
  once.state = Once::State::kDone;
  fetched_.notify_all();
  return value;
}

std::optional<std::string> SegmentSession::Key(int index) {
  if (index < 0 || static_cast<size_t>(index) >= keys_.size()) return std::nullopt;
  const Text& uri = plan_->keys[static_cast<size_t>(index)].uri;
  return FetchOnce(keys_[static_cast<size_t>(index)], [&]() -> std::optional<std::string> {
    std::optional<std::string> key = FetchBytes(context_, uri, kKeyBytes + 1);
    if (key && key->size() != kKeyBytes) key.reset();
    return key;
  });
}

bool SegmentSession::Init(int index) {
  if (index < 0 || static_cast<size_t>(index) >= inits_.size()) return false;
  const PlannedInit& init = plan_->inits[static_cast<size_t>(index)];
  return FetchOnce(inits_[static_cast<size_t>(index)],
                   [&]() -> std::optional<std::string> {
                     const Text path = context_.TempDirectory() + InitSectionFileName(index);
                     if (!FetchToFile(context_, init.uri, init.range, std::nullopt, path))
                       return std::nullopt;
                     return std::string();
                   })
      .has_value();
}
