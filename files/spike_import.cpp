// Spike-file reading: header lines, spike times in groups of a column count,
// and the files read turned into raw channels with one spike channel each on
// the 10 kHz grid.
#include "files/spike_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "files/recorded_channels.h"
#include "files/line_reader.h"

using files_detail::FilePtr;

namespace {

constexpr double kNoSmallest = 9e10;
constexpr double kNoLargest = -9e10;
constexpr int kProgressMax = 2000000;
// The bar moves every so many times: the same picture as after every time,
// without a repaint per number.
constexpr int kProgressEvery = 4096;
// Times beyond this many seconds have no int32 sample on the 10 kHz grid.
constexpr double kLatestTime = 2147483647.0 / kSpikeGridHz;
// A time written as sample x 0.1 ms with six decimals reads back a few ulps
// below its sample; truncating that would move it one sample early.
constexpr double kGridTolerance = 1e-6;  // samples

int32_t GridSample(double t) { return static_cast<int32_t>(t * kSpikeGridHz + kGridTolerance); }

struct SpikeFileRecord {
  std::string header = " ";
  int headerLines = 0;
  int spikeCount = 0;
  int columns = 1;
  double smallest = kNoSmallest;
  double largest = kNoLargest;
};

struct ImportModule {
  int count = 0;
  int current = 0;
  std::vector<std::string> files;
  double smallest = kNoSmallest;
  double largest = kNoLargest;
  // The times of each file as last read: kept until every file is read, so
  // the previous recording is released only when all of them hold up.
  std::array<std::vector<double>, kMaxSpikeFiles> times;
  std::array<SpikeFileRecord, kMaxSpikeFiles> records{};
  // Path and header of each file taken over, by raw channel: what the loaded
  // channels came from. A new selection replaces them only once its first
  // file is taken, so until then the loaded data keeps its names.
  std::vector<std::string> takenNames;
  std::vector<std::string> takenHeaders;
};

ImportModule& M() {
  static ImportModule module;
  return module;
}

bool ValidFile(int i) { return i >= 0 && i < kMaxSpikeFiles; }

// Reads numbers separated by white space from p; false at the first text that
// is not one (or the end).
bool NextNumber(const char*& p, double& value) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  if (*p == '\0') return false;
  char* end = nullptr;
  value = std::strtod(p, &end);
  if (end == p) return false;
  p = end;
  return true;
}

}  // namespace

void ResetSpikeImportModule() { M() = ImportModule{}; }

void InitializeSpkFiles(int /*first*/) {
  ImportModule& m = M();
  m.count = 0;
  m.current = 0;
  m.files.clear();
  m.smallest = kNoSmallest;
  m.largest = kNoLargest;
  m.records.fill(SpikeFileRecord{});
  for (std::vector<double>& t : m.times) std::vector<double>().swap(t);
}

int BeginSpikeFiles(std::vector<std::string> chosen) {
  if (chosen.size() > static_cast<size_t>(kMaxSpikeFiles)) {
    MessagePopup("Note!", paths::Format("More than %d files selected! The first %d will be used.",
                                        kMaxSpikeFiles, kMaxSpikeFiles));
    chosen.resize(kMaxSpikeFiles);
  }
  InitializeSpkFiles(0);
  M().files = std::move(chosen);
  M().count = static_cast<int>(M().files.size());
  M().current = 0;
  return M().count;
}

