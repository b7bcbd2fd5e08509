// Memory of a long live recording: a simulated live server (in a child
// process, so that its request log is not counted) that publishes segments
// far faster than real time, recorded by a headless application in this
// process until the playlist ends. Prints the resident memory as the rows
// grow and the memory per recorded segment.
//
//   vantrelo_live_recording_bench [--segments N] [--rate SEGMENTS_PER_S]
//
// The segments are small filler bodies: the merge at the end fails on
// them, which is not measured.

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "support/app_harness.h"
#include "support/test_http_server.h"

namespace {

using testing_support::AppHarness;
using testing_support::HttpReply;
using testing_support::TestHttpServer;

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The child: serves the live playlist until its parent closes the pipe.
[[noreturn]] void ServeLive(int portPipe, int segments, int rate) {
  TestHttpServer server;
  const auto start = std::make_shared<std::chrono::steady_clock::time_point>();
  const auto started = std::make_shared<bool>(false);
  const int window = 2 * rate + 6;
  server.Handle("/live.m3u8", [=](const testing_support::RecordedRequest&) {
    const auto now = std::chrono::steady_clock::now();
    if (!*started) {
      *started = true;
      *start = now;
    }
    const double seconds = std::chrono::duration<double>(now - *start).count();
    const int published = std::min(segments, 6 + static_cast<int>(std::floor(seconds * rate)));
    const int first = std::max(0, published - window);
    std::string text =
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    for (int i = first; i < published; ++i)
      text += "#EXTINF:2.000,\nseg.ts?n=" + std::to_string(i) + "\n";
    if (published == segments) text += "#EXT-X-ENDLIST\n";
    return HttpReply::Ok(std::move(text));
  });
  server.Serve("/seg.ts", HttpReply::Ok(std::string(188, 'G')));
  const int port = server.port();
  if (write(portPipe, &port, sizeof port) != sizeof port) _exit(1);
  char byte;
  while (read(portPipe, &byte, 1) > 0) {
  }
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  int segments = 43200;
  int rate = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--segments") == 0) segments = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rate") == 0) rate = std::atoi(argv[i + 1]);
  }
  int pipes[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pipes) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipes[0]);
    ServeLive(pipes[1], segments, rate);
  }
  close(pipes[1]);
  int port = 0;
  if (read(pipes[0], &port, sizeof port) != sizeof port) return 1;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/live.m3u8";

  long before = 0;
  {
    AppHarness harness;
    MainWindow& window = harness.window();
    window.编辑框_保存位置.SetText(harness.dir().path() + "save/");
    window.编辑框_m3u8地址.SetText(url);
    window.编辑框_文件名.SetText("day");
    window.按钮_添加任务.Click();
    before = ResidentKilobytes();
    std::printf("live recording of %d segments published at %d per second\n", segments, rate);
    std::printf("%10s %12s %16s\n", "rows", "RSS (KiB)", "bytes per row");
    const auto t0 = std::chrono::steady_clock::now();
    window.按钮_开始任务.Click();
    ListView& rows = window.超级列表框_下载列表;
    long firstRss = -1;
    int firstRows = 0;
    int nextMark = 1000;
    while (!window.按钮_开始任务.enabled()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int count = rows.RowCount();
      if (count >= nextMark && window.超级列表框_任务.GetCell(0, 3).rfind("正在录制", 0) == 0) {
        const long rss = ResidentKilobytes();
        if (firstRss < 0) {
          firstRss = rss;
          firstRows = count;
        }
        const double perRow =
            count > firstRows ? (rss - firstRss) * 1024.0 / (count - firstRows) : 0.0;
        std::printf("%10d %12ld %16.0f\n", count, rss, perRow);
        std::fflush(stdout);
        nextMark = count < 10000 ? nextMark + 1000 : nextMark + 5000;
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("rows %d, task word \"%s\", %.1f s, RSS before the task %ld KiB\n", rows.RowCount(),
                ToUtf8(window.超级列表框_任务.GetCell(0, 3)).c_str(), seconds, before);
  }
  close(pipes[0]);
  waitpid(child, nullptr, 0);
  return 0;
}
