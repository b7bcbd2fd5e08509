#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"

// What an HLS playlist says: its segments with their byte ranges, keys and
// init sections, the variants and renditions of a master playlist, and where
// the tag lines that name other resources stand. Read in one pass over the
// text, without copying it: only URIs and key texts are kept. Pure
// functions; any thread.

// A sub-range of a resource: `length` bytes from byte `offset`.
struct HlsByteRange {
  std::int64_t length = 0;
  std::int64_t offset = 0;
};

// What decrypts a segment.
struct HlsKey {
  // "" (no key tag yet) or "NONE": clear. "AES-128": AES-128-CBC with
  // PKCS#7 padding. Anything else as written (e.g. "SAMPLE-AES").
  Text method;
  Text uri;  // as written in the tag, unresolved
  // For an encrypted segment, 16 raw bytes: the tag's IV, else the
  // segment's media sequence number as a big-endian 128-bit number. Empty
  // for a clear segment and when the tag's IV is malformed.
  std::string iv;
  // As written; empty when the tag has none (which means "identity").
  Text keyFormat;
  // False when the tag broke the rules in a way that leaves the segment
  // undecryptable: no METHOD, an encrypting method without URI, an IV that
  // is not a hexadecimal number of at most 16 bytes.
  bool wellFormed = true;
};

// How a segment can be read, from its key.
enum class HlsEncryption {
  kNone,         // clear
  kAes128,       // AES-128 with an identity key: fetch `uri`, decrypt with `iv`
  kUnsupported,  // any other method, a key format other than identity, a broken tag
};
HlsEncryption EncryptionOf(const HlsKey& key);

// The media initialization section (EXT-X-MAP) a segment needs first.
struct HlsMap {
  Text uri;                           // as written
  std::optional<HlsByteRange> range;  // "n@o"; "n" alone starts at 0
};

// One media segment: a URI line that follows an #EXTINF (other tags, blank
// lines and comments may stand between).
struct HlsSegment {
  Text uri;                           // the URI line as written, without blanks around it
  std::size_t lineBegin = 0;          // byte span [lineBegin, lineEnd) of that line in the text,
  std::size_t lineEnd = 0;            // the line end (CR, LF or CR LF) excluded
  double duration = 0;                // seconds, from #EXTINF
  std::optional<HlsByteRange> range;  // EXT-X-BYTERANGE, the implicit offset filled in
  HlsKey key;                         // the EXT-X-KEY in force
  std::optional<HlsMap> map;          // the EXT-X-MAP in force
  std::int64_t sequence = 0;          // media sequence number
};

// One variant of a master playlist: an EXT-X-STREAM-INF and the URI line
// after it.
struct HlsVariant {
  Text uri;  // as written
  std::int64_t bandwidth = 0;
  int width = 0;  // RESOLUTION; 0 x 0 when absent
  int height = 0;
  Text audioGroup;  // AUDIO; empty when absent
};

// One EXT-X-MEDIA rendition.
struct HlsRendition {
  Text type;  // "AUDIO", "VIDEO", "SUBTITLES", "CLOSED-CAPTIONS"
  Text groupId;
  Text name;
  Text uri;  // as written; empty when the rendition has none
  bool isDefault = false;
};

struct HlsPlaylist {
  bool isHls = false;                // the first line is #EXTM3U
  bool isMaster = false;             // there is an EXT-X-STREAM-INF
  std::vector<HlsSegment> segments;  // in playlist order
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

// True when the byte at `position` lies in one of the resource tag lines.
bool InResourceTagLine(const HlsPlaylist& playlist, std::size_t position);

// The segment whose URI line holds the byte at `position`; null when none.
// The pointer lives as long as the playlist is not changed.
const HlsSegment* SegmentAtLine(const HlsPlaylist& playlist, std::size_t position);

// The variant to download: the highest bandwidth; among equal ones the
// larger resolution (width x height); then the first. Nothing when empty.
std::optional<std::size_t> ChooseVariant(const std::vector<HlsVariant>& variants);

// The audio to download beside a variant: among the AUDIO renditions of the
// variant's audio group that have a URI, the DEFAULT=YES one, else the first.
// Null when the variant has no group or the group no such rendition.
const HlsRendition* ChooseAudioRendition(const HlsPlaylist& playlist, const HlsVariant& variant);
