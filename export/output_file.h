// A file of the export tools that replaces an older one only once it is
// whole: written beside its target under a ".part" name unique to the process
// and the call (runs side by side that export the same name never share it)
// and renamed over the target when every byte reached the disk; on any failure
// the partial file is removed and an older file of the target's name stays as
// it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace exportfile {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False when the file cannot be created.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // False (and every later write ignored) once a write failed.
  bool Write(const void* data, std::size_t bytes);
  bool Failed() const { return failed_; }
  // Closes and renames over the target: true only when all of it is on disk.
  bool Commit();
  // Closes and removes the partial file.
  void Discard();
  // Why the file could not be made or written; empty while nothing failed.
  const std::string& Reason() const { return reason_; }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string reason_;
  std::string target_;
  std::string part_;
};

}  // namespace exportfile
