#include "download/segment_fetcher.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "download/aes128_cbc_decryptor.h"
#include "download/segment_directory.h"
#include "download/segment_session.h"
#include "download/segment_sniffer.h"
#include "download/segment_status.h"
#include "http/header_line.h"
#include "http/request_policy.h"
#include "http/win_http_request_call.h"
#include "platform/files.h"
#include "platform/output_file.h"

namespace {

// A status worth trying again: no response at all, or the server's word that
// it is busy or failing for now.
bool IsTransient(int status) { return status == 0 || status == 429 || status >= 500; }

enum class Outcome { kDone, kRetry, kFailed };

// The value of the first header line of that name in a header block;
// empty when absent.
Text HeaderValueOf(std::string_view headers, std::string_view name) {
  const Text folded = FoldAsciiCase(name);
  for (const Text& line : HeaderLines(headers))
    if (FoldAsciiCase(HeaderName(line)) == folded) return HeaderValue(line);
  return {};
}

// A partial answer is the requested range only when its Content-Range says
// so: "bytes FIRST-LAST/…" with exactly the first and last byte asked for.
// A server that answers from another offset would otherwise pass with the
// right length and the wrong bytes.
bool ContentRangeIs(std::string_view headers, const SegmentRange& range) {
  const Text expected = "bytes " + DecimalText(range.offset) + "-" +
                        DecimalText(range.offset + range.length - 1) + "/";
  return HeaderValueOf(headers, "Content-Range").starts_with(expected);
}

// The bytes of a segment on their way into its file, decrypted first when
// the segment is encrypted, and then, for a media segment, judged by their
// first bytes (see SniffedBody).
class SegmentBytes {
 public:
  SegmentBytes(OutputFile& file, const std::optional<Decryption>& decryption, bool media)
      : file_(file) {
    if (media) sniffer_.emplace();
    if (decryption) {
      decryptor_.emplace();
      usable_ = decryptor_->Start(decryption->key, decryption->iv);
    }
  }

  // False when the decryption could not start.
  bool usable() const { return usable_; }

  // False when the bytes do not decrypt or the file refuses them.
  bool Write(std::string_view bytes) {
    if (bytes.empty()) return true;
    if (!decryptor_) return Store(bytes);
    plain_.clear();
    return decryptor_->Update(bytes, plain_) && Store(plain_);
  }

  // After the last byte: false when the end does not decrypt (padding),
  // cannot be written, or the body is not media.
  bool Finish() {
    if (decryptor_) {
      plain_.clear();
      if (!decryptor_->Finish(plain_) || !Store(plain_)) return false;
    }
    if (!sniffer_) return true;
    const std::optional<std::string_view> rest = sniffer_->End();
    return rest && file_.Append(*rest);
  }

  // The body is not media: worth another request, like a body cut short.
  bool NotMedia() const { return sniffer_ && sniffer_->refused(); }

 private:
  bool Store(std::string_view bytes) {
    if (!sniffer_) return file_.Append(bytes);
    const std::optional<std::string_view> now = sniffer_->Take(bytes);
    return now && file_.Append(*now);
  }

  OutputFile& file_;
  std::optional<SniffedBody> sniffer_;
  std::optional<Aes128CbcDecryptor> decryptor_;
  std::string plain_;
  bool usable_ = true;
};

// Which bytes of a response body are the segment: all of them, or the
// byte range of the resource that the playlist names. A server that honours
// the range answers 206 with the range alone; one that ignores it answers
// 200 with the whole resource, and the range is cut out of it.
class RangeSlicer {
 public:
  explicit RangeSlicer(const std::optional<SegmentRange>& range) : range_(range) {}

  // The part of the next piece of the body that belongs to the segment;
  // nothing when the body cannot be the segment (a partial answer longer
  // than the range).
  std::optional<std::string_view> Take(std::string_view piece, int status) {
    const auto size = static_cast<std::int64_t>(piece.size());
    std::string_view wanted = piece;
    if (range_ && status == 206) {
      if (received_ + size > range_->length) return std::nullopt;
    } else if (range_) {
      const std::int64_t begin = std::max(range_->offset, received_);
      const std::int64_t end = std::min(range_->offset + range_->length, received_ + size);
      wanted = begin < end ? piece.substr(begin - received_, end - begin) : std::string_view();
    }
    received_ += size;
    kept_ += static_cast<std::int64_t>(wanted.size());
    return wanted;
  }

  // The range was cut out of a whole answer and is complete: the rest of
  // the body is not needed.
  bool SliceComplete(int status) const {
    return range_ && status != 206 && kept_ == range_->length;
  }

  // A finished answer holds the segment: with a range, a 206 of exactly
  // the range, as its Content-Range says.
  bool AnswerIsSegment(int status, std::string_view headers) const {
    if (!range_) return true;
    return status == 206 && kept_ == range_->length && ContentRangeIs(headers, *range_);
  }

