// Text recordings: header lines skipped, each data line converted into one row
// of int32 values of the intermediate file, which is then demultiplexed into
// raw channels once the user has given the sampling rate.
#include "files/text_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/program.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "channels/trace_summary.h"
#include "files/abf_demux.h"
#include "files/abf_file.h"
#include "files/recorded_channels.h"
#include "files/line_reader.h"

using files_detail::FilePtr;
using files_detail::LineReader;

namespace {

constexpr int kMaxTextChannels = 16;
// The row conversion's limit: a first data line with more fields is refused
// before any conversion.
constexpr int kMaxFields = 1000;
constexpr int kDefaultRate = 2500;
constexpr size_t kIntermediateHeader = 6;
constexpr size_t kChunkValues = 1 << 18;
constexpr int kEventEvery = 1000;
// AllocRawChannels takes twice the row count as an int.
constexpr int64_t kMaxRows = INT32_MAX / 2;

struct TextModule {
  int headerLines = 0;
  int16_t columns = 0;
  int rows = 0;
  std::string tempBinName;
};

TextModule& M() {
  static TextModule module;
  return module;
}

void Error(const std::string& text) { MessagePopup("Error", text); }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

int CountFields(std::string_view line) {
  int fields = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (i == line.size()) break;
    ++fields;
    while (i < line.size() && !IsSeparator(line[i])) ++i;
  }
  return fields;
}

// Character classes of the row conversion, one table lookup per character.
enum : uint8_t { kOther = 0, kSep = 1, kDigit = 2 };
struct CharClasses {
  uint8_t c[256] = {};
  constexpr CharClasses() {
    c[static_cast<uint8_t>(' ')] = c[static_cast<uint8_t>('\t')] = c[static_cast<uint8_t>(',')] = kSep;
    for (int d = '0'; d <= '9'; ++d) c[d] = kDigit;
  }
};
constexpr CharClasses kClasses;

// The first n integers of a line into out; false when the line does not hold
// n of them. Values keep their low 32 bits.
bool ConvertRow(std::string_view line, int n, int32_t* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char* end = p + line.size();
  for (int k = 0; k < n; ++k) {
    while (p < end && kClasses.c[*p] == kSep) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const unsigned char* digits = p;
    uint32_t v = 0;
    while (p < end && kClasses.c[*p] == kDigit) v = v * 10u + static_cast<uint32_t>(*p++ - '0');
    if (p == digits || (p < end && kClasses.c[*p] != kSep)) return false;
    out[k] = static_cast<int32_t>(negative ? 0u - v : v);
  }
  return true;
}

void PutLE32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

void ToLittleEndian(std::vector<int32_t>& values, size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = static_cast<uint32_t>(values[i]);
      values[i] = static_cast<int32_t>((v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24));
    }
  } else {
    (void)values;
    (void)count;
  }
}

void RemoveTemp() {
  std::error_code ec;
  if (!M().tempBinName.empty()) std::filesystem::remove(M().tempBinName, ec);
}

// A decimal integer: a rate typed as "0100" is 100 Hz, not octal, and "0x10"
// reads as 0. 0, nothing or no number gives the default rate; a negative rate
// is as meaningless as 0.
int RateFromAnswer(const std::string& answer) {
  const char* s = answer.c_str();
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (end == s || v <= 0) return kDefaultRate;
  return static_cast<int>(std::min<long long>(v, INT_MAX));
}

}  // namespace

int GetTextHeaderSize(const std::string& path) {
  errno = 0;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    Error(paths::WithReason("file open error", path, paths::SystemReason(errno)));
    return 0;
  }
  LineReader reader(file.get(), 1 << 16);
  std::string_view line;
  int headerLines = 0;
  bool haveData = false;
  while (reader.Next(line)) {
    if (headerLines == 0) files_detail::DropByteOrderMark(line);
    if (!line.empty() && files_detail::IsAsciiLetter(line[0])) {
      ++headerLines;
      continue;
    }
    haveData = true;
    break;
  }
  const int fields = haveData ? CountFields(line) : 0;
  // Nothing but header lines (or an empty first data line): no channel to make.
  if (fields == 0) {
    Error("No data lines in text file");
    return 0;
  }
  if (fields > kMaxFields) {
    Error("Too Many Channels");
    return 0;
  }
  M().headerLines = headerLines;
  M().columns = static_cast<int16_t>(fields);
  return 1;
}

