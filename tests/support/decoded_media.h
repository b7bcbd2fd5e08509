#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/text.h"

// What a media file holds once decoded by the system's FFmpeg (/usr/bin/
// ffprobe, /usr/bin/ffmpeg): for judging a finished MP4 by what a player
// shows and plays, beyond what its container says (ProbeMedia).

struct DecodedVideo {
  int frames = 0;  // pictures of the first video stream that decode
  // Their sizes (width, height), each once, in the order they first appear.
  std::vector<std::pair<int, int>> sizes;
  // Lines of the decoder's complaints: broken pictures, missing parameter
  // sets, timestamps out of order. 0 for a stream a player shows cleanly.
  int errors = 0;
};

// Decodes every picture of the first video stream; nothing when the file
// has none or cannot be read.
std::optional<DecodedVideo> DecodeVideo(const Text& path);

// The frequency in Hz of the tone in the first audio stream, from its zero
// crossings (decoded to 48 kHz mono), leaving out the first and last tenth of
// a second; nothing when the file has no audio or cannot be read.
std::optional<double> ToneFrequency(const Text& path);
