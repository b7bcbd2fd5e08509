#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "media/transcoder_output.h"

// Turns the reads from the transcoder's pipe into whole lines for
// `ParseTranscoderLine`: the unfinished tail of one read waits for the
// next, so a phrase, the duration or a progress figure is recognised
// wherever the reads cut the output. One reader per run, used by one
// thread; the state outlives it.
class TranscoderOutputReader {
 public:
  explicit TranscoderOutputReader(TranscoderOutputState& state) : state_(state) {}

  // Parses every line that `bytes` completes; returns their status words in
  // order (none: the status stays).
  std::vector<Text> Feed(std::string_view bytes);

  // Parses what is left after the last line end, once the output is over.
  std::vector<Text> Finish();

 private:
  void ParseLine(std::string_view line, std::vector<Text>& statuses);

  TranscoderOutputState& state_;
  std::string tail_;
};