int MakeTempBinary() {
  TextModule& m = M();
  errno = 0;
  FilePtr in(std::fopen(GetFileName().c_str(), "rb"));
  if (!in) {
    Error(paths::WithReason("file open error", GetFileName(), paths::SystemReason(errno)));
    return 0;
  }
  LineReader reader(in.get(), size_t(4) << 20);
  std::string_view line;
  int skipped = 0;
  // Header lines are counted anew here, so a file changed since it was first
  // looked at still has its header dropped.
  bool haveLine = false;
  while (reader.Next(line)) {
    if (skipped == 0) files_detail::DropByteOrderMark(line);
    if (!line.empty() && files_detail::IsAsciiLetter(line[0])) {
      ++skipped;
      continue;
    }
    haveLine = true;
    break;
  }

  const std::string dir = GetWorkingSaveDir().size() > 1 ? GetWorkingSaveDir() : GetProgramDir();
  // A name of this process's own: loads side by side (batch runs sharing a
  // save directory, two windows) never write one intermediate file together.
  m.tempBinName = paths::Join(dir, "KVtemp-" + paths::UniqueSuffix() + ".bin");
  errno = 0;
  FilePtr out(std::fopen(m.tempBinName.c_str(), "wb"));
  if (!out) {
    Error(paths::WithReason("Cannot write the intermediate file " + m.tempBinName, m.tempBinName,
                            paths::SystemReason(errno)));
    return 0;
  }
  SetStatusMsg("Counting Points...", 0, 0, 0, nullptr);

  const int n = m.columns;
  uint8_t head[kIntermediateHeader] = {};
  head[0] = static_cast<uint8_t>(n & 0xff);
  head[1] = static_cast<uint8_t>((n >> 8) & 0xff);
  bool ok = std::fwrite(head, 1, sizeof head, out.get()) == sizeof head;

  std::vector<int32_t> rows(std::max<size_t>(kChunkValues / static_cast<size_t>(n), 1) * static_cast<size_t>(n));
  size_t used = 0;
  int64_t count = 0;
  while (ok && haveLine && count < kMaxRows) {
    if (!ConvertRow(line, n, rows.data() + used)) break;
    used += static_cast<size_t>(n);
    ++count;
    if (used == rows.size()) {
      ToLittleEndian(rows, used);
      ok = std::fwrite(rows.data(), sizeof(int32_t), used, out.get()) == used;
      used = 0;
    }
    haveLine = reader.Next(line);
  }
  if (ok && used > 0) {
    ToLittleEndian(rows, used);
    ok = std::fwrite(rows.data(), sizeof(int32_t), used, out.get()) == used;
  }
  if (ok) {
    PutLE32(head + 2, static_cast<uint32_t>(count));
    ok = std::fseek(out.get(), 0, SEEK_SET) == 0 && std::fwrite(head, 1, sizeof head, out.get()) == sizeof head;
  }
  // The close is part of the write: a full disk may only show there.
  const int writeErrno = ok ? 0 : errno;
  std::FILE* raw = out.release();
  errno = 0;
  const bool closed = std::fclose(raw) == 0;
  const int closeErrno = closed ? 0 : errno;
  ok = closed && ok && !reader.Failed();
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  if (!ok) {
    RemoveTemp();
    Error(paths::WithReason("Cannot write the intermediate file " + m.tempBinName, m.tempBinName,
                            paths::SystemReason(writeErrno != 0 ? writeErrno : closeErrno)));
    return 0;
  }
  m.rows = static_cast<int>(count);
  return 1;
}

namespace {

// Opens the intermediate file and reads its head, the channel and row
// counts. On a failure the file is removed and the error shown: null then.
FilePtr OpenBinHead(int& n, int32_t& r) {
  TextModule& m = M();
  errno = 0;
  FilePtr file(std::fopen(m.tempBinName.c_str(), "rb"));
  uint8_t head[kIntermediateHeader];
  if (!file) {
    const std::string reason = paths::SystemReason(errno);
    RemoveTemp();
    Error(paths::WithReason("file open error", m.tempBinName, reason));
    return FilePtr();
  }
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) {
    file.reset();
    RemoveTemp();
    Error("File read error - data section");
    return FilePtr();
  }
  n = static_cast<int16_t>(head[0] | (head[1] << 8));
  r = static_cast<int32_t>(head[2] | (head[3] << 8) | (head[4] << 16) |
                           (static_cast<uint32_t>(head[5]) << 24));
  return file;
}

// LoadBinData's checks of the intermediate file, with its messages, made
// before the previous recording is released: 1 when it can be read. On a
// failure the intermediate file is removed, as LoadBinData would.
int CheckBinData() {
  TextModule& m = M();
  int n = 0;
  int32_t r = 0;
  FilePtr file = OpenBinHead(n, r);
  if (!file) return 0;
  file.reset();
  if (n > kMaxTextChannels) {
    RemoveTemp();
    Error("Too Many Channels");
    return 0;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(m.tempBinName, ec);
  const int64_t values = static_cast<int64_t>(std::max(n, 0)) * r;
  if (n < 1 || r < 0 || r > kMaxRows || ec ||
      static_cast<int64_t>(size) < static_cast<int64_t>(kIntermediateHeader) + values * 4) {
    RemoveTemp();
    Error("File read error - data section");
    return 0;
  }
  return 1;
}

}  // namespace

