#include "platform/regex_match_collection.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

bool IsSpan(std::int32_t begin, std::int32_t end, std::size_t subjectSize) {
  return begin >= 0 && end >= begin && std::size_t(end) <= subjectSize;
}

}  // namespace

RegexMatchCollection::RegexMatchCollection(std::string_view subject, std::int32_t groupCount,
                                           std::vector<std::int32_t> spans)
    : groupCount_(groupCount < 0 ? 0 : groupCount),
      spans_(std::move(spans)),
      count_(static_cast<std::int32_t>(spans_.size() / (2 * (std::size_t(groupCount_) + 1)))),
      subjectSize_(subject.size()) {
  // What each match covers, groups included: look-around can put a group
  // outside its match, even over later matches, so the stretches may
  // overlap and come out of order.
  const std::size_t stride = 2 * (std::size_t(groupCount_) + 1);
  std::vector<std::pair<std::int32_t, std::int32_t>> covered;
  covered.reserve(std::size_t(count_));
  for (std::size_t at = 0; at + stride <= spans_.size(); at += stride) {
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = -1;
    for (std::size_t pair = 0; pair < stride; pair += 2) {
      const std::int32_t begin = spans_[at + pair];
      const std::int32_t end = spans_[at + pair + 1];
      if (!IsSpan(begin, end, subjectSize_)) continue;
      low = std::min(low, begin);
      high = std::max(high, end);
    }
    if (high >= 0) covered.emplace_back(low, high);
  }
  if (!std::is_sorted(covered.begin(), covered.end())) std::sort(covered.begin(), covered.end());
  // Overlapping and touching stretches become one run, so the copy is never
  // larger than the subject.
  std::size_t keptSize = 0;
  std::size_t runCount = 0;
  std::int32_t runEnd = -1;
  for (const auto& [begin, end] : covered) {
    if (runEnd >= 0 && begin <= runEnd) {
      if (end > runEnd) keptSize += std::size_t(end - runEnd);
    } else {
      keptSize += std::size_t(end - begin);
      ++runCount;
    }
    runEnd = std::max(runEnd, end);
  }
  kept_.reserve(keptSize);
  runs_.reserve(runCount);
  runEnd = -1;
  for (const auto& [begin, end] : covered) {
    if (runEnd >= 0 && begin <= runEnd) {
      if (end > runEnd)
        kept_.append(subject.substr(std::size_t(runEnd), std::size_t(end - runEnd)));
    } else {
      runs_.emplace_back(begin, static_cast<std::int32_t>(kept_.size()));
      kept_.append(subject.substr(std::size_t(begin), std::size_t(end - begin)));
    }
    runEnd = std::max(runEnd, end);
  }
}

std::optional<RegexMatch> RegexMatchCollection::Item(std::int32_t index) const {
  if (index < 0 || index >= count_) return std::nullopt;
  const std::size_t stride = 2 * (std::size_t(groupCount_) + 1);
  const std::int32_t* span = spans_.data() + std::size_t(index) * stride;
  RegexMatch match;
  match.value = Text(Cut(span[0], span[1]));
  match.firstIndex = span[0];
  match.length = static_cast<std::int32_t>(match.value.size());
  match.subMatches.reserve(std::size_t(groupCount_));
  for (std::int32_t group = 1; group <= groupCount_; ++group)
    match.subMatches.emplace_back(Cut(span[2 * group], span[2 * group + 1]));
  return match;
}

std::string_view RegexMatchCollection::Value(std::int32_t index) const {
  if (index < 0 || index >= count_) return {};
  const std::int32_t* span =
      spans_.data() + std::size_t(index) * 2 * (std::size_t(groupCount_) + 1);
  return Cut(span[0], span[1]);
}

std::int32_t RegexMatchCollection::FirstIndex(std::int32_t index) const {
  if (index < 0 || index >= count_) return -1;
  return spans_[std::size_t(index) * 2 * (std::size_t(groupCount_) + 1)];
}

std::string_view RegexMatchCollection::Cut(std::int32_t begin, std::int32_t end) const {
  // A group that took no part has no text.
  if (!IsSpan(begin, end, subjectSize_)) return {};
  auto run = std::upper_bound(
      runs_.begin(), runs_.end(), begin,
      [](std::int32_t position, const std::pair<std::int32_t, std::int32_t>& entry) {
        return position < entry.first;
      });
  if (run == runs_.begin()) return {};  // never: every span lies in a run
  --run;
  return std::string_view(kept_).substr(std::size_t(run->second + (begin - run->first)),
                                        std::size_t(end - begin));
}
