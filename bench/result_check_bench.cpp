// Time the check of a finished task adds: reading the movie box of a 1 GiB
// MP4 and comparing it with the playlist. The file is made here: a movie
// box (one video and one audio track, with sample tables of the size an
// hour of video gives) behind a 1 GiB media box, so the check has to pass
// over the media to reach it, as in the transcoder's output.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/result_check.h"
#include "platform/files.h"

namespace {

std::string BigEndian(std::uint64_t value, int bytes) {
  std::string text;
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    text.push_back(static_cast<char>(value >> shift));
  return text;
}

std::string Box(const char* type, const std::string& body) {
  return BigEndian(body.size() + 8, 4) + type + body;
}

// Version 0 full boxes: the two times are zero.
std::string Mvhd(std::uint32_t scale, std::uint32_t duration) {
  return Box("mvhd", std::string(12, '\0') + BigEndian(scale, 4) + BigEndian(duration, 4) +
                         std::string(80, '\0'));
}

std::string Track(const char* handler, std::uint32_t movieDuration, std::uint32_t scale,
                  std::uint32_t duration, size_t tableBytes) {
  const std::string tkhd =
      Box("tkhd", std::string(12, '\0') + BigEndian(1, 4) + std::string(4, '\0') +
                      BigEndian(movieDuration, 4) + std::string(60, '\0'));
  const std::string mdhd = Box("mdhd", std::string(12, '\0') + BigEndian(scale, 4) +
                                           BigEndian(duration, 4) + std::string(4, '\0'));
  const std::string hdlr =
      Box("hdlr", std::string(8, '\0') + handler + std::string(12, '\0') + "bench\0");
  const std::string minf = Box("minf", Box("stbl", std::string(tableBytes, '\x01')));
  return Box("trak", tkhd + Box("mdia", mdhd + hdlr + minf));
}

}  // namespace

int main() {
  constexpr std::uint64_t kMediaBytes = std::uint64_t{1} << 30;
  constexpr std::uint32_t kSeconds = 3600;
  char pattern[] = "/tmp/vantrelo_result_check_bench_XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) return 1;
  const Text path = pattern;
  const std::string head = Box("ftyp", "isom\0\0\2\0isomiso2avc1mp41") + BigEndian(1, 4) + "mdat" +
                           BigEndian(kMediaBytes + 16, 8);
  const std::string moov =
      Box("moov", Mvhd(1000, kSeconds * 1000) +
                      Track("vide", kSeconds * 1000, 90000, kSeconds * 90000, 3 << 20) +
                      Track("soun", kSeconds * 1000, 48000, kSeconds * 48000, 1 << 20));
  // The media itself, 1 GiB written out, so that the file is really that
  // large on disk, not sparse.
  bool written = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  const std::string block(1 << 20, '\x47');
  for (std::uint64_t done = 0; written && done < kMediaBytes; done += block.size())
    written = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
  written = written && ::write(fd, moov.data(), moov.size()) == static_cast<ssize_t>(moov.size());
  ::fsync(fd);
  // Out of the page cache, so the check meets the disk as after a long
  // transcode of a large file.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  if (!written) {
    DeleteFileAt(path);
    return 1;
  }

  SegmentPlan plan;
  PlannedSegment segment;
  segment.address = "http://127.0.0.1/s.ts";
  segment.seconds = 4.0;
  plan.segments.assign(kSeconds / 4, segment);
  TranscoderInputs inputs{.video = true, .audio = true, .durationText = "01:00:00.00"};

  const auto start = std::chrono::steady_clock::now();
  const Text word = CheckResult(path, plan, inputs);
  const auto cold = std::chrono::steady_clock::now() - start;
  const auto again = std::chrono::steady_clock::now();
  CheckResult(path, plan, inputs);
  const auto warm = std::chrono::steady_clock::now() - again;
  DeleteFileAt(path);

  using Ms = std::chrono::duration<double, std::milli>;
  std::printf(
      "result check of a %.2f GiB MP4 (movie box %.1f MiB): %.2f ms from disk, %.2f ms "
      "cached; word %s\n",
      static_cast<double>(kMediaBytes + head.size() + moov.size()) / (1 << 30),
      static_cast<double>(moov.size()) / (1 << 20), Ms(cold).count(), Ms(warm).count(),
      ToUtf8(word).c_str());
  return word == "任务完成" ? 0 : 1;
}
