#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr size_t kCopyPiece = 8 << 20;

// The source closes with the copy, whatever way it ends.
class ReadDescriptor {
 public:
  explicit ReadDescriptor(const Text& path)
      : fd_(::open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The copy through user space, for file systems that cannot copy inside the
// kernel; `fd` has already been read up to where this goes on.
bool CopyByReading(int from, int to) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += written;
    }
  }
}

}  // namespace

OutputFileCalls SystemOutputFileCalls() { return {&::close}; }

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const Text& path) {
  Close();
  fd_ = ::open(ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

bool OutputFile::Append(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

OutputFile::Reservation OutputFile::Reserve(std::int64_t bytes) {
  if (fd_ < 0) return Reservation::kNoSpace;
  if (bytes <= 0) return Reservation::kReserved;
  const off_t end = ::lseek(fd_, 0, SEEK_CUR);
  if (end < 0) return Reservation::kUnsupported;
  int error;
  do {
    error = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, end, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
  } while (error == EINTR);
  if (error == 0) return Reservation::kReserved;
  if (error == ENOSPC || error == EFBIG || error == EDQUOT) return Reservation::kNoSpace;
  return Reservation::kUnsupported;
}

OutputFile::Copy OutputFile::AppendFileContents(const Text& path) {
  if (fd_ < 0) return Copy::kWriteFailed;
  const ReadDescriptor source(path);
  if (source.fd() < 0) return Copy::kMissing;
  for (;;) {
    const ssize_t copied = ::copy_file_range(source.fd(), nullptr, fd_, nullptr, kCopyPiece, 0);
    if (copied > 0) continue;
    if (copied == 0) return Copy::kOk;
    if (errno == EINTR) continue;
    // Across file systems, or on one that cannot: through user space, from
    // where the kernel's copy stopped.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == ETXTBSY)
      return CopyByReading(source.fd(), fd_) ? Copy::kOk : Copy::kWriteFailed;
    return Copy::kWriteFailed;
  }
}

bool OutputFile::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool OutputFile::Close() {
  if (fd_ < 0) return false;
  const bool closed = calls_.close(fd_) == 0;
  fd_ = -1;
  return closed;
}
