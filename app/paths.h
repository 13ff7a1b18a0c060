// Paths and text files as the program writes them on every system: paths are
// taken apart at both '\' and '/', every "\n" of a format becomes "\r\n", and a
// write is only done when its close succeeded.
#pragma once

#include <cstdio>
#include <string>

namespace paths {

// The separator new paths are built with.
char NativeSeparator();
bool IsSeparator(char c);
// dir + separator + name; name alone when dir is empty.
std::string Join(const std::string& dir, const std::string& name);
// Everything before the last separator ("" when there is none).
std::string DirName(const std::string& path);
// Everything after the last separator.
std::string FileName(const std::string& path);
// Name parts that come from inside input files (channel names): characters that
// could leave the chosen directory or are not allowed in file names become '_'.
std::string SanitizeNamePart(const std::string& name);
// "c:\data" on Windows; "data" in the user's home directory elsewhere.
std::string DefaultDataDir();
// The user's home directory ("" when unknown).
std::string HomeDir();
bool FileExists(const std::string& path);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A text file opened for writing. Write() turns "\n" into "\r\n". Close()
// reports whether every byte reached the file.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const std::string& text);
  // The bytes as they are ("\n" stays "\n"), for formats with LF line ends.
  void WriteBytes(const std::string& bytes);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // True when the file was open and every write and the close succeeded.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// A text file replaced as a whole: written to a temporary file beside the
// target and renamed over it on Commit(), so a crash never leaves it half
// written and two processes writing the same name never mix their lines: the
// file is always one writer's whole text. The temporary name is unique to the
// process and the writer. A symbolic link is followed (the link stays); a
// target that is no regular file (a device) is written in place.
class AtomicTextWriter {
 public:
  AtomicTextWriter() = default;
  ~AtomicTextWriter();
  AtomicTextWriter(const AtomicTextWriter&) = delete;
  AtomicTextWriter& operator=(const AtomicTextWriter&) = delete;

  bool Open(const std::string& path);
  void Write(const std::string& text) { writer_.Write(text); }
  void WriteBytes(const std::string& bytes) { writer_.WriteBytes(bytes); }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Closes and renames; false (and the old file untouched) on any failure.
  bool Commit();

 private:
  TextWriter writer_;
  bool inPlace_ = false;
  std::string target_;
  std::string temp_;
};

// A name part unique to this process and call, for temporary files that
// processes running side by side in one directory must not share.
std::string UniqueSuffix();

// Reads a text file whole; false when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string& contents);

}  // namespace paths
