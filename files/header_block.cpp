/*
 * Reads a recording's header bytes into a buffer, checking the requested size against the file
 * size before allocating and reporting each failure in an "Error" box.
 */
#include "files/header_block.h"

#include <new>

#include "platform/runtime.h"

namespace files_detail {

int ReadHeaderBlock(std::FILE* f, std::int64_t size, std::uintmax_t fileSize,
                    std::vector<std::uint8_t>& header) {
  if (size < 0 || static_cast<std::uintmax_t>(size) > fileSize) {
    MessagePopup("Error", "file read error - fileHeader");
    return 0;
  }
  try {
    header.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    header.clear();
    MessagePopup("Error", "malloc error - fileHeader");
    return 0;
  }
  // Rewinds first, so the block always comes from offset 0 whatever the file position was.
  if (std::fseek(f, 0, SEEK_SET) != 0 ||
      std::fread(header.data(), 1, header.size(), f) != header.size()) {
    MessagePopup("Error", "file read error - fileHeader");
    return 0;
  }
  return 1;
}

}  // namespace files_detail
