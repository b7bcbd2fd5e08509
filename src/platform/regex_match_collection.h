#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"

// One match of a search, cut out of the searched text.
struct RegexMatch {
  Text value;
  // Byte position of the match in the searched text, counted from 0.
  std::int32_t firstIndex = 0;
  // Byte length of value.
  std::int32_t length = 0;
  // One text per capture group, in group order; a group that took no part in
  // the match reads as empty text.
  std::vector<Text> subMatches;
};

// The matches of one search, in subject order. Immutable; any number of
// owners may share it and read it from any thread.
//
// It keeps its own copy of the bytes its matches and groups cover, not of
// the whole subject, so the subject may go away after the search; a search
// of a long text with few or short matches holds little.
class RegexMatchCollection {
 public:
  // `spans` holds, per match, 2 * (groupCount + 1) byte positions into
  // `subject`: begin and end of the whole match, then of each group; -1 for
  // a group that did not take part.
  RegexMatchCollection(std::string_view subject, std::int32_t groupCount,
                       std::vector<std::int32_t> spans);

  std::int32_t Count() const { return count_; }

  // Number of capture groups of the pattern, the same for every match.
  std::int32_t GroupCount() const { return groupCount_; }

  // Match number `index`, counted from 0; nothing when out of range.
  std::optional<RegexMatch> Item(std::int32_t index) const;

  // The text and the byte position of match number `index` (from 0) alone,
  // without copying its groups: empty text and -1 when out of range. The
  // view lives as long as the collection.
  std::string_view Value(std::int32_t index) const;
  std::int32_t FirstIndex(std::int32_t index) const;

 private:
  std::string_view Cut(std::int32_t begin, std::int32_t end) const;

  std::int32_t groupCount_;
  std::vector<std::int32_t> spans_;
  std::int32_t count_;
  std::size_t subjectSize_;
  // The covered bytes, run after run, and where each run starts: (position
  // in the subject, position in kept_), in subject order. Every span lies in
  // one run.
  Text kept_;
  std::vector<std::pair<std::int32_t, std::int32_t>> runs_;
};
