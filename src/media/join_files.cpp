#include "media/join_files.h"

#include "platform/files.h"
#include "platform/output_file.h"

std::optional<std::size_t> FirstMissingFile(const std::vector<Text>& paths) {
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!FileExists(paths[i]) || IsDirectory(paths[i])) return i;
  return std::nullopt;
}

Text JoiningPath(const Text& output) { return output + ".part"; }

namespace {

JoinResult WritePieces(const std::vector<Text>& pieces, OutputFile& file,
                       const std::atomic<bool>& closing) {
  for (const Text& piece : pieces) {
    if (closing) return JoinResult::kStopped;
    // A piece can still vanish after the check (another program emptying
    // its directory); it is never taken as empty.
    const std::optional<std::string> bytes = ReadWholeFile(piece);
    if (!bytes) return JoinResult::kFileMissing;
    if (!file.Append(*bytes)) return JoinResult::kWriteFailed;
  }
  // Some file systems report a full disk only when the data is flushed.
  if (!file.Sync()) return JoinResult::kWriteFailed;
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
