#include "download/segment_fetcher.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "download/aes128_cbc_decryptor.h"
#include "download/segment_directory.h"
#include "download/segment_session.h"
#include "download/segment_status.h"
#include "http/request_policy.h"
#include "http/win_http_request_call.h"
#include "platform/files.h"
#include "platform/output_file.h"

namespace {

// A status worth trying again: no response at all, or the server's word that
// it is busy or failing for now.
bool IsTransient(int status) { return status == 0 || status == 429 || status >= 500; }

enum class Outcome { kDone, kRetry, kFailed };

// Receives one response body into the open file: the whole body, or the
// part that the range asks for, decrypted when asked.
class BodyWriter {
 public:
  BodyWriter(OutputFile& file, const std::optional<SegmentRange>& range,
             const std::optional<Decryption>& decryption)
      : file_(file), range_(range) {
    if (decryption) {
      decryptor_.emplace();
      failed_ = !decryptor_->Start(decryption->key, decryption->iv);
    }
  }

  // The sink: false ends the transfer (a failure, or the range is complete).
  bool Receive(std::string_view piece, const HttpResponseHead& head) {
    status_ = head.status;
    if (failed_ || head.status < 200 || head.status > 299) return false;
    std::string_view wanted = piece;
    if (range_) {
      if (head.status == 206) {
        // A partial answer must be exactly the range.
        if (received_ + static_cast<std::int64_t>(piece.size()) > range_->length) return Fail();
      } else {
        // A whole answer: keep the slice that the range names.
        const std::int64_t begin = std::max(range_->offset, received_);
        const std::int64_t end = std::min(range_->offset + range_->length,
                                          received_ + static_cast<std::int64_t>(piece.size()));
        wanted = begin < end ? piece.substr(begin - received_, end - begin) : std::string_view();
      }
    }
    received_ += static_cast<std::int64_t>(piece.size());
    if (!Keep(wanted)) return Fail();
    if (range_ && head.status != 206 && kept_ == range_->length) {
      sliceComplete_ = true;
      return false;  // the rest of the resource is not needed
    }
    return true;
  }

  // After the transfer: whether the file now holds the complete segment.
  Outcome Finish(const WinHttpResponse& response) {
    if (failed_) return Outcome::kFailed;
    const int status = response.status ? response.status : status_;
    if (!sliceComplete_) {
      if (!response.completed || IsTransient(status))
        return IsTransient(status) || (status >= 200 && status <= 299) ? Outcome::kRetry
                                                                       : Outcome::kFailed;
      if (status < 200 || status > 299) return Outcome::kFailed;
      if (range_ && (status != 206 || kept_ != range_->length)) return Outcome::kFailed;
    }
    if (decryptor_) {
      std::string plain;
      if (!decryptor_->Finish(plain) || !file_.Append(plain)) return Outcome::kFailed;
    }
    return Outcome::kDone;
  }

 private:
  bool Keep(std::string_view bytes) {
    if (bytes.empty()) return true;
    kept_ += static_cast<std::int64_t>(bytes.size());
    if (!decryptor_) return file_.Append(bytes);
    plain_.clear();
    return decryptor_->Update(bytes, plain_) && file_.Append(plain_);
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  OutputFile& file_;
  const std::optional<SegmentRange>& range_;
  std::optional<Aes128CbcDecryptor> decryptor_;
  std::string plain_;
  int status_ = 0;
  std::int64_t received_ = 0;  // body bytes seen
  std::int64_t kept_ = 0;      // of them, bytes of the range
  bool sliceComplete_ = false;
  bool failed_ = false;
};

Outcome TryFetch(AppContext& context, const HttpTransferPolicy* policy, const Text& address,
                 const std::optional<SegmentRange>& range,
                 const std::optional<Decryption>& decryption, const Text& part) {
  OutputFile file(context.segmentFileCalls);
  if (!file.Create(part)) return Outcome::kFailed;
  BodyWriter writer(file, range, decryption);
  const HttpBodySink sink = [&writer](std::string_view piece, const HttpResponseHead& head) {
    return writer.Receive(piece, head);
  };
  WinHttpRequestOptions options;
  options.bodySink = &sink;
  options.maxBodyBytes = kMaxSegmentBytes;
  options.policy = policy;
  if (range) {
    options.headers = "Range: bytes=" + DecimalText(range->offset) + "-" +
                      DecimalText(range->offset + range->length - 1);
  }
  const WinHttpResponse response = WinHttpRequestCall(context.http, address, options);
  const Outcome outcome = writer.Finish(response);
  // A close that fails may be where a lost write shows (network file
  // systems report it there): the file is then no segment, and the attempt
  // fails like a body cut short.
  if (!file.Close() && outcome == Outcome::kDone) return Outcome::kRetry;
  return outcome;
}

// Runs `attempt` up to kSegmentAttempts times while it asks for a retry.
template <typename Attempt>
Outcome WithRetries(AppContext& context, Attempt attempt) {
  Outcome outcome = Outcome::kFailed;
  for (int n = 1; n <= kSegmentAttempts && !context.shared.closing; ++n) {
    outcome = attempt();
    if (outcome != Outcome::kRetry || n == kSegmentAttempts) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSegmentRetryPauseMs * n));
  }
  return outcome;
}

}  // namespace

