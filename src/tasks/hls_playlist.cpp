/*
 * Parses HLS playlist text in a single forward pass into one HlsPlaylist, then answers per-segment
 * and per-variant questions from it. ReadHlsPlaylist walks the text line by line and keeps the
 * tags seen since the last URI line (duration, byte range, key, map, gap) as pending state. That
 * state is committed when the next URI line becomes a segment or a variant. Keys and maps go into
 * shared tables and segments hold indexes into them, which the accessor functions below resolve.
 * Every string held in the result is a view into the input text.
 */
#include "tasks/hls_playlist.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

#include "tasks/hls_attribute_list.h"

namespace {

constexpr std::size_t kIvBytes = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of the text: [begin, end) without its line end; `next` is where
// the following line begins.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

Line LineAt(std::string_view text, std::size_t begin) {
  // With no line end left, the line runs to the end of the text, and `next` equals the size so
  // that the caller's loop stops.
  Line line{begin, text.size(), text.size()};
  const std::size_t stop = text.find_first_of("\r\n", begin);
  if (stop == std::string_view::npos) return line;
  line.end = stop;
  line.next = stop + 1;
  // A CR directly followed by LF is one line end, so CR LF does not yield an empty line between
  // them.
  if (text[stop] == '\r' && line.next < text.size() && text[line.next] == '\n') ++line.next;
  return line;
}

bool IsResourceTag(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "EXT-X-KEY",          "EXT-X-SESSION-KEY",        "EXT-X-MAP",          "EXT-X-MEDIA",
      "EXT-X-STREAM-INF",   "EXT-X-I-FRAME-STREAM-INF", "EXT-X-SESSION-DATA", "EXT-X-PART",
      "EXT-X-PRELOAD-HINT", "EXT-X-RENDITION-REPORT"};
  // The name must match exactly, without the leading '#' or the colon.
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// "n" or "n@o"; the offset stays empty when not written.
struct WrittenRange {
  std::int64_t length = 0;
  std::optional<std::int64_t> offset;
};

std::optional<WrittenRange> ParseWrittenRange(std::string_view value) {
  const std::size_t at = value.find('@');
  WrittenRange range;
  // With no '@', substr(0, npos) takes the whole value as the length.
  std::optional<std::int64_t> length = ParseDecimalInteger(value.substr(0, at));
  if (!length) return std::nullopt;
  range.length = *length;
  if (at != std::string_view::npos) {
    range.offset = ParseDecimalInteger(value.substr(at + 1));
    if (!range.offset) return std::nullopt;
    // The range's end must be a number too.
    if (*range.offset > std::numeric_limits<std::int64_t>::max() - range.length)
      return std::nullopt;
  }
  return range;
}

double ParseDuration(std::string_view value) {
  // Only the part before the first comma (the duration, not the title) is read. from_chars' end
  // pointer is not checked, so "5.5x" reads as 5.5.
  value = TrimBlanks(value.substr(0, value.find(',')));
  double seconds = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // `!(seconds >= 0)` also rejects NaN. A negative value, one above 1e9, or an unreadable one
  // gives 0.
  if (error != std::errc() || !(seconds >= 0) || seconds > 1e9) return 0;
  return seconds;
}

// An IV is a 128-bit number: fewer bytes are leading zeros, more are
// accepted only when the extra leading bytes are zero.
std::optional<std::array<char, kIvBytes>> IvFromHex(std::string_view value) {
  std::optional<std::string> bytes = ParseHexSequence(value);
  if (!bytes) return std::nullopt;
  std::size_t extra = 0;
  while (bytes->size() - extra > kIvBytes && (*bytes)[extra] == 0) ++extra;
  const std::size_t length = bytes->size() - extra;
  if (length > kIvBytes) return std::nullopt;
  std::array<char, kIvBytes> iv{};
  // Right-aligns the bytes. A 4-byte value lands in iv[12..15] and iv[0..11] stay zero.
  std::copy(bytes->begin() + static_cast<std::ptrdiff_t>(extra), bytes->end(),
            iv.begin() + static_cast<std::ptrdiff_t>(kIvBytes - length));
  return iv;
}

std::string SequenceIv(std::int64_t sequence) {
  std::string iv(kIvBytes, '\0');
  auto value = static_cast<std::uint64_t>(sequence);
  // Writes the low 8 bytes big-endian and leaves the high 8 zero. Sequence 5 gives fifteen zero
  // bytes then 0x05. A negative sequence is taken as its two's-complement uint64.
  for (std::size_t i = 0; i < 8; ++i) iv[kIvBytes - 1 - i] = static_cast<char>(value >> (8 * i));
  return iv;
}

bool IsIdentityFormat(std::string_view keyFormat) {
  return keyFormat.empty() || keyFormat == "identity";
}

bool IsClearMethod(std::string_view method) { return method.empty() || method == "NONE"; }

HlsKey ReadKeyTag(std::string_view attributes) {
  HlsAttributeList list(attributes);
  HlsKey key;
  std::optional<std::string_view> method = list.Find("METHOD");
  // A missing METHOD still yields a key, marked not well formed. A METHOD written empty counts as
  // clear.
  if (!method) key.wellFormed = false;
  key.method = method.value_or("");
  key.uri = list.Find("URI").value_or("");
  key.keyFormat = list.Find("KEYFORMAT").value_or("");
  if (std::optional<std::string_view> iv = list.Find("IV")) {
    key.iv = IvFromHex(*iv);
    if (!key.iv) key.wellFormed = false;
  }
  // An encrypting method needs a URI to fetch the key from.
  if (!IsClearMethod(key.method) && key.uri.empty()) key.wellFormed = false;
  return key;
}

bool SameKey(const HlsKey& a, const HlsKey& b) {
  // wellFormed is compared too, so a broken tag never merges with an otherwise identical good one.
  return a.method == b.method && a.uri == b.uri && a.iv == b.iv && a.keyFormat == b.keyFormat &&
         a.wellFormed == b.wellFormed;
}

bool SameRange(const std::optional<HlsByteRange>& a, const std::optional<HlsByteRange>& b) {
  // Two absent ranges are equal; one absent and one present are not.
  if (!a || !b) return !a && !b;
  return a->length == b->length && a->offset == b->offset;
}

bool SameMap(const HlsMap& a, const HlsMap& b) {
  return a.uri == b.uri && SameRange(a.range, b.range);
}

// The index of `value` as the latest entry of `entries`: a new entry only
// when it differs from the one before, so that a tag repeated before every
// segment costs one entry.
template <typename T, typename Same>
std::uint32_t LatestIndex(std::vector<T>& entries, const T& value, Same same) {
  // Only the last entry is compared, so the sequence A, B, A makes three entries.
  if (entries.empty() || !same(entries.back(), value)) entries.push_back(value);
  return static_cast<std::uint32_t>(entries.size() - 1);
}

std::size_t CountOccurrences(std::string_view text, std::string_view tag) {
  std::size_t count = 0;
  // Overlapping matches and matches inside any line are counted, so the result is at least the
  // number of such tag lines.
  for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 1))
    ++count;
  return count;
}

