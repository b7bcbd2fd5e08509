#include "support/hls_fixture.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "platform/files.h"
#include "support/cache_entry.h"
#include "support/hls_stream.h"

namespace {

using testing_support::HttpReply;
using testing_support::RecordedRequest;

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";
constexpr int kSegmentCount = 4;
constexpr const char* kKeyName = "key.bin";
constexpr const char* kClearDirectory = "clear/";
constexpr std::int64_t kExplicitIvFirstSequence = 3;
constexpr std::int64_t kSequenceIvFirstSequence = 5;

// Fixed keys and IV: fixtures are data, and a failing test is easier to
// follow when they never change.
const std::string kExplicitIvKey("\x8f\x21\x5d\xe0\x4b\x97\x13\x6a\xc2\x38\xf5\x0e\x71\xad\x59\x04",
                                 16);
const std::string kSequenceIvKey("\x1b\xc4\x72\x09\xee\x35\x8a\x60\x5f\xd3\x14\xa7\x92\x0c\x6b\xf8",
                                 16);
const std::string kExplicitIv("\x3c\x5e\x1f\x0a\x9b\x7d\x24\x68\x0f\x1e\x2d\x3c\x4b\x5a\x69\x78",
                              16);

struct ShapeInfo {
  HlsFixtureShape shape;
  const char* name;
  const char* playlist;
  const char* mediaPlaylist;
  const char* audioPlaylist;
};

constexpr ShapeInfo kShapes[] = {
    {HlsFixtureShape::kAes128ExplicitIv, "aes128-explicit-iv", "index.m3u8", "index.m3u8", ""},
    {HlsFixtureShape::kAes128SequenceIv, "aes128-sequence-iv", "index.m3u8", "index.m3u8", ""},
    {HlsFixtureShape::kFmp4, "fmp4", "index.m3u8", "index.m3u8", ""},
    {HlsFixtureShape::kFmp4ByteRange, "fmp4-byterange", "index.m3u8", "index.m3u8", ""},
    {HlsFixtureShape::kByteRange, "byterange", "index.m3u8", "index.m3u8", ""},
    {HlsFixtureShape::kMasterVariants, "master-variants", "master.m3u8", "high/index.m3u8", ""},
    {HlsFixtureShape::kMasterSeparateAudio, "master-separate-audio", "master.m3u8",
     "video/index.m3u8", "audio/index.m3u8"},
};

const ShapeInfo& InfoOf(HlsFixtureShape shape) {
  for (const ShapeInfo& info : kShapes)
    if (info.shape == shape) return info;
  return kShapes[0];
}

bool IsAes(HlsFixtureShape shape) {
  return shape == HlsFixtureShape::kAes128ExplicitIv || shape == HlsFixtureShape::kAes128SequenceIv;
}

Text WithSeparator(Text directory) {
  if (directory.empty() || directory.back() != '/') directory.push_back('/');
  return directory;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

std::string SequenceIv(std::int64_t sequence) {
  std::string iv(16, '\0');
  auto value = static_cast<std::uint64_t>(sequence);
  for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<char>(value >> (8 * i));
  return iv;
}

// Runs FFmpeg directly, without a shell, with /dev/null as input; its
// messages go to our standard error. Independent of the program's process
// layer, like the stream generator beside it.
bool RunFfmpeg(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {kFfmpeg, "-nostdin", "-hide_banner", "-loglevel", "error"});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Test pictures and a tone, 4 s, cut into 1 s segments that each begin
// with a key frame; the muxer options and outputs follow.
std::vector<std::string> EncodeArguments(const std::vector<std::string>& maps) {
  std::vector<std::string> arguments = {"-f", "lavfi",
                                        "-i", "testsrc=size=160x120:rate=25",
                                        "-f", "lavfi",
                                        "-i", "sine=frequency=440:sample_rate=48000",
                                        "-t", std::to_string(kSegmentCount)};
  if (maps.empty()) {
    arguments.insert(arguments.end(), {"-map", "0:v", "-map", "1:a"});
  } else {
    arguments.insert(arguments.end(), maps.begin(), maps.end());
  }
  arguments.insert(arguments.end(), {"-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-force_key_frames",
                                     "expr:gte(t,n_forced*1)",
                                     "-g",
                                     "100000",
                                     "-sc_threshold",
                                     "0",
                                     "-c:a",
                                     "aac",
                                     "-b:a",
                                     "64000",
                                     "-f",
                                     "hls",
                                     "-hls_time",
                                     "1",
                                     "-hls_list_size",
                                     "0"});
  return arguments;
}

std::vector<std::string> With(std::vector<std::string> arguments,
                              std::initializer_list<std::string> more) {
  arguments.insert(arguments.end(), more);
  return arguments;
}

bool Fail(const Text& directory, const char* what) {
  std::fprintf(stderr, "GenerateHlsFixture: %s in %s\n", what, ToUtf8(directory).c_str());
  return false;
}

// MPEG-TS of the same encode without encryption, named like the encrypted
// segments, under "clear/".
bool WriteClearSegments(const Text& directory, std::int64_t firstSequence) {
  const std::string clear = ToUtf8(directory + kClearDirectory);
  if (!MakeDirectoryPath(directory + kClearDirectory)) return false;
  return RunFfmpeg(With(EncodeArguments({}),
                        {"-start_number", std::to_string(firstSequence), "-hls_segment_filename",
                         clear + "seg_%03d.ts", clear + "index.m3u8"}));
}

bool GenerateExplicitIv(const Text& directory) {
  const std::string os = ToUtf8(directory);
  if (!WriteClearSegments(directory, kExplicitIvFirstSequence))
    return Fail(directory, "ffmpeg failed on the clear segments");
  if (!WriteWholeFile(directory + kKeyName, kExplicitIvKey)) return Fail(directory, "no key file");
  // The key info file: the key's URI in the playlist, the key file, the IV.
  const Text keyInfo = directory + "key.info";
  if (!WriteWholeFile(
          keyInfo, std::string(kKeyName) + "\n" + os + kKeyName + "\n" + Hex(kExplicitIv) + "\n"))
    return Fail(directory, "no key info file");
  const bool made = RunFfmpeg(
      With(EncodeArguments({}), {"-hls_key_info_file", ToUtf8(keyInfo), "-start_number",
                                 std::to_string(kExplicitIvFirstSequence), "-hls_segment_filename",
                                 os + "seg_%03d.ts", os + "index.m3u8"}));
  DeleteFileAt(keyInfo);
  DeleteFileAt(directory + kClearDirectory + "index.m3u8");
  if (!made) return Fail(directory, "ffmpeg failed on the encrypted segments");
  // The clear copies stand for the decrypted segments only if the two
  // encodes came out alike; FFmpeg's encryption must match ours, too.
  const MediaPlaylistLines playlist =
      ReadMediaPlaylistLines(ReadWholeFile(directory + "index.m3u8").value_or(""));
  if (playlist.uris.size() != kSegmentCount) return Fail(directory, "not 4 segments");
  for (const Text& uri : playlist.uris) {
    std::optional<std::string> clear = ReadWholeFile(directory + kClearDirectory + uri);
    std::optional<std::string> encrypted = ReadWholeFile(directory + uri);
    if (!clear || !encrypted || EncryptAes128Cbc(*clear, kExplicitIvKey, kExplicitIv) != *encrypted)
      return Fail(directory, "the encrypted segments are not the clear ones encrypted");
  }
  return true;
}

bool GenerateSequenceIv(const Text& directory) {
  if (!WriteClearSegments(directory, kSequenceIvFirstSequence))
    return Fail(directory, "ffmpeg failed on the clear segments");
  const Text clearPlaylist = directory + kClearDirectory + "index.m3u8";
  std::string text = ReadWholeFile(clearPlaylist).value_or("");
  DeleteFileAt(clearPlaylist);
  if (text.find("#EXT-X-MEDIA-SEQUENCE:" + std::to_string(kSequenceIvFirstSequence) + "\n") ==
      std::string::npos)
    return Fail(directory, "unexpected media sequence");
  const MediaPlaylistLines playlist = ReadMediaPlaylistLines(text);
  if (playlist.uris.size() != kSegmentCount) return Fail(directory, "not 4 segments");
  for (std::size_t i = 0; i < playlist.uris.size(); ++i) {
    std::optional<std::string> clear =
        ReadWholeFile(directory + kClearDirectory + playlist.uris[i]);
    if (!clear) return Fail(directory, "a clear segment is missing");
    const std::string iv = SequenceIv(kSequenceIvFirstSequence + static_cast<std::int64_t>(i));
    if (!WriteWholeFile(directory + playlist.uris[i], EncryptAes128Cbc(*clear, kSequenceIvKey, iv)))
      return Fail(directory, "cannot write a segment");
  }
  const std::size_t firstSegment = text.find("#EXTINF");
  text.insert(firstSegment, "#EXT-X-KEY:METHOD=AES-128,URI=\"" + std::string(kKeyName) + "\"\n");
  if (!WriteWholeFile(directory + kKeyName, kSequenceIvKey) ||
      !WriteWholeFile(directory + "index.m3u8", text))
    return Fail(directory, "cannot write the playlist");
  return true;
}

bool GenerateShape(const Text& directory, HlsFixtureShape shape) {
  const std::string os = ToUtf8(directory);
  switch (shape) {
    case HlsFixtureShape::kAes128ExplicitIv:
      return GenerateExplicitIv(directory);
    case HlsFixtureShape::kAes128SequenceIv:
      return GenerateSequenceIv(directory);
    case HlsFixtureShape::kFmp4:
      return RunFfmpeg(With(EncodeArguments({}),
                            {"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4",
                             "-hls_segment_filename", os + "seg_%03d.m4s", os + "index.m3u8"}));
    case HlsFixtureShape::kFmp4ByteRange:
      return RunFfmpeg(With(EncodeArguments({}),
                            {"-hls_segment_type", "fmp4", "-hls_flags", "single_file",
                             "-hls_segment_filename", os + "media.mp4", os + "index.m3u8"}));
    case HlsFixtureShape::kByteRange:
      return RunFfmpeg(
          With(EncodeArguments({}), {"-hls_flags", "single_file", "-hls_segment_filename",
                                     os + "media.ts", os + "index.m3u8"}));
    case HlsFixtureShape::kMasterVariants:
      return RunFfmpeg(
          With(EncodeArguments({"-map", "0:v", "-map", "0:v", "-map", "1:a", "-map", "1:a"}),
               {"-b:v:0", "100k", "-b:v:1", "400k", "-s:v:1", "320x240", "-var_stream_map",
                "v:0,a:0,name:low v:1,a:1,name:high", "-master_pl_name", "master.m3u8",
                "-hls_segment_filename", os + "%v/seg_%03d.ts", os + "%v/index.m3u8"}));
    case HlsFixtureShape::kMasterSeparateAudio:
      return RunFfmpeg(With(
          EncodeArguments({}),
          {"-b:v", "200k", "-var_stream_map", "v:0,agroup:aud,name:video a:0,agroup:aud,name:audio",
           "-master_pl_name", "master.m3u8", "-hls_segment_filename", os + "%v/seg_%03d.ts",
           os + "%v/index.m3u8"}));
  }
  return false;
}

// What the master playlists must say for the fixtures to mean what their
// shape promises.
bool MasterIsAsPromised(const HlsFixture& fixture) {
  const std::string master = fixture.Read(fixture.playlist).value_or("");
  switch (fixture.shape) {
    case HlsFixtureShape::kMasterVariants:
      return master.find("\nlow/index.m3u8") != std::string::npos &&
             master.find("RESOLUTION=320x240") != std::string::npos &&
             master.find("\nhigh/index.m3u8") != std::string::npos;
    case HlsFixtureShape::kMasterSeparateAudio:
      return master.find("#EXT-X-MEDIA:TYPE=AUDIO,") != std::string::npos &&
             master.find("DEFAULT=YES,URI=\"audio/index.m3u8\"") != std::string::npos &&
             master.find("\nvideo/index.m3u8") != std::string::npos;
    default:
      return true;
  }
}

const char* ContentType(std::string_view path) {
  if (path.ends_with(".m3u8")) return "application/vnd.apple.mpegurl";
  if (path.ends_with(".ts")) return "video/mp2t";
  if (path.ends_with(".mp4") || path.ends_with(".m4s")) return "video/mp4";
  return "application/octet-stream";
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decimal digits only; saturates, as a huge position is still a position.
std::optional<std::uint64_t> RangeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10
                ? std::numeric_limits<std::uint64_t>::max()
                : value * 10 + digit;
  }
  return value;
}

}  // namespace

