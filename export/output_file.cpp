#include "export/output_file.h"

#include <filesystem>
#include <system_error>

#include "app/paths.h"

namespace exportfile {

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open(const std::string& path) {
  Discard();
  target_ = path;
  part_ = path + "." + paths::UniqueSuffix() + ".part";
  failed_ = false;
  file_ = std::fopen(part_.c_str(), "wb");
  return file_ != nullptr;
}

bool ReplacingFile::Write(const void* data, std::size_t bytes) {
  if (!file_ || failed_) return false;
  if (bytes != 0 && std::fwrite(data, 1, bytes, file_) != bytes) failed_ = true;
  return !failed_;
}

bool ReplacingFile::Commit() {
  if (!file_) return false;
  bool ok = !failed_;
  if (std::fflush(file_) != 0 || std::ferror(file_)) ok = false;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(part_, target_, ec);
    if (!ec) return true;
  }
  std::filesystem::remove(part_, ec);
  return false;
}

void ReplacingFile::Discard() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::error_code ec;
  std::filesystem::remove(part_, ec);
}

}  // namespace exportfile