// What the header promises; a larger segment multiplies over a long playlist.
static_assert(sizeof(HlsSegment) <= 48);

}  // namespace

HlsEncryption EncryptionOf(const HlsKey& key) {
  // An empty method that is well formed is keys[0] or a METHOD written empty. An empty method from
  // a missing METHOD falls through to kUnsupported.
  if (key.method.empty() && key.wellFormed) return HlsEncryption::kNone;
  // NONE is clear even when the tag is otherwise broken, for example by a bad IV.
  if (key.method == "NONE") return HlsEncryption::kNone;
  if (!key.wellFormed) return HlsEncryption::kUnsupported;
  if (key.method == "AES-128" && IsIdentityFormat(key.keyFormat) && !key.uri.empty())
    return HlsEncryption::kAes128;
  return HlsEncryption::kUnsupported;
}

HlsPlaylist ReadHlsPlaylist(std::string_view text) {
  HlsPlaylist playlist;
  playlist.text = text;
  // A leading UTF-8 byte order mark is skipped before the first line is checked.
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const Line first = LineAt(text, at);
  // The first line must be exactly #EXTM3U apart from blanks. Otherwise the playlist stays empty
  // with isHls false.
  if (TrimBlanks(text.substr(first.begin, first.end - first.begin)) != "#EXTM3U") return playlist;
  playlist.isHls = true;
  // keys[0] is the default clear key, so segment.key 0 is valid before any key tag.
  playlist.keys.emplace_back();
  // One exact reservation instead of the doublings of a growing vector,
  // whose peak would hold up to twice the segments.
  playlist.segments.reserve(CountOccurrences(text, "#EXTINF"));
  playlist.ranges.reserve(CountOccurrences(text, "#EXT-X-BYTERANGE"));

  enum class Expect { kNothing, kSegment, kVariant };
  Expect expect = Expect::kNothing;
  double duration = 0;
  std::optional<WrittenRange> range;
  HlsVariant variant;
  std::int64_t mediaSequence = 0;
  HlsKey key;                     // in force; its entry in `keys` is made by the next segment
  bool keyChanged = false;        // since the last segment
  bool keyGroupOpen = false;      // key tags seen since the last segment
  bool keyGroupIdentity = false;  // one of them is an identity key
  std::optional<HlsMap> map;
  bool mapChanged = false;
  std::uint32_t keyIndex = 0;
  // Stays kNone until the first usable EXT-X-MAP reaches a segment.
  std::uint32_t mapIndex = HlsSegment::kNone;
  std::uint32_t discontinuities = 0;
  bool gap = false;
  // Where the latest sub-range of each resource ended, keyed by the URI as
  // it stands in the text (the views stay valid as long as the text).
  std::unordered_map<std::string_view, std::int64_t> rangeEnds;

  for (at = first.next; at < text.size();) {
    const Line line = LineAt(text, at);
    at = line.next;
    const std::string_view content = TrimBlanks(text.substr(line.begin, line.end - line.begin));
    if (content.empty()) continue;
    // A URI line is used only right after EXTINF or STREAM-INF. Otherwise it is ignored, but it
    // still clears the pending expectation and range below.
    if (content[0] != '#') {
      if (expect == Expect::kSegment) {
        HlsSegment segment;
        segment.lineBegin = line.begin;
        segment.lineEnd = line.end;
        segment.duration = duration;
        // Unsigned, so that an absurd sequence number wraps instead of overflowing.
        segment.sequence = static_cast<std::int64_t>(static_cast<std::uint64_t>(mediaSequence) +
                                                     playlist.segments.size());
        if (range) {
          std::int64_t offset = range->offset.value_or(0);
          // Without "@offset", the range continues from where the latest range of this same URI
          // text ended. For example, "1000@0" then "500" for the same URI gives offset 1000.
          if (!range->offset) {
            auto previous = rangeEnds.find(content);
            if (previous != rangeEnds.end()) offset = previous->second;
          }
          // If offset plus length would overflow, the segment gets no range and rangeEnds is left
          // as it was.
          if (offset <= std::numeric_limits<std::int64_t>::max() - range->length) {
            segment.range = static_cast<std::uint32_t>(playlist.ranges.size());
            playlist.ranges.push_back(HlsByteRange{range->length, offset});
            rangeEnds[content] = offset + range->length;
          }
        }
        // Entries are appended lazily, so a key or map tag with no later segment adds nothing to
        // the tables.
        if (keyChanged) keyIndex = LatestIndex(playlist.keys, key, SameKey);
        if (mapChanged) mapIndex = LatestIndex(playlist.maps, *map, SameMap);
        keyChanged = mapChanged = false;
        segment.key = keyIndex;
        segment.map = mapIndex;
        segment.discontinuity = discontinuities;
        segment.gap = gap;
        // EXT-X-GAP applies to the next segment only.
        gap = false;
        playlist.segments.push_back(segment);
        // Closes the key group: the next EXT-X-KEY starts a new one and is taken unconditionally.
        keyGroupOpen = false;
      } else if (expect == Expect::kVariant) {
        variant.uri = content;
        playlist.variants.push_back(std::move(variant));
        variant = HlsVariant{};
      }
      expect = Expect::kNothing;
      range.reset();
      continue;
    }
    // Lines starting with '#' but not "#EXT" are skipped. A "#EXT" tag name not matched below is
    // also ignored.
    if (!content.starts_with("#EXT")) continue;  // a comment
    const std::size_t colon = content.find(':');
    const std::string_view name =
        content.substr(1, colon == std::string_view::npos ? content.npos : colon - 1);
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view() : content.substr(colon + 1);
    // Spans are appended in text order and never overlap, which the binary search in
    // InResourceTagLine relies on.
    if (IsResourceTag(name)) playlist.resourceTagSpans.emplace_back(line.begin, line.end);

    if (name == "EXTINF") {
      expect = Expect::kSegment;
      duration = ParseDuration(value);
    } else if (name == "EXT-X-BYTERANGE") {
      // An unreadable range clears any earlier pending one, so the next segment gets no range.
      range = ParseWrittenRange(value);
    } else if (name == "EXT-X-DISCONTINUITY") {
      // Beyond 31 bits every later segment stays in the last run.
      if (discontinuities < 0x7FFFFFFF) ++discontinuities;
    } else if (name == "EXT-X-GAP") {
      gap = true;
    } else if (name == "EXT-X-ENDLIST") {
      playlist.endList = true;
    } else if (name == "EXT-X-PLAYLIST-TYPE") {
      playlist.playlistType = TrimBlanks(value);
    } else if (name == "EXT-X-TARGETDURATION") {
      playlist.hasTargetDuration = true;
      // The flag is set even when the value is unreadable, which then reads as 0. Negative values
      // clamp to 0.
      playlist.targetDuration = std::max<std::int64_t>(0, ParseDecimalInteger(value).value_or(0));
    } else if (name == "EXT-X-DISCONTINUITY-SEQUENCE") {
      playlist.discontinuitySequence =
          std::max<std::int64_t>(0, ParseDecimalInteger(value).value_or(0));
    } else if (name == "EXT-X-MEDIA-SEQUENCE") {
      // Not clamped, so a negative media sequence carries into segment numbers.
      mediaSequence = ParseDecimalInteger(value).value_or(0);
    } else if (name == "EXT-X-KEY") {
      HlsKey tag = ReadKeyTag(value);
      const bool identity = IsIdentityFormat(tag.keyFormat);
      // Within one group, the first tag is taken and later ones replace it only when they are
      // identity and it is not. So SAMPLE-AES/other then AES-128/identity keeps the second, and
      // two identity tags keep the first.
      if (!keyGroupOpen || (identity && !keyGroupIdentity)) {
        key = tag;
        keyChanged = true;
        keyGroupIdentity = identity;
      }
      keyGroupOpen = true;
    } else if (name == "EXT-X-MAP") {
      HlsAttributeList list(value);
      std::optional<std::string_view> uri = list.Find("URI");
      std::optional<std::string_view> byteRange = list.Find("BYTERANGE");
      std::optional<WrittenRange> written;
      if (byteRange) written = ParseWrittenRange(*byteRange);
      // A map that cannot be fetched as written is ignored rather than
      // guessed at.
      if (uri && !uri->empty() && (!byteRange || written)) {
        map = HlsMap{*uri, std::nullopt};
        // A length without "@offset" starts at 0. Map ranges do not continue from rangeEnds.
        if (written) map->range = HlsByteRange{written->length, written->offset.value_or(0)};
        mapChanged = true;
      }
    } else if (name == "EXT-X-STREAM-INF") {
      playlist.isMaster = true;
      expect = Expect::kVariant;
      HlsAttributeList list(value);
      // Resets the variant, so a STREAM-INF not followed by a URI line is dropped when the next
      // one comes.
      variant = HlsVariant{};
      if (std::optional<std::string_view> bandwidth = list.Find("BANDWIDTH"))
        variant.bandwidth = ParseDecimalInteger(*bandwidth).value_or(0);
      if (std::optional<std::string_view> resolution = list.Find("RESOLUTION")) {
        // An unreadable RESOLUTION gives 0 x 0.
        HlsResolution size = ParseResolution(*resolution).value_or(HlsResolution{});
        variant.width = size.width;
        variant.height = size.height;
      }
      variant.audioGroup = list.Find("AUDIO").value_or("");
      variant.codecs = list.Find("CODECS").value_or("");
    } else if (name == "EXT-X-MEDIA") {
      HlsAttributeList list(value);
      HlsRendition rendition;
      rendition.type = list.Find("TYPE").value_or("");
      rendition.groupId = list.Find("GROUP-ID").value_or("");
      rendition.name = list.Find("NAME").value_or("");
      rendition.uri = list.Find("URI").value_or("");
      // Only the exact value YES makes the rendition default.
      rendition.isDefault = list.Find("DEFAULT").value_or("") == "YES";
      playlist.renditions.push_back(rendition);
    }
  }
  return playlist;
}

