#include "media/mp4_movie.h"

#include <cstdint>
#include <fstream>
#include <string_view>

namespace {

// No movie box comes near this (a day of video gives a few megabytes); a
// size beyond it is a broken file, not something to read into memory.
constexpr std::uint64_t kLargestMovieBox = std::uint64_t{256} << 20;

std::uint64_t BigEndian(std::string_view bytes, size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// One box inside a parent's bytes.
struct Box {
  std::string_view type;
  std::string_view body;
};

// The boxes that follow one another in `bytes`; nothing when one runs past
// the end.
std::optional<std::vector<Box>> Children(std::string_view bytes) {
  std::vector<Box> boxes;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return std::nullopt;
    std::uint64_t size = BigEndian(bytes, at, 4);
    size_t header = 8;
    if (size == 1) {
      if (bytes.size() - at < 16) return std::nullopt;
      size = BigEndian(bytes, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    if (size < header || size > bytes.size() - at) return std::nullopt;
    boxes.push_back({bytes.substr(at + 4, 4), bytes.substr(at + header, size - header)});
    at += size;
  }
  return boxes;
}

const Box* Find(const std::vector<Box>& boxes, std::string_view type) {
  for (const Box& box : boxes)
    if (box.type == type) return &box;
  return nullptr;
}

// A full box's timescale and duration, which follow its version and
// flags, two times (4 bytes each in version 0, 8 in version 1) and, for
// `extra` bytes, other fields. With `timescale` given, the box holds no
// timescale of its own (a track header, timed in the movie's scale).
std::optional<double> DurationSeconds(std::string_view body, size_t extra,
                                      std::optional<std::uint64_t> timescale,
                                      std::uint64_t* ownTimescale = nullptr) {
  if (body.size() < 4) return std::nullopt;
  const bool wide = body[0] == 1;
  const size_t time = wide ? 8 : 4;
  size_t at = 4 + 2 * time + extra;
  std::uint64_t scale = 0;
  if (timescale) {
    scale = *timescale;
  } else {
    if (body.size() < at + 4) return std::nullopt;
    scale = BigEndian(body, at, 4);
    at += 4;
  }
  if (body.size() < at + time) return std::nullopt;
  const std::uint64_t duration = BigEndian(body, at, static_cast<int>(time));
  if (ownTimescale) *ownTimescale = scale;
  // All ones: the duration is not known.
  const bool unknown = wide ? duration == ~std::uint64_t{0} : duration == 0xFFFFFFFFu;
  if (scale == 0 || unknown) return 0.0;
  return static_cast<double>(duration) / static_cast<double>(scale);
}

std::optional<Mp4Track> ReadTrack(std::string_view trak, std::uint64_t movieTimescale) {
  const std::optional<std::vector<Box>> boxes = Children(trak);
  if (!boxes) return std::nullopt;
  const Box* tkhd = Find(*boxes, "tkhd");
  const Box* mdia = Find(*boxes, "mdia");
  if (!tkhd || !mdia) return std::nullopt;
  const std::optional<std::vector<Box>> media = Children(mdia->body);
  if (!media) return std::nullopt;
  const Box* mdhd = Find(*media, "mdhd");
  const Box* hdlr = Find(*media, "hdlr");
  if (!mdhd || !hdlr || hdlr->body.size() < 12) return std::nullopt;
  Mp4Track track;
  track.handler = std::string(hdlr->body.substr(8, 4));
  if (track.handler == "vide") track.kind = Mp4Track::Kind::kVideo;
  if (track.handler == "soun") track.kind = Mp4Track::Kind::kAudio;
  // tkhd: the track ID and a reserved field come before the duration.
  const std::optional<double> presented = DurationSeconds(tkhd->body, 8, movieTimescale);
  const std::optional<double> mediaDuration = DurationSeconds(mdhd->body, 0, std::nullopt);
  if (!presented || !mediaDuration) return std::nullopt;
  track.presentedSeconds = *presented;
  track.mediaSeconds = *mediaDuration;
  return track;
}

std::optional<Mp4Movie> ReadMovieBox(std::string_view moov) {
  const std::optional<std::vector<Box>> boxes = Children(moov);
  if (!boxes) return std::nullopt;
  const Box* mvhd = Find(*boxes, "mvhd");
  if (!mvhd) return std::nullopt;
  Mp4Movie movie;
  std::uint64_t timescale = 0;
  const std::optional<double> seconds = DurationSeconds(mvhd->body, 0, std::nullopt, &timescale);
  if (!seconds) return std::nullopt;
  movie.seconds = *seconds;
  for (const Box& box : *boxes) {
    if (box.type != "trak") continue;
    const std::optional<Mp4Track> track = ReadTrack(box.body, timescale);
    if (!track) return std::nullopt;
    movie.tracks.push_back(*track);
  }
  return movie;
}

}  // namespace

std::optional<Mp4Movie> ReadMp4Movie(const Text& path) {
  std::ifstream file(ToUtf8(path), std::ios::binary);
  if (!file) return std::nullopt;
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  if (end <= 0) return std::nullopt;
  const auto fileSize = static_cast<std::uint64_t>(end);
  // The top-level boxes, header by header, to the movie box.
  std::uint64_t offset = 0;
  while (fileSize - offset >= 8) {
    char header[16];
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(header, 8)) return std::nullopt;
    const std::string_view bytes(header, 16);
    std::uint64_t size = BigEndian(bytes, 0, 4);
    std::uint64_t headerSize = 8;
    if (size == 1) {
      if (fileSize - offset < 16 || !file.read(header + 8, 8)) return std::nullopt;
      size = BigEndian(bytes, 8, 8);
      headerSize = 16;
    } else if (size == 0) {
      size = fileSize - offset;
    }
    if (size < headerSize || size > fileSize - offset) return std::nullopt;
    if (bytes.substr(4, 4) == "moov") {
      if (size - headerSize > kLargestMovieBox) return std::nullopt;
      std::string moov(static_cast<size_t>(size - headerSize), '\0');
      if (!file.read(moov.data(), static_cast<std::streamsize>(moov.size()))) return std::nullopt;
      return ReadMovieBox(moov);
    }
    offset += size;
  }
  return std::nullopt;
}
