/*
 * Implements ReplacingFile. Open creates a ".part" file beside the target. Write appends to it and
 * latches the first failure. Commit flushes, closes and renames the file over the target. Discard,
 * called by the destructor and by any failed Commit, removes the partial file, so a ReplacingFile
 * needs Open, then Writes, then Commit for anything to reach the target.
 */
#include "export/output_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace exportfile {

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open(const std::string& path) {
  // An unfinished earlier file is dropped before the new target is set.
  Discard();
  target_ = path;
  part_ = path + "." + paths::UniqueSuffix() + ".part";
  failed_ = false;
  reason_.clear();
  errno = 0;
  file_ = std::fopen(part_.c_str(), "wb");
  // errno 0 falls back to EIO, so Reason is never empty after a failure.
  if (!file_) reason_ = paths::SystemReason(errno != 0 ? errno : EIO);
  return file_ != nullptr;
}

bool ReplacingFile::Write(const void* data, std::size_t bytes) {
  if (!file_ || failed_) return false;
  errno = 0;
  if (bytes != 0 && std::fwrite(data, 1, bytes, file_) != bytes) {
    failed_ = true;
    reason_ = paths::SystemReason(errno != 0 ? errno : EIO);
  }
  return !failed_;
}

bool ReplacingFile::Commit() {
  if (!file_) return false;
  bool ok = !failed_;
  auto fail = [&](int errnum) {
    // Only the first reason is kept, so a write error is not replaced by the error of the close
    // that follows.
    if (reason_.empty()) reason_ = paths::SystemReason(errnum != 0 ? errnum : EIO);
    ok = false;
  };
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) fail(errno);
  errno = 0;
  if (std::fclose(file_) != 0) fail(errno);
  file_ = nullptr;
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(part_, target_, ec);
    if (!ec) return true;
    reason_ = ec.message();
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
