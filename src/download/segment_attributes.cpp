#include "download/segment_attributes.h"

#include <charconv>

namespace {

constexpr char kHex[] = "0123456789abcdef";

std::optional<std::int64_t> ParseCount(std::string_view text) {
  std::int64_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<std::string> ParseHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (char c : text.substr(i, 2)) {
      const char* digit = std::char_traits<char>::find(kHex, 16, c | 0x20);
      if (!digit) return std::nullopt;
      value = value * 16 + static_cast<int>(digit - kHex);
    }
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// Splits "first rest…" at the first blank.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

}  // namespace

Text RangeCell(const std::optional<SegmentRange>& range) {
  if (!range) return {};
  return DecimalText(range->length) + "@" + DecimalText(range->offset);
}

std::optional<SegmentRange> ParseRangeCell(const Text& cell) {
  const size_t at = cell.find('@');
  if (at == Text::npos) return std::nullopt;
  const auto length = ParseCount(std::string_view(cell).substr(0, at));
  const auto offset = ParseCount(std::string_view(cell).substr(at + 1));
  if (!length || !offset) return std::nullopt;
  return SegmentRange{*length, *offset};
}

Text KeyCell(const SegmentKey& key) {
  if (key.method.empty()) return {};
  std::string hex;
  for (unsigned char byte : key.iv) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  return key.method + " " + (hex.empty() ? "-" : hex) + " " + key.uri;
}

SegmentKey ParseKeyCell(const Text& cell) {
  if (cell.empty()) return {};
  const auto [method, rest] = SplitFirst(cell);
  const auto [hex, uri] = SplitFirst(rest);
  std::optional<std::string> iv = hex == "-" ? std::string() : ParseHex(hex);
  if (method.empty() || !iv) return SegmentKey{"?", {}, {}};
  return SegmentKey{Text(method), Text(uri), *iv};
}

Text InitCell(const std::optional<SegmentInit>& init) {
  if (!init) return {};
  return (init->range ? RangeCell(init->range) : Text("-")) + " " + init->uri;
}

std::optional<SegmentInit> ParseInitCell(const Text& cell) {
  if (cell.empty()) return std::nullopt;
  const auto [range, uri] = SplitFirst(cell);
  if (uri.empty()) return std::nullopt;
  SegmentInit init{Text(uri), std::nullopt};
  if (range != "-") {
    init.range = ParseRangeCell(Text(range));
    if (!init.range) return std::nullopt;
  }
  return init;
}
