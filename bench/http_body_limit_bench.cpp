// Peak memory of a receiver that meets a body far larger than anything it
// should take: a loopback server sends 2 GB (announced, or chunked with no
// length), and the task's address check (the playlist's limit, the body's
// length alone kept), the playlist request (64 MiB limit, body kept in
// memory) and the segment request (1 GiB limit, body streamed to a sink) each take it in a
// process of their own, so that its peak RSS is its own. The check and the
// segment go by a task's request policy, as in a task.
//
//   vantrelo_http_body_limit_bench [--bytes N]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "http/http_request.h"
#include "http/request_policy.h"
#include "http/win_http_request_call.h"
#include "platform/plain_http_read.h"
#include "support/test_http_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::HttpReply;
using testing_support::TestHttpServer;

constexpr std::int64_t kSegmentLimit = std::int64_t{1} << 30;

// The receiving side, in the child process: prints what it got.
int Receive(const std::string& mode, const std::string& url) {
  HttpBackend backend;
  const auto start = Clock::now();
  std::int64_t bytes = 0;
  bool completed = false;
  RequestPolicy policy({}, url);
  if (mode == "check") {
    const std::optional<std::int64_t> length =
        PlainHttpReadLength(backend, url, &policy, kHttpRequestMaxBodyBytes);
    bytes = length.value_or(0);
    completed = length.has_value();
  } else if (mode == "playlist") {
    const Text body = HttpRequest(backend, url);
    bytes = static_cast<std::int64_t>(body.size());
    completed = !body.empty();
  } else {
    const HttpBodySink drop = [&bytes](std::string_view piece, const HttpResponseHead&) {
      bytes += static_cast<std::int64_t>(piece.size());
      return true;
    };
    WinHttpRequestOptions options;
    options.bodySink = &drop;
    options.maxBodyBytes = kSegmentLimit;
    options.policy = &policy;
    completed = WinHttpRequestCall(backend, url, options).completed;
  }
  std::printf("%-10s %-12s %6.2f s  %5lld MB handed on  %s", mode.c_str(),
              url.c_str() + url.rfind('/'),
              std::chrono::duration<double>(Clock::now() - start).count(),
              static_cast<long long>(bytes >> 20), completed ? "completed" : "refused  ");
  std::fflush(stdout);
  return 0;
}

// Runs this program as the receiver and gives its peak RSS in MB.
double PeakRssOfReceiver(const char* self, const std::string& mode, const std::string& url) {
  std::vector<std::string> args = {self, "--receive", mode, url};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--receive") == 0) return Receive(argv[2], argv[3]);
  std::uint64_t total = std::uint64_t{2} << 30;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--bytes") == 0) total = std::strtoull(argv[++i], nullptr, 10);

  TestHttpServer server;
  server.Serve("/small", HttpReply::Ok(std::string(4096, 's')));
  HttpReply announced;
  announced.fillBodyBytes = total;
  server.Serve("/announced", announced);
  HttpReply chunked = announced;
  chunked.framing = HttpReply::Framing::kChunked;
  chunked.chunkBytes = 1 << 20;
  server.Serve("/chunked", chunked);

  std::printf(
      "body of %llu bytes; address check (its length counted) and playlist (kept in memory) "
      "limit 64 MiB, segment limit 1 GiB (streamed)\n",
      static_cast<unsigned long long>(total));
  const char* modes[] = {"check", "playlist", "segment"};
  const char* paths[] = {"/small", "/announced", "/chunked"};
  for (const char* mode : modes) {
    for (const char* path : paths) {
      const double rss = PeakRssOfReceiver("/proc/self/exe", mode, server.Url(path));
      std::printf("  peak RSS %7.1f MB\n", rss);
    }
  }
  return 0;
}