bool FetchToFile(AppContext& context, const Text& address, const std::optional<SegmentRange>& range,
                 const std::optional<Decryption>& decryption, const Text& path) {
  return FetchToFile(context, context.shared.requestPolicy.get(), address, range, decryption, path);
}

bool FetchToFile(AppContext& context, const HttpTransferPolicy* policy, const Text& address,
                 const std::optional<SegmentRange>& range,
                 const std::optional<Decryption>& decryption, const Text& path) {
  const Text part = path + ".part";
  // An empty range (a playlist may list one) has nothing to fetch, and no
  // Range header can ask for it.
  if (range && range->length == 0) return WriteWholeFile(part, "") && RenameReplacing(part, path);
  const Outcome outcome = WithRetries(
      context, [&] { return TryFetch(context, policy, address, range, decryption, part); });
  // The temporary name first, so that a file under the row's name is always
  // a complete segment, even after a crash.
  if (outcome == Outcome::kDone && RenameReplacing(part, path)) return true;
  DeleteFileAt(part);
  return false;
}

std::optional<std::string> FetchBytes(AppContext& context, const HttpTransferPolicy* policy,
                                      const Text& address, std::int64_t maxBytes) {
  std::optional<std::string> result;
  WithRetries(context, [&] {
    WinHttpRequestOptions options;
    options.maxBodyBytes = maxBytes;
    options.policy = policy;
    const WinHttpResponse response = WinHttpRequestCall(context.http, address, options);
    if (response.completed && response.status >= 200 && response.status <= 299) {
      result = response.body;
      return Outcome::kDone;
    }
    return IsTransient(response.status) || (response.status >= 200 && response.status <= 299)
               ? Outcome::kRetry
               : Outcome::kFailed;
  });
  return result;
}

void FetchSegment(SegmentSession& session, int row) {
  AppContext& context = session.context();
  ListView& segments = context.window.超级列表框_下载列表;
  const Text directory = context.TempDirectory();
  if (!IsDirectory(directory)) MakeDirectoryPath(directory);
  const Text address = segments.GetCell(row, segment_column::kAddress);
  if (address.empty()) {
    segments.SetCell(row, segment_column::kStatus, segment_status::kNoAddress);
    return;
  }
  const Text path = directory + SegmentFileName(row);
  if (!FileExists(path)) {
    const SegmentKey key = ParseKeyCell(segments.GetCell(row, segment_column::kKey));
    std::optional<Decryption> decryption;
    bool usable = key.method.empty();
    if (key.method == kAes128) {
      if (std::optional<std::string> bytes = session.Key(key.uri)) {
        decryption = Decryption{*bytes, key.iv};
        usable = true;
      }
    }
    const std::optional<SegmentRange> range =
        ParseRangeCell(segments.GetCell(row, segment_column::kRange));
    if (!usable || !FetchToFile(context, session.policy(), address, range, decryption, path)) {
      segments.SetCell(row, segment_column::kStatus, segment_status::kFailed);
      return;
    }
  }
  segments.SetCell(row, segment_column::kStatus, segment_status::kDone);
  context.shared.SegmentDoneCount.fetch_add(1);
}

void FetchSegmentItem(std::intptr_t row, std::intptr_t session) {
  FetchSegment(*reinterpret_cast<SegmentSession*>(session), static_cast<int>(row));
}
