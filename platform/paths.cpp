/*
 * Path, file and text-output helpers that work alike on Windows and elsewhere: both separator
 * kinds are accepted, the native one is used when joining, and roots cover drive letters, UNC
 * shares and a leading slash. TextWriter writes through a C FILE with LF turned into CRLF and
 * keeps the first error's reason until Close. AtomicTextWriter wraps a TextWriter, writing a
 * regular file's new text into a temporary beside it that Commit renames over the target, so a
 * failed write leaves the old file as it was. UniqueSuffix names those temporaries and the probe
 * file of DirectoryProblem.
 */
#include "platform/paths.h"

#include <cstdarg>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace paths {

char NativeSeparator() {
#if defined(_WIN32)
  return '\\';
#else
  return '/';
#endif
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Join("", "x") gives "x"; a directory ending in either separator gets no second one.
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (IsSeparator(dir.back())) return dir + name;
  return dir + NativeSeparator() + name;
}

static bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Examples: "C:\a" gives 3, "C:a" gives 2, "\\srv\share\a" gives 12 (up to and including the
// separator after share), "/usr" gives 1, "a/b" gives 0.
size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':')
    return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  // \\server\share: on Linux "//x" is "/x", so there only with backslashes.
#if defined(_WIN32)
  const bool share = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
#else
  const bool share = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
#endif
  if (share) {
    size_t server = path.find_first_of("\\/", 2);
    // Server and share names must both be non-empty; "\\srv" alone or "\\\share" fall back to a
    // root of one separator.
    if (server != std::string::npos && server > 2 && server + 1 < path.size() &&
        !IsSeparator(path[server + 1])) {
      size_t end = path.find_first_of("\\/", server + 1);
      return end == std::string::npos ? path.size() : end + 1;
    }
  }
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

static size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string DirName(const std::string& path) {
  const size_t root = RootLength(path);
  size_t at = LastSeparator(path);
  // Paths with no separator past the root keep only the root: "C:\f" gives "C:\", "/f" gives "/",
  // "f" gives "".
  if (at == std::string::npos || at < root) return path.substr(0, root);
  return path.substr(0, at);
}

std::string FileName(const std::string& path) {
  size_t at = LastSeparator(path);
  if (at != std::string::npos) return path.substr(at + 1);
  // With no separator, the root is removed: "C:f" gives "f".
  return path.substr(RootLength(path));
}

std::string ToNative(const std::string& path) {
  std::string out = path;
#if defined(_WIN32)
  for (char& c : out)
    if (c == '/') c = '\\';
#endif
  return out;
}

bool SameFileName(const std::string& a, const std::string& b) {
#if defined(_WIN32)
  // Case is folded for ASCII letters only; other bytes must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
#else
  return a == b;
#endif
}

std::string SanitizeNamePart(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || std::string("/\\:*?\"<>|").find(c) != std::string::npos) c = '_';
  }
  return out;
}

std::string HomeDir() {
#if defined(_WIN32)
  const char* home = std::getenv("USERPROFILE");
#else
  const char* home = std::getenv("HOME");
#endif
  return home ? std::string(home) : std::string();
}

std::string DefaultDataDir() {
#if defined(_WIN32)
  return "c:\\data";
#else
  std::string home = HomeDir();
  return home.empty() ? std::string("data") : Join(home, "data");
#endif
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string DirectoryProblem(const std::string& dir, bool write) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty string means the directory passes; otherwise the text completes a sentence about dir.
  if (dir.empty() || !fs::is_directory(dir, ec)) return "it is not an existing directory";
  fs::directory_iterator listing(dir, ec);
  if (ec) return "it cannot be listed (" + ec.message() + ")";
  if (!write) return {};
  // Only making a file tells: permissions say nothing for the administrator,
  // and a file system such as /proc refuses whatever they say.
  const std::string probe = Join(dir, ".tarvenholt-" + UniqueSuffix() + ".tmp");
  errno = 0;
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  // EIO stands in when fopen left errno at 0, so the reason is never empty.
  if (!f) return "no file can be made there (" + SystemReason(errno != 0 ? errno : EIO) + ")";
  std::fclose(f);
  fs::remove(probe, ec);
  return {};
}

std::string SystemReason(int errnum) {
  // 0 gives an empty reason, which WithReason then leaves out with its colon.
  return errnum == 0 ? std::string() : std::generic_category().message(errnum);
}

std::string WithReason(const std::string& text, const std::string& path,
                       const std::string& reason) {
  return text + "\n" + path + (reason.empty() ? std::string() : ": " + reason);
}

