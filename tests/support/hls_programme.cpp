#include "support/hls_programme.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>

#include "platform/files.h"
#include "support/cache_entry.h"
#include "support/hls_stream.h"
#include "support/program_run.h"

namespace {

using testing_support::RecordedRequest;

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

struct ShapeInfo {
  HlsProgrammeShape shape;
  const char* name;
  const char* playlist;
  const char* mediaPlaylist;  // the one whose segments make the programme
  std::size_t segments;
  int videoStreams;
};

constexpr ShapeInfo kShapes[] = {
    {HlsProgrammeShape::kFmp4Periods, "fmp4-periods", "index.m3u8", "index.m3u8", 8, 1},
    {HlsProgrammeShape::kFmp4AdBreak, "fmp4-ad-break", "index.m3u8", "index.m3u8", 6, 1},
    {HlsProgrammeShape::kTsAdBreak, "ts-ad-break", "index.m3u8", "index.m3u8", 8, 1},
    {HlsProgrammeShape::kTwoLanguages, "two-languages", "master.m3u8", "main/index.m3u8", 4, 1},
    {HlsProgrammeShape::kAudioOnly, "audio-only", "master.m3u8", "audio/index.m3u8", 4, 0},
};

const ShapeInfo& InfoOf(HlsProgrammeShape shape) {
  for (const ShapeInfo& info : kShapes)
    if (info.shape == shape) return info;
  return kShapes[0];
}

const char* ContentType(std::string_view path) {
  if (path.ends_with(".m3u8")) return "application/vnd.apple.mpegurl";
  if (path.ends_with(".ts")) return "video/mp2t";
  if (path.ends_with(".mp4") || path.ends_with(".m4s")) return "video/mp4";
  return "application/octet-stream";
}

Text WithSeparator(Text directory) {
  if (directory.empty() || directory.back() != '/') directory.push_back('/');
  return directory;
}

bool Fail(const Text& directory, const char* what) {
  std::fprintf(stderr, "CachedHlsProgramme: %s in %s\n", what, ToUtf8(directory).c_str());
  return false;
}

// One encode of its own, cut into 1-s segments under `folder`/ with
// FFmpeg's playlist "index.m3u8" beside them.
struct Encode {
  const char* folder;
  const char* pictures;  // an FFmpeg test source; empty for audio only
  int toneHz;
  int seconds;
  bool fmp4 = false;
  int timestampOffsetSeconds = 0;
};

// Audio alone is cut at its frames (1024 samples): a little less than the
// whole seconds, so that the last segment is not a sliver past them.
std::string AudioSeconds(int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds - 0.02);
  return text;
}

bool RunEncode(const Text& directory, const Encode& encode) {
  const std::string folder = ToUtf8(directory) + encode.folder + "/";
  if (!MakeDirectoryPath(directory + encode.folder + "/")) return false;
  std::vector<std::string> arguments = {kFfmpeg, "-nostdin", "-hide_banner", "-loglevel", "error"};
  const bool video = encode.pictures[0] != '\0';
  if (video) arguments.insert(arguments.end(), {"-f", "lavfi", "-i", encode.pictures});
  arguments.insert(arguments.end(),
                   {"-f", "lavfi", "-i",
                    "sine=frequency=" + std::to_string(encode.toneHz) + ":sample_rate=48000", "-t",
                    video ? std::to_string(encode.seconds) : AudioSeconds(encode.seconds)});
  if (video) {
    arguments.insert(arguments.end(),
                     {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast",
                      "-pix_fmt", "yuv420p", "-force_key_frames", "expr:gte(t,n_forced*1)", "-g",
                      "100000", "-sc_threshold", "0"});
  }
  arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "64000"});
  if (encode.timestampOffsetSeconds != 0)
    arguments.insert(arguments.end(),
                     {"-output_ts_offset", std::to_string(encode.timestampOffsetSeconds)});
  arguments.insert(arguments.end(), {"-f", "hls", "-hls_time", "1", "-hls_list_size", "0"});
  if (encode.fmp4) {
    arguments.insert(arguments.end(), {"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename",
                                       "init.mp4", "-hls_segment_filename", folder + "seg_%d.m4s"});
  } else {
    arguments.insert(arguments.end(), {"-hls_segment_filename", folder + "seg_%d.ts"});
  }
  arguments.push_back(folder + "index.m3u8");
  const std::optional<ProgramRun> run = RunProgram(std::move(arguments));
  return run && run->exitCode == 0;
}

