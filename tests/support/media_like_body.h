#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

// A segment body that the fetcher takes for media but that holds no
// programme: an MP4 "free" box carrying `text`. The transcoder finds no
// movie in files made of such bodies ("Invalid data found when processing
// input").
inline std::string MediaLikeBody(std::string_view text) {
  const auto size = static_cast<std::uint32_t>(text.size() + 8);
  std::string box{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                  static_cast<char>(size >> 8), static_cast<char>(size)};
  return box + "free" + std::string(text);
}

}  // namespace testing_support
