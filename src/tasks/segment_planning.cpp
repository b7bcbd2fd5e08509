#include "tasks/segment_planning.h"

#include <algorithm>

#include "http/resolve_address.h"

namespace {

// Index of the plan's key for a segment; -1 in the clear. A key that we
// cannot use keeps the playlist's word for its method, never the word of
// one we decrypt.
int PlanKey(SegmentPlan& plan, const HlsPlaylist& playlist, const HlsSegment& segment,
            const Text& base, bool& unusable) {
  const HlsKey key = HlsKeyOf(playlist, segment);
  switch (EncryptionOf(key)) {
    case HlsEncryption::kNone:
      return -1;
    case HlsEncryption::kAes128: {
      const Text uri = ResolveSegmentAddress(base, Text(key.uri));
      if (uri.empty()) unusable = true;
      return plan.KeyIndex({kAes128, uri});
    }
    case HlsEncryption::kUnsupported:
      break;
  }
  Text method = key.method.empty() ? Text("?") : Text(key.method);
  if (method == kAes128) method += "/" + (key.keyFormat.empty() ? Text("?") : Text(key.keyFormat));
  return plan.KeyIndex({method, ResolveSegmentAddress(base, Text(key.uri))});
}

int PlanInit(SegmentPlan& plan, const HlsPlaylist& playlist, const HlsSegment& segment,
             const Text& base, bool& unusable) {
  const HlsMap* map = HlsMapOf(playlist, segment);
  if (!map) return -1;
  PlannedInit init{ResolveSegmentAddress(base, Text(map->uri)), std::nullopt};
  if (init.uri.empty()) unusable = true;
  if (map->range) init.range = SegmentRange{map->range->length, map->range->offset};
  return plan.InitIndex(init);
}

// The last segment of the track already in the plan; null when none.
const PlannedSegment* LastOfTrack(const SegmentPlan& plan, SegmentTrack track) {
  for (auto it = plan.segments.rbegin(); it != plan.segments.rend(); ++it)
    if (it->track == track) return &*it;
  return nullptr;
}

// The address of a match. A match that begins with "//" right after
// "https:" in the text is an https address written out, whose "https:" the
// pattern left behind: it keeps its scheme. Every other match is resolved
// against the playlist (a "//" match takes the playlist's scheme).
Text MatchAddress(std::string_view text, std::int32_t position, const Text& match,
                  const Text& base) {
  constexpr std::string_view kHttps = "https:";
  const auto size = static_cast<std::int32_t>(kHttps.size());
  if (match.starts_with("//") && position >= size &&
      FoldAsciiCase(text.substr(position - size, size)) == kHttps)
    return Text(kHttps) + match;
  return ResolveSegmentAddress(base, match);
}

}  // namespace

PlannedRows PlanHlsSegments(SegmentPlan& plan, const HlsPlaylist& playlist, const Text& base,
                            RegexObject& pattern, SegmentTrack track) {
  PlannedRows result;
  const PlannedSegment* previous = LastOfTrack(plan, track);
  int period = previous ? previous->period : 0;
  std::uint32_t previousDiscontinuity = 0;
  bool first = previous == nullptr;
  int previousInit = previous ? previous->init : -1;
  for (const HlsSegment& segment : playlist.segments) {
    Text address = ResolveSegmentAddress(base, Text(HlsUriOf(playlist, segment)));
    if (address.empty() || pattern.Execute(address) == 0) continue;
    PlannedSegment planned;
    planned.address = std::move(address);
    planned.seconds = segment.duration;
    if (std::optional<HlsByteRange> range = HlsRangeOf(playlist, segment))
      planned.range = SegmentRange{range->length, range->offset};
    planned.key = PlanKey(plan, playlist, segment, base, result.unusableResource);
    if (planned.key >= 0 && plan.keys[static_cast<size_t>(planned.key)].method == kAes128) {
      const std::string iv = KeyIvOf(playlist, segment);
      std::copy_n(iv.begin(), std::min(iv.size(), planned.iv.size()), planned.iv.begin());
    }
    planned.init = PlanInit(plan, playlist, segment, base, result.unusableResource);
    planned.track = track;
    planned.gap = segment.gap != 0;
    if (!first && (segment.discontinuity != previousDiscontinuity || planned.init != previousInit))
      ++period;
    planned.period = period;
    first = false;
    previousDiscontinuity = segment.discontinuity;
    previousInit = planned.init;
    plan.segments.push_back(std::move(planned));
    ++result.rows;
  }
  return result;
}

PlannedRows PlanPatternMatches(SegmentPlan& plan, std::string_view text,
                               const HlsPlaylist& playlist, const Text& base,
                               RegexObject& pattern) {
  PlannedRows result;
  const int matches = pattern.Execute(text);
  plan.segments.reserve(plan.segments.size() + static_cast<size_t>(std::max(0, matches)));
  for (int i = 1; i <= matches; ++i) {
    const std::int32_t position = pattern.GetMatchPosition(i);
    if (playlist.isHls && position >= 0 &&
        InResourceTagLine(playlist, static_cast<size_t>(position)))
      continue;
    PlannedSegment planned;
    planned.address = MatchAddress(text, position, pattern.GetMatch(i), base);
    plan.segments.push_back(std::move(planned));
    ++result.rows;
  }
  return result;
}
