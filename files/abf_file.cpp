// The file module's state (load directory, save directory, auto files) and the
// reader of ABF recordings: version 1, and version 2 held in a version 1
// header block (files/abf2_header.cpp).
#include "files/abf_file.h"
#include "files/recorded_channels.h"
#include "files/header_block.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "files/abf2_header.h"
#include "files/abf_layout.h"
#include "files/abf_values.h"
#include "settings/settings.h"
// The display keeps min/max summaries of the raw channels for fast redraws; they
// are built here, chunk by chunk, while the data is still in cache.
#include "channels/trace_summary.h"

namespace {

using namespace abf1;

// The last fixed field the reader takes (the channel names) ends here; a header
// block shorter than that cannot be an ABF header.
constexpr size_t kMinHeaderSize = kOffChannelNames + kMaxAbfChannels * kChannelNameLength;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct FileModule {
  bool initialised = false;
  std::string curLoadPath;
  std::string workingSaveDir;
  std::unique_ptr<std::FILE, FileCloser> file;
  std::uintmax_t fileSize = 0;
  std::vector<uint8_t> header;
  float abfFileVersion = 0.0f;
  bool version2 = false;         // the file begins with "ABF2"
  int64_t dataOffset = 0;        // first byte of the data section
  float version2TimePerSample = 0.0f;
  std::vector<std::string> version2Names;  // in full; the header block keeps 10 characters
  std::vector<std::string> version2Units;
  std::vector<std::string> autoFiles;
  int autoIndex = 0;
};

FileModule& M() {
  static FileModule module;
  return module;
}

void Error(const char* text) { MessagePopup("Error", text); }

// A data section shorter than the header announces: which file, and by how
// much, so that a file cut short in a copy is recognised as such.
std::string DataSectionShort(int64_t needed) {
  const FileModule& m = M();
  if (!m.file) return "File read error - data section";
  const int64_t size = static_cast<int64_t>(m.fileSize);
  if (m.dataOffset >= size)
    return paths::Format("File read error - data section\n%s is %lld bytes: its header puts the samples at "
                         "byte %lld, beyond its end.",
                         paths::FileName(GetFileName()).c_str(), static_cast<long long>(size),
                         static_cast<long long>(m.dataOffset));
  return paths::Format(
      "File read error - data section\n%s is %lld bytes: its header announces %lld bytes of samples "
      "from byte %lld, %lld bytes more than the file holds.",
      paths::FileName(GetFileName()).c_str(), static_cast<long long>(size), static_cast<long long>(needed),
      static_cast<long long>(m.dataOffset), static_cast<long long>(needed - (size - m.dataOffset)));
}

// Little-endian fields of the header block; bytes beyond the block read as 0.
uint32_t HeaderU32(size_t off) {
  const auto& h = M().header;
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    if (off + i < h.size()) v |= static_cast<uint32_t>(h[off + i]) << (8 * i);
  return v;
}
int32_t HeaderI32(size_t off) { return static_cast<int32_t>(HeaderU32(off)); }
int16_t HeaderI16(size_t off) {
  const auto& h = M().header;
  uint16_t v = 0;
  for (size_t i = 0; i < 2; ++i)
    if (off + i < h.size()) v = static_cast<uint16_t>(v | (h[off + i] << (8 * i)));
  return static_cast<int16_t>(v);
}
float HeaderF32(size_t off) { return std::bit_cast<float>(HeaderU32(off)); }

// Up to len characters at off, ending at the first zero byte or the block's end.
std::string HeaderText(size_t off, size_t len) {
  const auto& h = M().header;
  std::string text;
  for (size_t i = off; i < h.size() && i < off + len && h[i] != 0; ++i)
    text.push_back(static_cast<char>(h[i]));
  return text;
}

void StripTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

namespace {

// Every change of the load directory goes through here: the settings file
// keeps it as its DataDir.
void UseLoadPath(const std::string& dir) {
  M().curLoadPath = dir;
  SetIniLoadDirInUse(dir);
}

}  // namespace

void ResetFileModule() {
  M() = FileModule{};
  SetIniLoadDirInUse(std::string());
}

void InitFileModule() {
  UseLoadPath(GetIniLoadPath());
  M().initialised = true;
}

namespace {

// A chosen directory is taken only when the program can use it; otherwise
// the user is told and the old one stays.
bool UsableDirectory(const std::string& chosen, bool write, const char* role,
                     const std::string& old) {
  const std::string problem = paths::DirectoryProblem(chosen, write);
  if (problem.empty()) return true;
  MessagePopup("Notice",
               paths::Format("Can't use %s as the %s directory: %s.\nThe %s directory stays %s.",
                             chosen.c_str(), role, problem.c_str(), role,
                             old.empty() ? "the current directory" : old.c_str()));
  return false;
}

}  // namespace

void ChangeRawDir() {
  FileModule& m = M();
  if (!m.initialised) {
    MessagePopup("Internal Error", "File module not initialized");
    return;
  }
  UseLoadPath(GetIniLoadPath());
  std::string chosen;
  if (DirSelectPopup(m.curLoadPath, "Select Location to Load Raw Data Files", true, chosen) != 0 &&
      UsableDirectory(chosen, false, "raw data", m.curLoadPath)) {
    UseLoadPath(chosen);
    SetIniLoadPath(chosen);
  }
}

void ChangeSaveDir() {
  FileModule& m = M();
  if (!m.initialised) {
    MessagePopup("Internal Error", "Analysis module not initialized");
    return;
  }
  m.workingSaveDir = GetIniSavePath();
  std::string chosen;
  if (DirSelectPopup(m.workingSaveDir, "Select Location to Save Analysis Files", true, chosen) !=
          0 &&
      UsableDirectory(chosen, true, "save", m.workingSaveDir)) {
    m.workingSaveDir = chosen;
    SetIniSavePath(chosen);
  }
}

namespace {
std::function<void(int)>& LoadedControlsEnabler() {
  static std::function<void(int)> enabler;
  return enabler;
}
}  // namespace

void SetLoadedControlsEnabler(std::function<void(int panel)> enabler) {
  LoadedControlsEnabler() = std::move(enabler);
}
void EnableLoadedControls(int panel) {
  if (LoadedControlsEnabler()) LoadedControlsEnabler()(panel);
}

std::string GetCurLoadPath() { return M().curLoadPath; }
void SetCurLoadPath(const std::string& dir) { UseLoadPath(dir); }
std::string GetWorkingSaveDir() { return M().workingSaveDir; }

int ChooseABFFile(std::string& path) {
  if (!M().initialised) {
    MessagePopup("Internal Error", "File module not initialized");
    return -1;
  }
  rt::FileSelectRequest request;
  request.directory = M().curLoadPath;
  request.defaultName = "*.abf";
  request.title = "Open Data File";
  request.saveButton = false;
  request.allowMakeDir = false;
  return FileSelectPopup(request, path) == rt::kExistingFileSelected ? 1 : 0;
}

int OpenABFFile(int panel) {
  std::string path;
  const int chosen = ChooseABFFile(path);
  if (chosen != 1) return chosen;
  SetFileName(path);
  return LoadABFFile(panel) == 1 ? 1 : -1;
}

namespace {

// What the file module holds of the recording loaded: kept aside while a new
// file is checked, and put back when the check fails.
struct HeaderState {
  std::uintmax_t fileSize = 0;
  std::vector<uint8_t> header;
  bool version2 = false;
  int64_t dataOffset = 0;
  float version2TimePerSample = 0.0f;
  std::vector<std::string> version2Names;
  std::vector<std::string> version2Units;
};

HeaderState TakeHeaderState() {
  FileModule& m = M();
  HeaderState s{m.fileSize,
                std::move(m.header),
                m.version2,
                m.dataOffset,
                m.version2TimePerSample,
                std::move(m.version2Names),
                std::move(m.version2Units)};
  m.header.clear();
  m.version2Names.clear();
  m.version2Units.clear();
  return s;
}

void PutBackHeaderState(HeaderState&& s) {
  FileModule& m = M();
  m.fileSize = s.fileSize;
  m.header = std::move(s.header);
  m.version2 = s.version2;
  m.dataOffset = s.dataOffset;
  m.version2TimePerSample = s.version2TimePerSample;
  m.version2Names = std::move(s.version2Names);
  m.version2Units = std::move(s.version2Units);
}

// The checks of LoadABFFile2 and LoadABFData that need only the header, with
// their messages, made before the previous recording is released.
int CheckLayout() {
  FileModule& m = M();
  const int n = HeaderI16(kOffNumChannels);
  if (n > kMaxAbfChannels) {
    Error("Too Many Channels");
    return 0;
  }
  if (n < 1) {
    Error("Too Few Channels");
    return 0;
  }
  const int s = HeaderI32(kOffAcqLength) / n;
  if (s < 0) {
    Error("Bad sample count - data section");
    return 0;
  }
  const int64_t bytesPerValue = HeaderI16(kOffDataFormat) == 1 ? 4 : 2;
  const int64_t available = m.file ? static_cast<int64_t>(m.fileSize) - m.dataOffset : -1;
  if (!m.file || static_cast<int64_t>(n) * s * bytesPerValue > available) {
    Error(DataSectionShort(static_cast<int64_t>(n) * s * bytesPerValue).c_str());
    return 0;
  }
  return 1;
}

}  // namespace

int LoadABFFile(int panel) {
  // Until the return, a second thread may be filling the arrays.
  const LoadUnderWay loading;
  SetSleepPolicy(1);
  UseLoadPath(paths::DirName(GetFileName()));
  // The previous recording stays whole until the new file has passed every
  // check that needs no more than its header.
  HeaderState previous = TakeHeaderState();
  if (VerifyFileType() != 1 || (M().version2 ? LoadABF2Header() : LoadHeader()) != 1 ||
      CheckLayout() != 1) {
    // The file is released now rather than at the next load, so a file that
    // failed is not kept open (and locked on some systems) meanwhile.
    myCloseFile();
    PutBackHeaderState(std::move(previous));
    SetSleepPolicy(3);
    return 0;
  }
  FreeRawChannels();
  FreeSpkChannels();
  int result = LoadABFFile2(panel);
  myCloseFile();
  SetSleepPolicy(3);
  return result == 1 ? 1 : -1;
}

int VerifyFileType() {
  FileModule& m = M();
  m.file.reset();
  m.version2 = false;
  const std::string path = GetFileName();
  errno = 0;
  m.file.reset(std::fopen(path.c_str(), "rb"));
  if (!m.file) {
    const std::string reason = paths::SystemReason(errno);
    MessagePopup("Error", paths::WithReason("file open error - loadPath", path, reason));
    return 0;
  }
  std::error_code ec;
  m.fileSize = std::filesystem::file_size(path, ec);
  if (ec) m.fileSize = 0;

  char id[4] = {};
  size_t got = std::fread(id, 1, sizeof id, m.file.get());
  if (got < 3) {
    Error("file read error - ID.");
    return 0;
  }
  // Files that are not ABF files would otherwise be read as garbage.
  if (std::memcmp(id, "ABF", 3) != 0) {
    Error("Not an ABF file - the file does not begin with \"ABF\".");
    return 0;
  }
  m.version2 = got == 4 && id[3] == '2';
  return 1;
}

int LoadHeader() {
  FileModule& m = M();
  std::FILE* f = m.file.get();
  unsigned char raw[4];
  if (!f || std::fseek(f, static_cast<long>(kOffDataBlock), SEEK_SET) != 0 ||
      std::fread(raw, 1, 4, f) != 4) {
    Error("file read error - fileHeader size");
    return 0;
  }
  const int64_t block = static_cast<int32_t>(raw[0] | (raw[1] << 8) | (raw[2] << 16) |
                                             (static_cast<uint32_t>(raw[3]) << 24));
  const int64_t size = block * kBlockSize;
  // A block number that cannot hold the header fields is as good as unreadable.
  if (block < 1 || size < static_cast<int64_t>(kMinHeaderSize)) {
    Error("file read error - fileHeader size");
    return 0;
  }
  if (!files_detail::ReadHeaderBlock(f, size, m.fileSize, m.header)) return 0;
  m.dataOffset = size;
  m.version2Names.clear();
  m.version2Units.clear();
  return 1;
}

int LoadABF2Header() {
  FileModule& m = M();
  abf2::Recording rec;
  const std::string error = abf2::ReadHeader(m.file.get(), m.fileSize, rec);
  if (!error.empty()) {
    m.header.clear();
    Error(error.c_str());
    return 0;
  }
  m.header = std::move(rec.v1Header);
  m.dataOffset = rec.dataOffset;
  m.abfFileVersion = rec.fileVersion;
  m.version2TimePerSample = rec.timePerSample;
  m.version2Names = std::move(rec.names);
  m.version2Units = std::move(rec.units);
  return 1;
}

namespace {

// A factor of the scale that the file leaves at 0 (or garbles) is no factor.
double Factor(float f) { return f != 0.0f && std::isfinite(f) ? static_cast<double>(f) : 1.0; }

// Each position's name and unit in full and its scale, as the header block
// gives them for its physical channel: the converter's range over its
// resolution, divided by the instrument scale factor, the signal gain, the
// programmable gain and, where telegraphed, the amplifier's gain, in double
// as other readers of the format compute it. A float file holds its values
// themselves; the samples keep 3000 x value.
std::vector<RecordedChannel> DescribeChannels(int n, bool isFloat) {
  const FileModule& m = M();
  std::vector<RecordedChannel> out;
  const int32_t resolution = HeaderI32(kOffAdcResolution);
  for (int p = 0; p < n; ++p) {
    RecordedChannel c;
    const auto pp = static_cast<size_t>(p);
    const int q = std::clamp<int>(HeaderI16(kOffSamplingSeq + 2 * pp), 0, kMaxAbfChannels - 1);
    const auto qq = static_cast<size_t>(q);
    c.name = pp < m.version2Names.size() ? m.version2Names[pp] : GetABFChanName(p);
    c.unit = pp < m.version2Units.size() ? m.version2Units[pp]
                                         : HeaderText(kOffAdcUnits + kUnitLength * qq, kUnitLength);
    StripTrailingBlanks(c.name);
    StripTrailingBlanks(c.unit);
    while (!c.unit.empty() && c.unit.front() == ' ') c.unit.erase(0, 1);
    if (isFloat) {
      c.gain = 1.0 / 3000.0;
    } else {
      const float scale = HeaderF32(kOffInstrumentScale + 4 * qq);
      c.gain = static_cast<double>(HeaderF32(kOffAdcRange));
      if (scale != 0.0f && std::isfinite(scale)) {
        c.gain /= static_cast<double>(scale);
      } else {
        // No scale factor: the program's own reading, millivolts at the converter.
        c.gain *= 1000.0;
        if (c.unit.empty()) c.unit = "mV";
      }
      c.gain /= Factor(HeaderF32(kOffSignalGain + 4 * qq));
      c.gain /= Factor(HeaderF32(kOffProgrammableGain + 4 * qq));
      c.gain /= resolution != 0 ? static_cast<double>(resolution) : 1.0;
      if (HeaderI16(kOffTelegraphEnable + 2 * qq) == 1)
        c.gain /= Factor(HeaderF32(kOffTelegraphGain + 4 * qq));
      c.offset = static_cast<double>(HeaderF32(kOffInstrumentOffset + 4 * qq)) -
                 static_cast<double>(HeaderF32(kOffSignalOffset + 4 * qq));
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Clipped float values change the recording: the user is told how many, of
// which channel.
void ReportClipped() {
  std::string text;
  for (const RecordedChannel& c : GetRecordedChannels()) {
    if (c.clipped == 0) continue;
    text += paths::Format("%s%lld of %d samples of channel %s lay beyond the 16-bit range (3000 x value) "
                          "and were clipped to it.",
                          text.empty() ? "" : "\n", static_cast<long long>(c.clipped),
                          GetSamplesPerChan(), c.name.c_str());
  }
  if (!text.empty())
    MessagePopup("Notice", paths::FileName(GetFileName()) + ": " + text);
}

}  // namespace

int LoadABFFile2(int panel) {
  FileModule& m = M();
  const int n = HeaderI16(kOffNumChannels);
  if (n > kMaxAbfChannels) {
    Error("Too Many Channels");
    return -1;
  }
  // Without a channel the data cannot be taken apart (and the sample count
  // would divide by zero).
  if (n < 1) {
    Error("Too Few Channels");
    return -1;
  }
  SetNumChannels(n);
  // A version 2 recording keeps its own version; its header block says 1.83.
  if (!m.version2) m.abfFileVersion = HeaderF32(kOffVersion);
  const int total = HeaderI32(kOffAcqLength);
  const int samples = total / n;
  SetSamplesPerChan(samples);
  SetStartDate(HeaderI32(kOffStartDate));
  SetStartTime(HeaderI32(kOffStartTime));
  SetStartMsec(HeaderI16(kOffStartMillisecs) / 100);
  SetStartMillis(HeaderI16(kOffStartMillisecs));
  // Version 2 stores the interval per channel.
  SetTimePerSample(m.version2 ? m.version2TimePerSample
                              : HeaderF32(kOffSampleInterval) * static_cast<float>(n) / 1000.0f);
  const int32_t resolution = HeaderI32(kOffAdcResolution);
  // A zero resolution would make the scale infinite; 0 marks it unknown instead.
  SetVoltsPerBit(resolution != 0
                     ? 1000.0f * HeaderF32(kOffAdcRange) / static_cast<float>(resolution)
                     : 0.0f);
  const int formatIsFloat = HeaderI16(kOffDataFormat);
  SetFormatIsFloat(formatIsFloat);
  SetRecordedChannels({});

  if (LoadABFData(panel, formatIsFloat, n, samples) == 0) {
    // The channel count was announced for channels that may never have been
    // made; keep it in step with the table.
    SetNumChannels(GetNumRawChannels() + GetNumSpkChannels());
    return -1;
  }

  // The product is a float32, so a version stored as 1.8 counts as 180.
  const float versionTimes100 = HeaderF32(kOffVersion) * 100.0f;
  const size_t commentAt = std::ceil(versionTimes100) >= 180.0f ? kOffNewComment : kOffOldComment;
  SetComment(HeaderText(commentAt, kCommentLength));
  myCloseFile();
  ReportClipped();
  return 1;
}

int LoadABFData(int /*panel*/, int formatIsFloat, int numChannels, int samplesPerChannel) {
  FileModule& m = M();
  const int n = numChannels;
  const int s = samplesPerChannel;
  const int bytesPerValue = formatIsFloat == 1 ? 4 : 2;
  if (n < 1 || n > kMaxAbfChannels || s < 0) {
    Error("Bad sample count - data section");
    return 0;
  }
  const int64_t total = static_cast<int64_t>(n) * s;
  // The data section must hold what the header announces; checked before the
  // raw channels are allocated, so a corrupt count never asks for absurd memory.
  const int64_t available =
      m.file ? static_cast<int64_t>(m.fileSize) - m.dataOffset : -1;
  if (!m.file || total * bytesPerValue > available) {
    Error(DataSectionShort(total * bytesPerValue).c_str());
    return 0;
  }
  if (AllocRawChannels(GetNumChannels(), s) != 1 || GetNumRawChannels() != n) {
    FreeRawChannels();
    Error("Error allocating raw data arrays");
    return 0;
  }
  abf::ValuesJob job;
  job.file = m.file.get();
  job.path = GetFileName();
  job.offset = m.dataOffset;
  job.total = total;
  job.channels = n;
  job.isFloat = formatIsFloat == 1;
  std::vector<int64_t> clipped(static_cast<size_t>(n), 0);
  job.clipped = clipped.data();
  ResetTraceSummaries();
  for (int c = 0; c < n; ++c) {
    job.dst.push_back(GetChanRawDataPtr(c));
    // The loader writes level 1 of the summaries while the samples are in cache.
    job.level1.push_back(BeginTraceSummaryLoad(c));
  }

  SetWaitCursor(true);
  SetStatusMsg(paths::Format("Loading %s", GetFileName().c_str()), 1, s, 0, nullptr);
  const bool ok = abf::LoadValues(job, [n](int64_t frames) {
    const int complete = static_cast<int>(frames);
    for (int c = 0; c < n; ++c) UpdateTraceSummary(c, complete);
    SetStatusMsg(nullptr, 1, 0, complete, nullptr);
    ProcessSystemEvents();
  });
  if (!ok) {
    SetWaitCursor(false);
    // The status line would otherwise keep announcing a load that has ended.
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    Error("File read error - data section");
    return 0;
  }

  for (int c = 0; c < n; ++c) {
    // The stored name is padded; the four characters kept carry no padding either.
    std::string name = GetABFChanName(c).substr(0, 4);
    StripTrailingBlanks(name);
    SetChanName(c, name);
  }
  std::vector<RecordedChannel> recorded = DescribeChannels(n, job.isFloat);
  for (size_t c = 0; c < recorded.size(); ++c) recorded[c].clipped = clipped[c];
  SetRecordedChannels(std::move(recorded));
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);
  return 1;
}

std::string GetABFChanName(int position) {
  if (position < 0 || position >= kMaxAbfChannels || M().header.size() < kMinHeaderSize)
    return std::string();
  const int q = HeaderI16(kOffSamplingSeq + 2 * static_cast<size_t>(position));
  // An entry outside the 16 physical channels names nothing.
  if (q < 0 || q >= kMaxAbfChannels) return std::string();
  std::string name =
      HeaderText(kOffChannelNames + kChannelNameLength * static_cast<size_t>(q), kChannelNameLength);
  StripTrailingBlanks(name);
  return name;
}

void myCloseFile() { M().file.reset(); }

void FreeHeader() { std::vector<uint8_t>().swap(M().header); }

void FreeResources() {
  myCloseFile();
  FreeHeader();
  FreeAllChannels();
}

int SelectAutoFiles() {
  rt::FileSelectRequest request;
  request.directory = M().curLoadPath;
  request.defaultName = "*.abf";
  request.title = "Select Auto Files";
  request.saveButton = false;
  request.allowMakeDir = false;
  std::vector<std::string> chosen;
  if (MultiFileSelectPopup(request, chosen) <= 0 || chosen.empty()) return 0;
  M().autoFiles = std::move(chosen);
  M().autoIndex = 0;
  return 1;
}

int GetNumAutoFiles() { return static_cast<int>(M().autoFiles.size()); }

std::string GetAutoFilename(int index) {
  const auto& files = M().autoFiles;
  if (index < 0 || static_cast<size_t>(index) >= files.size()) return std::string();
  return files[static_cast<size_t>(index)];
}

int GetIndexAutoFiles() { return M().autoIndex; }
void SetIndexAutoFiles(int index) { M().autoIndex = index; }

const std::vector<uint8_t>& GetABFHeader() { return M().header; }
int GetABFHeaderSize() { return static_cast<int>(M().header.size()); }
float GetAbfFileVersion() { return M().abfFileVersion; }

bool IsFileModuleInitialised() { return M().initialised; }
int64_t GetABFDataOffset() { return M().dataOffset; }
