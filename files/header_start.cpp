/*
 * Reads the start date, seconds and milliseconds from an ABF header without loading the recording.
 * Version 1 fields come straight from the leading bytes. For a version 2 signature, the file is
 * rewound and abf2::ReadHeader supplies a block in the version 1 layout, and the same
 * little-endian fields are read from that block.
 */
#include "files/header_start.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "files/abf2_header.h"
#include "files/abf_layout.h"
#include "files/le_bytes.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};


}  // namespace

bool ReadHeaderStart(const std::string& path, HeaderStart& start) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  // Only the bytes up to and including the two-byte millisecond field are needed.
  std::vector<uint8_t> header(abf1::kOffStartMillisecs + 2);
  if (std::fread(header.data(), 1, header.size(), file.get()) != header.size()) return false;
  if (header[0] != 'A' || header[1] != 'B' || header[2] != 'F') return false;
  if (header[3] == '2') {
    abf2::Recording rec;
    std::rewind(file.get());
    // Any text returned by ReadHeader counts as failure, and so does a converted block too short
    // to hold the fields.
    if (!abf2::ReadHeader(file.get(), size, rec).empty() || rec.v1Header.size() < header.size()) return false;
    header = std::move(rec.v1Header);
  }
  start.date = le::Get<int32_t>(header, abf1::kOffStartDate);
  start.seconds = le::Get<int32_t>(header, abf1::kOffStartTime);
  start.millis = le::Get<int16_t>(header, abf1::kOffStartMillisecs);
  return true;
}
