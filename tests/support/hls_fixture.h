#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "support/test_http_server.h"

// HLS streams of the shapes real servers publish, made by the system's
// FFmpeg (/usr/bin/ffmpeg): H.264 (libx264) + AAC (48 kHz sine) from FFmpeg's
// test sources, 4 segments of 1 s, a key frame at the start of each. For
// tests that serve them on a loopback server; see also hls_stream.h for
// plain streams of any length. Calls may run in several threads and
// processes at once.

enum class HlsFixtureShape {
  // MPEG-TS encrypted by FFmpeg with AES-128 and an IV attribute; the media
  // sequence starts at 3, so a reader that takes the sequence number as IV
  // decrypts wrongly.
  kAes128ExplicitIv,
  // MPEG-TS with AES-128 and no IV attribute: each segment is encrypted
  // with its media sequence number (from 5) as IV. FFmpeg always writes an
  // IV (and uses one IV for all segments), so its clear segments are
  // encrypted here and a key tag without IV is put into its playlist.
  kAes128SequenceIv,
  // fMP4 segments with an EXT-X-MAP init section ("init.mp4").
  kFmp4,
  // fMP4 in one file: the init section and every segment are byte ranges.
  kFmp4ByteRange,
  // MPEG-TS in one file ("media.ts"), one EXT-X-BYTERANGE per segment.
  kByteRange,
  // A master playlist with two variants of muxed video and audio: "low"
  // (160x120, about 180 kbit/s) and "high" (320x240, about 510 kbit/s).
  kMasterVariants,
  // A master playlist whose variant "video" has no audio; its AUDIO group
  // has one EXT-X-MEDIA TYPE=AUDIO rendition ("audio", DEFAULT=YES, with
  // its own URI). FFmpeg also lists that audio as a second, cheaper variant.
  kMasterSeparateAudio,
};

inline constexpr HlsFixtureShape kAllHlsFixtureShapes[] = {
    HlsFixtureShape::kAes128ExplicitIv,
    HlsFixtureShape::kAes128SequenceIv,
    HlsFixtureShape::kFmp4,
    HlsFixtureShape::kFmp4ByteRange,
    HlsFixtureShape::kByteRange,
    HlsFixtureShape::kMasterVariants,
    HlsFixtureShape::kMasterSeparateAudio,
};

// A short name, e.g. "aes128-explicit-iv"; also the cache entry's name.
const char* HlsFixtureName(HlsFixtureShape shape);

struct HlsFixtureFile {
  Text path;  // relative to the fixture's directory, with "/"
  std::int64_t bytes = 0;
};

struct HlsFixture {
  HlsFixtureShape shape{};
  Text directory;  // where the files are, ending in "/"
  // Every file a server offers (playlists, segments, init sections, keys),
  // sorted by path. The clear copies below are not among them.
  std::vector<HlsFixtureFile> files;
  Text playlist;       // the playlist to give the program (a master or a media playlist)
  Text mediaPlaylist;  // the media playlist of the video: `playlist` itself, or the
                       // variant a master's reader is to choose
  Text audioPlaylist;  // the audio rendition's media playlist; empty when none
  // Segment URIs of `mediaPlaylist` as written, in order (relative to it).
  std::vector<Text> segmentUris;
  double durationSeconds = 0;  // the sum of the media playlist's #EXTINF durations
  // Streams that the finished MP4 must hold.
  int videoStreams = 1;
  int audioStreams = 1;
  // AES-128 shapes: the key file and its 16 bytes; per segment of
  // `mediaPlaylist`, the path of its decrypted bytes (FFmpeg's own clear
  // output of the same encode) and the IV it was encrypted with.
  Text keyPath;
  std::string key;
  std::vector<Text> clearSegmentPaths;
  std::vector<std::string> segmentIvs;

  // Full path of a file of the fixture.
  Text PathOf(const Text& relative) const { return directory + relative; }
  // The bytes of a file of the fixture (a playlist's text, say).
  std::optional<std::string> Read(const Text& relative) const;
  // Bytes on disk of a listed file; -1 when it is not listed.
  std::int64_t BytesOf(const Text& relative) const;
};

// Makes the shape in `directory` (created when missing). Nothing when FFmpeg
// fails or its output is not what the shape needs; the reason then shows on
// standard error.
std::optional<HlsFixture> GenerateHlsFixture(const Text& directory, HlsFixtureShape shape);

// The fixture, generated on the first call into a subdirectory of
// `cacheDirectory` named after the shape and found there by later calls,
// also of other processes; it appears complete or not at all. Tests share
// one cache, e.g. FromUtf8(::testing::TempDir()) + "vantrelo-hls-cache".
std::optional<HlsFixture> CachedHlsFixture(const Text& cacheDirectory, HlsFixtureShape shape);

// The fixture of that shape found in `directory`; nothing when a file is
// missing.
std::optional<HlsFixture> LoadHlsFixture(const Text& directory, HlsFixtureShape shape);

// AES-128-CBC with PKCS#7 padding, as HLS servers encrypt segments (through
// libcrypto's encryption side, independent of the program's decryptor).
// Empty when the key or IV is not 16 bytes.
std::string EncryptAes128Cbc(std::string_view plain, std::string_view key, std::string_view iv);

// The playlist text with every URI rewritten by `rewrite`: each URI line
// (not empty, not starting with "#") and each URI="…" attribute of a tag
// line. Line ends and everything else stay as they are.
std::string RewritePlaylistUris(std::string_view playlist,
                                const std::function<std::string(std::string_view uri)>& rewrite);

// The answer of a server that honours byte ranges, for `bytes` as the whole
// resource: a request with one "Range: bytes=a-b", "bytes=a-" or
// "bytes=-n" gets 206 with "Content-Range: bytes a-b/size" and exactly those
// bytes (an end past the last byte is cut there); a range that starts past
// the end gets 416 with "Content-Range: bytes */size"; a request without
// Range, with several ranges or with one that cannot be read gets 200 and
// every byte. Every answer says "Accept-Ranges: bytes".
testing_support::HttpReply RangedReply(const testing_support::RecordedRequest& request,
                                       std::string_view bytes,
                                       const std::string& contentType = "application/octet-stream");

// Serves `bytes` at `urlPath` with RangedReply, replacing any earlier route
// of that path (e.g. a rewritten playlist in place of the fixture's).
void ServeBytesWithRanges(testing_support::TestHttpServer& server, const std::string& urlPath,
                          std::string bytes);

// Serves every file of the fixture at `urlPrefix` (starting and ending in
// "/") followed by its relative path, with RangedReply, each read from disk
// per request. Later Serve or Handle calls for one of those paths replace
// its route (a key answered with 404, say).
void ServeHlsFixture(testing_support::TestHttpServer& server, const HlsFixture& fixture,
                     const std::string& urlPrefix);
