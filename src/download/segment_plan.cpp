/*
 * Builds and queries a task's download plan. KeyIndex and InitIndex store each distinct key or
 * init section once, so segments refer to them by index. The Has* checks each scan the segments or
 * keys once. SegmentIdentity folds a row's segment into one tab-separated text: the address, plus
 * whatever range, key method and URI, IV, init section and audio track the playlist gave.
 */
#include "download/segment_plan.h"

#include <algorithm>

namespace {

// Returns the index of an equal entry and appends the value only when none matches. With entries
// {A, B}, looking up A gives 0 and the vector stays the same; looking up C appends it and gives 2.
template <typename T>
int IndexOf(std::vector<T>& entries, const T& value) {
  // Playlists change key or init section only a few times, and a change
  // usually repeats the latest: look from the back.
  for (size_t i = entries.size(); i-- > 0;)
    if (entries[i] == value) return static_cast<int>(i);
  entries.push_back(value);
  return static_cast<int>(entries.size() - 1);
}

// Writes length then offset, so 500 bytes from offset 1000 gives "500@1000"; no range gives empty
// text.
Text RangeText(const std::optional<SegmentRange>& range) {
  return range ? DecimalText(range->length) + "@" + DecimalText(range->offset) : Text();
}

}  // namespace

int SegmentPlan::KeyIndex(const PlannedKey& key) { return IndexOf(keys, key); }
int SegmentPlan::InitIndex(const PlannedInit& init) { return IndexOf(inits, init); }

bool SegmentPlan::HasSeparateAudio() const {
  return std::any_of(segments.begin(), segments.end(),
                     [](const PlannedSegment& s) { return s.track == SegmentTrack::kAudio; });
}

// Periods are numbered from 0, so a value above 0 exists only when some track has a second run.
bool SegmentPlan::HasPeriods() const {
  return std::any_of(segments.begin(), segments.end(),
                     [](const PlannedSegment& s) { return s.period > 0; });
}

bool SegmentPlan::HasGaps() const {
  return std::any_of(segments.begin(), segments.end(),
                     [](const PlannedSegment& s) { return s.gap; });
}

bool SegmentPlan::HasUnsupportedKey() const {
  return std::any_of(keys.begin(), keys.end(),
                     [](const PlannedKey& k) { return k.method != kAes128; });
}

// A plain segment's identity is just its address. Each detail the playlist gave adds one tab-led
// field, so a change to any of them changes the text.
Text SegmentIdentity(const SegmentPlan& plan, int row) {
  const PlannedSegment& segment = plan.segments[static_cast<size_t>(row)];
  Text identity = segment.address;
  Text more;
  if (segment.range) more += "\trange " + RangeText(segment.range);
  if (segment.key >= 0) {
    static constexpr char kHex[] = "0123456789abcdef";
    more += "\tkey " + plan.keys[static_cast<size_t>(segment.key)].method + " " +
            plan.keys[static_cast<size_t>(segment.key)].uri + " ";
    // Writes the 16 IV bytes as 32 lowercase hex digits, high nibble first: byte 0x3A becomes
    // "3a".
    for (char c : segment.iv) {
      more.push_back(kHex[(static_cast<unsigned char>(c) >> 4) & 0xF]);
      more.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
    }
  }
  if (segment.init >= 0) {
    const PlannedInit& init = plan.inits[static_cast<size_t>(segment.init)];
    more += "\tinit " + RangeText(init.range) + " " + init.uri;
  }
  if (segment.track == SegmentTrack::kAudio) more += "\taudio";
  return identity + more;
}
