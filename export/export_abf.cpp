#include "export/export_abf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "export/log_file.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "export/output_file.h"
#include "export/spike_files.h"
#include "files/abf_demux.h"
#include "files/abf_file.h"
#include "files/formats.h"
#include "settings/settings.h"

namespace {

constexpr size_t kOffVersion = 4;
constexpr size_t kOffAcqLength = 10;
constexpr size_t kOffDataBlock = 40;
constexpr size_t kOffDataFormat = 100;
constexpr size_t kOffNumChannels = 120;
constexpr size_t kOffSampleInterval = 122;
constexpr size_t kOffOldComment = 310;
constexpr size_t kOffSamplingSeq = 410;
constexpr size_t kOffChannelNames = 442;
constexpr size_t kOffNewComment = 5154;
constexpr size_t kNameSlot = 10;
constexpr size_t kBlockSize = 512;
// The header fields the export rewrites end with the channel names.
constexpr size_t kMinHeaderSize = kOffChannelNames + kExportRows * kNameSlot;
constexpr size_t kBufferValues = 60000;

ExportChoices& Choices() {
  static ExportChoices choices;
  return choices;
}

uint32_t GetU32(const std::vector<uint8_t>& h, size_t off) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(h[off + i]) << (8 * i);
  return v;
}
int16_t GetI16(const std::vector<uint8_t>& h, size_t off) {
  return static_cast<int16_t>(h[off] | (h[off + 1] << 8));
}
void PutU32(std::vector<uint8_t>& h, size_t off, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) h[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutI16(std::vector<uint8_t>& h, size_t off, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  h[off] = static_cast<uint8_t>(u);
  h[off + 1] = static_cast<uint8_t>(u >> 8);
}

// Values in file order (little-endian) on any host.
template <typename T>
void ToLittleEndian(T* values, size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < count; ++i) {
      auto bytes = std::bit_cast<std::array<uint8_t, sizeof(T)>>(values[i]);
      std::reverse(bytes.begin(), bytes.end());
      values[i] = std::bit_cast<T>(bytes);
    }
  } else {
    (void)values;
    (void)count;
  }
}

// Every int16 sample's float value, made once: the float data path is then a
// plain table look-up.
const std::vector<float>& FloatTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (int s = -32768; s <= 32767; ++s) t[static_cast<size_t>(s + 32768)] = ExportFloatValue(static_cast<int16_t>(s));
    return t;
  }();
  return table;
}

// Whole frames: for each sample, one value of every channel. The channel
// count is a compile-time constant in the common cases so the inner loop is
// unrolled into contiguous stores.
template <size_t M, typename T, typename Convert>
void FixedFrames(const int16_t* const* src, int64_t j, size_t frames, T* d, Convert convert) {
  std::array<const int16_t*, M> s;
  for (size_t k = 0; k < M; ++k) s[k] = src[k] + j;
  for (size_t f = 0; f < frames; ++f, d += M)
    for (size_t k = 0; k < M; ++k) d[k] = convert(s[k][f]);
}

template <typename T, typename Convert>
void Frames(const int16_t* const* src, size_t m, int64_t j, size_t frames, T* d, Convert convert) {
  switch (m) {
    case 1: return FixedFrames<1>(src, j, frames, d, convert);
    case 2: return FixedFrames<2>(src, j, frames, d, convert);
    case 3: return FixedFrames<3>(src, j, frames, d, convert);
    case 4: return FixedFrames<4>(src, j, frames, d, convert);
    case 8: return FixedFrames<8>(src, j, frames, d, convert);
    default:
      for (size_t k = 0; k < m; ++k) {
        const int16_t* s = src[k] + j;
        for (size_t f = 0; f < frames; ++f) d[f * m + k] = convert(s[f]);
      }
  }
}