 private:
  const std::optional<SegmentRange>& range_;
  std::int64_t received_ = 0;  // body bytes seen
  std::int64_t kept_ = 0;      // of them, bytes of the segment
};

// Receives one response body into the open file and judges it.
class BodyWriter {
 public:
  BodyWriter(OutputFile& file, const std::optional<SegmentRange>& range,
             const std::optional<Decryption>& decryption, bool media)
      : bytes_(file, decryption, media), slicer_(range), failed_(!bytes_.usable()) {}

  // The sink: false ends the transfer (a failure, or the range is complete).
  bool Receive(std::string_view piece, const HttpResponseHead& head) {
    status_ = head.status;
    if (failed_ || head.status < 200 || head.status > 299) return false;
    const std::optional<std::string_view> wanted = slicer_.Take(piece, head.status);
    if (!wanted || !bytes_.Write(*wanted)) {
      failed_ = true;
      return false;
    }
    return !slicer_.SliceComplete(head.status);
  }

  // After the transfer: whether the file now holds the complete segment.
  Outcome Finish(const WinHttpResponse& response) {
    if (failed_) return bytes_.NotMedia() ? Outcome::kRetry : Outcome::kFailed;
    const int status = response.status ? response.status : status_;
    if (!slicer_.SliceComplete(status)) {
      if (!response.completed || IsTransient(status))
        return IsTransient(status) || (status >= 200 && status <= 299) ? Outcome::kRetry
                                                                       : Outcome::kFailed;
      if (status < 200 || status > 299) return Outcome::kFailed;
      if (!slicer_.AnswerIsSegment(status, response.responseHeaders)) return Outcome::kFailed;
    }
    if (bytes_.Finish()) return Outcome::kDone;
    return bytes_.NotMedia() ? Outcome::kRetry : Outcome::kFailed;
  }

 private:
  SegmentBytes bytes_;
  RangeSlicer slicer_;
  int status_ = 0;
  bool failed_ = false;
};

Outcome TryFetch(AppContext& context, const HttpTransferPolicy* policy, const Text& address,
                 const std::optional<SegmentRange>& range,
                 const std::optional<Decryption>& decryption, const Text& part, bool media) {
  OutputFile file(context.segmentFileCalls);
  if (!file.Create(part)) return Outcome::kFailed;
  BodyWriter writer(file, range, decryption, media);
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
                 const std::optional<Decryption>& decryption, const Text& path, bool media) {
  return FetchToFile(context, context.shared.requestPolicy.get(), address, range, decryption, path,
                     media);
}

bool FetchToFile(AppContext& context, const HttpTransferPolicy* policy, const Text& address,
                 const std::optional<SegmentRange>& range,
                 const std::optional<Decryption>& decryption, const Text& path, bool media) {
  const Text part = path + ".part";
  // An empty range (a playlist may list one) has nothing to fetch, and no
  // Range header can ask for it.
  if (range && range->length == 0) return WriteWholeFile(part, "") && RenameReplacing(part, path);
  const Outcome outcome = WithRetries(
      context, [&] { return TryFetch(context, policy, address, range, decryption, part, media); });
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
  // A copy: a recording's plan grows while the workers fetch.
  const PlannedSegment segment = session.Segment(row);
  auto mark = [&](const Text& word) { segments.SetCell(row, segment_column::kStatus, word); };
  if (segment.gap) return mark(segment_status::kGap);
  if (segment.address.empty()) return mark(segment_status::kNoAddress);
  const Text directory = context.TempDirectory();
  if (!IsDirectory(directory)) MakeDirectoryPath(directory);
  // The init section is fetched afresh by every run, also when the
  // segment's file is already there: the merge needs both.
  if (segment.init >= 0 && !session.Init(segment.init)) return mark(segment_status::kInitFailed);
  const Text path = directory + SegmentFileName(row);
  if (!FileExists(path)) {
    std::optional<Decryption> decryption;
    if (segment.key >= 0) {
      const PlannedKey key = session.KeyAt(segment.key);
      std::optional<std::string> bytes;
      if (key.method == kAes128) bytes = session.Key(segment.key);
      if (!bytes) return mark(segment_status::kKeyFailed);
      decryption = Decryption{*bytes, std::string(segment.iv.begin(), segment.iv.end())};
    }
    if (!FetchToFile(context, session.policy(), segment.address, segment.range, decryption, path,
                     true))
      return mark(segment_status::kFailed);
  }
  mark(segment_status::kDone);
  context.shared.SegmentDoneCount.fetch_add(1);
}

void FetchSegmentItem(std::intptr_t row, std::intptr_t session) {
  FetchSegment(*reinterpret_cast<SegmentSession*>(session), static_cast<int>(row));
}
