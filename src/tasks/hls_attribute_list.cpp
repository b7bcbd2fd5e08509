#include "tasks/hls_attribute_list.h"

#include <charconv>
#include <limits>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::pair<std::string_view, std::string_view>> ParseAttributeList(
    std::string_view list) {
  std::vector<std::pair<std::string_view, std::string_view>> items;
  std::size_t at = 0;
  // Commas, quotes and "=" are below 0x40, so they never stand for the
  // second byte of a GBK character: scanning byte by byte is safe.
  while (at < list.size()) {
    const std::size_t itemStart = at;
    const std::size_t nameEnd = list.find_first_of("=,", at);
    if (nameEnd == std::string_view::npos || list[nameEnd] == ',') {
      // An item without "=" carries no value: skip it.
      at = nameEnd == std::string_view::npos ? list.size() : nameEnd + 1;
      continue;
    }
    std::string_view name = TrimBlanks(list.substr(itemStart, nameEnd - itemStart));
    at = nameEnd + 1;
    while (at < list.size() && IsBlank(list[at])) ++at;
    std::string_view value;
    if (at < list.size() && list[at] == '"') {
      const std::size_t close = list.find('"', at + 1);
      if (close == std::string_view::npos) {
        value = list.substr(at + 1);
        at = list.size();
      } else {
        value = list.substr(at + 1, close - at - 1);
        const std::size_t comma = list.find(',', close + 1);
        at = comma == std::string_view::npos ? list.size() : comma + 1;
      }
    } else {
      const std::size_t comma = list.find(',', at);
      const std::size_t valueEnd = comma == std::string_view::npos ? list.size() : comma;
      value = TrimBlanks(list.substr(at, valueEnd - at));
      at = comma == std::string_view::npos ? list.size() : comma + 1;
    }
    if (!name.empty()) items.emplace_back(name, value);
  }
  return items;
}

std::optional<std::string_view> HlsAttributeList::Find(std::string_view name) const {
  for (const auto& [itemName, value] : items_)
    if (itemName == name) return value;
  return std::nullopt;
}

std::optional<std::int64_t> ParseDecimalInteger(std::string_view value) {
  value = TrimBlanks(value);
  if (value.empty()) return std::nullopt;
  for (char c : value)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

std::optional<std::string> ParseHexSequence(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
    return std::nullopt;
  value.remove_prefix(2);
  std::string bytes;
  bytes.reserve((value.size() + 1) / 2);
  std::size_t at = 0;
  if (value.size() % 2 == 1) {
    const int low = HexDigitValue(value[0]);
    if (low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(low));
    at = 1;
  }
  for (; at < value.size(); at += 2) {
    const int high = HexDigitValue(value[at]);
    const int low = HexDigitValue(value[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::optional<HlsResolution> ParseResolution(std::string_view value) {
  value = TrimBlanks(value);
  const std::size_t x = value.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  std::optional<std::int64_t> width = ParseDecimalInteger(value.substr(0, x));
  std::optional<std::int64_t> height = ParseDecimalInteger(value.substr(x + 1));
  constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
  if (!width || !height || *width > kLargest || *height > kLargest) return std::nullopt;
  return HlsResolution{static_cast<int>(*width), static_cast<int>(*height)};
}
