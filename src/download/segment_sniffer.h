#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Whether the body of a segment is media, judged by its first bytes: an
// MPEG transport stream (a 0x47 sync byte every 188 bytes), MP4 boxes
// (fMP4 fragments, a whole MP4), an audio elementary stream (ADTS/AAC or
// other MPEG audio frames, AC-3), the same behind an ID3 tag (HLS packed
// audio), or a WebVTT text. Anything else, an HTML error page, a JSON
// answer or an empty body, is not. A transport stream behind an image
// header (PNG, JPEG, GIF, BMP) and padding is media that starts at its
// first sync byte that two more follow 188 and 376 bytes on.
//
// Pure; any thread.

struct SegmentSniff {
  enum class Verdict {
    kMedia,     // the segment is media from `mediaStart` on
    kNotMedia,  // it is not, whatever follows
    kNeedMore,  // the bytes so far do not tell yet
  };
  Verdict verdict = Verdict::kNeedMore;
  size_t mediaStart = 0;  // bytes before the media (an image wrapper); 0 otherwise
};

// Judges the first bytes of a body. With `complete` the body ends there and
// the answer is never kNeedMore.
SegmentSniff SniffSegment(std::string_view head, bool complete);

// How many first bytes the judgement ever needs: a body still undecided
// after these is judged as if it ended there.
inline constexpr size_t kSniffBytes = 256 * 1024;

// A segment's body on its way to its file, judged by its first bytes: they
// are held back until SniffSegment decides, then handed on from where the
// media starts; the rest passes as it comes. One body, one thread.
class SniffedBody {
 public:
  // The next bytes of the body. Returns what may be written now (empty while
  // the head is held back; valid until the next call), or nothing once the
  // body is known not to be media.
  std::optional<std::string_view> Take(std::string_view bytes);
  // The body has ended: what is still held back, or nothing when it is not
  // media.
  std::optional<std::string_view> End();
  // The body was found not to be media.
  bool refused() const { return state_ == State::kRefused; }

 private:
  enum class State { kSniffing, kMedia, kRefused };
  std::optional<std::string_view> Decide(bool complete);

  State state_ = State::kSniffing;
  std::string head_;
};
