#include "media/join_files.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/output_file.h"

std::optional<std::size_t> FirstMissingFile(const std::vector<Text>& paths) {
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!FileExists(paths[i]) || IsDirectory(paths[i])) return i;
  return std::nullopt;
}

Text JoiningPath(const Text& output) { return output + ".part"; }

namespace {

std::int64_t TotalSize(const std::vector<Text>& pieces) {
  std::int64_t total = 0;
  for (const Text& piece : pieces) total += std::max<std::int64_t>(0, FileSize(piece));
  return total;
}

JoinResult WritePieces(const std::vector<Text>& pieces, OutputFile& file,
                       const std::atomic<bool>& closing) {
  // The space for the whole output is set aside first: a full disk shows
  // before a byte is copied, and cannot show later when the data is
  // flushed. Where the file system cannot reserve, the output is forced to
  // disk at the end instead, so that a delayed failure still shows.
  const OutputFile::Reservation reservation = file.Reserve(TotalSize(pieces));
  if (reservation == OutputFile::Reservation::kNoSpace) return JoinResult::kWriteFailed;
  for (const Text& piece : pieces) {
    if (closing) return JoinResult::kStopped;
    // A piece can still vanish after the check (another program emptying
    // its directory); it is never taken as empty.
    switch (file.AppendFileContents(piece)) {
      case OutputFile::Copy::kOk:
        break;
      case OutputFile::Copy::kMissing:
        return JoinResult::kFileMissing;
      case OutputFile::Copy::kWriteFailed:
        return JoinResult::kWriteFailed;
    }
  }
  if (reservation == OutputFile::Reservation::kUnsupported && !file.Sync())
    return JoinResult::kWriteFailed;
  return JoinResult::kOk;
}

}  // namespace

JoinResult JoinFiles(const std::vector<Text>& pieces, const Text& output,
                     const std::atomic<bool>& closing) {
  if (closing) return JoinResult::kStopped;
  if (FirstMissingFile(pieces)) return JoinResult::kFileMissing;
  const Text joining = JoiningPath(output);
  OutputFile file;
  if (!file.Create(joining)) return JoinResult::kWriteFailed;
  JoinResult result = WritePieces(pieces, file, closing);
  if (!file.Close() && result == JoinResult::kOk) result = JoinResult::kWriteFailed;
  // The output takes its name only whole, so no half-written file ever
  // stands under it, and a file it replaces goes only then.
  if (result == JoinResult::kOk && !RenameReplacing(joining, output))
    result = JoinResult::kWriteFailed;
  if (result != JoinResult::kOk) DeleteFileAt(joining);
  return result;
}