const char* HlsFixtureName(HlsFixtureShape shape) { return InfoOf(shape).name; }

std::optional<std::string> HlsFixture::Read(const Text& relative) const {
  return ReadWholeFile(PathOf(relative));
}

std::int64_t HlsFixture::BytesOf(const Text& relative) const {
  for (const HlsFixtureFile& file : files)
    if (file.path == relative) return file.bytes;
  return -1;
}

std::optional<HlsFixture> LoadHlsFixture(const Text& directoryText, HlsFixtureShape shape) {
  const ShapeInfo& info = InfoOf(shape);
  HlsFixture fixture;
  fixture.shape = shape;
  fixture.directory = WithSeparator(directoryText);
  fixture.playlist = info.playlist;
  fixture.mediaPlaylist = info.mediaPlaylist;
  fixture.audioPlaylist = info.audioPlaylist;

  std::error_code error;
  const std::filesystem::path root(ToUtf8(fixture.directory));
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const Text relative = FromUtf8(it->path().lexically_relative(root).generic_string());
    if (relative.starts_with(kClearDirectory)) continue;
    fixture.files.push_back({relative, static_cast<std::int64_t>(it->file_size(error))});
  }
  if (error) return std::nullopt;
  std::sort(fixture.files.begin(), fixture.files.end(),
            [](const HlsFixtureFile& a, const HlsFixtureFile& b) { return a.path < b.path; });

  std::optional<std::string> media = fixture.Read(fixture.mediaPlaylist);
  if (!media || fixture.BytesOf(fixture.playlist) < 0) return std::nullopt;
  if (!fixture.audioPlaylist.empty() && fixture.BytesOf(fixture.audioPlaylist) < 0)
    return std::nullopt;
  const MediaPlaylistLines playlist = ReadMediaPlaylistLines(*media);
  if (playlist.uris.size() != kSegmentCount) return std::nullopt;
  fixture.segmentUris = playlist.uris;
  for (double duration : playlist.durations) fixture.durationSeconds += duration;
  // Every segment file is there (relative to its media playlist).
  const std::size_t slash = fixture.mediaPlaylist.rfind('/');
  const Text mediaFolder =
      slash == Text::npos ? Text() : fixture.mediaPlaylist.substr(0, slash + 1);
  for (const Text& uri : fixture.segmentUris)
    if (fixture.BytesOf(mediaFolder + uri) < 0) return std::nullopt;

  if (IsAes(shape)) {
    fixture.keyPath = kKeyName;
    fixture.key = fixture.Read(kKeyName).value_or("");
    if (fixture.key.size() != 16) return std::nullopt;
    const bool explicitIv = shape == HlsFixtureShape::kAes128ExplicitIv;
    const std::int64_t first = explicitIv ? kExplicitIvFirstSequence : kSequenceIvFirstSequence;
    for (std::size_t i = 0; i < fixture.segmentUris.size(); ++i) {
      const Text clear = kClearDirectory + fixture.segmentUris[i];
      if (FileSize(fixture.PathOf(clear)) < 0) return std::nullopt;
      fixture.clearSegmentPaths.push_back(clear);
      fixture.segmentIvs.push_back(explicitIv ? kExplicitIv
                                              : SequenceIv(first + static_cast<std::int64_t>(i)));
    }
  }
  return fixture;
}