int GetSpkFileInfo(int i) {
  ImportModule& m = M();
  if (!ValidFile(i) || i >= m.count) return 0;
  SpikeFileRecord& rec = m.records[static_cast<size_t>(i)];
  std::vector<double>& times = m.times[static_cast<size_t>(i)];
  const std::string& path = m.files[static_cast<size_t>(i)];
  const int columns = std::max(rec.columns, 1);
  std::string text;
  std::string reason;
  if (!paths::ReadFile(path, text, &reason)) {
    MessagePopup("Error", paths::WithReason("file open error", path, reason));
    return 0;
  }

  // Header: the leading lines that begin with a letter or are empty.
  rec.header.clear();
  int headerLines = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string_view line(text.data() + pos, end - pos);
    if (pos == 0) {
      std::string_view bare = line;
      files_detail::DropByteOrderMark(bare);
      if (bare.size() != line.size()) {
        pos += line.size() - bare.size();
        line = bare;
      }
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && !files_detail::IsAsciiLetter(line[0])) break;
    rec.header.append(line);
    rec.header += '\n';
    ++headerLines;
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  rec.headerLines = headerLines;

  SetStatusMsg(paths::Format("Loading Data for %s", path.c_str()), 1, kProgressMax, 0, nullptr);
  SetWaitCursor(true);
  times.clear();

  // The first field of the first data line ends at a blank, comma or tab; the
  // numbers after it are read in groups of the column count.
  bool tooLate = false;
  size_t stoppedAt = std::string::npos;  // where text that is no number ended the reading
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos < text.size()) {
    size_t fieldEnd = text.find_first_of(" ,\t\r\n", pos);
    std::string field = text.substr(pos, fieldEnd == std::string::npos ? std::string::npos : fieldEnd - pos);
    char* end = nullptr;
    double first = std::strtod(field.c_str(), &end);
    if (end != field.c_str()) {
      times.push_back(first);
      const char* p = text.c_str() + pos + static_cast<size_t>(end - field.c_str());
      double value = 0.0;
      long long index = 1;
      bool full = false;
      while (NextNumber(p, value)) {
        if (index++ % columns != 0) continue;
        times.push_back(value);
        if (times.size() % kProgressEvery == 0)
          SetStatusMsg(nullptr, 1, 0, static_cast<int>(std::min<size_t>(times.size(), INT32_MAX)), nullptr);
        if (times.size() >= static_cast<size_t>(INT32_MAX - kSpareEntries)) {
          full = true;
          break;
        }
      }
      const size_t stop = static_cast<size_t>(p - text.c_str());
      if (!full && stop < text.size()) stoppedAt = stop;
    }
  }
  for (double t : times)
    if (!(t >= 0.0 && t <= kLatestTime)) tooLate = true;
  SetStatusMsg(nullptr, 1, 0, static_cast<int>(std::min<size_t>(times.size(), INT32_MAX)), nullptr);
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);

  // A file without times would make a channel of nothing, and times that do
  // not fall on the int32 sample grid cannot be placed.
  if (times.empty()) {
    times.clear();
    MessagePopup("Error", paths::Format("No spike times in %s", path.c_str()));
    return 0;
  }
  if (tooLate) {
    times.clear();
    MessagePopup("Error", paths::Format("Spike times of %s lie outside 0 to %.0f s", path.c_str(),
                                        kLatestTime));
    return 0;
  }
  if (stoppedAt != std::string::npos) {
    // The rest of the file is dropped: say how much was read and where it ended.
    const long line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(stoppedAt), '\n');
    const size_t lineEnd = text.find_first_of("\r\n", stoppedAt);
    std::string what = text.substr(stoppedAt, lineEnd == std::string::npos ? std::string::npos : lineEnd - stoppedAt);
    if (what.size() > 40) what = what.substr(0, 40) + "...";
    for (char& c : what)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    MessagePopup("Note!", paths::Format("%zu spike times read from %s.\nReading stopped at line %ld, "
                                        "which is not a number: \"%s\"",
                                        times.size(), path.c_str(), line, what.c_str()));
  }
  const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
  rec.spikeCount = static_cast<int>(times.size());
  rec.smallest = *lo;
  rec.largest = *hi;
  m.smallest = std::min(m.smallest, rec.smallest);
  m.largest = std::max(m.largest, rec.largest);
  return 1;
}

