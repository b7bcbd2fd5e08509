// Reading a long HLS playlist: time and memory of ReadHlsPlaylist for media
// playlists of 100,000 segments (plain, AES-128, byte ranges) made up here.
// Each shape is read in a child process of its own, so that its peak memory
// is its own. Prints one table.
//
//   vantrelo_playlist_bench [--segments N] [--rounds R]

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tasks/hls_playlist.h"

namespace {

struct Figures {
  double bestSeconds = 0;
  long peakKb = 0;      // peak RSS during the reads, above the RSS before them
  long retainedKb = 0;  // heap held by one read's result
  std::size_t segments = 0;
};

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
  return -1;
}

std::string MakePlaylist(const std::string& shape, int segments) {
  std::string text =
      "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:1\n";
  if (shape == "aes128")
    text += "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example.com/v1/key?id=8f3a2c\"\n";
  char line[256];
  for (int i = 0; i < segments; ++i) {
    if (shape == "byterange") {
      std::snprintf(line, sizeof line, "#EXTINF:3.840,\n#EXT-X-BYTERANGE:%d\nmedia_1080p.ts\n",
                    180000 + i % 1000);
    } else {
      std::snprintf(line, sizeof line,
                    "#EXTINF:3.840,\nhttps://cdn.example.com/vod/2024/a1b2c3/1080p/"
                    "segment_%06d.ts?token=5f2c9e\n",
                    i);
    }
    text += line;
  }
  text += "#EXT-X-ENDLIST\n";
  return text;
}

Figures Measure(const std::string& text, int rounds) {
  Figures figures;
  {
    // A first read, untimed, to see what one result holds.
    // Large blocks are mapped apart from the heap's arena: both count.
    const struct mallinfo2 before = mallinfo2();
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    const struct mallinfo2 after = mallinfo2();
    figures.retainedKb =
        static_cast<long>((after.uordblks + after.hblkhd - before.uordblks - before.hblkhd) / 1024);
    figures.segments = playlist.segments.size();
  }
  malloc_trim(0);
  const long rssBefore = StatusKb("VmRSS:");
  // Resets the peak RSS to the current one.
  std::ofstream("/proc/self/clear_refs") << "5";
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (round == 0 || seconds < figures.bestSeconds) figures.bestSeconds = seconds;
    if (playlist.segments.size() != figures.segments) std::abort();
  }
  figures.peakKb = StatusKb("VmHWM:") - rssBefore;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  int segments = 100000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--segments") == 0) segments = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  std::printf(
      "| playlist | segments | text MB | read ms (best of %d) | peak MB above the text | "
      "result MB | result B per segment | peak / text |\n|---|---|---|---|---|---|---|---|\n",
      rounds);
  std::fflush(stdout);
  for (const char* shape : {"plain", "aes128", "byterange"}) {
    const pid_t child = fork();
    if (child == 0) {
      const std::string text = MakePlaylist(shape, segments);
      const Figures f = Measure(text, rounds);
      const double textMb = static_cast<double>(text.size()) / (1024 * 1024);
      std::printf("| %s | %zu | %.1f | %.1f | %.1f | %.1f | %.0f | %.1f |\n", shape, f.segments,
                  textMb, f.bestSeconds * 1000, f.peakKb / 1024.0, f.retainedKb / 1024.0,
                  f.segments ? f.retainedKb * 1024.0 / static_cast<double>(f.segments) : 0.0,
                  f.peakKb / 1024.0 / textMb);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  return 0;
}
