// SCP recordings: the header block by format version, the channel divisors,
// and the multiplexed int16 data section.
#include "files/scp_file.h"
#include "files/header_block.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "channels/trace_summary.h"
#include "files/abf_demux.h"
#include "files/abf_file.h"
#include "files/recorded_channels.h"

namespace {

constexpr size_t kOffVersion = 10;
constexpr size_t kOffNumChannels = 12;
constexpr size_t kOffRate = 16;
constexpr size_t kOffTotal = 20;
constexpr size_t kOffYear = 32;
constexpr size_t kOffDivisors = 56;
constexpr size_t kOffCommentLength = 92;
constexpr size_t kOffNameLengths = 96;
constexpr size_t kOffText = 128;
constexpr int kHeaderUnit = 1024;
constexpr int kMaxScpChannels = 16;
constexpr size_t kNameBuffer = 200;  // longest name kept before it is cut to four
constexpr size_t kChunkValues = 1 << 18;
constexpr float kScpVoltsPerBit = 0.00244140625f;  // 10 / 4096

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct ScpModule {
  std::unique_ptr<std::FILE, FileCloser> file;
  std::uintmax_t fileSize = 0;
  std::vector<uint8_t> header;
  int version = 0;
  std::array<int32_t, kMaxScpChannels> divisors{};
};

ScpModule& M() {
  static ScpModule module;
  return module;
}

void Error(const char* text) { MessagePopup("Error", text); }

// Little-endian fields of the header block; bytes beyond it read as 0.
uint32_t U32(size_t off) {
  const auto& h = M().header;
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    if (off + i < h.size()) v |= static_cast<uint32_t>(h[off + i]) << (8 * i);
  return v;
}
int32_t I32(size_t off) { return static_cast<int32_t>(U32(off)); }
int16_t I16(size_t off) { return static_cast<int16_t>(U32(off) & 0xffffu); }

// Versions 734 on keep a longer fixed part before the text area.
size_t TextShift(int version) {
  if (version >= 734) return 96;
  if (version >= 731) return 16;
  return 0;
}

// len bytes of the header block from off (those inside the block).
std::string HeaderBytes(int64_t off, int64_t len) {
  const auto& h = M().header;
  std::string text;
  if (off < 0 || len <= 0) return text;
  for (int64_t i = off; i < off + len && i < static_cast<int64_t>(h.size()); ++i)
    text.push_back(static_cast<char>(h[static_cast<size_t>(i)]));
  return text;
}

// Start date: the decimal texts of year, month and day one after the other,
// read back as one integer (0 when that does not fit).
int DateNumber(int32_t year, int32_t month, int32_t day) {
  const std::string text = paths::Format("%d%d%d", year, month, day);
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int>(v);
}

void CloseScp() { M().file.reset(); }

}  // namespace

int ChooseSCPFile(std::string& path) {
  if (!IsFileModuleInitialised()) {
    MessagePopup("Internal Error", "File module not initialized");
    return -1;
  }
  rt::FileSelectRequest request;
  request.directory = GetCurLoadPath();
  request.defaultName = "*.scp";
  request.title = "Open Data File";
  request.saveButton = false;
  request.allowMakeDir = false;
  return FileSelectPopup(request, path) == rt::kExistingFileSelected ? 1 : 0;
}

int OpenSCPFile(int panel) {
  std::string path;
  const int chosen = ChooseSCPFile(path);
  if (chosen != 1) return chosen;
  SetFileName(path);
  return LoadSCPFile(panel) == 1 ? 1 : -1;
}

