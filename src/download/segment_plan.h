#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text.h"

// What a task downloads, as the playlist analysis found it: one planned
// segment per download-list row (row i is segments[i]), with everything the
// playlist says about it, and the keys and init sections the segments share,
// once each. Made on the task-runner thread, then read by the pool's workers
// and the merge; a recording adds to it while the workers read, and then
// only through its SegmentSession's lock.

// A part of a resource: `length` bytes from `offset`.
struct SegmentRange {
  std::int64_t length = 0;
  std::int64_t offset = 0;
  bool operator==(const SegmentRange&) const = default;
};

// The method of the one encryption the program decrypts.
inline const Text kAes128 = "AES-128";

// A key as the playlist names it. `method` is "AES-128" for a key we can
// use; anything else is the playlist's word for one we cannot (with
// "/" and its key format when that is what makes it unusable).
struct PlannedKey {
  Text method;
  Text uri;  // resolved address
  bool operator==(const PlannedKey&) const = default;
};

// An initialisation section (fMP4 header) that segments need in front of
// them.
struct PlannedInit {
  Text uri;  // resolved address
  std::optional<SegmentRange> range;
  bool operator==(const PlannedInit&) const = default;
};

// The main track (video, or all streams) or the separate audio rendition,
// which is joined into a piece of its own.
enum class SegmentTrack : std::uint8_t { kMain, kAudio };

struct PlannedSegment {
  Text address;        // resolved; what the download list shows
  double seconds = 0;  // the playlist's EXTINF duration; 0 for a pattern match
  std::optional<SegmentRange> range;
  int key = -1;   // index into SegmentPlan::keys; -1: in the clear
  int init = -1;  // index into SegmentPlan::inits; -1: none
  // Runs of a track's segments between which timestamps may jump (a
  // discontinuity, another init section): numbered from 0 in playlist order.
  int period = 0;
  SegmentTrack track = SegmentTrack::kMain;
  bool gap = false;           // listed as missing: never requested, not merged
  std::array<char, 16> iv{};  // the AES-128 IV; unused in the clear
};

struct SegmentPlan {
  std::vector<PlannedSegment> segments;
  std::vector<PlannedKey> keys;
  std::vector<PlannedInit> inits;

  // Index of this key (or init section), added when new.
  int KeyIndex(const PlannedKey& key);
  int InitIndex(const PlannedInit& init);

  bool HasSeparateAudio() const;
  // More than one period in any track: the pieces are joined one period at
  // a time and put one after another by the transcoder.
  bool HasPeriods() const;
  bool HasGaps() const;
  // A segment whose key the program cannot decrypt.
  bool HasUnsupportedKey() const;
};

// What a row's segment file stands for across runs: the address and, when
// the playlist said more, the byte range, key, IV, init section and track.
// A file kept from an earlier run is used only when this is unchanged.
Text SegmentIdentity(const SegmentPlan& plan, int row);
