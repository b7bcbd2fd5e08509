#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "support/hls_fixture.h"
#include "support/test_http_server.h"

// Whole programmes as services publish them, beyond one encode cut into
// segments: periods joined by EXT-X-DISCONTINUITY (a change of init
// section and picture size, ad breaks whose timestamps restart below the
// programme's) and masters whose audio is not a simple separate rendition
// (two languages, radio without video). Made by the system's FFmpeg
// (/usr/bin/ffmpeg) from its test sources: H.264 (libx264, 25 frames per
// second, a key frame at the start of each segment) and AAC (48 kHz sine),
// 1-s segments; each period an encode of its own whose timestamps start
// where FFmpeg starts them. Calls may run in several threads and processes
// at once.

enum class HlsProgrammeShape {
  // fMP4, "index.m3u8": a/ (EXT-X-MAP a/init.mp4, 160x120, 440 Hz) with 4
  // segments, EXT-X-DISCONTINUITY, b/ (EXT-X-MAP b/init.mp4, 320x240,
  // 660 Hz) with 4 more. 8 s.
  kFmp4Periods,
  // fMP4, "index.m3u8": 2 segments of programme/ (160x120, 440 Hz, its tfdt
  // from 0), a discontinuity, the 2 segments of ad/ (its own init section,
  // other pictures, 880 Hz, tfdt from 0 again), a discontinuity, the
  // programme's last 2 segments (tfdt from 2 s) under its init section
  // again. 6 s.
  kFmp4AdBreak,
  // MPEG-TS, "index.m3u8": 3 segments of programme/ (written with a
  // timestamp offset of 10 s), a discontinuity, the 2 segments of ad/
  // (offset 8 s: its timestamps restart 5 s below where the programme
  // stands, closer than a reader takes for a new timeline), a
  // discontinuity, the programme's last 3 segments. 8 s.
  kTsAdBreak,
  // A master, "master.m3u8", with one variant main/index.m3u8 (MPEG-TS,
  // 160x120 video and its English audio, 440 Hz) in AUDIO group "aud":
  // English is DEFAULT=YES without URI (the variant's own audio); German,
  // DEFAULT=NO, has de/index.m3u8 (audio only, 880 Hz). 4 s.
  kTwoLanguages,
  // A radio master, "master.m3u8": its one variant audio/index.m3u8
  // (MPEG-TS, audio only, 440 Hz), CODECS="mp4a.40.2", names AUDIO group
  // "radio", whose DEFAULT=YES rendition has that same URI. 4 s.
  kAudioOnly,
};

// A short name, e.g. "fmp4-periods"; also the cache entry's name.
const char* HlsProgrammeName(HlsProgrammeShape shape);

struct HlsProgramme {
  HlsProgrammeShape shape{};
  Text directory;                     // where the files are, ending in "/"
  std::vector<HlsFixtureFile> files;  // every file a server offers, sorted by path
  Text playlist;                      // the playlist to give the program
  // What the finished MP4 must hold: the sum of the #EXTINF durations of the
  // programme's media playlist, its streams, its frame rate and the tone of
  // the audio it must play (the first period's).
  double durationSeconds = 0;
  int videoStreams = 1;
  int audioStreams = 1;
  int framesPerSecond = 25;
  double toneHz = 440;
  // The picture sizes (width, height) it shows, in the order they appear.
  std::vector<std::pair<int, int>> pictureSizes;

  Text PathOf(const Text& relative) const { return directory + relative; }
  // The bytes of a file of the programme (a playlist's text, say).
  std::optional<std::string> Read(const Text& relative) const;
};

// The programme, generated on the first call into a subdirectory of
// `cacheDirectory` named after the shape and found there by later calls,
// also of other processes; it appears complete or not at all. Nothing when
// FFmpeg fails (the reason shows on standard error).
std::optional<HlsProgramme> CachedHlsProgramme(const Text& cacheDirectory, HlsProgrammeShape shape);

// Serves every file of the programme at `urlPrefix` (starting and ending in
// "/") followed by its relative path, honouring byte ranges (RangedReply).
// Later Serve or Handle calls for one of those paths replace its route.
void ServeHlsProgramme(testing_support::TestHttpServer& server, const HlsProgramme& programme,
                       const std::string& urlPrefix);
