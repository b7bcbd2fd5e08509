#include "media/transcoder_output.h"

#include <array>

#include "media/progress_text.h"
#include "media/random_digit.h"
#include "media/text_cut.h"
#include "tasks/task_status.h"

namespace {

struct KnownPhrase {
  std::string_view phrase;
  const Text* status;
};

// Tested in this order after the banner; the first one found wins.
constexpr std::array<KnownPhrase, 5> kErrorPhrases{{
    {"Server returned 401 Unauthorized (authorization failed)", &task_status::kAuthorisationFailed},
    {"The name does not resolve for the supplied parameters", &task_status::kDataInvalid},
    {"Invalid data found when processing input", &task_status::kDataInvalid},
    {"HTTP error 404 Not Found", &task_status::kDataInvalid},
    {"No such file or directory", &task_status::kAddressWrong},
}};

bool Contains(std::string_view text, std::string_view phrase) {
  return text.find(phrase) != std::string_view::npos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The banner names the years of the build, so it changes every year: any
// four-digit year is accepted.
bool ContainsBanner(std::string_view line) {
  static constexpr std::string_view kBefore = "Copyright (c) 2000-";
  static constexpr std::string_view kAfter = " the FFmpeg developers";
  for (size_t pos = line.find(kBefore); pos != std::string_view::npos;
       pos = line.find(kBefore, pos + 1)) {
    std::string_view rest = line.substr(pos + kBefore.size());
    if (rest.size() >= 4 && IsDigit(rest[0]) && IsDigit(rest[1]) && IsDigit(rest[2]) &&
        IsDigit(rest[3]) && rest.substr(4).starts_with(kAfter))
      return true;
  }
  return false;
}

// A duration cut after its first hundredths digit gets a second one.
void CompleteCutDuration(Text& duration) {
  if (duration.size() == 10) duration.push_back(RandomDigit());
}

// Follows the input report: it starts with "Input #", ends where the
// output report or the stream mapping begins, and lists each input stream
// as "  Stream #0:1[0x101](und): Audio: aac ...".
void NoteInputReport(std::string_view line, TranscoderOutputState& state) {
  if (line.starts_with("Input #")) {
    state.readingInputs = true;
    return;
  }
  if (line.starts_with("Output #") || line.starts_with("Stream mapping:")) {
    state.readingInputs = false;
    return;
  }
  if (!state.readingInputs || !Contains(line, "Stream #")) return;
  if (Contains(line, ": Video: ") && !Contains(line, "(attached pic)")) state.inputs.video = true;
  if (Contains(line, ": Audio: ")) state.inputs.audio = true;
}

}  // namespace

void BeginTranscoderRun(TranscoderOutputState& state) {
  state.errorWord.clear();
  state.inputs = {};
  state.readingInputs = false;
}

std::vector<Text> ParseTranscoderLine(std::string_view line, TranscoderOutputState& state) {
  std::vector<Text> statuses;
  line = line.substr(0, line.find('\0'));

  if (ContainsBanner(line)) {
    statuses.push_back(task_status::kTranscoding);
    return statuses;
  }
  for (const KnownPhrase& known : kErrorPhrases) {
    if (Contains(line, known.phrase)) {
      statuses.push_back(*known.status);
      state.errorWord = *known.status;
      return statuses;
    }
  }

  NoteInputReport(line, state);
  if (Contains(line, "Duration: ")) {
    state.durationText = TextBetween(line, "Duration: ", ",");
    if (state.durationText.empty()) state.durationText = TextAfterLast(line, "Duration: ");
    CompleteCutDuration(state.durationText);
    if (state.readingInputs && state.inputs.durationText.empty())
      state.inputs.durationText = state.durationText;
  }

  if (Contains(line, "frame=") && !TextBetween(line, "time=", "bitrate").empty()) {
    Text timeText = TextBetween(line, "time=", " bitrate=");
    // Without a usable duration there is no percentage; the status stays.
    Text progress = ProgressText(state.durationText, timeText);
    if (!progress.empty()) statuses.push_back(std::move(progress));
  }

  if (Contains(line, "other streams:") && !TextBetween(line, "other streams:", "global").empty()) {
    // Only a word: whether the run succeeded is known when it has exited.
    statuses.push_back(task_status::kTranscodeDone);
    state.durationText.clear();
  }
  return statuses;
}

Text TranscodeFailureStatus(const TranscoderOutputState& state) {
  return state.errorWord.empty() ? task_status::kTranscodeFailed : state.errorWord;
}