std::optional<HlsFixture> GenerateHlsFixture(const Text& directoryText, HlsFixtureShape shape) {
  const Text directory = WithSeparator(directoryText);
  if (!MakeDirectoryPath(directory)) return std::nullopt;
  if (!GenerateShape(directory, shape)) {
    std::fprintf(stderr, "GenerateHlsFixture: %s failed in %s\n", HlsFixtureName(shape),
                 ToUtf8(directory).c_str());
    return std::nullopt;
  }
  std::optional<HlsFixture> fixture = LoadHlsFixture(directory, shape);
  if (!fixture || !MasterIsAsPromised(*fixture)) {
    std::fprintf(stderr, "GenerateHlsFixture: %s is not as its shape says in %s\n",
                 HlsFixtureName(shape), ToUtf8(directory).c_str());
    return std::nullopt;
  }
  return fixture;
}

std::optional<HlsFixture> CachedHlsFixture(const Text& cacheDirectoryText, HlsFixtureShape shape) {
  const Text finalDirectory =
      WithSeparator(cacheDirectoryText) + "hls-fixture-v1-" + HlsFixtureName(shape);
  if (std::optional<HlsFixture> cached = LoadHlsFixture(finalDirectory, shape)) return cached;

  if (!MakeCacheEntry(finalDirectory, [&](const Text& work) {
        return GenerateHlsFixture(work, shape).has_value();
      }))
    return std::nullopt;
  return LoadHlsFixture(finalDirectory, shape);
}

