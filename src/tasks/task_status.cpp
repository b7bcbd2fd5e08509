#include "tasks/task_status.h"

bool IsResumableStatus(const Text& status) {
  using namespace task_status;
  return status == kWaiting || status == kDownloading || status == kDownloadFailed ||
         status == kMergeFailed || status == kCertificateInvalid;
}

bool IsDeletableStatus(const Text& status) {
  using namespace task_status;
  return status == kWaiting || status == kFinished || status == kUrlDead ||
         status == kDownloadFailed || status == kMergeFailed || status == kTranscodeFailed ||
         status == kAuthorisationFailed || status == kDataInvalid || status == kAddressWrong ||
         status == kUnsupportedEncryption || status == kCertificateInvalid;
}
