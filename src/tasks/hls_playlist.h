#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What an HLS playlist says: its segments with their byte ranges, keys and
// init sections, the variants and renditions of a master playlist, and where
// the tag lines that name other resources stand. Read in one pass over the
// text, without copying it. Pure functions; any thread.
//
// Lifetime: a playlist views the text it was read from; every text it holds
// (URIs, methods, names…) is a piece of that text. The playlist is valid only
// as long as that text lives unchanged: read it from a text that outlives it
// (the analysis keeps the fetched text beside its playlist), never from a
// temporary.
//
// Size: a media playlist of many thousands of segments must cost little more
// than its text, so a segment is 48 bytes of numbers: where its line stands,
// its duration and sequence number, and indexes into the playlist's tables
// for what only some segments have (a byte range) or what runs of segments
// share (the key and the init section in force). Read them through HlsUriOf,
// HlsRangeOf, HlsKeyOf, HlsMapOf and KeyIvOf.

// A sub-range of a resource: `length` bytes from byte `offset`.
struct HlsByteRange {
  std::int64_t length = 0;
  std::int64_t offset = 0;
};

// The key tag in force, as written: what decrypts a segment.
struct HlsKey {
  // "" (no key tag yet) or "NONE": clear. "AES-128": AES-128-CBC with
  // PKCS#7 padding. Anything else as written (e.g. "SAMPLE-AES").
  std::string_view method;
  std::string_view uri;  // as written in the tag, unresolved
  // The tag's IV as 16 raw bytes; nothing when the tag has none, in which
  // case each segment's media sequence number stands for it (KeyIvOf).
  std::optional<std::array<char, 16>> iv;
  // As written; empty when the tag has none (which means "identity").
  std::string_view keyFormat;
  // False when the tag broke the rules in a way that leaves the segment
  // undecryptable: no METHOD, an encrypting method without URI, an IV that
  // is not a hexadecimal number of at most 16 bytes.
  bool wellFormed = true;
};

// How a segment can be read, from its key.
enum class HlsEncryption {
  kNone,         // clear
  kAes128,       // AES-128 with an identity key: fetch `uri`, decrypt with KeyIvOf
  kUnsupported,  // any other method, a key format other than identity, a broken tag
};
HlsEncryption EncryptionOf(const HlsKey& key);

// The media initialization section (EXT-X-MAP) a segment needs first.
struct HlsMap {
  std::string_view uri;               // as written
  std::optional<HlsByteRange> range;  // "n@o"; "n" alone starts at 0
};

// One media segment: a URI line that follows an #EXTINF (other tags, blank
// lines and comments may stand between). The indexes are 32-bit: a text
// would need tens of gigabytes to run out of them.
struct HlsSegment {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;  // no index

  // Byte span [lineBegin, lineEnd) of the URI line in the text, the line end
  // (CR, LF or CR LF) excluded; the URI is the line without the blanks
  // around it (HlsUriOf).
  std::size_t lineBegin = 0;
  std::size_t lineEnd = 0;
  double duration = 0;        // seconds, from #EXTINF
  std::int64_t sequence = 0;  // media sequence number
  // The EXT-X-BYTERANGE, the implicit offset filled in: an index into the
  // playlist's `ranges`, or kNone (HlsRangeOf).
  std::uint32_t range = kNone;
  // The EXT-X-KEY in force: an index into the playlist's `keys` (HlsKeyOf).
  std::uint32_t key = 0;
  // The EXT-X-MAP in force: an index into the playlist's `maps`, or kNone
  // (HlsMapOf).
  std::uint32_t map = kNone;
  // How many EXT-X-DISCONTINUITY tags stand before the segment: segments
  // with the same count form one run of continuous timestamps.
  std::uint32_t discontinuity : 31 = 0;
  // EXT-X-GAP: the segment is missing from the stream and must not be
  // requested.
  std::uint32_t gap : 1 = 0;
};

// One variant of a master playlist: an EXT-X-STREAM-INF and the URI line
// after it.
struct HlsVariant {
  std::string_view uri;  // as written
  std::int64_t bandwidth = 0;
  int width = 0;  // RESOLUTION; 0 x 0 when absent
  int height = 0;
  std::string_view audioGroup;  // AUDIO; empty when absent
  std::string_view codecs;      // CODECS; empty when absent
};

// True when the variant's CODECS name only audio formats: its playlist is
// the programme's audio, and nothing shows. False without CODECS.
bool IsAudioOnlyVariant(const HlsVariant& variant);

// One EXT-X-MEDIA rendition.
struct HlsRendition {
  std::string_view type;  // "AUDIO", "VIDEO", "SUBTITLES", "CLOSED-CAPTIONS"
  std::string_view groupId;
  std::string_view name;
  std::string_view uri;  // as written; empty when the rendition has none
  bool isDefault = false;
};