namespace {

// What the module holds of the SCP recording loaded: kept aside while a new
// file is checked, and put back when the check fails.
struct HeaderState {
  std::uintmax_t fileSize = 0;
  std::vector<uint8_t> header;
  int version = 0;
  std::array<int32_t, kMaxScpChannels> divisors{};
};

// The header's checks, in the order the load makes them: 1 when the data can
// be read.
int CheckHeader() {
  ScpModule& m = M();
  if (LoadSCPHeader() != 1) return 0;
  m.version = I16(kOffVersion);
  const int n = I32(kOffNumChannels);
  if (n > kMaxScpChannels) {
    Error("Too Many Channels");
    return 0;
  }
  // Without a channel the data cannot be taken apart.
  if (n < 1) {
    Error("Too Few Channels");
    return 0;
  }
  if (I32(kOffRate) <= 0) {
    Error("Bad sampling rate - fileHeader");
    return 0;
  }
  // Files before 713 carry no divisors: their values stay as stored.
  m.divisors.fill(1);
  if (m.version >= 713) {
    for (int i = 0; i < n; ++i) {
      const int32_t d = I32(kOffDivisors + 4 * static_cast<size_t>(i));
      if (d == 0) {
        Error("Bad channel divisor - fileHeader");
        return 0;
      }
      m.divisors[static_cast<size_t>(i)] = d;
    }
  }
  // A data section shorter than announced is refused before anything is
  // released, allocated or read past the file's end.
  const int s = I32(kOffTotal) / n;
  const int64_t available = static_cast<int64_t>(m.fileSize) - static_cast<int64_t>(m.header.size());
  if (s < 0 || static_cast<int64_t>(n) * s * 2 > available) {
    Error("File read error - data section");
    return 0;
  }
  return 1;
}

}  // namespace

int LoadSCPFile(int /*panel*/) {
  const LoadUnderWay loading;
  ScpModule& m = M();
  const std::string path = GetFileName();
  SetCurLoadPath(paths::DirName(path));
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    const std::string reason = paths::SystemReason(errno);
    MessagePopup("Error", paths::WithReason("file open error - loadPath", path, reason));
    return 0;
  }
  // The previous recording stays whole until the new file's header has passed
  // every check.
  HeaderState previous{m.fileSize, std::move(m.header), m.version, m.divisors};
  m.header.clear();
  m.file = std::move(file);
  std::error_code ec;
  m.fileSize = std::filesystem::file_size(path, ec);
  if (ec) m.fileSize = 0;
  if (CheckHeader() != 1) {
    CloseScp();
    m.fileSize = previous.fileSize;
    m.header = std::move(previous.header);
    m.version = previous.version;
    m.divisors = previous.divisors;
    return 0;
  }
  // The previous recording goes as a whole, as with the other loaders, so no
  // earlier file handle or ABF header outlives it.
  FreeResources();

  const int n = I32(kOffNumChannels);
  SetTimePerSample(static_cast<float>(1000.0 / I32(kOffRate)));
  const int samples = I32(kOffTotal) / n;
  SetSamplesPerChan(samples);
  SetStartDate(DateNumber(I32(kOffYear), I32(kOffYear + 4), I32(kOffYear + 8)));
  const int64_t seconds = 3600LL * I32(kOffYear + 12) + 60LL * I32(kOffYear + 16) + I32(kOffYear + 20);
  SetStartTime(static_cast<int32_t>(static_cast<uint32_t>(seconds)));
  SetStartMsec(0);
  SetVoltsPerBit(kScpVoltsPerBit);
  SetRecordedChannels({});
  SetFormatIsFloat(0);

  SetNumChannels(n);
  const int64_t textStart = static_cast<int64_t>(kOffText + TextShift(m.version));
  const int64_t commentLength = std::max<int32_t>(0, I32(kOffCommentLength));
  SetComment(HeaderBytes(textStart, std::min<int64_t>(commentLength, 56)));
  std::vector<std::string> names;
  int64_t p = commentLength;
  for (int i = 0; i < n; ++i) {
    const int64_t length = std::max<int32_t>(0, I32(kOffNameLengths + 4 * static_cast<size_t>(i)));
    std::string name = HeaderBytes(textStart + p, std::min<int64_t>(length, kNameBuffer));
    p += length;
    name = name.substr(0, name.find('\0')).substr(0, 4);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    names.push_back(name);
  }

  if (LoadSCPData(n, samples) != 1) {
    CloseScp();
    // Keep the count in step with the table when the channels were not made.
    SetNumChannels(GetNumRawChannels() + GetNumSpkChannels());
    return -1;
  }
  for (int i = 0; i < n; ++i) SetChanName(i, names[static_cast<size_t>(i)]);
  CloseScp();
  return 1;
}

