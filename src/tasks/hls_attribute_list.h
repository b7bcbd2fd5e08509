#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"

// The attribute list of an HLS tag: the text after the tag's ":", a
// comma-separated run of NAME=value pairs. A value is a quoted string (which
// may hold commas), a hexadecimal sequence (0x…), a decimal number, a
// resolution (WxH) or an enumerated word. Pure functions; any thread.
//
// Real playlists bend the grammar, so reading is lenient: blanks around
// names, values and commas are skipped ("PROGRAM-ID=1, BANDWIDTH=…"), empty
// items and items without "=" are dropped, a quoted value that is never
// closed runs to the end of the list, and text between a closing quote and
// the next comma is ignored. Nothing in the list can make it fail.

// Names and values are views into the list's own text (every value is a
// piece of it), valid as long as that text is: nothing is copied.

// The pairs in the order written; quoted values without their quotes, other
// values without the blanks around them. Names are kept as written (HLS
// names are upper case and compared exactly).
std::vector<std::pair<std::string_view, std::string_view>> ParseAttributeList(
    std::string_view list);

// A parsed list with lookup; it must not outlive the text it was made from.
class HlsAttributeList {
 public:
  HlsAttributeList() = default;
  explicit HlsAttributeList(std::string_view list) : items_(ParseAttributeList(list)) {}

  // The value of the first attribute of that name; nothing when absent.
  std::optional<std::string_view> Find(std::string_view name) const;
  const std::vector<std::pair<std::string_view, std::string_view>>& items() const { return items_; }

 private:
  std::vector<std::pair<std::string_view, std::string_view>> items_;
};

// Typed readings of a value. Each takes the value as Find returns it and
// gives nothing when it is not of that form.

// Decimal digits only (blanks around them allowed); nothing on overflow of
// the signed 64-bit range.
std::optional<std::int64_t> ParseDecimalInteger(std::string_view value);

// "0x" or "0X" followed by hexadecimal digits, as raw bytes, the first byte
// the most significant; an odd number of digits reads as if a "0" led them.
std::optional<std::string> ParseHexSequence(std::string_view value);

struct HlsResolution {
  int width = 0;
  int height = 0;
};

// "<width>x<height>" (either letter case of the "x"), two decimal integers
// that fit an int.
std::optional<HlsResolution> ParseResolution(std::string_view value);
