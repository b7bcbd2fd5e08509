#include "support/live_hls_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace testing_support {

LiveHlsServer::LiveHlsServer(TestHttpServer& server, const HlsStream& stream,
                             LiveHlsOptions options)
    : server_(server),
      stream_(stream),
      options_(std::move(options)),
      segmentRequests_(stream.segmentNames.size(), 0) {
  server_.Handle(options_.prefix + "index.m3u8", [this](const RecordedRequest&) {
    const double at = Now();
    const int published = PublishedAt(at);
    std::lock_guard lock(mutex_);
    if (options_.failFrom && published >= *options_.failFrom) {
      loads_.push_back({at, false, 503});
      return HttpReply::Ok("unavailable", 503);
    }
    std::string text = PlaylistAt(published);
    loads_.push_back({at, text != lastText_, 200});
    lastText_ = text;
    return HttpReply::Ok(std::move(text));
  });
  for (size_t i = 0; i < stream_.segmentNames.size(); ++i) {
    const int index = static_cast<int>(i);
    server_.Handle(options_.prefix + ToUtf8(stream_.segmentNames[i]),
                   [this, index](const RecordedRequest&) { return SegmentReply(index); });
  }
}

std::string LiveHlsServer::PlaylistUrl() const {
  return server_.Url(options_.prefix + "index.m3u8");
}

void LiveHlsServer::StartClock() { Now(); }

double LiveHlsServer::Now() const {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (!start_) start_ = now;
  return std::chrono::duration<double>(now - *start_).count();
}

int LiveHlsServer::PublishedAt(double seconds) const {
  const int total = static_cast<int>(stream_.segmentNames.size());
  const int end = options_.endAfter ? std::min(*options_.endAfter, total) : total;
  const double since = std::max(0.0, seconds - options_.phaseSeconds);
  const int published = options_.window + static_cast<int>(std::floor(since / 1.0));
  return std::min(published, end);
}

int LiveHlsServer::Published() const {
  {
    std::lock_guard lock(mutex_);
    if (!start_) return 0;
  }
  return PublishedAt(Now());
}

std::string LiveHlsServer::PlaylistAt(int published) const {
  const int first = std::max(0, published - options_.window);
  char head[160];
  std::snprintf(head, sizeof head,
                "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:%d\n",
                first);
  std::string text = head;
  for (int i = first; i < published; ++i) {
    char extinf[64];
    std::snprintf(extinf, sizeof extinf, "#EXTINF:%.6f,\n",
                  stream_.segmentDurations[static_cast<size_t>(i)]);
    text += extinf + ToUtf8(stream_.segmentNames[static_cast<size_t>(i)]) + "\n";
  }
  const int total = static_cast<int>(stream_.segmentNames.size());
  const int end = options_.endAfter ? std::min(*options_.endAfter, total) : total;
  if (options_.endAfter && published >= end) text += "#EXT-X-ENDLIST\n";
  return text;
}

HttpReply LiveHlsServer::SegmentReply(int index) {
  const double at = Now();
  {
    std::lock_guard lock(mutex_);
    ++segmentRequests_[static_cast<size_t>(index)];
  }
  const int published = PublishedAt(at);
  // A segment leaves the window when the one `window` places after it is
  // published: at the clock's second index + 1 (a window that stopped
  // moving keeps the rest).
  const bool left = index < published - options_.window;
  if (index >= published || (left && at > options_.phaseSeconds + index + 1 + options_.keepSeconds))
    return HttpReply::Ok("gone", 404);
  HttpReply reply;
  reply.bodyFile = stream_.segmentPaths[static_cast<size_t>(index)];
  if (options_.slowSegment && *options_.slowSegment == index) reply.delay = options_.slowDelay;
  return reply;
}

std::vector<LiveHlsServer::Load> LiveHlsServer::Loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

std::vector<int> LiveHlsServer::SegmentRequests() const {
  std::lock_guard lock(mutex_);
  return segmentRequests_;
}

}  // namespace testing_support