template <typename T, typename Convert>
int WriteInterleaved(const std::vector<const int16_t*>& src, int samples,
                     exportfile::ReplacingFile& file, Convert convert) {
  std::vector<T> buffer(kBufferValues);
  size_t fill = 0;
  const size_t m = src.size();
  auto flush = [&](int64_t sample) {
    SetStatusMsg(nullptr, 1, 0, static_cast<int>(sample), nullptr);
    ToLittleEndian(buffer.data(), fill);
    const bool ok = file.Write(buffer.data(), fill * sizeof(T));
    fill = 0;
    return ok;
  };
  int64_t j = 0;
  while (j < samples) {
    const size_t frames = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>((kBufferValues - fill) / m), samples - j));
    if (frames > 0) {
      Frames(src.data(), m, j, frames, buffer.data() + fill, convert);
      fill += frames * m;
      j += static_cast<int64_t>(frames);
      if (fill == kBufferValues && !flush(j)) return -1;
    } else {
      // A frame that the full buffer splits.
      for (size_t k = 0; k < m; ++k) {
        buffer[fill++] = convert(src[k][j]);
        if (fill == kBufferValues && !flush(j)) return -1;
      }
      ++j;
    }
  }
  // The tail, value by value.
  ToLittleEndian(buffer.data(), fill);
  for (size_t i = 0; i < fill; ++i)
    if (!file.Write(&buffer[i], sizeof(T))) return -1;
  return 1;
}

}  // namespace

float ExportFloatValue(int16_t sample) {
  float v = static_cast<float>(sample) / 3000.0f;
  // The float32 quotient does not always come back as the sample once the
  // reader truncates 3000 x value (7 / 3000 gives 6); one step away from zero
  // always does.
  if (abf::FloatToSample(v) != sample)
    v = std::nextafter(v, sample < 0 ? -std::numeric_limits<float>::infinity()
                                     : std::numeric_limits<float>::infinity());
  return v;
}

void ReadExportChoices(const std::array<int, kExportRows>& fileOfRow,
                       const std::array<std::string, kExportRows>& comments) {
  ExportChoices& c = Choices();
  c.channelsAtStart = GetNumChannels();
  for (auto& list : c.channelsOfFile) list.clear();
  for (auto& text : c.commentOfFile) text.clear();
  for (int i = 0; i < kExportRows; ++i) {
    int v = fileOfRow[static_cast<size_t>(i)];
    if (v < 0 || v > kExportRows) v = 0;
    c.fileOfRow[static_cast<size_t>(i)] = v;
    if (v == 0) continue;
    c.channelsOfFile[static_cast<size_t>(v - 1)].push_back(i);
    c.commentOfFile[static_cast<size_t>(v - 1)] =
        comments[static_cast<size_t>(i)].substr(0, kExportCommentLength);
  }
}

const ExportChoices& GetExportChoices() { return Choices(); }

std::string ExportFilePath(int outputFile) {
  // Unlike "\%d_%s.abf" after an empty SaveDir, the current directory rather
  // than the root of the drive.
  return paths::Join(GetIniSavePath(),
                     paths::Format("%d_%s.abf", outputFile,
                                   GetBaseName(GetCurLoadName()).substr(1).c_str()));
}

bool HasExportableHeader(std::string& why) {
  // After an SCP or text load the block left is an earlier recording's (or
  // none): the recording must be an ABF file, and the block a version 1
  // header describing the samples in memory. A version 2 file is read into
  // such a block, so it is written out as a version 1 file.
  const std::vector<uint8_t>& h = GetABFHeader();
  why = "Only recordings loaded from ABF files can be exported to ABF.";
  const RecordingFormat* format = FindRecordingFormat(GetFileName());
  if (!format || std::strcmp(format->name, "ABF") != 0) return false;
  if (h.size() < kMinHeaderSize || std::memcmp(h.data(), "ABF ", 4) != 0) return false;
  const float version = std::bit_cast<float>(GetU32(h, kOffVersion));
  if (!(version < 2.0f)) return false;
  const int n = GetI16(h, kOffNumChannels);
  if (n < 1 || n != GetNumRawChannels()) return false;
  if (static_cast<int32_t>(GetU32(h, kOffAcqLength)) / n != GetSamplesPerChan()) return false;
  if (GetI16(h, kOffDataFormat) != GetFormatIsFloat()) return false;
  // A version 2 recording's time per sample comes from its own per-channel
  // interval, so the two may differ in the last bit.
  const float interval = std::bit_cast<float>(GetU32(h, kOffSampleInterval));
  const float tps = GetTimePerSample();
  if (!(std::fabs(interval * static_cast<float>(n) / 1000.0f - tps) <= 1e-5f * std::fabs(tps)))
    return false;
  const int64_t block = static_cast<int32_t>(GetU32(h, kOffDataBlock));
  if (block * static_cast<int64_t>(kBlockSize) != static_cast<int64_t>(h.size())) return false;
  why.clear();
  return true;
}