std::string SavedFilesText(const std::vector<std::string>& written) {
  if (written.empty()) return "No files saved";
  const std::string dir = DirName(written.front());
  bool oneDir = true;
  // The count names a directory only when every file shares the first one's directory.
  for (const std::string& path : written) oneDir = oneDir && DirName(path) == dir;
  // A file without a directory went to the current one.
  std::string where = dir;
  if (where.empty()) {
    std::error_code ec;
    where = std::filesystem::current_path(ec).string();
  }
  if (written.size() == 1) return FileName(written.front()) + " saved in " + where;
  const std::string count = std::to_string(written.size()) + " files saved";
  return oneDir ? count + " in " + where : count;
}

static std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // vsnprintf consumes a va_list, so the size is measured on a copy and args is used once for the
  // real output.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // An empty result, or an encoding error returning a negative count, both give "".
  if (n <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  return s;
}

TextWriter::~TextWriter() {
  if (file_) std::fclose(file_);
}

void TextWriter::Fail(int errnum) {
  // Only the first failure's reason is kept; later failures just keep failed_ set.
  if (reason_.empty()) reason_ = SystemReason(errnum != 0 ? errnum : EIO);
  failed_ = true;
}

bool TextWriter::Open(const std::string& path) {
  // Reopening closes any earlier file and clears its failure state.
  if (file_) std::fclose(file_);
  failed_ = false;
  reason_.clear();
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) Fail(errno);
  return file_ != nullptr;
}

void TextWriter::Write(const std::string& text) {
  // After a failure every later Write is skipped, and Close reports it.
  if (!file_ || failed_) return;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    // Each LF is written as CRLF, the file being opened in binary mode.
    if (c == '\n') out += '\r';
    out += c;
  }
  errno = 0;
  if (std::fwrite(out.data(), 1, out.size(), file_) != out.size()) Fail(errno);
}

void TextWriter::WriteBytes(const std::string& bytes) {
  if (!file_ || failed_) return;
  // Bytes are written unchanged, with no line-end translation.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void TextWriter::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  Write(s);
}

bool TextWriter::Close() {
  if (!file_) return false;
  // Close fails if any earlier write failed, even when flush and fclose succeed.
  bool ok = !failed_;
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) {
    Fail(errno);
    ok = false;
  }
  errno = 0;
  if (std::fclose(file_) != 0) {
    Fail(errno);
    ok = false;
  }
  // The writer is closed even after a failure; a later Close returns false.
  file_ = nullptr;
  return ok;
}

std::string UniqueSuffix() {
  // A random process token rather than a process id: the standard library
  // has none, and the token also differs between machines sharing a folder.
  static const std::string token = [] {
    std::random_device rd;
    return Format("%08x%08x", static_cast<unsigned>(rd()), static_cast<unsigned>(rd()));
  }();
  // The atomic counter keeps concurrent callers from getting the same suffix.
  static std::atomic<unsigned long> counter{0};
  return Format("%s-%lu", token.c_str(), ++counter);
}

AtomicTextWriter::~AtomicTextWriter() {
  // Still open means Commit never ran: the temporary is closed and removed, while a file written
  // in place keeps what was written.
  if (writer_.IsOpen()) {
    writer_.Close();
    std::error_code ec;
    if (!inPlace_) std::filesystem::remove(temp_, ec);
  }
}

bool AtomicTextWriter::Open(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  target_ = path;
  inPlace_ = false;
  reason_.clear();
  // A symlink is resolved so the rename replaces the file it points to rather than the link
  // itself.
  if (fs::is_symlink(path, ec)) {
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec) target_ = resolved.string();
  }
  fs::file_status status = fs::status(target_, ec);
  // An existing target that is not a regular file, such as a device or pipe, is written directly;
  // a rename cannot stand in for it.
  if (!ec && fs::exists(status) && !fs::is_regular_file(status)) {
    inPlace_ = true;
    temp_ = target_;
    return writer_.Open(target_);
  }
  temp_ = target_ + "." + UniqueSuffix() + ".tmp";
  return writer_.Open(temp_);
}

void AtomicTextWriter::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  writer_.Write(s);
}

bool AtomicTextWriter::Commit() {
  std::error_code ec;
  // In place there is nothing to rename; the result is that of Close.
  if (inPlace_) return writer_.Close();
  if (!writer_.Close()) {
    std::filesystem::remove(temp_, ec);
    return false;
  }
  // rename replaces the existing target; on failure the temporary is removed and the target is
  // untouched, with the reason in reason_.
  std::filesystem::rename(temp_, target_, ec);
  if (ec) {
    reason_ = ec.message();
    std::filesystem::remove(temp_, ec);
    return false;
  }
  return true;
}

// Reads the file as bytes; reason may be null, and contents changes only on success.
bool ReadFile(const std::string& path, std::string& contents, std::string* reason) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (reason) *reason = SystemReason(errno != 0 ? errno : EIO);
    return false;
  }
  std::ostringstream ss;
  errno = 0;
  ss << in.rdbuf();
  if (in.bad()) {
    if (reason) *reason = SystemReason(errno != 0 ? errno : EIO);
    return false;
  }
  contents = ss.str();
  return true;
}

}  // namespace paths