struct HlsPlaylist {
  std::string_view text;            // the text it was read from
  bool isHls = false;               // the first line is #EXTM3U
  bool isMaster = false;            // there is an EXT-X-STREAM-INF
  bool endList = false;             // EXT-X-ENDLIST: no segment will be added
  std::string_view playlistType;    // EXT-X-PLAYLIST-TYPE: "VOD", "EVENT" or empty
  bool hasTargetDuration = false;   // EXT-X-TARGETDURATION, which every media playlist has
  std::int64_t targetDuration = 0;  // its value in seconds; 0 when absent or unreadable
  // EXT-X-DISCONTINUITY-SEQUENCE: how many discontinuities stood before the
  // first segment in earlier versions of the playlist (a live window that
  // moved past them); 0 when absent.
  std::int64_t discontinuitySequence = 0;
  std::vector<HlsSegment> segments;  // in playlist order
  // The byte ranges of the segments that have one, in playlist order.
  std::vector<HlsByteRange> ranges;
  // The keys the segments use, one entry per change of key along the
  // playlist; keys[0], in every HLS playlist, is the clear key before any
  // key tag.
  std::vector<HlsKey> keys;
  // The init sections the segments use, one entry per change along the
  // playlist.
  std::vector<HlsMap> maps;
  std::vector<HlsVariant> variants;  // in playlist order
  std::vector<HlsRendition> renditions;
  // Byte spans [begin, end) of the tag lines that name another resource
  // (EXT-X-KEY, EXT-X-SESSION-KEY, EXT-X-MAP, EXT-X-MEDIA, EXT-X-STREAM-INF,
  // EXT-X-I-FRAME-STREAM-INF, EXT-X-SESSION-DATA, EXT-X-PART,
  // EXT-X-PRELOAD-HINT, EXT-X-RENDITION-REPORT), line ends excluded, in
  // text order.
  std::vector<std::pair<std::size_t, std::size_t>> resourceTagSpans;
};

// Reads a playlist. The text is GBK bytes; lines end in LF, CR LF or a lone
// CR; a UTF-8 byte order mark before #EXTM3U is skipped. A text whose first
// line is not #EXTM3U gives isHls false and nothing else. Malformed tags are
// skipped or read as far as they make sense; nothing fails.
//
// The key rule: an EXT-X-KEY applies to every later segment until the next
// one; METHOD=NONE ends encryption. Key tags that follow each other with no
// segment between them offer one key in several formats: the identity one
// (KEYFORMAT absent or "identity") is taken; with none among them, the first
// is, and EncryptionOf calls it unsupported.
//
// The byte range rule: an EXT-X-BYTERANGE without "@offset" continues right
// after the latest earlier sub-range of the same URI (as written), and
// starts at 0 when there is none.
HlsPlaylist ReadHlsPlaylist(std::string_view text);
// The playlist views its text, so a temporary string cannot be read: it
// would be gone before the playlist.
HlsPlaylist ReadHlsPlaylist(std::string&& text) = delete;
inline HlsPlaylist ReadHlsPlaylist(const char* text) {
  return ReadHlsPlaylist(std::string_view(text));
}

// The URI of a segment of the playlist: its line as written, without the
// blanks around it; a view into the playlist's text (empty for a line
// outside it).
std::string_view HlsUriOf(const HlsPlaylist& playlist, const HlsSegment& segment);

// The byte range of a segment of the playlist; nothing when it has none.
std::optional<HlsByteRange> HlsRangeOf(const HlsPlaylist& playlist, const HlsSegment& segment);

// The key in force for a segment of the playlist; the clear key for an index
// the playlist does not hold.
HlsKey HlsKeyOf(const HlsPlaylist& playlist, const HlsSegment& segment);

// The init section in force for a segment of the playlist; null when none.
// The pointer lives as long as the playlist is not changed.
const HlsMap* HlsMapOf(const HlsPlaylist& playlist, const HlsSegment& segment);

// The IV that decrypts a segment: 16 raw bytes, the key tag's IV, else the
// segment's media sequence number as a big-endian 128-bit number. Empty for
// a clear segment and for a broken key tag.
std::string KeyIvOf(const HlsPlaylist& playlist, const HlsSegment& segment);

// True when the byte at `position` lies in one of the resource tag lines.
bool InResourceTagLine(const HlsPlaylist& playlist, std::size_t position);

// The segment whose URI line holds the byte at `position`; null when none.
// The pointer lives as long as the playlist is not changed.
const HlsSegment* SegmentAtLine(const HlsPlaylist& playlist, std::size_t position);

// A media playlist that the server is still adding segments to: it has a
// target duration (so it is a real media playlist, not a bare list of
// lines), no EXT-X-ENDLIST, and is not of type VOD.
bool IsLivePlaylist(const HlsPlaylist& playlist);

// The variants in the order to try them: the highest bandwidth first; among
// equal ones the larger resolution (width x height); then playlist order.
std::vector<std::size_t> VariantsByPreference(const std::vector<HlsVariant>& variants);

// The variant to download: the first of VariantsByPreference. Nothing when
// there is none.
std::optional<std::size_t> ChooseVariant(const std::vector<HlsVariant>& variants);

// The audio rendition that goes with a variant: among the AUDIO renditions
// of the variant's audio group, the DEFAULT=YES one, else the first. Null
// when the variant has no group or the group no AUDIO rendition. A chosen
// rendition without URI has its audio in the variant's own stream.
const HlsRendition* ChooseAudioRendition(const HlsPlaylist& playlist, const HlsVariant& variant);