// A run of segments [first, first + count) of an encode's playlist.
struct Period {
  const char* folder;
  std::size_t first;
  std::size_t count;
};

// One media playlist of the periods in order, a discontinuity between
// each two; an fMP4 period names its init section again. The encodes' own
// playlists go: they are not part of what is served.
bool WritePeriods(const Text& directory, const std::vector<Period>& periods, bool fmp4) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:" + std::string(fmp4 ? "7" : "3") +
                     "\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n";
  for (std::size_t p = 0; p < periods.size(); ++p) {
    const Period& period = periods[p];
    const Text folder = Text(period.folder) + "/";
    const MediaPlaylistLines lines =
        ReadMediaPlaylistLines(ReadWholeFile(directory + folder + "index.m3u8").value_or(""));
    if (lines.uris.size() < period.first + period.count) return Fail(directory, "too few segments");
    if (p > 0) text += "#EXT-X-DISCONTINUITY\n";
    if (fmp4) text += "#EXT-X-MAP:URI=\"" + ToUtf8(folder) + "init.mp4\"\n";
    for (std::size_t i = period.first; i < period.first + period.count; ++i) {
      char extinf[64];
      std::snprintf(extinf, sizeof extinf, "#EXTINF:%.6f,\n", lines.durations[i]);
      text += extinf + ToUtf8(folder + lines.uris[i]) + "\n";
    }
  }
  text += "#EXT-X-ENDLIST\n";
  for (const Period& period : periods) DeleteFileAt(directory + period.folder + "/index.m3u8");
  return WriteWholeFile(directory + "index.m3u8", text);
}

bool GenerateShape(const Text& directory, HlsProgrammeShape shape) {
  switch (shape) {
    case HlsProgrammeShape::kFmp4Periods:
      return RunEncode(directory, {"a", "testsrc=size=160x120:rate=25", 440, 4, true}) &&
             RunEncode(directory, {"b", "testsrc2=size=320x240:rate=25", 660, 4, true}) &&
             WritePeriods(directory, {{"a", 0, 4}, {"b", 0, 4}}, true);
    case HlsProgrammeShape::kFmp4AdBreak:
      return RunEncode(directory, {"programme", "testsrc=size=160x120:rate=25", 440, 4, true}) &&
             RunEncode(directory, {"ad", "testsrc2=size=160x120:rate=25", 880, 2, true}) &&
             WritePeriods(directory, {{"programme", 0, 2}, {"ad", 0, 2}, {"programme", 2, 2}},
                          true);
    case HlsProgrammeShape::kTsAdBreak:
      return RunEncode(directory,
                       {"programme", "testsrc=size=160x120:rate=25", 440, 6, false, 10}) &&
             RunEncode(directory, {"ad", "testsrc2=size=160x120:rate=25", 880, 2, false, 8}) &&
             WritePeriods(directory, {{"programme", 0, 3}, {"ad", 0, 2}, {"programme", 3, 3}},
                          false);
    case HlsProgrammeShape::kTwoLanguages:
      return RunEncode(directory, {"main", "testsrc=size=160x120:rate=25", 440, 4}) &&
             RunEncode(directory, {"de", "", 880, 4}) &&
             WriteWholeFile(
                 directory + "master.m3u8",
                 "#EXTM3U\n#EXT-X-VERSION:3\n"
                 "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",LANGUAGE=\"en\",NAME=\"English\","
                 "DEFAULT=YES,AUTOSELECT=YES\n"
                 "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",LANGUAGE=\"de\",NAME=\"Deutsch\","
                 "DEFAULT=NO,AUTOSELECT=YES,URI=\"de/index.m3u8\"\n"
                 "#EXT-X-STREAM-INF:BANDWIDTH=300000,CODECS=\"avc1.64000c,mp4a.40.2\","
                 "RESOLUTION=160x120,AUDIO=\"aud\"\n"
                 "main/index.m3u8\n");
    case HlsProgrammeShape::kAudioOnly:
      return RunEncode(directory, {"audio", "", 440, 4}) &&
             WriteWholeFile(directory + "master.m3u8",
                            "#EXTM3U\n#EXT-X-VERSION:3\n"
                            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"radio\",NAME=\"Radio\","
                            "DEFAULT=YES,AUTOSELECT=YES,URI=\"audio/index.m3u8\"\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=70000,CODECS=\"mp4a.40.2\","
                            "AUDIO=\"radio\"\n"
                            "audio/index.m3u8\n");
  }
  return false;
}

