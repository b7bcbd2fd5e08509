#include "tasks/playlist_analysis.h"

#include "download/segment_attributes.h"
#include "http/http_request.h"
#include "http/request_policy.h"
#include "http/resolve_address.h"
#include "regex/regex_object.h"
#include "tasks/hls_playlist.h"

namespace {

struct FetchedPlaylist {
  Text text;
  Text url;  // after redirects: the base of the addresses in it
};

FetchedPlaylist FetchPlaylist(AppContext& context, const Text& url) {
  HttpRequestOptions options;
  options.finalUrl.emplace();
  options.policy = context.shared.requestPolicy.get();
  FetchedPlaylist fetched;
  fetched.text = HttpRequest(context.http, url, options);
  fetched.url = options.finalUrl && !options.finalUrl->empty() ? *options.finalUrl : url;
  return fetched;
}

SegmentKey RowKeyOf(const HlsPlaylist& playlist, const HlsSegment& segment, const Text& base) {
  const HlsKey key = HlsKeyOf(playlist, segment);
  switch (EncryptionOf(key)) {
    case HlsEncryption::kNone:
      return {};
    case HlsEncryption::kAes128:
      return {kAes128, ResolveSegmentAddress(base, Text(key.uri)), KeyIvOf(playlist, segment)};
    case HlsEncryption::kUnsupported:
      break;
  }
  // Never the word of a method we decrypt: this key is one we cannot use.
  Text method = key.method.empty() ? Text("?") : Text(key.method);
  if (method == kAes128) method += "/" + (key.keyFormat.empty() ? Text("?") : Text(key.keyFormat));
  return {method, ResolveSegmentAddress(base, Text(key.uri)), {}};
}

// One row; `segment`, when given, is one of `playlist`'s.
void AppendRow(ListView& segments, const Text& address, const HlsPlaylist& playlist,
               const HlsSegment* segment, const Text& base, const Text& track) {
  const int row = segments.AppendRow();
  segments.SetCell(row, segment_column::kAddress, address);
  if (segment) {
    if (const std::optional<HlsByteRange> range = HlsRangeOf(playlist, *segment))
      segments.SetCell(row, segment_column::kRange,
                       RangeCell(SegmentRange{range->length, range->offset}));
    segments.SetCell(row, segment_column::kKey, KeyCell(RowKeyOf(playlist, *segment, base)));
    if (const HlsMap* map = HlsMapOf(playlist, *segment)) {
      SegmentInit init{ResolveSegmentAddress(base, Text(map->uri)), std::nullopt};
      if (map->range) init.range = SegmentRange{map->range->length, map->range->offset};
      segments.SetCell(row, segment_column::kInit, InitCell(init));
    }
  }
  if (!track.empty()) segments.SetCell(row, segment_column::kTrack, track);
}

// Every segment line of a media playlist as a row.
void AppendSegmentLines(ListView& segments, const HlsPlaylist& playlist, const Text& base,
                        const Text& track) {
  for (const HlsSegment& segment : playlist.segments)
    AppendRow(segments, ResolveSegmentAddress(base, Text(HlsUriOf(playlist, segment))), playlist,
              &segment, base, track);
}

// The address of a match. A match that begins with "//" right after
// "https:" in the text is an https address written out, whose "https:" the
// pattern left behind: it keeps its scheme. Every other match is resolved
// against the playlist (a "//" match takes the playlist's scheme).
Text MatchAddress(std::string_view text, std::int32_t position, const Text& match,
                  const Text& base) {
  constexpr std::string_view kHttps = "https:";
  const auto size = static_cast<std::int32_t>(kHttps.size());
  if (match.starts_with("//") && position >= size &&
      FoldAsciiCase(text.substr(position - size, size)) == kHttps)
    return Text(kHttps) + match;
  return ResolveSegmentAddress(base, match);
}

// The rows of the main playlist; the address of the audio rendition's
// playlist, when the chosen variant has one, goes to `audioUrl`. Every
// playlist read here views its fetched text, which stays beside it to the
// end.
int AppendMainRows(AppContext& context, const TaskJob& job, ListView& segments, Text& audioUrl) {
  FetchedPlaylist fetched = FetchPlaylist(context, job.url);
  HlsPlaylist playlist = ReadHlsPlaylist(fetched.text);

  if (playlist.isHls && playlist.isMaster) {
    if (const std::optional<size_t> chosen = ChooseVariant(playlist.variants)) {
      const HlsVariant& variant = playlist.variants[*chosen];
      if (const HlsRendition* audio = ChooseAudioRendition(playlist, variant))
        audioUrl = ResolveSegmentAddress(fetched.url, Text(audio->uri));
      const Text variantUrl = ResolveSegmentAddress(fetched.url, Text(variant.uri));
      // The master playlist views the text about to be replaced: it goes first.
      playlist = {};
      fetched = FetchPlaylist(context, variantUrl);
      playlist = ReadHlsPlaylist(fetched.text);
    }
  }

  RegexObject& regex = context.regex;
  regex.Create(job.pattern);
  regex.Execute(fetched.text);
  const int matches = regex.GetMatchCount();
  for (int i = 1; i <= matches; ++i) {
    const std::int32_t position = regex.GetMatchPosition(i);
    const HlsSegment* segment = nullptr;
    if (playlist.isHls && position >= 0) {
      if (InResourceTagLine(playlist, static_cast<size_t>(position))) continue;
      segment = SegmentAtLine(playlist, static_cast<size_t>(position));
    }
    AppendRow(segments, MatchAddress(fetched.text, position, regex.GetMatch(i), fetched.url),
              playlist, segment, fetched.url, {});
  }
  if (playlist.isHls && !playlist.isMaster && segments.RowCount() == 0)
    AppendSegmentLines(segments, playlist, fetched.url, {});
  return matches;
}

}  // namespace

int AnalysePlaylist(AppContext& context, const TaskJob& job) {
  ListView& segments = context.window.超级列表框_下载列表;
  Text audioUrl;
  // The main playlist's text is gone before the audio playlist comes.
  const int matches = AppendMainRows(context, job, segments, audioUrl);
  if (!audioUrl.empty()) {
    const FetchedPlaylist audio = FetchPlaylist(context, audioUrl);
    const HlsPlaylist audioPlaylist = ReadHlsPlaylist(audio.text);
    if (audioPlaylist.isHls && !audioPlaylist.isMaster)
      AppendSegmentLines(segments, audioPlaylist, audio.url, kAudioTrack);
  }
  return matches;
}