std::string_view HlsUriOf(const HlsPlaylist& playlist, const HlsSegment& segment) {
  const std::string_view text = playlist.text;
  // The bounds check guards against a segment taken from another playlist or text.
  if (segment.lineBegin > segment.lineEnd || segment.lineEnd > text.size()) return {};
  return TrimBlanks(text.substr(segment.lineBegin, segment.lineEnd - segment.lineBegin));
}

std::optional<HlsByteRange> HlsRangeOf(const HlsPlaylist& playlist, const HlsSegment& segment) {
  // kNone is always at least the table size, so it yields nothing.
  if (segment.range >= playlist.ranges.size()) return std::nullopt;
  return playlist.ranges[segment.range];
}

HlsKey HlsKeyOf(const HlsPlaylist& playlist, const HlsSegment& segment) {
  // An index outside the table gives a default HlsKey, which EncryptionOf reports as clear.
  return segment.key < playlist.keys.size() ? playlist.keys[segment.key] : HlsKey{};
}

const HlsMap* HlsMapOf(const HlsPlaylist& playlist, const HlsSegment& segment) {
  return segment.map < playlist.maps.size() ? &playlist.maps[segment.map] : nullptr;
}

std::string KeyIvOf(const HlsPlaylist& playlist, const HlsSegment& segment) {
  const HlsKey key = HlsKeyOf(playlist, segment);
  if (IsClearMethod(key.method) || !key.wellFormed) return {};
  if (key.iv) return std::string(key.iv->begin(), key.iv->end());
  // Without an explicit IV, the segment's own sequence number serves as the IV.
  return SequenceIv(segment.sequence);
}

