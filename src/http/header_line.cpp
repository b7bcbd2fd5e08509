#include "http/header_line.h"

#include "http/gbk_spaces.h"

// ":" is below every trail byte of a two-byte GBK character, so a plain
// search never finds half of one.
Text HeaderName(const Text& line) {
  const size_t colon = line.find(':');
  return colon == Text::npos ? Text() : TrimSpaces(std::string_view(line).substr(0, colon));
}

Text HeaderValue(const Text& line) {
  const size_t colon = line.find(':');
  return colon == Text::npos ? Text() : TrimSpaces(std::string_view(line).substr(colon + 1));
}

std::vector<Text> HeaderLines(std::string_view text) {
  std::vector<Text> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}
