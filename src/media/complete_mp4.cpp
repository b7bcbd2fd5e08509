#include "media/complete_mp4.h"

#include <cstdint>
#include <fstream>

namespace {

std::uint64_t BigEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool IsCompleteMp4(const Text& path) {
  std::ifstream file(ToUtf8(path), std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  if (end <= 0) return false;
  const auto fileSize = static_cast<std::uint64_t>(end);

  bool movie = false;
  std::uint64_t offset = 0;
  while (offset < fileSize) {
    if (fileSize - offset < 8) return false;
    unsigned char header[16];
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(reinterpret_cast<char*>(header), 8)) return false;
    std::uint64_t size = BigEndian(header, 4);
    std::uint64_t headerSize = 8;
    if (size == 1) {
      // The size follows the type as 64 bits.
      if (fileSize - offset < 16 || !file.read(reinterpret_cast<char*>(header + 8), 8))
        return false;
      size = BigEndian(header + 8, 8);
      headerSize = 16;
    } else if (size == 0) {
      size = fileSize - offset;
    }
    if (size < headerSize || size > fileSize - offset) return false;
    if (header[4] == 'm' && header[5] == 'o' && header[6] == 'o' && header[7] == 'v') movie = true;
    offset += size;
  }
  return movie;
}
