#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

// The system call that closes a written file, so that a test can stand in
// for a file system whose close reports a failure (as network file systems
// report a write that was lost). Returns 0 on success, -1 with errno set on
// failure; the descriptor is released either way.
struct OutputFileCalls {
  int (*close)(int fd);
};

// The system's own calls.
OutputFileCalls SystemOutputFileCalls();

// A file written from the start, piece by piece: created, or emptied when it
// exists; other processes may read and write it meanwhile. Closed when the
// object goes. One thread at a time.
class OutputFile {
 public:
  explicit OutputFile(OutputFileCalls calls = SystemOutputFileCalls()) : calls_(calls) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or empties the file at `path`; false when it cannot be opened.
  bool Create(const Text& path);
  bool is_open() const { return fd_ >= 0; }
  // Appends all bytes after those written before; false on any failure, a
  // short write included.
  bool Append(std::string_view bytes);
  // Forces what was appended to the disk; false when the file system
  // reports a failure that a write did not (a delayed full disk, an I/O
  // error).
  bool Sync();
  // Sets aside `bytes` of disk space past what was appended, without
  // changing the file's size, so that a full disk shows here rather than
  // in a later write or only when the data is flushed.
  enum class Reservation { kReserved, kUnsupported, kNoSpace };
  Reservation Reserve(std::int64_t bytes);

  // Appends the whole content of the file at `path` (GBK), copied inside
  // the kernel where the file systems allow it, in pieces of a few MB, so
  // that no piece is ever held in memory. kMissing when that file cannot be
  // opened; kWriteFailed on any failure to read or write it.
  enum class Copy { kOk, kMissing, kWriteFailed };
  Copy AppendFileContents(const Text& path);

  // False when closing reported a failure (some network file systems report
  // a failed write only here) or nothing was open.
  bool Close();

 private:
  OutputFileCalls calls_;
  int fd_ = -1;
};
