#include "tasks/task_status.h"

bool IsResumableStatus(const Text& status) {
  using namespace task_status;
  return status == kWaiting || status == kDownloading || status == kDownloadFailed ||
         status == kMergeFailed || status == kPlaylistFailed || status == kCertificateInvalid;
}

bool IsDeletableStatus(const Text& status) {
  using namespace task_status;
  return status == kWaiting || status == kFinished || status == kUrlDead ||
         status == kDownloadFailed || status == kMergeFailed || status == kTranscodeFailed ||
         status == kAuthorisationFailed || status == kDataInvalid || status == kAddressWrong ||
         status == kUnsupportedEncryption || status == kPatternInvalid ||
         status == kCertificateInvalid || status == kPlaylistFailed ||
         status == kResourceUnusable || status == kFinishedWithGaps ||
         status.starts_with(kIncomplete) || status == kFinishedStreamLost ||
         status == kFinishedStreamLostWithGaps;
}

Text RecordingStatus(double recordedSeconds) {
  const auto seconds = static_cast<std::int64_t>(recordedSeconds > 0 ? recordedSeconds : 0);
  auto two = [](std::int64_t n) { return (n < 10 ? Text("0") : Text()) + DecimalText(n); };
  Text clock = two(seconds / 60 % 60) + ":" + two(seconds % 60);
  if (seconds >= 3600) clock = DecimalText(seconds / 3600) + ":" + clock;
  return task_status::kRecording + " " + clock;
}
