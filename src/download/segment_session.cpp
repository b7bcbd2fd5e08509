#include "download/segment_session.h"

#include "download/segment_fetcher.h"

std::optional<std::string> SegmentSession::Key(const Text& uri) {
  // Held across the request: keys are few, and every row that needs this key
  // would otherwise ask for it at the same moment.
  std::lock_guard lock(keysMutex_);
  auto found = keys_.find(uri);
  if (found != keys_.end()) return found->second;
  std::optional<std::string> key = FetchBytes(context_, policy(), uri, kKeyBytes + 1);
  if (key && key->size() != kKeyBytes) key.reset();
  keys_.emplace(uri, key);
  return key;
}
