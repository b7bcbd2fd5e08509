#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "download/segment_plan.h"
#include "platform/http_transfer.h"

class SegmentSession;

// Downloads the segment of one download-list row (the plan's segment of
// that index) into its file "tmp_" + row in the segment directory, with the
// init section it needs beside it, and marks the row: "下载成功" once the
// file is in place (also when it was there already), "解析失败" for a row
// without address, "缺失跳过" for a gap (nothing is requested), "密钥失败"
// or "头部失败" when its key or init section could not be had, "下载失败"
// when the request did not deliver the whole body (or exactly the row's
// byte range) with a success status, the segment does not decrypt, or its
// (decrypted) bytes are not media (an error page answered with 200). A
// failed segment writes no file and does not count. Connection errors,
// time-outs, 429 and 5xx are tried twice more. Runs on the pool's worker
// threads, many rows at once.
void FetchSegment(SegmentSession& session, int row);

// The same as a work item of the worker pool: `row` is the row index and
// `session` the address of the SegmentSession.
void FetchSegmentItem(std::intptr_t row, std::intptr_t session);

// What decrypts a resource: AES-128-CBC with this key and IV.
struct Decryption {
  std::string key;
  std::string iv;
};

// Fetches `address` (only `range` of it, when given), decrypts it when asked
// and stores it at `path`: the bytes go to a temporary file beside it that
// takes the name only when complete, so a file under `path` is always whole.
// With the retries of a segment. With `media` (a segment, not an init
// section) a body that is not media (SniffSegment) counts as one cut short
// and is asked for again; an image wrapper in front of the media is left
// out. False, and no file, on any failure.
// Requests go by `policy` (none when null).
bool FetchToFile(AppContext& context, const HttpTransferPolicy* policy, const Text& address,
                 const std::optional<SegmentRange>& range,
                 const std::optional<Decryption>& decryption, const Text& path, bool media = false);
// The same by the request policy of the task taken up last: task-runner
// thread only.
bool FetchToFile(AppContext& context, const Text& address, const std::optional<SegmentRange>& range,
                 const std::optional<Decryption>& decryption, const Text& path, bool media = false);

// The whole body of a small resource (a key), at most `maxBytes` long, with
// the retries of a segment; nothing on failure or when it is longer.
std::optional<std::string> FetchBytes(AppContext& context, const HttpTransferPolicy* policy,
                                      const Text& address, std::int64_t maxBytes);

// How many times a request is made at most, and the pause before the n-th
// retry (n × this).
inline constexpr int kSegmentAttempts = 3;
inline constexpr int kSegmentRetryPauseMs = 250;
// An AES-128 key's length.
inline constexpr std::int64_t kKeyBytes = 16;
// No segment of a real stream comes near this; a body beyond it is refused
// rather than written to disk without end.
inline constexpr std::int64_t kMaxSegmentBytes = std::int64_t{1} << 30;
