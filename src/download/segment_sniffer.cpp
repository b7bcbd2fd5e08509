#include "download/segment_sniffer.h"

#include <array>
#include <cstdint>

namespace {

using Verdict = SegmentSniff::Verdict;

constexpr size_t kTsPacket = 188;
constexpr unsigned char kTsSync = 0x47;

unsigned char At(std::string_view bytes, size_t i) { return static_cast<unsigned char>(bytes[i]); }

// Not enough bytes to tell: wait for more, or give up when there are none.
Verdict Short(bool complete) { return complete ? Verdict::kNotMedia : Verdict::kNeedMore; }

// A transport stream starting at `start`: three sync bytes a packet apart,
// or, in a body too short for three packets, whole packets all in sync.
Verdict TransportStreamAt(std::string_view head, size_t start, bool complete) {
  if (start >= head.size() || At(head, start) != kTsSync) return Verdict::kNotMedia;
  const size_t available = head.size() - start;
  if (available > 2 * kTsPacket) {
    return At(head, start + kTsPacket) == kTsSync && At(head, start + 2 * kTsPacket) == kTsSync
               ? Verdict::kMedia
               : Verdict::kNotMedia;
  }
  if (!complete) return Verdict::kNeedMore;
  if (available < kTsPacket || available % kTsPacket != 0) return Verdict::kNotMedia;
  for (size_t p = start + kTsPacket; p < head.size(); p += kTsPacket)
    if (At(head, p) != kTsSync) return Verdict::kNotMedia;
  return Verdict::kMedia;
}

// The box types an MP4 file or an fMP4 segment begins with.
constexpr std::array<std::string_view, 12> kLeadingBoxes{
    "ftyp", "styp", "sidx", "moof", "moov", "emsg", "prft", "free", "skip", "mdat", "uuid", "ssix"};

Verdict Mp4Boxes(std::string_view head, bool complete) {
  if (head.size() < 8) return Short(complete);
  const std::uint32_t size = (std::uint32_t{At(head, 0)} << 24) |
                             (std::uint32_t{At(head, 1)} << 16) |
                             (std::uint32_t{At(head, 2)} << 8) | At(head, 3);
  // 0: to the end of the file; 1: a 64-bit size follows.
  if (size != 0 && size != 1 && size < 8) return Verdict::kNotMedia;
  const std::string_view type = head.substr(4, 4);
  for (std::string_view known : kLeadingBoxes)
    if (type == known) return Verdict::kMedia;
  return Verdict::kNotMedia;
}

// An audio frame at `start`: MPEG audio (ADTS/AAC among it, whose frame
// length lets the next frame's sync be checked) or AC-3.
Verdict AudioFrameAt(std::string_view head, size_t start, bool complete) {
  if (head.size() < start + 7) return Short(complete);
  const unsigned char b0 = At(head, start), b1 = At(head, start + 1), b2 = At(head, start + 2);
  if (b0 == 0x0B && b1 == 0x77) return Verdict::kMedia;
  if (b0 != 0xFF || (b1 & 0xE0) != 0xE0) return Verdict::kNotMedia;
  const bool adts = (b1 & 0xF6) == 0xF0;  // MPEG-2/4, layer 0
  if (!adts) {
    // MPEG-1/2/2.5 audio: a version, a layer, a bit rate and a sample rate
    // that exist.
    const int version = (b1 >> 3) & 3, layer = (b1 >> 1) & 3;
    const int bitrate = b2 >> 4, sampleRate = (b2 >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 15 && sampleRate != 3 ? Verdict::kMedia
                                                                          : Verdict::kNotMedia;
  }
  if (((b2 >> 2) & 0x0F) > 12) return Verdict::kNotMedia;  // no such sample rate
  const size_t length = (size_t{At(head, start + 3) & 0x03u} << 11) |
                        (size_t{At(head, start + 4)} << 3) | (At(head, start + 5) >> 5);
  if (length < 7) return Verdict::kNotMedia;
  const size_t next = start + length;
  if (head.size() == next && complete) return Verdict::kMedia;  // a single frame
  if (head.size() < next + 2) return Short(complete);
  return At(head, next) == 0xFF && (At(head, next + 1) & 0xF6) == 0xF0 ? Verdict::kMedia
                                                                       : Verdict::kNotMedia;
}

// Audio behind an ID3 tag (the timestamp of HLS packed audio), possibly
// more than one.
Verdict Id3TaggedAudio(std::string_view head, bool complete) {
  size_t start = 0;
  for (int tags = 0; tags < 4; ++tags) {
    if (head.size() < start + 3) return Short(complete);
    if (head.substr(start, 3) != "ID3")
      return tags == 0 ? Verdict::kNotMedia : AudioFrameAt(head, start, complete);
    if (head.size() < start + 10) return Short(complete);
    size_t size = 0;
    for (size_t i = start + 6; i < start + 10; ++i) {
      if (At(head, i) & 0x80) return Verdict::kNotMedia;  // not a synchsafe integer
      size = (size << 7) | At(head, i);
    }
    const bool footer = (At(head, start + 5) & 0x10) != 0;
    start += 10 + size + (footer ? 10 : 0);
  }
  return Verdict::kNotMedia;
}

Verdict WebVtt(std::string_view head, bool complete) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  constexpr std::string_view kMagic = "WEBVTT";
  if (head.size() <= kMagic.size()) {
    if (!kMagic.starts_with(head)) return Verdict::kNotMedia;
    return head == kMagic && complete ? Verdict::kMedia : Short(complete);
  }
  if (!head.starts_with(kMagic)) return Verdict::kNotMedia;
  const char after = head[kMagic.size()];
  return after == ' ' || after == '\t' || after == '\r' || after == '\n' ? Verdict::kMedia
                                                                         : Verdict::kNotMedia;
}

// The length of the image header the body starts with; 0 when none.
size_t ImageHeaderLength(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1A\n")) return 8;
  if (head.starts_with("\xFF\xD8\xFF")) return 3;
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return 6;
  if (head.starts_with("BM")) return 2;
  return 0;
}

// A transport stream hidden behind an image: found at its first sync byte
// with two more a packet and two packets on.
SegmentSniff ImageWrappedTransportStream(std::string_view head, bool complete) {
  const size_t header = ImageHeaderLength(head);
  if (header == 0) return {Verdict::kNotMedia, 0};
  for (size_t k = header; k < head.size(); ++k) {
    if (At(head, k) != kTsSync) continue;
    const Verdict verdict = TransportStreamAt(head, k, complete);
    if (verdict == Verdict::kMedia) return {Verdict::kMedia, k};
    if (verdict == Verdict::kNeedMore) return {Verdict::kNeedMore, 0};
  }
  return {complete ? Verdict::kNotMedia : Verdict::kNeedMore, 0};
}

}  // namespace

