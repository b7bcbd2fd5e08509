#pragma once

#include <functional>
#include <optional>

namespace testing_support {

// Runs `body` in a child process whose root directory is a fresh, empty
// file system of its own (the system's /usr, /etc and the links into /usr
// are visible in it, read-only; /tmp is an empty directory), so that a test
// can let code work on "/" and "/tmp/" without touching the machine's. The
// child starts with one thread. Returns what `body` returned, as the child's
// exit code (0 to 255); nothing when this system grants no private mount
// namespace, and then `body` did not run.
std::optional<int> RunInPrivateRoot(const std::function<int()>& body);

}  // namespace testing_support