int SpikeFileToChannel(int i) {
  ImportModule& m = M();
  if (!ValidFile(i) || i >= m.count) return 0;
  if (i == 0) {
    FreeResources();
    SetFileName(m.files[0]);
    SetNumChannels(m.count);
    if (AllocRawChannels(m.count, 1) != 1) {
      MessagePopup("Error", "Error allocating raw data arrays");
      return 0;
    }
    SetStartDate(0);
    SetStartTime(0);
    SetStartMsec(0);
    SetVoltsPerBit(1.0f);
    SetRecordedChannels({});
    SetFormatIsFloat(0);
    SetComment(m.count == 1 ? "Spike File" : "Spike Files");
    // Without names of their own the raw channels would keep the previous
    // recording's, and with them its per-channel settings.
    for (int c = 0; c < m.count; ++c) SetChanName(c, paths::Format("Ch%d", c));
    // Spike channels made from now on are named S1, S2, ... as spike files'.
    DataLoadSuccess(3);
    m.takenNames.assign(static_cast<size_t>(m.count), std::string());
    m.takenHeaders.assign(static_cast<size_t>(m.count), std::string());
  }
  // Only the raw channel made for this file can be its parent.
  if (GetChanUsage(i) != 1) {
    MessagePopup("Error", "Error allocating main data arrays");
    return 0;
  }
  const std::vector<double>& times = m.times[static_cast<size_t>(i)];
  const int n = static_cast<int>(times.size());
  const int slot = AllocSpkChannel(i, n);
  if (slot == -1) {
    MessagePopup("Error", "Error allocating main data arrays");
    return 0;
  }
  int32_t* spikes = GetChanSpkPtr(slot);
  for (int k = 0; k < n && spikes; ++k)
    spikes[k] = GridSample(times[static_cast<size_t>(k)]);
  if (static_cast<size_t>(i) < m.takenNames.size()) {
    m.takenNames[static_cast<size_t>(i)] = m.files[static_cast<size_t>(i)];
    m.takenHeaders[static_cast<size_t>(i)] = m.records[static_cast<size_t>(i)].header;
  }

  if (i == m.count - 1) {
    SetSamplesPerChan(GridSample(m.largest));
    SetTimePerSample(static_cast<float>(1000.0 * (1.0 / kSpikeGridHz)));
  }
  return 1;
}

int SpikeFilesToChannels() {
  for (int i = 0; i < M().count; ++i)
    if (SpikeFileToChannel(i) != 1) return 0;
  return 1;
}

void SetSpkFileLayout(int file, int headerLines, int columns) {
  if (!ValidFile(file)) return;
  SpikeFileRecord& r = M().records[static_cast<size_t>(file)];
  r.headerLines = headerLines;
  r.columns = columns;
}

void SetCurrentSpkFile(int file) { M().current = file; }

std::string GetSpkFilePath(int file) {
  return file >= 0 && file < M().count ? M().files[static_cast<size_t>(file)] : std::string();
}

std::string GetSpkFileReadHeader(int file) {
  return ValidFile(file) ? M().records[static_cast<size_t>(file)].header : std::string();
}

double GetSpkFileTime(int file, int which) {
  if (file == -1) return which == 0 ? M().smallest : M().largest;
  if (!ValidFile(file)) return 0.0;
  const SpikeFileRecord& r = M().records[static_cast<size_t>(file)];
  return which == 0 ? r.smallest : r.largest;
}

std::string GetSpkFileName(int file) {
  if (file < 0 || file >= static_cast<int>(M().takenNames.size())) return std::string();
  return M().takenNames[static_cast<size_t>(file)];
}

std::string GetSpkFileHeader(int file) {
  if (file < 0 || file >= static_cast<int>(M().takenHeaders.size())) return std::string();
  return M().takenHeaders[static_cast<size_t>(file)];
}

int GetNumSpkFiles() { return M().count; }
int GetCurrentSpkFile() { return M().current; }
int GetSpkFileHeaderLines(int file) { return ValidFile(file) ? M().records[static_cast<size_t>(file)].headerLines : 0; }
int GetSpkFileSpikeCount(int file) { return ValidFile(file) ? M().records[static_cast<size_t>(file)].spikeCount : 0; }
int GetSpkFileColumns(int file) { return ValidFile(file) ? M().records[static_cast<size_t>(file)].columns : 1; }