bool InResourceTagLine(const HlsPlaylist& playlist, std::size_t position) {
  const auto& spans = playlist.resourceTagSpans;
  // Finds the first span that starts after `position`. The one before it is the last span starting
  // at or before it. With spans (10,20) and (30,40), position 15 checks (10,20) and is inside;
  // position 25 also checks (10,20) and is not.
  auto after =
      std::upper_bound(spans.begin(), spans.end(), position,
                       [](std::size_t value, const std::pair<std::size_t, std::size_t>& span) {
                         return value < span.first;
                       });
  if (after == spans.begin()) return false;
  return position < std::prev(after)->second;
}

const HlsSegment* SegmentAtLine(const HlsPlaylist& playlist, std::size_t position) {
  const auto& segments = playlist.segments;
  // Segments are stored in text order, so lineBegin is ascending and the same search as for
  // resource spans applies.
  auto after = std::upper_bound(
      segments.begin(), segments.end(), position,
      [](std::size_t value, const HlsSegment& segment) { return value < segment.lineBegin; });
  if (after == segments.begin()) return nullptr;
  const HlsSegment& segment = *std::prev(after);
  return position < segment.lineEnd ? &segment : nullptr;
}

bool IsAudioOnlyVariant(const HlsVariant& variant) {
  // The sample entry names of the audio formats HLS carries.
  static constexpr std::string_view kAudio[] = {"mp4a", "ac-3", "ec-3", "opus",
                                                "flac", "mp3",  "alac", "ac-4"};
  std::string_view codecs = variant.codecs;
  bool any = false;
  while (!codecs.empty()) {
    const std::size_t comma = codecs.find(',');
    const std::string_view codec = TrimBlanks(codecs.substr(0, comma));
    codecs = comma == std::string_view::npos ? std::string_view() : codecs.substr(comma + 1);
    if (codec.empty()) continue;
    // The part before the first '.' is the format, so "mp4a.40.2" gives "mp4a". The match is
    // case-sensitive. Any non-audio entry, such as "avc1.64001f", makes the result false.
    const std::string_view format = codec.substr(0, codec.find('.'));
    if (std::find(std::begin(kAudio), std::end(kAudio), format) == std::end(kAudio)) return false;
    any = true;
  }
  // A CODECS value made only of commas and blanks gives false, as does an empty one.
  return any;
}

