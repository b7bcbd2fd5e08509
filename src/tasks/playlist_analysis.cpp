#include "tasks/playlist_analysis.h"

#include <charconv>

#include "http/http_request.h"
#include "http/request_policy.h"
#include "http/resolve_address.h"
#include "regex/regex_object.h"
#include "tasks/hls_playlist.h"
#include "tasks/segment_planning.h"
#include "tasks/task_status.h"

namespace {

int StatusOf(std::string_view headers) {
  // "HTTP/1.1 200 OK": the number after the first blank.
  const size_t blank = headers.find(' ');
  if (blank == std::string_view::npos) return 0;
  int status = 0;
  const char* begin = headers.data() + blank + 1;
  std::from_chars(begin, headers.data() + headers.size(), status);
  return status;
}

}  // namespace

FetchedPlaylist FetchPlaylist(AppContext& context, const Text& url) {
  HttpRequestOptions options;
  options.finalUrl.emplace();
  options.responseHeaders.emplace();
  options.policy = context.shared.requestPolicy.get();
  FetchedPlaylist fetched;
  fetched.text = HttpRequest(context.http, url, options);
  fetched.url = options.finalUrl && !options.finalUrl->empty() ? *options.finalUrl : url;
  fetched.status = StatusOf(*options.responseHeaders);
  return fetched;
}

namespace {

bool IsMediaPlaylist(const HlsPlaylist& playlist) { return playlist.isHls && !playlist.isMaster; }

// Plans the segments of a media playlist into the analysis, or keeps a
// live one for the recording; false when the task ends with it.
bool PlanMediaPlaylist(PlaylistAnalysis& analysis, const HlsPlaylist& playlist, const Text& base,
                       RegexObject& pattern, SegmentTrack track) {
  if (IsLivePlaylist(playlist)) {
    analysis.live.push_back({track, {Text(playlist.text), base, 200}});
    return true;
  }
  const PlannedRows rows = PlanHlsSegments(*analysis.plan, playlist, base, pattern, track);
  analysis.matches += rows.rows;
  if (rows.unusableResource) {
    analysis.failure = task_status::kResourceUnusable;
    return false;
  }
  return true;
}

// The media playlist a master stands for: its first variant, by
// preference, that answers as one. The audio rendition's address goes to
// `audioUrl` when the variant's audio is separate. Fills `media` and
// `playlist`; false when no variant answers.
bool FetchVariant(AppContext& context, const FetchedPlaylist& master,
                  const HlsPlaylist& masterPlaylist, FetchedPlaylist& media, HlsPlaylist& playlist,
                  Text& audioUrl) {
  for (const size_t index : VariantsByPreference(masterPlaylist.variants)) {
    const HlsVariant& variant = masterPlaylist.variants[index];
    const Text variantUrl = ResolveSegmentAddress(master.url, Text(variant.uri));
    if (variantUrl.empty()) continue;
    // The previous try's playlist views the text about to be replaced.
    playlist = {};
    media = FetchPlaylist(context, variantUrl);
    if (!media.ok()) continue;
    playlist = ReadHlsPlaylist(media.text);
    if (!IsMediaPlaylist(playlist)) continue;
    audioUrl.clear();
    const HlsRendition* audio = ChooseAudioRendition(masterPlaylist, variant);
    if (audio && !audio->uri.empty() && !IsAudioOnlyVariant(variant)) {
      audioUrl = ResolveSegmentAddress(master.url, Text(audio->uri));
      // The same playlist is never downloaded twice: its audio is the
      // variant's own.
      if (audioUrl == variantUrl || audioUrl == media.url) audioUrl.clear();
    }
    return true;
  }
  playlist = {};
  return false;
}

// The rows of the task's own playlist; the address of a separate audio
// playlist goes to `audioUrl`. Every playlist read here views its fetched
// text, which stays beside it to the end.
bool PlanMainPlaylist(AppContext& context, const TaskJob& job, PlaylistAnalysis& analysis,
                      RegexObject& pattern, Text& audioUrl) {
  FetchedPlaylist fetched = FetchPlaylist(context, job.url);
  HlsPlaylist playlist = ReadHlsPlaylist(fetched.text);

  if (fetched.ok() && playlist.isHls && playlist.isMaster && !playlist.variants.empty()) {
    FetchedPlaylist media;
    HlsPlaylist mediaPlaylist;
    const bool found = FetchVariant(context, fetched, playlist, media, mediaPlaylist, audioUrl);
    // The master playlist views the text about to be dropped: it goes first.
    playlist = {};
    fetched = {};
    if (!found) {
      analysis.failure = task_status::kPlaylistFailed;
      return false;
    }
    return PlanMediaPlaylist(analysis, mediaPlaylist, media.url, pattern, SegmentTrack::kMain);
  }
  if (IsMediaPlaylist(playlist) && !playlist.segments.empty())
    return PlanMediaPlaylist(analysis, playlist, fetched.url, pattern, SegmentTrack::kMain);
  // An error page is not a playlist, whatever it holds.
  if (fetched.status != 0 && !fetched.ok()) return true;
  analysis.matches +=
      PlanPatternMatches(*analysis.plan, fetched.text, playlist, fetched.url, pattern).rows;
  return true;
}

}  // namespace

PlaylistAnalysis AnalysePlaylist(AppContext& context, const TaskJob& job) {
  PlaylistAnalysis analysis;
  RegexObject& pattern = context.regex;
  pattern.Create(job.pattern);
  // A pattern that does not compile would find nothing anywhere: say so
  // before anything is fetched.
  pattern.Execute("");
  if (pattern.LastSearchFailed()) {
    analysis.failure = task_status::kPatternInvalid;
    return analysis;
  }
  Text audioUrl;
  // The main playlist's text is gone before the audio playlist comes.
  if (!PlanMainPlaylist(context, job, analysis, pattern, audioUrl) || audioUrl.empty())
    return analysis;
  const FetchedPlaylist audio = FetchPlaylist(context, audioUrl);
  const HlsPlaylist audioPlaylist = ReadHlsPlaylist(audio.text);
  if (!audio.ok() || !IsMediaPlaylist(audioPlaylist)) {
    analysis.failure = task_status::kPlaylistFailed;
    return analysis;
  }
  PlanMediaPlaylist(analysis, audioPlaylist, audio.url, pattern, SegmentTrack::kAudio);
  return analysis;
}
