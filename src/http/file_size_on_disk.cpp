#include "http/file_size_on_disk.h"

#include "platform/files.h"

std::int64_t FileSizeOnDisk(const Text& path) { return FileSize(path); }