std::string EncryptAes128Cbc(std::string_view plain, std::string_view key, std::string_view iv) {
  if (key.size() != 16 || iv.size() != 16) return {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  std::string cipher(plain.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
      EVP_EncryptUpdate(context.get(), out, &written,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + written, &last) != 1)
    return {};
  cipher.resize(static_cast<std::size_t>(written + last));
  return cipher;
}

std::string RewritePlaylistUris(std::string_view playlist,
                                const std::function<std::string(std::string_view uri)>& rewrite) {
  std::string result;
  result.reserve(playlist.size());
  std::size_t at = 0;
  while (at < playlist.size()) {
    std::size_t end = playlist.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = playlist.size();
    std::string_view line = playlist.substr(at, end - at);
    std::string_view trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] != '#') {
      // The blanks around the URI stay too.
      const std::size_t before = static_cast<std::size_t>(trimmed.data() - line.data());
      result.append(line.substr(0, before));
      result += rewrite(trimmed);
      result.append(line.substr(before + trimmed.size()));
    } else if (trimmed.starts_with("#EXT")) {
      // Every URI="…" of the tag.
      std::size_t from = 0;
      for (std::size_t uri = line.find("URI=\""); uri != std::string_view::npos;
           uri = line.find("URI=\"", from)) {
        const std::size_t valueBegin = uri + 5;
        const std::size_t valueEnd = line.find('"', valueBegin);
        if (valueEnd == std::string_view::npos) break;
        result.append(line.substr(from, valueBegin - from));
        result += rewrite(line.substr(valueBegin, valueEnd - valueBegin));
        from = valueEnd;
      }
      result.append(line.substr(from));
    } else {
      result.append(line);
    }
    // The line end as it was: CR LF, LF or a lone CR.
    std::size_t next = end;
    if (next < playlist.size() && playlist[next] == '\r') ++next;
    if (next < playlist.size() && playlist[next] == '\n') ++next;
    result.append(playlist.substr(end, next - end));
    at = next;
  }
  return result;
}

