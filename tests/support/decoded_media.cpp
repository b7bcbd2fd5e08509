#include "support/decoded_media.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "support/program_run.h"

namespace {

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";
constexpr const char* kFfprobe = "/usr/bin/ffprobe";
constexpr int kSampleRate = 48000;

}  // namespace

std::optional<DecodedVideo> DecodeVideo(const Text& path) {
  const std::optional<ProgramRun> run =
      RunProgram({kFfprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "frame=width,height", "-of", "csv=p=0", ToUtf8(path)},
                 true);
  if (!run || run->exitCode != 0) return std::nullopt;
  DecodedVideo video;
  std::istringstream lines(run->output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // A picture is "width,height"; anything else is the decoder's complaint.
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos || line.find_first_not_of("0123456789,") != std::string::npos) {
      ++video.errors;
      continue;
    }
    const std::pair<int, int> size{std::atoi(line.c_str()), std::atoi(line.c_str() + comma + 1)};
    ++video.frames;
    if (std::find(video.sizes.begin(), video.sizes.end(), size) == video.sizes.end())
      video.sizes.push_back(size);
  }
  if (video.frames == 0) return std::nullopt;
  return video;
}

std::optional<double> ToneFrequency(const Text& path) {
  const std::optional<ProgramRun> run =
      RunProgram({kFfmpeg, "-nostdin", "-v", "error", "-i", ToUtf8(path), "-map", "0:a:0", "-ac",
                  "1", "-ar", std::to_string(kSampleRate), "-f", "s16le", "-"});
  if (!run || run->exitCode != 0) return std::nullopt;
  const std::size_t count = run->output.size() / 2;
  const std::size_t margin = kSampleRate / 10;
  if (count < 3 * margin) return std::nullopt;
  auto sample = [&](std::size_t i) {
    std::int16_t value = 0;
    std::memcpy(&value, run->output.data() + 2 * i, 2);
    return value;
  };
  // Upward crossings only: one per period, however the wave is shaped.
  int crossings = 0;
  for (std::size_t i = margin + 1; i < count - margin; ++i)
    if (sample(i - 1) < 0 && sample(i) >= 0) ++crossings;
  const double seconds = static_cast<double>(count - 2 * margin - 1) / kSampleRate;
  return crossings / seconds;
}
