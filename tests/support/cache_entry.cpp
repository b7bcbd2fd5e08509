#include "support/cache_entry.h"

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

bool MakeCacheEntry(const Text& finalDirectory, const std::function<bool(const Text&)>& generate) {
  std::random_device seed;
  const Text workDirectory =
      finalDirectory + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(seed());
  const bool made = generate(workDirectory + "/");
  std::error_code error;
  if (made) std::filesystem::rename(ToUtf8(workDirectory), ToUtf8(finalDirectory), error);
  std::filesystem::remove_all(ToUtf8(workDirectory), error);
  return made;
}