std::optional<HlsProgramme> LoadHlsProgramme(const Text& directoryText, HlsProgrammeShape shape) {
  const ShapeInfo& info = InfoOf(shape);
  HlsProgramme programme;
  programme.shape = shape;
  programme.directory = WithSeparator(directoryText);
  programme.playlist = info.playlist;
  programme.videoStreams = info.videoStreams;
  if (shape == HlsProgrammeShape::kFmp4Periods)
    programme.pictureSizes = {{160, 120}, {320, 240}};
  else if (info.videoStreams > 0)
    programme.pictureSizes = {{160, 120}};

  std::error_code error;
  const std::filesystem::path root(ToUtf8(programme.directory));
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const Text relative = FromUtf8(it->path().lexically_relative(root).generic_string());
    programme.files.push_back({relative, static_cast<std::int64_t>(it->file_size(error))});
  }
  if (error) return std::nullopt;
  std::sort(programme.files.begin(), programme.files.end(),
            [](const HlsFixtureFile& a, const HlsFixtureFile& b) { return a.path < b.path; });
  auto listed = [&](const Text& relative) {
    return std::any_of(programme.files.begin(), programme.files.end(),
                       [&](const HlsFixtureFile& file) { return file.path == relative; });
  };

  const Text media = info.mediaPlaylist;
  const std::optional<std::string> text = programme.Read(media);
  if (!text || !listed(programme.playlist)) return std::nullopt;
  const MediaPlaylistLines lines = ReadMediaPlaylistLines(*text);
  if (lines.uris.size() != info.segments) return std::nullopt;
  const Text folder = media.substr(0, media.rfind('/') + 1);
  for (std::size_t i = 0; i < lines.uris.size(); ++i) {
    if (!listed(folder + lines.uris[i])) return std::nullopt;
    programme.durationSeconds += lines.durations[i];
  }
  return programme;
}

}  // namespace

const char* HlsProgrammeName(HlsProgrammeShape shape) { return InfoOf(shape).name; }

std::optional<std::string> HlsProgramme::Read(const Text& relative) const {
  return ReadWholeFile(PathOf(relative));
}

std::optional<HlsProgramme> CachedHlsProgramme(const Text& cacheDirectoryText,
                                               HlsProgrammeShape shape) {
  const Text finalDirectory =
      WithSeparator(cacheDirectoryText) + "hls-programme-v2-" + HlsProgrammeName(shape);
  if (std::optional<HlsProgramme> cached = LoadHlsProgramme(finalDirectory, shape)) return cached;

  if (!MakeCacheEntry(finalDirectory, [&](const Text& work) {
        const bool made = MakeDirectoryPath(work) && GenerateShape(work, shape) &&
                          LoadHlsProgramme(work, shape).has_value();
        if (!made) Fail(work, "FFmpeg's output is not the shape");
        return made;
      }))
    return std::nullopt;
  return LoadHlsProgramme(finalDirectory, shape);
}

void ServeHlsProgramme(testing_support::TestHttpServer& server, const HlsProgramme& programme,
                       const std::string& urlPrefix) {
  for (const HlsFixtureFile& file : programme.files) {
    const Text path = programme.PathOf(file.path);
    const std::string type = ContentType(file.path);
    server.Handle(urlPrefix + ToUtf8(file.path), [path, type](const RecordedRequest& request) {
      std::optional<std::string> bytes = ReadWholeFile(path);
      if (!bytes) return testing_support::HttpReply::Ok("gone", 404);
      return RangedReply(request, *bytes, type);
    });
  }
}
