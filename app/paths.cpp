/*
 * Path helpers and text-file writers shared by the program. Paths are split at either separator
 * but built with the native one. Format and every Printf go through VFormat, which measures the
 * text before filling a buffer. TextWriter keeps one FILE and a failure flag that stays set, so
 * after one short write the later writes are skipped and Close reports false. AtomicTextWriter
 * points a TextWriter at a temporary file beside the target and renames that file over the target
 * in Commit; a target that exists but is no regular file is written in place instead.
 */
#include "app/paths.h"

#include <cstdarg>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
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

std::string Join(const std::string& dir, const std::string& name) {
  // Join("", "a.txt") gives "a.txt". A trailing separator of either kind is kept as it is, so
  // Join("dir/", "a") gives "dir/a" on Windows too.
  if (dir.empty()) return name;
  if (IsSeparator(dir.back())) return dir + name;
  return dir + NativeSeparator() + name;
}

static size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string DirName(const std::string& path) {
  size_t at = LastSeparator(path);
  // DirName("a/b\\c.txt") is "a/b"; "c.txt" gives "", and so does "/x", whose only separator is at
  // index 0.
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string FileName(const std::string& path) {
  size_t at = LastSeparator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string SanitizeNamePart(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    // The char is tested as unsigned, so bytes of 128 and up (parts of UTF-8 characters) are kept
    // as they are.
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

static std::string VFormat(const char* format, va_list args) {
  va_list copy;
  // vsnprintf uses up a va_list, so the sizing pass runs on a copy and leaves args for the second
  // pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A format that produces no characters, or one that fails, gives "".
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

bool TextWriter::Open(const std::string& path) {
  if (file_) std::fclose(file_);
  // Reopening clears the failure left by the previous file.
  failed_ = false;
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

void TextWriter::Write(const std::string& text) {
  if (!file_ || failed_) return;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    // A "\r\n" already in the text comes out as "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  if (std::fwrite(out.data(), 1, out.size(), file_) != out.size()) failed_ = true;
}

void TextWriter::WriteBytes(const std::string& bytes) {
  if (!file_ || failed_) return;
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
  bool ok = !failed_;
  // fwrite may only have buffered the last bytes, so a failure that shows up at fflush is caught
  // here.
  if (std::fflush(file_) != 0 || std::ferror(file_)) ok = false;
  if (std::fclose(file_) != 0) ok = false;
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
  static std::atomic<unsigned long> counter{0};
  // Because the counter is atomic, two threads never get the same number; successive calls end in
  // "-1", "-2" and so on after the token.
  return Format("%s-%lu", token.c_str(), ++counter);
}

AtomicTextWriter::~AtomicTextWriter() {
  if (writer_.IsOpen()) {
    writer_.Close();
    std::error_code ec;
    // A writer dropped before Commit removes its temporary file; an in-place target keeps whatever
    // was written to it.
    if (!inPlace_) std::filesystem::remove(temp_, ec);
  }
}

bool AtomicTextWriter::Open(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  target_ = path;
  inPlace_ = false;
  if (fs::is_symlink(path, ec)) {
    fs::path resolved = fs::weakly_canonical(path, ec);
    // If resolving fails, the link's own path stays the target, and the rename then replaces the
    // link itself.
    if (!ec) target_ = resolved.string();
  }
  fs::file_status status = fs::status(target_, ec);
  // When status fails or the target is missing, the code takes the temporary-file path.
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
  // An in-place write has no temporary file to rename.
  if (inPlace_) return writer_.Close();
  if (!writer_.Close()) {
    std::filesystem::remove(temp_, ec);
    return false;
  }
  std::filesystem::rename(temp_, target_, ec);
  if (ec) {
    std::filesystem::remove(temp_, ec);
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // bad() means the read failed. An empty file still succeeds, with contents set to "".
  if (in.bad()) return false;
  contents = ss.str();
  return true;
}

}  // namespace paths