std::vector<uint8_t> BuildExportHeader(int v) {
  std::vector<uint8_t> h = GetABFHeader();
  if (h.size() < kMinHeaderSize || v < 1 || v > kExportRows) return {};
  const ExportChoices& c = Choices();
  const std::vector<int>& list = c.channelsOfFile[static_cast<size_t>(v - 1)];
  const int m = static_cast<int>(list.size());
  const int recorded = std::clamp<int>(GetI16(h, kOffNumChannels), 0, kExportRows);
  PutI16(h, kOffNumChannels, static_cast<int16_t>(m));
  PutU32(h, kOffAcqLength, static_cast<uint32_t>(GetSamplesPerChan() * m));
  const float interval = 1000.0f * GetTimePerSample() / static_cast<float>(m);
  PutU32(h, kOffSampleInterval, std::bit_cast<uint32_t>(interval));
  for (int k = 0; k < m; ++k) {
    const int q = GetI16(h, kOffSamplingSeq + 2 * static_cast<size_t>(k));
    if (q < 0 || q >= kExportRows) continue;  // names nothing in the block
    const std::string name = GetChanName(list[static_cast<size_t>(k)]);
    const size_t at = kOffChannelNames + kNameSlot * static_cast<size_t>(q);
    // Up to four bytes, the terminating zero of a shorter name included.
    for (size_t i = 0; i < 4; ++i) {
      h[at + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
      if (i >= name.size()) break;
    }
  }
  // The recording's positions past this file's channels are marked unused:
  // python-neo's ABF reader lists a channel for every entry that is not
  // negative and would name channels the data does not hold. The entries past
  // the recording's own channels stay as the recording has them.
  for (int k = m; k < recorded; ++k) PutI16(h, kOffSamplingSeq + 2 * static_cast<size_t>(k), -1);
  const std::string& comment = c.commentOfFile[static_cast<size_t>(v - 1)];
  if (!comment.empty()) {
    const float version = std::bit_cast<float>(GetU32(h, kOffVersion));
    const size_t at = std::ceil(version * 100.0f) >= 180.0f ? kOffNewComment : kOffOldComment;
    // A header block too small for the field keeps the recording's bytes.
    if (at + kExportCommentLength <= h.size()) {
      for (size_t i = 0; i < static_cast<size_t>(kExportCommentLength); ++i)
        h[at + i] = i < comment.size() ? static_cast<uint8_t>(comment[i]) : 0;
    }
  }
  return h;
}

int WriteExportHeader(int v, exportfile::ReplacingFile& file) {
  std::vector<uint8_t> h = BuildExportHeader(v);
  if (h.empty()) return 0;
  return file.Write(h.data(), h.size()) ? 1 : -1;
}

int WriteExportData(int v, exportfile::ReplacingFile& file) {
  const int samples = GetSamplesPerChan();
  SetStatusMsg(nullptr, 1, samples, 0, nullptr);
  std::vector<const int16_t*> src;
  for (int slot : Choices().channelsOfFile[static_cast<size_t>(v - 1)]) {
    const int16_t* p = GetChanRawDataPtr(slot);
    if (!p) return -1;
    src.push_back(p);
  }
  if (GetFormatIsFloat() == 1) {
    const std::vector<float>& table = FloatTable();
    return WriteInterleaved<float>(src, samples, file, [&table](int16_t s) {
      return table[static_cast<size_t>(s + 32768)];
    });
  }
  return WriteInterleaved<int16_t>(src, samples, file, [](int16_t s) { return s; });
}

int ExportFiles(std::string* why) {
  std::string reason;
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return -1;
  };
  const ExportChoices& c = Choices();
  const int n = GetNumChannels();
  if (n > kExportRows || n != c.channelsAtStart) return fail(std::string());
  // A spike channel has no samples to write: refused before any file is made.
  for (int v = 1; v <= kExportRows; ++v)
    for (int slot : c.channelsOfFile[static_cast<size_t>(v - 1)])
      if (GetChanUsage(slot) != 1 || !GetChanRawDataPtr(slot))
        return fail(paths::Format(
            "Channel %d is not a raw channel: only raw channels can be exported.", slot));
  if (!HasExportableHeader(reason)) return fail(reason);

  SetSleepPolicy(1);
  for (int v = 1; v <= kExportRows; ++v) {
    if (c.channelsOfFile[static_cast<size_t>(v - 1)].empty()) continue;
    const std::string path = ExportFilePath(v);
    SetWaitCursor(true);
    SetStatusMsg(paths::Format("Exporting %s", path.c_str()), 0, 0, 0, nullptr);
    exportfile::ReplacingFile file;
    bool ok = file.Open(path) && WriteExportHeader(v, file) == 1 &&
              WriteExportData(v, file) == 1 && file.Commit();
    if (!ok) file.Discard();
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    SetWaitCursor(false);
    if (!ok) {
      SetSleepPolicy(3);
      return fail(paths::WithReason(paths::Format("Can't write export file %s", path.c_str()),
                                    path, file.Reason()));
    }
  }
  SetSleepPolicy(3);
  return 1;
}

