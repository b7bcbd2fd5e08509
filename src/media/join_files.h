#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/text.h"

// Joining files byte for byte into one, the way a task's pieces become its
// merged file.

enum class JoinResult {
  kOk,           // the output stands whole under its name
  kFileMissing,  // a piece is not there (or vanished while joining)
  kWriteFailed,  // the output could not be created, written or named
  kStopped,      // `closing` was seen between two pieces
};

// Index of the first path that names no file (nothing there, or a
// directory); nothing when all are there. Touches nothing.
std::optional<std::size_t> FirstMissingFile(const std::vector<Text>& paths);

// The name beside `output` under which JoinFiles builds it.
Text JoiningPath(const Text& output);

// Writes the content of `pieces`, in order and with nothing between or
// around them, into `output`. Every piece is checked first: with one
// missing nothing is written at all. The bytes go to JoiningPath(output),
// for which the space of all pieces is reserved first (so that a full disk
// shows at once; where the file system cannot reserve, the file is forced
// to disk at the end instead); only when every byte was written and the
// file closed without error does it take the name `output`, replacing what
// was there. `closing` is looked at before every piece.
//
// On any result but kOk nothing is left under either name, a file that was
// at `output` before is untouched, and the pieces are never modified.
// The pieces are copied inside the kernel where the file systems allow it,
// never held in memory. Any thread; the caller keeps the pieces from being
// written meanwhile.
JoinResult JoinFiles(const std::vector<Text>& pieces, const Text& output,
                     const std::atomic<bool>& closing);
