#include "files/header_start.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "files/abf2_header.h"
#include "files/abf_layout.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Little-endian fields of a version 1 header block.
int32_t I32(const std::vector<uint8_t>& h, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(h[at]) | static_cast<uint32_t>(h[at + 1]) << 8 |
                              static_cast<uint32_t>(h[at + 2]) << 16 | static_cast<uint32_t>(h[at + 3]) << 24);
}
int16_t I16(const std::vector<uint8_t>& h, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(h[at] | h[at + 1] << 8));
}

}  // namespace

bool ReadHeaderStart(const std::string& path, HeaderStart& start) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  std::vector<uint8_t> header(abf1::kOffStartMillisecs + 2);
  if (std::fread(header.data(), 1, header.size(), file.get()) != header.size()) return false;
  if (header[0] != 'A' || header[1] != 'B' || header[2] != 'F') return false;
  if (header[3] == '2') {
    abf2::Recording rec;
    std::rewind(file.get());
    if (!abf2::ReadHeader(file.get(), size, rec).empty() || rec.v1Header.size() < header.size()) return false;
    header = std::move(rec.v1Header);
  }
  start.date = I32(header, abf1::kOffStartDate);
  start.seconds = I32(header, abf1::kOffStartTime);
  start.millis = I16(header, abf1::kOffStartMillisecs);
  return true;
}