HttpReply RangedReply(const RecordedRequest& request, std::string_view bytes,
                      const std::string& contentType) {
  HttpReply reply;
  reply.headers = {{"Content-Type", contentType}, {"Accept-Ranges", "bytes"}};
  auto whole = [&] {
    reply.status = 200;
    reply.body = std::string(bytes);
    return reply;
  };
  std::optional<std::string> header = request.Header("Range");
  if (!header) return whole();
  std::string_view value = Trim(*header);
  if (value.size() < 6 || FoldAsciiCase(value.substr(0, 6)) != "bytes=") return whole();
  value = Trim(value.substr(6));
  const std::size_t dash = value.find('-');
  if (value.find(',') != std::string_view::npos || dash == std::string_view::npos) return whole();
  const std::string_view firstText = Trim(value.substr(0, dash));
  const std::string_view lastText = Trim(value.substr(dash + 1));
  const std::uint64_t size = bytes.size();
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (firstText.empty()) {
    std::optional<std::uint64_t> suffix = RangeNumber(lastText);
    if (!suffix) return whole();
    if (*suffix == 0 || size == 0)
      first = size;  // unsatisfiable
    else
      first = size - std::min(*suffix, size);
    last = size == 0 ? 0 : size - 1;
  } else {
    std::optional<std::uint64_t> from = RangeNumber(firstText);
    std::optional<std::uint64_t> to =
        lastText.empty() ? std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max())
                         : RangeNumber(lastText);
    if (!from || !to || *to < *from) return whole();
    first = *from;
    last = size == 0 ? 0 : std::min(*to, size - 1);
  }
  if (first >= size) {
    reply.status = 416;
    reply.reason = "Range Not Satisfiable";
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    reply.body.clear();
    return reply;
  }
  reply.status = 206;
  reply.headers.emplace_back(
      "Content-Range",
      "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
  reply.body = std::string(bytes.substr(first, last - first + 1));
  return reply;
}

void ServeBytesWithRanges(testing_support::TestHttpServer& server, const std::string& urlPath,
                          std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  const std::string type = ContentType(urlPath);
  server.Handle(urlPath, [shared, type](const RecordedRequest& request) {
    return RangedReply(request, *shared, type);
  });
}

void ServeHlsFixture(testing_support::TestHttpServer& server, const HlsFixture& fixture,
                     const std::string& urlPrefix) {
  for (const HlsFixtureFile& file : fixture.files) {
    const Text path = fixture.PathOf(file.path);
    const std::string type = ContentType(file.path);
    server.Handle(urlPrefix + file.path, [path, type](const RecordedRequest& request) {
      std::optional<std::string> bytes = ReadWholeFile(path);
      if (!bytes) return HttpReply::Ok("gone", 404);
      return RangedReply(request, *bytes, type);
    });
  }
}