bool IsLivePlaylist(const HlsPlaylist& playlist) {
  // All conditions must hold: a master playlist, a missing target duration, ENDLIST or type VOD
  // each make it not live.
  return playlist.isHls && !playlist.isMaster && playlist.hasTargetDuration && !playlist.endList &&
         playlist.playlistType != "VOD";
}

std::vector<std::size_t> VariantsByPreference(const std::vector<HlsVariant>& variants) {
  std::vector<std::size_t> order(variants.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto area = [](const HlsVariant& v) {
    // Widened to 64 bits so that the width times height product cannot overflow int.
    return static_cast<std::int64_t>(v.width) * static_cast<std::int64_t>(v.height);
  };
  // stable_sort keeps playlist order among variants with equal bandwidth and area.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const HlsVariant& x = variants[a];
    const HlsVariant& y = variants[b];
    if (x.bandwidth != y.bandwidth) return x.bandwidth > y.bandwidth;
    return area(x) > area(y);
  });
  return order;
}

std::optional<std::size_t> ChooseVariant(const std::vector<HlsVariant>& variants) {
  if (variants.empty()) return std::nullopt;
  return VariantsByPreference(variants).front();
}

const HlsRendition* ChooseAudioRendition(const HlsPlaylist& playlist, const HlsVariant& variant) {
  if (variant.audioGroup.empty()) return nullptr;
  const HlsRendition* first = nullptr;
  for (const HlsRendition& rendition : playlist.renditions) {
    if (rendition.type != "AUDIO" || rendition.groupId != variant.audioGroup) continue;
    // A DEFAULT=YES rendition wins even if it comes after other members of the group.
    if (rendition.isDefault) return &rendition;
    if (!first) first = &rendition;
  }
  return first;
}
