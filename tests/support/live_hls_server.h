#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/hls_stream.h"
#include "support/test_http_server.h"

namespace testing_support {

// A live HLS media playlist on a loopback server that advances in real
// time, made of a real stream's segments (hls_stream.h): the same picture
// and tone continuing from segment to segment. Its clock starts with the
// first request for the playlist: that one lists the first `window`
// segments (media sequence 0 on), and every `segmentSeconds` one more is
// published and the oldest leaves the window. After `endAfter` segments the
// playlist ends with EXT-X-ENDLIST and stays as it is. Target duration 1.
//
// A segment is served while it is in the window and, once it has left,
// for `keepSeconds` more (then 404); one not yet published gets 404. Any
// thread.
struct LiveHlsOptions {
  std::string prefix = "/live/";  // playlist at prefix + "index.m3u8", segments beside it
  int window = 6;
  std::optional<int> endAfter{};  // segments until EXT-X-ENDLIST; none: the stream goes on
  double keepSeconds = 60;
  // The first segment is published this much later than the playlist's
  // clock says (another rendition's playlist, say, updated a little after).
  double phaseSeconds = 0;
  // From this many published segments on, the server answers 503 to every
  // request for the playlist: it stopped answering.
  std::optional<int> failFrom{};
  // This segment's answer is held back so long.
  std::optional<int> slowSegment{};
  std::chrono::milliseconds slowDelay{0};
};

class LiveHlsServer {
 public:
  LiveHlsServer(TestHttpServer& server, const HlsStream& stream, LiveHlsOptions options);
  LiveHlsServer(const LiveHlsServer&) = delete;
  LiveHlsServer& operator=(const LiveHlsServer&) = delete;

  std::string PlaylistUrl() const;

  // One request for the playlist: when it came (seconds on the playlist's
  // clock) and whether its text differed from the one served before.
  struct Load {
    double at = 0;
    bool changed = false;
    int status = 200;
  };
  std::vector<Load> Loads() const;
  // How many requests each segment got.
  std::vector<int> SegmentRequests() const;
  // Segments published so far (0 before the clock started).
  int Published() const;
  // Starts the clock now, if the playlist was not requested yet (for a
  // second rendition that must keep time with the first).
  void StartClock();

 private:
  double Now() const;  // seconds on the clock; starts it
  int PublishedAt(double seconds) const;
  std::string PlaylistAt(int published) const;
  HttpReply SegmentReply(int index);

  TestHttpServer& server_;
  const HlsStream& stream_;
  LiveHlsOptions options_;
  mutable std::mutex mutex_;
  mutable std::optional<std::chrono::steady_clock::time_point> start_;
  std::vector<Load> loads_;
  std::string lastText_;
  std::vector<int> segmentRequests_;
};

}  // namespace testing_support
