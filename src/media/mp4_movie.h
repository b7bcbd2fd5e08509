#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

// What the movie box ("moov") of an MP4 file says about its tracks: the
// movie's duration and, per track, its kind and duration. Read from the
// file's box headers and the movie box alone: the media ("mdat") is passed
// over by seeking, so the time taken does not grow with the file.

struct Mp4Track {
  enum class Kind { kVideo, kAudio, kOther };
  Kind kind = Kind::kOther;
  std::string handler;  // the handler type: "vide", "soun", "subt", ...
  // The media's own duration ("mdhd") and the track's duration as the
  // movie presents it ("tkhd", after its edit list), in seconds; 0 when
  // unknown.
  double mediaSeconds = 0;
  double presentedSeconds = 0;
  // The longer of the two: an edit list that hides the encoder's priming
  // samples shortens the presented duration by those, not the media.
  double Seconds() const {
    return mediaSeconds > presentedSeconds ? mediaSeconds : presentedSeconds;
  }
};

struct Mp4Movie {
  double seconds = 0;  // "mvhd"
  std::vector<Mp4Track> tracks;
};

// Nothing when the file cannot be read, has no movie box, or the box is
// not well formed. Any thread.
std::optional<Mp4Movie> ReadMp4Movie(const Text& path);
