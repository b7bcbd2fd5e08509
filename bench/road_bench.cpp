// The whole road against FFmpeg's and yt-dlp's HLS downloads, on a loopback
// HLS server that adds a round trip per request, a handshake per new
// connection and a bandwidth cap per connection.
//
//   vantrelo_road_bench [--segments N] [--bytes S] [--delay MS] [--handshake MS]
//                       [--cap BYTES_PER_S] [--threads T] [--no-peers]
//                       [--modes plain,tls,aes,tls+aes] [--fast]
//
// --fast is the scenario of a fast link: 400 segments of 2.5 MB (1 GB), no
// delay, no handshake, no cap, plain http (options after it still apply).
//
// Each mode runs the same scenario on its own server: plain http, https (the
// server's certificate is signed by an authority made at its start, which
// only our road is told to trust; the peers do not check certificates), and
// either of them with every segment encrypted with AES-128 under one key
// served at /key.bin.
//
// Each tool runs as its own process, so its CPU time and peak memory are its
// own; the server counts the TCP connections each one opened.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/app_harness.h"
#include "support/hls_fixture.h"
#include "support/hls_stream.h"
#include "support/temp_dir.h"
#include "support/test_http_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::AppHarness;
using testing_support::HttpReply;
using testing_support::TestHttpServer;
using testing_support::TestHttpServerOptions;

struct Mode {
  std::string name;
  bool tls = false;
  bool aes = false;
};

struct Scenario {
  int segments = 200;
  std::int64_t bytes = 256 * 1024;
  int delayMs = 50;
  int handshakeMs = 100;
  std::int64_t cap = 4 * 1024 * 1024;
  int threads = 10;
  bool peers = true;
  std::vector<Mode> modes;
};

// "plain,tls,aes,tls+aes" into modes; nothing when a name is unknown.
std::optional<std::vector<Mode>> ParseModes(const std::string& list) {
  std::vector<Mode> modes;
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string name = list.substr(from, comma - from);
    if (name == "plain")
      modes.push_back({name, false, false});
    else if (name == "tls")
      modes.push_back({name, true, false});
    else if (name == "aes")
      modes.push_back({name, false, true});
    else if (name == "tls+aes")
      modes.push_back({name, true, true});
    else
      return std::nullopt;
    from = comma + 1;
  }
  return modes;
}

// The key and IV of the encrypted modes: any 16 bytes do.
const std::string kKey("\x52\x0b\xe4\x17\x9c\x63\x2a\xd8\x05\x71\xbe\x4f\x36\xc9\x80\xed", 16);
const std::string kIv("\x0a\x1b\x2c\x3d\x4e\x5f\x60\x71\x82\x93\xa4\xb5\xc6\xd7\xe8\xf9", 16);

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

double OwnCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

std::string LoadAverage() {
  std::string text;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[128] = "";
    if (std::fgets(line, sizeof line, f)) text = line;
    std::fclose(f);
  }
  // The three averages only.
  std::size_t end = 0;
  for (int fields = 0; fields < 3 && end != std::string::npos; ++fields)
    end = text.find(' ', end + (fields ? 1 : 0));
  return text.substr(0, end);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Watches the task's status and notes when each stage began, and the
// process's own CPU time then (the transcoder's is not in it).
class StageClock : public ControlObserver {
 public:
  struct Mark {
    Clock::time_point at;
    double cpu = 0;
  };
  explicit StageClock(ListView& tasks) : tasks_(tasks) { tasks_.SetObserver(this); }
  ~StageClock() override { tasks_.SetObserver(nullptr); }
  void ControlChanged(Control&) override {
    const Text status = tasks_.GetCell(0, 3);
    std::lock_guard lock(mutex_);
    if (!firstSeen_.count(status)) firstSeen_[status] = Mark{Clock::now(), OwnCpuSeconds()};
  }
  std::optional<Mark> At(const Text& status) {
    std::lock_guard lock(mutex_);
    auto it = firstSeen_.find(status);
    if (it == firstSeen_.end()) return std::nullopt;
    return it->second;
  }

 private:
  ListView& tasks_;
  std::mutex mutex_;
  std::map<Text, Mark> firstSeen_;
};

