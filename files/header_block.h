// Reading a recording's header block from the start of its file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace files_detail {

// Reads the first `size` bytes of the file into `header`. A size beyond the
// file is refused before allocating, so a corrupt size never asks for absurd
// memory. Gives 1, or 0 after an "Error" box.
int ReadHeaderBlock(std::FILE* f, std::int64_t size, std::uintmax_t fileSize,
                    std::vector<std::uint8_t>& header);

}  // namespace files_detail
