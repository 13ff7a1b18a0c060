// Paths and text files as the program writes them on every system: paths are
// taken apart at both '\' and '/', every "\n" of a format becomes "\r\n", and a
// write is only done when its close succeeded.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// printf-style checking of a format: on Windows the GNU formats (%zu, %lld)
// that the MinGW run-time's printf is built with.
#if defined(__MINGW32__)
#define TARV_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define TARV_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TARV_PRINTF(fmt, args)
#endif

namespace paths {

// The separator new paths are built with.
char NativeSeparator();
bool IsSeparator(char c);
// The length of the root that path begins with: "/" or "\", a drive ("c:",
// "c:\"), or on Windows, or written with backslashes anywhere, a share
// ("\\server\share\"); 0 for a relative path. Paths written on Windows
// (settings files, datafile lines) are taken apart the same on every system.
size_t RootLength(const std::string& path);
// dir + separator + name; name alone when dir is empty.
std::string Join(const std::string& dir, const std::string& name);
// Everything before the last separator ("" when there is none), the root
// whole: "/" for "/x.abf", "c:\" for "c:\x.abf", "c:" for "c:x.abf".
std::string DirName(const std::string& path);
// Everything after the last separator, or after the drive of "c:x.abf".
std::string FileName(const std::string& path);
// path with the system's own separators: '/' becomes '\' on Windows, where a
// path can come with either (Qt's dialogs give '/'); unchanged elsewhere.
std::string ToNative(const std::string& path);
// Whether two file names name the same file: without letter case on Windows.
bool SameFileName(const std::string& a, const std::string& b);
// Name parts that come from inside input files (channel names): characters that
// could leave the chosen directory or are not allowed in file names become '_'.
std::string SanitizeNamePart(const std::string& name);
// "c:\data" on Windows; "data" in the user's home directory elsewhere.
std::string DefaultDataDir();
// The user's home directory ("" when unknown).
std::string HomeDir();
bool FileExists(const std::string& path);

// What keeps dir from serving as a directory the program reads recordings
// from (it must exist and be listable) or, with write, also saves into (a
// file can be made there): "" when nothing does, else the reason as a clause,
// e.g. "it cannot be listed (Permission denied)".
std::string DirectoryProblem(const std::string& dir, bool write);

// The system's text for an error number ("Permission denied").
std::string SystemReason(int errnum);
// An error box's text with the file it is about on a line of its own:
// "text\npath: reason" (no ": reason" when reason is empty).
std::string WithReason(const std::string& text, const std::string& path,
                       const std::string& reason);
// What the status line says after files were written: "rec.lvn.dec saved in
// /data/exp7" for one, "10 files saved in /data/exp7" for more in one folder,
// "10 files saved" when they lie in several. An empty folder is the current
// directory.
std::string SavedFilesText(const std::vector<std::string>& written);

// printf into a std::string.
std::string Format(const char* format, ...) TARV_PRINTF(1, 2);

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
  void Printf(const char* format, ...) TARV_PRINTF(2, 3);
  // True when the file was open and every write and the close succeeded.
  bool Close();
  // Why the open, a write or the close failed; empty while nothing failed.
  const std::string& Reason() const { return reason_; }

 private:
  void Fail(int errnum);
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string reason_;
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
  void Printf(const char* format, ...) TARV_PRINTF(2, 3);
  // Closes and renames; false (and the old file untouched) on any failure.
  bool Commit();
  // Why the file could not be made or written; empty while nothing failed.
  const std::string& Reason() const { return reason_.empty() ? writer_.Reason() : reason_; }

 private:
  TextWriter writer_;
  std::string reason_;
  bool inPlace_ = false;
  std::string target_;
  std::string temp_;
};

// A name part unique to this process and call, for temporary files that
// processes running side by side in one directory must not share.
std::string UniqueSuffix();

// Reads a text file whole; false when it cannot be opened or read, with the
// system's reason in reason when given.
bool ReadFile(const std::string& path, std::string& contents, std::string* reason = nullptr);

}  // namespace paths