// The child process of our own road: one task through the window's handlers.
// `caFile` (UTF-8 path) is the authority to trust for https; empty: the
// system's store.
int RunRoad(const std::string& url, int threads, const std::string& caFile) {
  AppHarness::Options options;
  options.http.caFile = caFile;
  AppHarness harness(options);
  MainWindow& w = harness.window();
  const Text save = harness.dir().path() + "save/";
  w.编辑框_保存位置.SetText(save);
  w.编辑框_线程数.SetText(DecimalText(threads));
  w.编辑框_m3u8地址.SetText(url);
  w.编辑框_文件名.SetText("bench");
  w.按钮_添加任务.Click();
  StageClock stages(w.超级列表框_任务);
  const StageClock::Mark start{Clock::now(), OwnCpuSeconds()};
  w.按钮_开始任务.Click();
  testing_support::WaitUntil([&] { return w.按钮_开始任务.enabled(); }, std::chrono::minutes(10));
  const StageClock::Mark end{Clock::now(), OwnCpuSeconds()};
  auto at = [&](const char* status) { return stages.At(status).value_or(end); };
  std::printf("mp4 %lld\n", static_cast<long long>(FileSize(save + "bench.mp4")));
  std::printf("split %.3f %.3f %.3f %.3f %s\n", Seconds(at("开始下载").at - start.at),
              Seconds(at("开始合并").at - at("开始下载").at),
              Seconds(at("开始转码").at - at("开始合并").at), Seconds(end.at - at("开始转码").at),
              ToUtf8(w.超级列表框_任务.GetCell(0, 3)).c_str());
  std::printf("cpu %.3f %.3f %.3f %.3f\n", at("开始下载").cpu - start.cpu,
              at("开始合并").cpu - at("开始下载").cpu, at("开始转码").cpu - at("开始合并").cpu,
              end.cpu - at("开始转码").cpu);
  return w.超级列表框_任务.GetCell(0, 3) == "任务完成" ? 0 : 1;
}

struct Run {
  bool ran = false;
  int exitCode = -1;
  double wall = 0, cpu = 0;
  double benchCpu = 0;  // of this process meanwhile: the server, mostly
  long peakRssKb = 0;
  int connections = 0;
  // Bytes the process and the children it waited for sent to the storage
  // layer (the download's segment files, the transcoder's MP4…).
  double writtenMb = 0;
  std::string output;
};