int LoadBinData(int /*fromText*/) {
  TextModule& m = M();
  int n = 0;
  int32_t r = 0;
  FilePtr file = OpenBinHead(n, r);
  if (!file) return 0;
  if (n > kMaxTextChannels) {
    file.reset();
    RemoveTemp();
    Error("Too Many Channels");
    return -1;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(m.tempBinName, ec);
  const int64_t values = static_cast<int64_t>(std::max(n, 0)) * r;
  if (n < 1 || r < 0 || r > kMaxRows || ec ||
      static_cast<int64_t>(size) < static_cast<int64_t>(kIntermediateHeader) + values * 4) {
    file.reset();
    RemoveTemp();
    Error("File read error - data section");
    return 0;
  }
  SetNumChannels(n);
  SetSamplesPerChan(r);
  // Room for, and the point count of, twice the rows; the second half stays zero.
  if (AllocRawChannels(n, 2 * r) != 1 || GetNumRawChannels() != n) {
    FreeRawChannels();
    SetNumChannels(GetNumRawChannels() + GetNumSpkChannels());
    file.reset();
    RemoveTemp();
    Error("Error allocating main data arrays");
    return 0;
  }
  SetWaitCursor(true);
  SetStatusMsg(paths::Format("Loading %s", GetFileName().c_str()), 0, 0, 0, nullptr);
  SetStartDate(0);
  SetStartTime(0);
  SetStartMsec(0);

  std::string answer;
  PromptPopup("Set Sampling Rate", "Enter the sampling rate in Hz (default=2500)", answer, 2000);
  const int rate = RateFromAnswer(answer);
  SetTimePerSample(static_cast<float>(1000.0 * (1.0 / rate)));
  SetVoltsPerBit(1.0f);
  SetRecordedChannels({});
  SetComment("Text File");
  SetFormatIsFloat(0);

  // The values are taken from the intermediate file piece by piece while they
  // are handed out, so the whole recording never sits in memory twice.
  const int progressMax = static_cast<int>(std::min<int64_t>(values, INT_MAX));
  SetStatusMsg("Demultiplexing...", 1, progressMax, 0, nullptr);
  std::vector<int16_t*> dst(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) dst[static_cast<size_t>(c)] = GetChanRawDataPtr(c);
  ResetTraceSummaries();
  std::vector<int32_t> in(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(values, 1), kChunkValues)));
  std::vector<int16_t> low(in.size());
  int64_t done = 0;
  bool ok = true;
  while (done < values) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(in.size()), values - done));
    if (std::fread(in.data(), sizeof(int32_t), count, file.get()) != count) {
      ok = false;
      break;
    }
    ToLittleEndian(in, count);
    for (size_t k = 0; k < count; ++k) low[k] = static_cast<int16_t>(in[k]);
    abf::Demultiplex(low.data(), count, done, n, dst.data());
    const int64_t before = done;
    done += static_cast<int64_t>(count);
    // Pending events after every 1000 values, as the values are handed out.
    for (int64_t at = (before / kEventEvery + 1) * kEventEvery; at <= done; at += kEventEvery) {
      ProcessSystemEvents();
      SetStatusMsg(nullptr, 1, 0, static_cast<int>(std::min<int64_t>(at, INT_MAX)), nullptr);
    }
    for (int c = 0; c < n; ++c) UpdateTraceSummary(c, static_cast<int>(done / n));
  }
  file.reset();
  RemoveTemp();
  if (!ok) {
    SetWaitCursor(false);
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    FreeRawChannels();
    SetNumChannels(GetNumRawChannels() + GetNumSpkChannels());
    Error("File read error - data section");
    return 0;
  }
  for (int c = 0; c < n; ++c) {
    UpdateTraceSummary(c, 2 * r);
    SetChanName(c, paths::Format("Ch%d", c));
  }
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);
  return 1;
}

int LoadTextFile(int /*panel*/) {
  const LoadUnderWay loading;
  const std::string path = GetFileName();
  if (GetTextHeaderSize(path) != 1) return 0;
  if (MakeTempBinary() != 1 || CheckBinData() != 1) return 0;
  SetSleepPolicy(1);
  SetCurLoadPath(paths::DirName(path));
  FreeResources();
  const int result = LoadBinData(1);
  SetSleepPolicy(3);
  return result == 1 ? 1 : -1;
}

int ChooseTextFile(std::string& path) {
  rt::FileSelectRequest request;
  request.directory = GetCurLoadPath();
  request.defaultName = "*.tap";
  request.fileTypes = "*.tap;*.asc;*.txt;";
  request.title = "Select a text file";
  request.saveButton = false;
  request.allowMakeDir = false;
  return FileSelectPopup(request, path) == rt::kExistingFileSelected ? 1 : 0;
}

int OpenTextFile() {
  std::string path;
  if (ChooseTextFile(path) != 1) return 0;
  const LoadUnderWay loading;
  if (GetTextHeaderSize(path) != 1) return 0;
  SetFileName(path);
  if (MakeTempBinary() != 1 || CheckBinData() != 1) return 0;
  SetSleepPolicy(1);
  SetCurLoadPath(paths::DirName(path));
  FreeResources();
  const int result = LoadBinData(1);
  SetSleepPolicy(3);
  return result == 1 ? 1 : -1;
}

int GetTextHeaderLines() { return M().headerLines; }
int GetTextColumns() { return M().columns; }
int GetTextRows() { return M().rows; }
std::string GetTempBinName() { return M().tempBinName; }