int LoadSCPHeader() {
  ScpModule& m = M();
  std::FILE* f = m.file.get();
  unsigned char raw[4];
  if (!f || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(raw, 1, 4, f) != 4) {
    Error("file read error - fileHeader size");
    return 0;
  }
  const int64_t units = static_cast<int32_t>(raw[0] | (raw[1] << 8) | (raw[2] << 16) |
                                             (static_cast<uint32_t>(raw[3]) << 24));
  const int64_t size = units * kHeaderUnit;
  if (units < 1) {
    Error("file read error - fileHeader size");
    return 0;
  }
  if (!files_detail::ReadHeaderBlock(f, size, m.fileSize, m.header)) return 0;
  return 1;
}

int LoadSCPData(int numChannels, int samplesPerChannel) {
  ScpModule& m = M();
  const int n = numChannels;
  const int s = samplesPerChannel;
  if (!m.file || n < 1 || n > kMaxScpChannels || s < 0) {
    Error("File read error - data section");
    return 0;
  }
  const int64_t total = static_cast<int64_t>(n) * s;
  // A data section shorter than announced is refused before anything is
  // allocated or read past the file's end.
  const int64_t available = static_cast<int64_t>(m.fileSize) - static_cast<int64_t>(m.header.size());
  if (total * 2 > available) {
    Error("File read error - data section");
    return 0;
  }
  if (AllocRawChannels(GetNumChannels(), s) != 1 || GetNumRawChannels() != n) {
    FreeRawChannels();
    Error("Error allocating raw data arrays");
    return 0;
  }
  std::vector<int16_t*> dst(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) dst[static_cast<size_t>(c)] = GetChanRawDataPtr(c);
  ResetTraceSummaries();

  SetWaitCursor(true);
  SetStatusMsg(paths::Format("Loading %s", GetFileName().c_str()), 1, s, 0, nullptr);
  // Read in pieces rather than in one: the same values without a second copy
  // of the whole recording in memory.
  std::vector<int16_t> chunk(static_cast<size_t>(std::min<int64_t>(
      std::max<int64_t>(total, 1), static_cast<int64_t>(kChunkValues) / n * n)));
  int64_t done = 0;
  while (done < total) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), total - done));
    if (std::fread(chunk.data(), 2, count, m.file.get()) != count) {
      SetWaitCursor(false);
      SetStatusMsg("Idle", 0, 0, 0, nullptr);
      FreeRawChannels();
      Error("File read error - data section");
      return 0;
    }
    abf::FromLittleEndian(chunk.data(), count);
    abf::Demultiplex(chunk.data(), count, done, n, dst.data());
    const int64_t first = done / n;
    done += static_cast<int64_t>(count);
    const int64_t complete = done / n;
    for (int c = 0; c < n; ++c) {
      const int32_t d = m.divisors[static_cast<size_t>(c)];
      if (d != 1) {
        // Integer division truncating toward zero, kept as int16.
        int16_t* out = dst[static_cast<size_t>(c)];
        for (int64_t k = first; k < complete; ++k) out[k] = static_cast<int16_t>(out[k] / d);
      }
      UpdateTraceSummary(c, static_cast<int>(complete));
    }
  }
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);
  return 1;
}

int GetSCPVersion() { return M().version; }
int GetSCPDivisor(int channel) {
  if (channel < 0 || channel >= kMaxScpChannels) return 1;
  return M().divisors[static_cast<size_t>(channel)];
}
const std::vector<uint8_t>& GetSCPHeader() { return M().header; }
int GetSCPHeaderSize() { return static_cast<int>(M().header.size()); }