SegmentSniff SniffSegment(std::string_view head, bool complete) {
  bool undecided = false;
  for (const Verdict verdict :
       {TransportStreamAt(head, 0, complete), Mp4Boxes(head, complete),
        AudioFrameAt(head, 0, complete), Id3TaggedAudio(head, complete), WebVtt(head, complete)}) {
    if (verdict == Verdict::kMedia) return {Verdict::kMedia, 0};
    undecided = undecided || verdict == Verdict::kNeedMore;
  }
  // An image header: the data after it decides.
  const SegmentSniff wrapped = ImageWrappedTransportStream(head, complete);
  if (wrapped.verdict == Verdict::kMedia) return wrapped;
  undecided = undecided || wrapped.verdict == Verdict::kNeedMore;
  return {undecided && !complete ? Verdict::kNeedMore : Verdict::kNotMedia, 0};
}

std::optional<std::string_view> SniffedBody::Decide(bool complete) {
  const SegmentSniff sniff = SniffSegment(head_, complete || head_.size() >= kSniffBytes);
  switch (sniff.verdict) {
    case Verdict::kMedia:
      state_ = State::kMedia;
      return std::string_view(head_).substr(sniff.mediaStart);
    case Verdict::kNotMedia:
      state_ = State::kRefused;
      head_.clear();
      return std::nullopt;
    case Verdict::kNeedMore:
      break;
  }
  return std::string_view();
}

std::optional<std::string_view> SniffedBody::Take(std::string_view bytes) {
  switch (state_) {
    case State::kMedia:
      head_.clear();
      return bytes;
    case State::kRefused:
      return std::nullopt;
    case State::kSniffing:
      break;
  }
  head_.append(bytes);
  return Decide(false);
}

std::optional<std::string_view> SniffedBody::End() {
  if (state_ == State::kSniffing) return Decide(true);
  if (state_ == State::kRefused) return std::nullopt;
  return std::string_view();
}