namespace {

// One recording of the auto files: the session's open when one was handed in,
// else the ABF reader alone.
int Open(const std::function<int(const std::string&)>& open, const std::string& path) {
  if (open) return open(path);
  return LoadRecordingFile(path, 0, nullptr, FindFormatByName("ABF"));
}

}  // namespace

int DoExport(int allFiles, const std::function<int(const std::string&)>& open) {
  const ExportChoices& c = Choices();
  bool any = false;
  for (const auto& list : c.channelsOfFile) any = any || !list.empty();
  if (!any) {
    MessagePopup("Notice", "You must select at least one channel to export!");
    return -1;
  }
  // The files one recording's export writes.
  auto filesOfRecording = [&c] {
    std::vector<std::string> files;
    for (int v = 1; v <= kExportRows; ++v)
      if (!c.channelsOfFile[static_cast<size_t>(v - 1)].empty()) files.push_back(ExportFilePath(v));
    return files;
  };
  if (allFiles == 0) {
    std::string why;
    if (ExportFiles(&why) == 1) {
      SetStatusMsg(paths::SavedFilesText(filesOfRecording()), 0, 0, 0, nullptr);
      return 1;
    }
    // Reported, where the original said nothing, so a failure never looks done.
    if (!why.empty())
      MessagePopup(why.rfind("Can't", 0) == 0 ? "Error" : "Notice", why);
    return -1;
  }
  if (LogFile(1, "") != 1) {
    MessagePopup("Error", paths::WithReason(paths::Format("Can't open log file %s",
                                                          LogFilePath().c_str()),
                                            LogFilePath(), LogFileReason()));
    return -1;
  }
  LogFile(2, "Export:");
  std::vector<std::string> written;
  for (int i = 0; i < GetNumAutoFiles(); ++i) {
    SetIndexAutoFiles(i);
    const std::string path = GetAutoFilename(i);
    if (Open(open, path) != 1) {
      LogFile(2, paths::Format("** %s not found! --> skipped **", path.c_str()));
    } else if (ExportFiles() != 1) {
      LogFile(2, paths::Format("** %s ERROR! --> skipped **", path.c_str()));
    } else {
      for (const std::string& file : filesOfRecording()) written.push_back(file);
      LogFile(2, paths::Format("%s exported", path.c_str()));
    }
  }
  if (LogFile(0, "") != 1) {
    MessagePopup("Error", paths::WithReason(paths::Format("Can't write log file %s",
                                                          LogFilePath().c_str()),
                                            LogFilePath(), LogFileReason()));
    return -1;
  }
  SetStatusMsg(paths::SavedFilesText(written) + ", log in " + LogFilePath(), 0, 0, 0, nullptr);
  return 1;
}
