#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text.h"

// What a playlist says about one segment beyond its address, kept in hidden
// cells of the segment's download-list row so that the list stays the one
// store of a task's segments. Rows made from plain pattern matches have all
// cells empty: the whole resource, in the clear, without an init section,
// in the main track.

// A part of a resource: `length` bytes from `offset`.
struct SegmentRange {
  std::int64_t length = 0;
  std::int64_t offset = 0;
  bool operator==(const SegmentRange&) const = default;
};

// The encryption of a segment. An empty method: in the clear.
struct SegmentKey {
  Text method;     // "AES-128", or the playlist's word for what we cannot decrypt
  Text uri;        // resolved address of the key
  std::string iv;  // 16 bytes for AES-128
  bool operator==(const SegmentKey&) const = default;
};
inline const Text kAes128 = "AES-128";

// The initialisation section (fMP4 header) a segment needs in front of it.
struct SegmentInit {
  Text uri;  // resolved address
  std::optional<SegmentRange> range;
  bool operator==(const SegmentInit&) const = default;
};

// The track a row belongs to: the main one (video, or all streams), or the
// separate audio rendition, which is merged into a file of its own.
inline const Text kAudioTrack = "audio";

// Cell texts and back. A cell that does not parse reads as its empty value,
// except the key cell, which reads as a method that cannot be decrypted, so
// that a damaged cell never passes for clear media.
Text RangeCell(const std::optional<SegmentRange>& range);  // "length@offset"
std::optional<SegmentRange> ParseRangeCell(const Text& cell);
Text KeyCell(const SegmentKey& key);  // "METHOD IVHEX URI"
SegmentKey ParseKeyCell(const Text& cell);
Text InitCell(const std::optional<SegmentInit>& init);  // "length@offset URI" or "- URI"
std::optional<SegmentInit> ParseInitCell(const Text& cell);
