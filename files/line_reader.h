// Lines of a text file, read through one large buffer: whole lines of any
// length, without their "\n" or "\r\n".
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace files_detail {

class LineReader {
 public:
  explicit LineReader(std::FILE* file, size_t bufferBytes = size_t(1) << 20)
      : file_(file), buffer_(bufferBytes) {}

  // The next line; false at the end of the file. A last line without a line
  // end is a line too.
  bool Next(std::string_view& line) {
    for (;;) {
      const char* begin = buffer_.data() + pos_;
      const char* nl = static_cast<const char*>(std::memchr(begin, '\n', end_ - pos_));
      if (nl) {
        size_t len = static_cast<size_t>(nl - begin);
        pos_ += len + 1;
        if (len > 0 && begin[len - 1] == '\r') --len;
        line = std::string_view(begin, len);
        return true;
      }
      if (eof_) {
        if (pos_ == end_) return false;
        size_t len = end_ - pos_;
        const char* b = buffer_.data() + pos_;
        pos_ = end_;
        if (len > 0 && b[len - 1] == '\r') --len;
        line = std::string_view(b, len);
        return true;
      }
      Refill();
    }
  }

  bool Failed() const { return failed_; }

 private:
  void Refill() {
    // Keep the unfinished line, growing the buffer when one line fills it.
    const size_t keep = end_ - pos_;
    if (keep > 0 && pos_ > 0) std::memmove(buffer_.data(), buffer_.data() + pos_, keep);
    pos_ = 0;
    end_ = keep;
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    end_ += got;
    if (got == 0) {
      eof_ = true;
      failed_ = std::ferror(file_) != 0;
    }
  }

  std::FILE* file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A UTF-8 byte-order mark some editors put before the first line.
inline void DropByteOrderMark(std::string_view& line) {
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
}

}  // namespace files_detail
