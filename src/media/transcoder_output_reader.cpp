#include "media/transcoder_output_reader.h"

namespace {

// A line this long without an end is parsed as it stands, so a transcoder
// that never ends its lines cannot make the reader grow without bound. Real
// lines (the build configuration is the longest) are a few kilobytes.
constexpr size_t kLongestLine = 64 * 1024;

}  // namespace

void TranscoderOutputReader::ParseLine(std::string_view line, std::vector<Text>& statuses) {
  if (line.empty()) return;
  for (Text& status : ParseTranscoderLine(line, state_)) statuses.push_back(std::move(status));
}

std::vector<Text> TranscoderOutputReader::Feed(std::string_view bytes) {
  std::vector<Text> statuses;
  while (!bytes.empty()) {
    const size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      tail_.append(bytes);
      if (tail_.size() >= kLongestLine) {
        ParseLine(tail_, statuses);
        tail_.clear();
      }
      break;
    }
    if (tail_.empty()) {
      ParseLine(bytes.substr(0, end), statuses);
    } else {
      tail_.append(bytes.substr(0, end));
      ParseLine(tail_, statuses);
      tail_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  return statuses;
}

std::vector<Text> TranscoderOutputReader::Finish() {
  std::vector<Text> statuses;
  ParseLine(tail_, statuses);
  tail_.clear();
  return statuses;
}
