// Peak memory and time of one playlist analysis: a 100,000-line playlist
// (50,000 segments) fetched from a loopback server, read, matched with the
// default pattern and turned into download rows, through a headless
// application.
//
//   vantrelo_analysis_bench [--lines N] [--relative] [--chunked] [--titles]
//
// --relative writes the segment lines relative (the default pattern then
// finds nothing and the segment lines become the rows); --chunked sends the
// playlist without a length, as generated playlists come; --titles gives
// every segment a Chinese title, so the text is not all ASCII.
//
// The peak is the process's high-water mark, reset right before the
// analysis (so the server's copy of the playlist, made before, is not in
// it). What the analysis leaves behind is measured twice: as resident
// memory (which also holds heap the analysis freed but the allocator kept)
// and as heap in use, split into the rows and the pattern's matches, which
// the program's regex object keeps until its next search. The transient is
// the peak minus what is left behind.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support/app_harness.h"
#include "support/test_http_server.h"
#include "tasks/playlist_analysis.h"

namespace {

long ProcStatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

// Heap in use, arenas and separately mapped blocks alike.
double HeapMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 100000;
  bool relative = false;
  bool chunked = false;
  bool titles = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lines") && i + 1 < argc) lines = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--relative")) relative = true;
    if (!std::strcmp(argv[i], "--chunked")) chunked = true;
    if (!std::strcmp(argv[i], "--titles")) titles = true;
  }
  testing_support::TestHttpServer server;
  std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n";
  const std::string prefix = relative ? "" : "//127.0.0.1:" + std::to_string(server.port()) + "/";
  for (int i = 0; i < lines / 2; ++i)
    playlist += std::string("#EXTINF:4.000000,") + (titles ? "第一集 片段" : "") + "\n" + prefix +
                "video/segment_" + std::to_string(i) + ".ts\n";
  playlist += "#EXT-X-ENDLIST\n";
  const double textMb = static_cast<double>(playlist.size()) / (1 << 20);
  testing_support::HttpReply reply = testing_support::HttpReply::Ok(std::move(playlist));
  if (chunked) {
    reply.framing = testing_support::HttpReply::Framing::kChunked;
    reply.chunkBytes = 16 * 1024;
  }
  server.Serve("/index.m3u8", std::move(reply));

  testing_support::AppHarness harness;
  AppContext& context = harness.context();
  const TaskJob job{1, server.Url("/index.m3u8"), "bench", harness.dir().path(), "//[^\\s]*"};
  malloc_trim(0);
  const double heapBefore = HeapMb();
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the high-water mark
  const long before = ProcStatusKb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  const PlaylistAnalysis analysis = AnalysePlaylist(context, job);
  const int matches = analysis.matches;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = ProcStatusKb("VmHWM:");
  const long after = ProcStatusKb("VmRSS:");
  const double heapAfter = HeapMb();
  context.regex.Create(job.pattern);  // drops the matches
  const double heapRows = HeapMb() - heapBefore;
  const double heapMatches = heapAfter - heapBefore - heapRows;
  const int rows = static_cast<int>(analysis.plan->segments.size());
  const double peakMb = (peak - before) / 1024.0;
  std::printf("playlist %.1f MB, %d lines, %d matches, %d rows (%s%s%s)\n", textMb, lines, matches,
              rows, relative ? "relative lines" : "\"//\" lines", chunked ? ", chunked" : "",
              titles ? ", titles" : "");
  std::printf("analysis %.3f s; peak +%.1f MB (%.1f x the text); rows kept +%.1f MB\n", seconds,
              peakMb, peakMb / textMb, (after - before) / 1024.0);
  std::printf("heap kept: rows +%.1f MB (%.0f B per row), matches +%.1f MB (%.1f x the text)\n",
              heapRows, rows > 0 ? heapRows * (1 << 20) / rows : 0.0, heapMatches,
              heapMatches / textMb);
  std::printf("transient: peak - heap kept = %.1f MB (%.1f x the text)\n",
              peakMb - heapRows - heapMatches, (peakMb - heapRows - heapMatches) / textMb);
  return rows > 0 ? 0 : 1;
}
