#pragma once

#include <cstdint>

#include "platform/text.h"

// How many bytes the file holds: its length, whatever the file system
// allocates for it (less for a file with holes or on a compressing file
// system, more for a small one), so that a correct file always has its
// expected size; -1 when it cannot be read, as for a file that does not
// exist.
std::int64_t FileSizeOnDisk(const Text& path);
