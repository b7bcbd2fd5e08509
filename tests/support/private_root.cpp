#include "support/private_root.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace testing_support {

namespace {

bool WriteSmallFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// Makes `name` under the new root what it is in the real one: the same link,
// or a read-only view of the same directory. Missing entries are left out.
bool Mirror(const std::string& root, const char* name) {
  const std::string source = std::string("/") + name;
  const std::string target = root + source;
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return true;
  if (S_ISLNK(st.st_mode)) {
    char link[PATH_MAX];
    const ssize_t length = ::readlink(source.c_str(), link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    return ::symlink(link, target.c_str()) == 0;
  }
  if (!S_ISDIR(st.st_mode)) return true;
  return ::mkdir(target.c_str(), 0755) == 0 &&
         ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
         ::mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// In the child: a mount namespace of its own, a tmpfs as the new root.
bool EnterPrivateRoot() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
    // Root inside the namespace is this user outside it.
    if (!WriteSmallFile("/proc/self/setgroups", "deny") ||
        !WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  // Nothing mounted from here on may reach the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // The machine's /tmp is covered (in this namespace only) by a tmpfs that
  // holds the new root.
  if (::mount("none", "/tmp", "tmpfs", 0, "mode=0755") != 0) return false;
  const std::string root = "/tmp/root";
  if (::mkdir(root.c_str(), 0755) != 0) return false;
  if (::mount("none", root.c_str(), "tmpfs", 0, "mode=0755") != 0) return false;
  for (const char* name : {"usr", "etc", "bin", "sbin", "lib", "lib32", "lib64", "libx32"})
    if (!Mirror(root, name)) return false;
  if (::mkdir((root + "/tmp").c_str(), 01777) != 0) return false;
  return ::chroot(root.c_str()) == 0 && ::chdir("/") == 0;
}

}  // namespace

std::optional<int> RunInPrivateRoot(const std::function<int()>& body) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(ready[0]);
    if (!EnterPrivateRoot()) ::_exit(255);
    // Tell the parent that the body runs in the private root, then run it.
    const char yes = 1;
    if (::write(ready[1], &yes, 1) != 1) ::_exit(255);
    ::close(ready[1]);
    ::_exit(body());
  }
  ::close(ready[1]);
  char entered = 0;
  ssize_t got;
  do {
    got = ::read(ready[0], &entered, 1);
  } while (got < 0 && errno == EINTR);
  ::close(ready[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != 1) return std::nullopt;
  if (!WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

}  // namespace testing_support