// Runs a command, capturing its standard output, and measures it.
Run Measure(const std::vector<std::string>& argv, TestHttpServer& server) {
  Run run;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int connectionsBefore = server.ConnectionCount();
  const double benchCpuBefore = OwnCpuSeconds();
  const auto start = Clock::now();
  pid_t pid;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return run;
  }
  // Peak memory of the process itself, read from its VmHWM while it runs
  // (the high-water mark that wait4 reports carries over from the parent).
  std::atomic<bool> running{true};
  std::atomic<long> peakKb{0};
  std::thread sampler([&] {
    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    while (running) {
      if (std::FILE* f = std::fopen(statusPath.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
          if (std::strncmp(line, "VmHWM:", 6) == 0)
            peakKb = std::max(peakKb.load(), std::atol(line + 6));
        std::fclose(f);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, got);
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  running = false;
  sampler.join();
  ::wait4(pid, &status, 0, &usage);
  run.wall = Seconds(Clock::now() - start);
  run.ran = true;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // wait4 reports the child with the children it waited for (the
  // transcoder, for us).
  run.cpu = CpuSeconds(usage);
  run.benchCpu = OwnCpuSeconds() - benchCpuBefore;
  run.peakRssKb = peakKb;
  run.writtenMb = static_cast<double>(usage.ru_oublock) * 512 / 1e6;
  run.connections = server.ConnectionCount() - connectionsBefore;
  return run;
}

bool Installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (::access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string SelfPath() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, n) : std::string("vantrelo_road_bench");
}

// Our road's figures in one mode.
struct ModeResult {
  Mode mode;
  double floor = 0;
  Run ours;
  double split[4] = {};     // check + analysis, download, merge, transcode: seconds
  double cpuSplit[4] = {};  // the same stages: our process's CPU seconds
  std::size_t keyRequests = 0;
  bool splitRead = false;
};

// The files and figures every mode shares.
struct Material {
  const Scenario& scenario;
  const HlsStream& stream;
  std::vector<Text> encryptedPaths;  // per segment, when a mode needs them
  Text merged;                       // the clear segments joined: the remux of the floor
  Text work;                         // where the peers write
  std::string self;
  double megabytes = 0;
};

// Runs the scenario of one mode on a server of its own, prints its table and
// returns our road's figures.
ModeResult RunMode(const Mode& mode, const Material& m) {
  const Scenario& s = m.scenario;
  ModeResult result;
  result.mode = mode;
  std::printf("## %s (load average %s)\n\n", mode.name.c_str(), LoadAverage().c_str());

  TestHttpServerOptions options;
  options.tls = mode.tls;
  options.responseDelay = std::chrono::milliseconds(s.delayMs);
  options.handshakeDelay = std::chrono::milliseconds(s.handshakeMs);
  options.bytesPerSecond = s.cap;
  TestHttpServer server(options);
  const std::vector<Text>& paths = mode.aes ? m.encryptedPaths : m.stream.segmentPaths;
  for (size_t i = 0; i < m.stream.segmentNames.size(); ++i) {
    HttpReply reply;
    reply.bodyFile = paths[i];
    server.Serve("/" + m.stream.segmentNames[i], reply);
  }
  std::string playlist = m.stream.PlaylistText(server.Url("/"));
  if (mode.aes) {
    // One key for every segment, announced before the first; the address is
    // absolute, as on most servers.
    playlist.insert(
        playlist.find("#EXTINF"),
        "#EXT-X-KEY:METHOD=AES-128,URI=\"" + server.Url("/key.bin") + "\",IV=0x" + Hex(kIv) + "\n");
    server.Serve("/key.bin", HttpReply::Ok(kKey));
  }
  server.Serve("/index.m3u8", HttpReply::Ok(playlist));
  const std::string url = server.Url("/index.m3u8");
  auto keyRequests = [&] { return server.RequestsTo("/key.bin").size(); };

  Run remux = Measure({"ffmpeg", "-v", "error", "-i", ToUtf8(m.merged), "-c", "copy", "-y",
                       "-bsf:a", "aac_adtstoasc", ToUtf8(m.work + "remux.mp4")},
                      server);

  struct ToolRun {
    std::string name;
    Run run;
    std::size_t keyRequests = 0;
    double mp4Mb = 0;
  };
  std::vector<ToolRun> runs;
  {
    const std::size_t keysBefore = keyRequests();
    Run run = Measure(
        {m.self, "--road", url, std::to_string(s.threads), mode.tls ? ToUtf8(server.caFile()) : ""},
        server);
    long long mp4Bytes = 0;
    const std::size_t mp4Line = run.output.find("mp4 ");
    if (mp4Line != std::string::npos)
      std::sscanf(run.output.c_str() + mp4Line, "mp4 %lld", &mp4Bytes);
    runs.push_back({"vantrelo", std::move(run), keyRequests() - keysBefore, mp4Bytes / 1e6});
  }
  if (s.peers) {
    if (Installed("ffmpeg")) {
      // FFmpeg does not check certificates unless told to.
      const std::size_t keysBefore = keyRequests();
      Run run = Measure(
          {"ffmpeg", "-v", "error", "-i", url, "-c", "copy", "-y", ToUtf8(m.work + "ffmpeg.mp4")},
          server);
      runs.push_back({"ffmpeg", std::move(run), keyRequests() - keysBefore,
                      std::max<std::int64_t>(0, FileSize(m.work + "ffmpeg.mp4")) / 1e6});
    } else {
      std::printf("ffmpeg is not installed: skipped\n");
    }
    if (Installed("yt-dlp")) {
      std::vector<std::string> argv = {"yt-dlp", "-q", "--no-progress",
                                       "-N",     "10", "--hls-prefer-native"};
      if (mode.tls) argv.push_back("--no-check-certificates");
      argv.insert(argv.end(), {"-o", ToUtf8(m.work + "ytdlp.mp4"), url});
      const std::size_t keysBefore = keyRequests();
      Run run = Measure(argv, server);
      runs.push_back({"yt-dlp -N 10", std::move(run), keyRequests() - keysBefore,
                      std::max<std::int64_t>(0, FileSize(m.work + "ytdlp.mp4")) / 1e6});
    } else {
      std::printf("yt-dlp is not installed: skipped\n");
    }
  }

  const double perRequest =
      s.delayMs / 1000.0 + (s.cap > 0 ? static_cast<double>(s.bytes) / s.cap : 0.0);
  // With a key, one more round trip comes before the first segment can be
  // decrypted.
  result.floor = std::ceil(static_cast<double>(s.segments) / s.threads) * perRequest +
                 s.handshakeMs / 1000.0 + (mode.aes ? s.delayMs / 1000.0 : 0.0) + remux.wall;
  std::printf("floor: %.2f s (remux of the merged file %.2f s)\n\n", result.floor, remux.wall);
  std::printf(
      "| tool | wall s | MB/s | CPU s | peak RSS MB | written MB | MP4 MB | connections | key "
      "requests | server CPU s | result |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const ToolRun& t : runs) {
    std::printf("| %s | %.2f | %.1f | %.2f | %.1f | %.0f | %.0f | %d | %s | %.2f | %s |\n",
                t.name.c_str(), t.run.wall, m.megabytes / t.run.wall, t.run.cpu,
                t.run.peakRssKb / 1024.0, t.run.writtenMb, t.mp4Mb, t.run.connections,
                mode.aes ? std::to_string(t.keyRequests).c_str() : "-", t.run.benchCpu,
                t.run.exitCode == 0 ? "ok" : "FAILED");
  }

  result.ours = runs[0].run;
  result.keyRequests = runs[0].keyRequests;
  const std::string& output = result.ours.output;
  char word[256] = "";
  const std::size_t cpuLine = output.find("cpu ");
  const std::size_t splitLine = output.find("split ");
  result.splitRead =
      splitLine != std::string::npos &&
      std::sscanf(output.c_str() + splitLine, "split %lf %lf %lf %lf %255s", &result.split[0],
                  &result.split[1], &result.split[2], &result.split[3], word) == 5 &&
      cpuLine != std::string::npos &&
      std::sscanf(output.c_str() + cpuLine, "cpu %lf %lf %lf %lf", &result.cpuSplit[0],
                  &result.cpuSplit[1], &result.cpuSplit[2], &result.cpuSplit[3]) == 4;
  std::printf(
      "\nvantrelo: URL check + analysis %.2f s, download %.2f s, merge %.2f s, transcode "
      "%.2f s; %.2f x the floor\n",
      result.split[0], result.split[1], result.split[2], result.split[3],
      result.ours.wall / result.floor);
  std::printf(
      "vantrelo CPU of its own process: check + analysis %.2f s, download %.2f s, merge %.2f "
      "s, transcode %.2f s\n",
      result.cpuSplit[0], result.cpuSplit[1], result.cpuSplit[2], result.cpuSplit[3]);
  // The download stores every segment once, and the MP4 is written once:
  // anything beyond those two is the cost of joining.
  if (runs[0].mp4Mb > 0)
    std::printf(
        "vantrelo wrote %.0f MB: %.2f x the segments and the MP4 (%.0f MB + %.0f MB), %.2f x the "
        "MP4\n",
        runs[0].run.writtenMb, runs[0].run.writtenMb / (m.megabytes + runs[0].mp4Mb), m.megabytes,
        runs[0].mp4Mb, runs[0].run.writtenMb / runs[0].mp4Mb);
  for (size_t i = 1; i < runs.size(); ++i)
    std::printf("%s takes %.2f x our time and %.2f x our CPU\n", runs[i].name.c_str(),
                runs[i].run.wall / result.ours.wall, runs[i].run.cpu / result.ours.cpu);
  std::printf("\n");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--road") == 0)
    return RunRoad(argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : "");
  Scenario s;
  s.modes = *ParseModes("plain,tls,aes,tls+aes");
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> long long { return i + 1 < argc ? std::atoll(argv[++i]) : 0; };
    if (a == "--segments")
      s.segments = static_cast<int>(next());
    else if (a == "--bytes")
      s.bytes = next();
    else if (a == "--delay")
      s.delayMs = static_cast<int>(next());
    else if (a == "--handshake")
      s.handshakeMs = static_cast<int>(next());
    else if (a == "--cap")
      s.cap = next();
    else if (a == "--threads")
      s.threads = static_cast<int>(next());
    else if (a == "--no-peers")
      s.peers = false;
    else if (a == "--fast") {
      s.segments = 400;
      s.bytes = 2500000;
      s.delayMs = 0;
      s.handshakeMs = 0;
      s.cap = 0;
      s.modes = *ParseModes("plain");
    } else if (a == "--modes") {
      std::optional<std::vector<Mode>> modes = ParseModes(i + 1 < argc ? argv[++i] : "");
      if (!modes) {
        std::fprintf(stderr, "--modes takes a list of plain, tls, aes, tls+aes\n");
        return 2;
      }
      s.modes = *modes;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }

  const std::string self = SelfPath();
  const Text cache = FromUtf8(self.substr(0, self.rfind('/'))) + "/bench-cache";
  std::fprintf(stderr, "generating %d segments of about %lld bytes...\n", s.segments,
               static_cast<long long>(s.bytes));
  std::optional<HlsStream> stream =
      CachedHlsStream(cache, HlsStreamOptions{s.segments, 1.0, s.bytes});
  if (!stream) {
    std::fprintf(stderr, "could not generate the stream\n");
    return 1;
  }
  std::int64_t total = 0;
  for (std::int64_t size : stream->segmentSizes) total += size;

  TempDir work;
  Material material{s, *stream, {}, work / "merged.ts", work.path(), self, total / 1e6};
  // Written segment by segment: the bench's own memory stays small, and
  // children inherit its high-water mark.
  {
    std::FILE* out = std::fopen(ToUtf8(material.merged).c_str(), "wb");
    if (!out) return 1;
    const bool encrypt =
        std::any_of(s.modes.begin(), s.modes.end(), [](const Mode& m) { return m.aes; });
    for (size_t i = 0; i < stream->segmentPaths.size(); ++i) {
      const std::string bytes = ReadWholeFile(stream->segmentPaths[i]).value_or("");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      if (!encrypt) continue;
      material.encryptedPaths.push_back(work / ("aes-" + stream->segmentNames[i]));
      if (!WriteWholeFile(material.encryptedPaths.back(), EncryptAes128Cbc(bytes, kKey, kIv))) {
        std::fclose(out);
        return 1;
      }
    }
    std::fclose(out);
  }

  std::printf(
      "scenario: %d segments, %.1f MB, delay %d ms, handshake %d ms, cap %.1f MB/s per "
      "connection, %d threads\n\n",
      s.segments, material.megabytes, s.delayMs, s.handshakeMs, s.cap / 1048576.0, s.threads);
  std::vector<ModeResult> results;
  for (const Mode& mode : s.modes) results.push_back(RunMode(mode, material));

  std::printf("## vantrelo by mode\n\n");
  std::printf(
      "| mode | wall s | MB/s | CPU s | download CPU s | server CPU s | peak RSS MB | connections "
      "| key requests | check s | download s | merge s | transcode s | x floor | result |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  int exitCode = 0;
  for (const ModeResult& r : results) {
    std::printf(
        "| %s | %.2f | %.1f | %.2f | %.2f | %.2f | %.1f | %d | %s | %.2f | %.2f | %.2f | %.2f | "
        "%.2f | %s |\n",
        r.mode.name.c_str(), r.ours.wall, material.megabytes / r.ours.wall, r.ours.cpu,
        r.cpuSplit[1], r.ours.benchCpu, r.ours.peakRssKb / 1024.0, r.ours.connections,
        r.mode.aes ? std::to_string(r.keyRequests).c_str() : "-", r.split[0], r.split[1],
        r.split[2], r.split[3], r.ours.wall / r.floor,
        r.ours.exitCode == 0 && r.splitRead ? "ok" : "FAILED");
    if (r.ours.exitCode != 0 || !r.splitRead) exitCode = 1;
    // The key is fetched once per task, whatever the number of workers.
    if (r.mode.aes && r.keyRequests != 1) {
      std::printf("%s: the key was requested %zu times, not once\n", r.mode.name.c_str(),
                  r.keyRequests);
      exitCode = 1;
    }
  }
  return exitCode;
}
