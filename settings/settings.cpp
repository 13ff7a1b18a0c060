// The settings module: directories, global analysis defaults, decimation
// choices and per-channel settings, kept in memory and in "Kelvoro.ini".
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/program.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"

namespace {

constexpr const char* kIniFileName = "Kelvoro.ini";
constexpr int kIniChannels = 16;  // channel records the file can hold, numbered 0 to 15
constexpr int kMaxThresholds = 3;
constexpr int kMaxRegions = 4;

struct IniGlobals {
  std::string dataDir;
  // Where the file module loads from now: DataDir when the file is written.
  std::string loadDirInUse;
  std::string saveDir;
  std::string zipDir;
  // The analysis defaults live in the channel table (its slot -1).
  int decimateChannel = 0;
  float decimateInterval = 0.0f;
};

struct IniChan {
  std::array<int, kMaxThresholds> thresholds{};
  int numThresholds = 0;
  std::array<int, kMaxRegions> regions{};
  int regionCount = 0;
  int threshLock = 0;
  double yRange = 0.0;
  double yGain = 0.0;
  double yOffset = 0.0;
  std::array<int, kNumAnalysisParams> params{};  // indexed by AnalysisParam
  float doubleThresh = 0.0f;
  float missingThresh = 0.0f;
  std::array<std::string, kMaxRegions> childNames;
};

// One "[Channel N]" section as the file holds it, from its header line to the
// last line before the next header, trailing empty lines dropped; N is -1 when
// the header names no channel.
struct IniSection {
  int channel = -1;
  std::string text;
};

struct IniState {
  std::string path;
  bool initialised = false;
  int sectionsRead = 0;
  IniGlobals globals;
  std::array<IniChan, kIniChannels> chan;
  // The file's channel sections as last read or written: a rewrite keeps those
  // of channels the loaded recording does not have, so one settings file
  // serves recordings of different channel counts.
  std::vector<IniSection> sections;
};

IniState& S() {
  static IniState state;
  return state;
}

const std::array<int, kNumAnalysisParams> kDefaultParams = {
    300,  // MaxISI
    2,    // MinBD
    2,    // MinSpikes
    8,    // MinISI
    4,    // IdealSpikeWidth
    500,  // MaxSpikes
    0,    // ICChecked
    0,    // VDChecked
    30,   // Ahead
    25,   // Behind
};
constexpr float kDefaultDoubleThresh = 0.5f;
constexpr float kDefaultMissingThresh = 2.0f;
constexpr double kDefaultGain = 2.0;

double YRangeForGain(double gain) { return std::pow(10.0, 5.3 - gain); }

// A record no reading has filled yet looks like a channel with the built-in
// defaults, so applying it (a file with gaps in its channel numbers) never gives a
// channel a zero y range or zero analysis parameters.
IniChan DefaultChanRecord() {
  IniChan c;
  c.params = kDefaultParams;
  c.doubleThresh = kDefaultDoubleThresh;
  c.missingThresh = kDefaultMissingThresh;
  c.yGain = kDefaultGain;
  c.yRange = YRangeForGain(kDefaultGain);
  return c;
}

bool CheckInit() {
  if (S().initialised) return true;
  MessagePopup("Internal Error", "IniFile Module not Initialized");
  return false;
}

int GlobalParam(int index) {
  if (!CheckInit()) return 0;
  return GetAnalysisDefaults().params[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// Reading

// The reader takes the file in pieces of at most this many characters, the way a
// fixed line buffer of 260 bytes did: a longer line arrives as several lines.
constexpr size_t kLineChunk = 259;

bool IsDelimiter(char c) { return c == '=' || c == ' ' || c == '\n'; }

// Tokens at every run of "=", blank and line feed.
std::vector<std::string> Tokenise(const std::string& line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsDelimiter(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsDelimiter(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%d": leading white space, a sign, then digits; the first non-digit ends it.
// A number beyond the int range counts as unreadable.
bool ScanInt(const std::string& text, int& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && IsCSpace(*p)) ++p;
  if (p < end && *p == '+') {
    ++p;
    if (p == end || *p < '0' || *p > '9') return false;
  }
  int value = 0;
  auto r = std::from_chars(p, end, value, 10);
  if (r.ec != std::errc()) return false;
  out = value;
  return true;
}

// "%f" / "%lf" in the C locale, whatever locale the program runs in.
template <typename T>
bool ScanFloat(const std::string& text, T& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && IsCSpace(*p)) ++p;
  if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-' && *(p + 1) != '+') ++p;
  T value{};
  auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec != std::errc()) return false;
  out = value;
  return true;
}

// A section's lines as they will be written again: ending in one line end,
// without the empty lines that separated it from the next section.
std::string SectionText(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text + '\n';
}

bool IsChannelHeader(const std::string& line) {
  return line.size() >= 8 && line.compare(1, 7, "Channel") == 0;
}

// The number of a channel header: its second token without the last character
// ("3]" of "[Channel 3]"). -1 when it has none.
int HeaderChannel(const std::vector<std::string>& tokens) {
  if (tokens.size() < 2 || tokens[1].empty()) return -1;
  int n = -1;
  if (!ScanInt(tokens[1].substr(0, tokens[1].size() - 1), n)) return -1;
  return n;
}

void ReadGlobalSetting(const std::vector<std::string>& tokens) {
  IniGlobals& g = S().globals;
  AnalysisDefaults d = GetAnalysisDefaults();
  const std::string& key = tokens[0];
  const std::string& value = tokens[1];
  if (key == "DataDir") g.dataDir = value;
  else if (key == "SaveDir") g.saveDir = value;
  else if (key == "ZipDir") g.zipDir = value;
  else if (key == "MaxISI") ScanInt(value, d.params[kMaxISI]);
  else if (key == "MinBD") ScanInt(value, d.params[kMinBD]);
  else if (key == "MinSpikes") ScanInt(value, d.params[kMinSpikes]);
  else if (key == "MaxSpikes") ScanInt(value, d.params[kMaxSpikes]);
  else if (key == "MinISI") ScanInt(value, d.params[kMinISI]);
  else if (key == "IdealSpikeWidth") ScanInt(value, d.params[kIdealSpikeWidth]);
  else if (key == "DecimateChannel") ScanInt(value, g.decimateChannel);
  else if (key == "ICChecked") ScanInt(value, d.params[kICChecked]);
  else if (key == "VDChecked") ScanInt(value, d.params[kVDChecked]);
  else if (key == "Ahead") ScanInt(value, d.params[kAhead]);
  else if (key == "Behind") ScanInt(value, d.params[kBehind]);
  else if (key == "MissingThresh") ScanFloat(value, d.missingThresh);
  else if (key == "DoubleThresh") ScanFloat(value, d.doubleThresh);
  else if (key == "DecimateInterval") ScanFloat(value, g.decimateInterval);
  SetAnalysisDefaults(d);
}

void ReadChannelSetting(IniChan& c, int& childCount, const std::vector<std::string>& tokens) {
  const std::string& key = tokens[0];
  const std::string& value = tokens[1];
  // A short Thresholds or Regions line keeps the old values of the numbers it
  // lacks, as an unreadable number does.
  auto nth = [&](size_t i) -> std::string { return i < tokens.size() ? tokens[i] : std::string(); };
  if (key == "MaxISI") ScanInt(value, c.params[kMaxISI]);
  else if (key == "MinBD") ScanInt(value, c.params[kMinBD]);
  else if (key == "MinSpikes") ScanInt(value, c.params[kMinSpikes]);
  else if (key == "MinISI") ScanInt(value, c.params[kMinISI]);
  else if (key == "MaxSpikes" || key == "Max_ISI_SPIKES") ScanInt(value, c.params[kMaxSpikes]);
  else if (key == "IdealSpikeWidth") ScanInt(value, c.params[kIdealSpikeWidth]);
  else if (key == "ICChecked") ScanInt(value, c.params[kICChecked]);
  else if (key == "VDChecked") ScanInt(value, c.params[kVDChecked]);
  else if (key == "Ahead") ScanInt(value, c.params[kAhead]);
  else if (key == "Behind") ScanInt(value, c.params[kBehind]);
  else if (key == "NumThresholds") ScanInt(value, c.numThresholds);
  else if (key == "ThreshLock") ScanInt(value, c.threshLock);
  else if (key == "MissingThresh") ScanFloat(value, c.missingThresh);
  else if (key == "DoubleThresh") ScanFloat(value, c.doubleThresh);
  else if (key == "yGain") {
    ScanFloat(value, c.yGain);
    c.yRange = YRangeForGain(c.yGain);
  } else if (key == "yOffset") {
    ScanFloat(value, c.yOffset);
  } else if (key == "Thresholds") {
    for (size_t i = 0; i < c.thresholds.size(); ++i) ScanInt(nth(1 + i), c.thresholds[i]);
  } else if (key == "Regions") {
    c.regionCount = 0;
    for (size_t i = 0; i < c.regions.size(); ++i) {
      ScanInt(nth(1 + i), c.regions[i]);
      if (c.regions[i] > 0) c.regionCount++;
    }
  } else if (key == "ChildernNames") {
    // A channel has at most four children; further names have nowhere to go.
    // Names are cut to the four characters a channel name holds.
    if (childCount < kMaxRegions) c.childNames[static_cast<size_t>(childCount++)] = value.substr(0, 4);
  }
}

void ReadIniFile(const std::string& path) {
  IniState& s = S();
  SetStatusMsg(paths::Format("Loading Ini File %s", path.c_str()), 0, 0, 0, nullptr);
  std::string contents;
  if (!paths::ReadFile(path, contents)) {
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    return;
  }
  // Text mode: "\r\n" reads as "\n".
  std::string text;
  text.reserve(contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i] == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') continue;
    text += contents[i];
  }

  s.sectionsRead = 0;
  std::vector<std::pair<int, size_t>> starts;  // channel and offset of each section header
  bool inChannels = false;
  int current = -1;  // record being read; -1 while in a section that has no record
  int childCount = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    size_t len = eol == std::string::npos ? text.size() - pos : eol - pos + 1;
    if (len > kLineChunk) len = kLineChunk;
    std::string line = text.substr(pos, len);
    const size_t lineStart = pos;
    pos += len;
    // The line is a C string: a NUL byte ends it.
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);

    std::vector<std::string> tokens = Tokenise(line);
    if (IsChannelHeader(line)) {
      int n = HeaderChannel(tokens);
      // Every header counts, as the section count is what SetIniChannelValues walks;
      // a section without a number or outside 0 to 15 has no record, so its
      // lines are skipped.
      s.sectionsRead++;
      starts.push_back({n, lineStart});
      current = (n >= 0 && n < kIniChannels) ? n : -1;
      childCount = 0;
      inChannels = true;
      continue;
    }
    if (line.find('=') == std::string::npos || tokens.size() < 2) continue;
    if (!inChannels)
      ReadGlobalSetting(tokens);
    else if (current >= 0)
      ReadChannelSetting(s.chan[static_cast<size_t>(current)], childCount, tokens);
  }
  s.sections.clear();
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1].second : text.size();
    s.sections.push_back({starts[i].first, SectionText(text.substr(starts[i].second, end - starts[i].second))});
  }
  s.initialised = true;
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
}

bool IniFileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// ---------------------------------------------------------------------------
// Writing

// printf's "%.Nf" in the C locale, whatever locale the program runs in.
std::string Fixed(double value, int precision) {
  std::array<char, 400> buffer;
  auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                         std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return paths::Format("%.*f", precision, value);
  return std::string(buffer.data(), r.ptr);
}

// A raw channel's section from the Channel table, without the empty line that
// goes before it.
std::string ChannelSection(int slot) {
  std::string out = paths::Format("[Channel %d]\n", slot);
  out += "yGain = " + Fixed(GetChanGain(slot), 6) + "\n";
  out += "yOffset = " + Fixed(GetChanOffset(slot), 6) + "\n";
  out += paths::Format("NumThresholds = %d\n", GetNumThresh(slot));
  out += paths::Format("ThreshLock = %d\n", GetChanThreshLock(slot));
  out += paths::Format("Thresholds = %d %d %d\n", GetThresh(slot, 0), GetThresh(slot, 1), GetThresh(slot, 2));
  out += paths::Format("Regions = %d %d %d %d\n", GetRegion(slot, 0), GetRegion(slot, 1),
                       GetRegion(slot, 2), GetRegion(slot, 3));
  out += paths::Format("MaxISI = %d\n", GetChanAnalysisParam(slot, kMaxISI));
  out += paths::Format("MinBD = %d\n", GetChanAnalysisParam(slot, kMinBD));
  out += paths::Format("MinSpikes = %d\n", GetChanAnalysisParam(slot, kMinSpikes));
  out += paths::Format("MinISI = %d\n", GetChanAnalysisParam(slot, kMinISI));
  out += paths::Format("IdealSpikeWidth = %d\n", GetChanAnalysisParam(slot, kIdealSpikeWidth));
  out += paths::Format("MaxSpikes = %d\n", GetChanAnalysisParam(slot, kMaxSpikes));
  out += "DoubleThresh = " + Fixed(GetChanBurstParam(slot, 0), 1) + "\n";
  out += "MissingThresh = " + Fixed(GetChanBurstParam(slot, 1), 1) + "\n";
  out += paths::Format("ICChecked = %d\n", GetChanAnalysisParam(slot, kICChecked));
  out += paths::Format("VDChecked= %d\n", GetChanAnalysisParam(slot, kVDChecked));
  out += paths::Format("Ahead= %d\n", GetChanAnalysisParam(slot, kAhead));
  out += paths::Format("Behind= %d\n", GetChanAnalysisParam(slot, kBehind));
  for (int i = 0; i < GetNumRegions(slot); ++i) out += "ChildernNames = " + GetChildrenNames(slot, i) + " \n";
  return out;
}

// The channel sections of a rewrite: one per raw channel from the table, then
// the sections of every other channel as the file had them, in its order.
std::vector<IniSection> SectionsToWrite(const std::vector<IniSection>& kept) {
  std::vector<IniSection> out;
  std::vector<int> written;
  for (int i = 0; i < GetNumRawChannels(); ++i) {
    const int slot = GetRawChannel(i);
    out.push_back({slot, ChannelSection(slot)});
    written.push_back(slot);
  }
  for (const IniSection& section : kept)
    if (std::find(written.begin(), written.end(), section.channel) == written.end()) out.push_back(section);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------

void ResetIniFileModule() {
  S() = IniState{};
  SetAnalysisDefaults(AnalysisDefaults{});
}

void InitIniFile() {
  IniState& s = S();
  if (s.initialised) {
    MessagePopup("Internal Warning", "IniFile Module already Initialized");
    return;
  }
  SetIniFile(std::string(), 1);
  IniGlobals& g = s.globals;
  g.dataDir = GetProgramDir();
  // "c:\data" on Windows; elsewhere "data" in the user's home directory.
  g.saveDir = paths::DefaultDataDir();
  g.zipDir = "pkzip";
  SetAnalysisDefaults(AnalysisDefaults{kDefaultParams, kDefaultDoubleThresh, kDefaultMissingThresh});
  g.decimateChannel = 0;
  g.decimateInterval = 1.0f;
  s.chan.fill(DefaultChanRecord());
  s.sectionsRead = 0;
  s.initialised = true;
  if (IniFileExists(s.path)) ReadIniFile(s.path);
}

void SetIniFile(const std::string& path, int useDefault) {
  S().path = useDefault != 0 ? paths::Join(GetProgramDir(), kIniFileName) : path;
}

std::string GetIniFile() { return S().path; }

int ReloadIniFile() {
  if (IniFileExists(S().path)) ReadIniFile(S().path);
  return 0;
}

void SetIniGlobalsToChan(int slot) {
  const AnalysisDefaults g = GetAnalysisDefaults();
  for (int p = 0; p < kNumAnalysisParams; ++p)
    SetChanAnalysisParam(slot, p, g.params[static_cast<size_t>(p)]);
  SetChanBurstParams(slot, g.doubleThresh, g.missingThresh);
}

std::vector<IniChannelView> SetIniChannelValues(bool rawView) {
  IniState& s = S();
  SetIniGlobalsToChan(0);
  for (int slot = 1; slot < kMaxSlots; ++slot) CopyChanAnalysisParams(0, slot);

  std::vector<IniChannelView> views;
  // More sections than records can be counted; only channels 0 to 15 have one.
  for (int k = 0; k < s.sectionsRead && k < GetNumRawChannels() && k < kIniChannels; ++k) {
    const IniChan& c = s.chan[static_cast<size_t>(k)];
    for (int p = 0; p < kNumAnalysisParams; ++p)
      SetChanAnalysisParam(k, p, c.params[static_cast<size_t>(p)]);
    SetChanBurstParams(k, c.doubleThresh, c.missingThresh);
    for (int i = 0; i < kMaxRegions; ++i) SetChildrenNames(k, i, c.childNames[static_cast<size_t>(i)]);

    if (GetChanDataType(k) != 0 || !rawView || DataLoaded() >= 3) continue;
    SetY(k, c.yRange);
    SetChanGain(k, c.yGain);
    SetChanOffset(k, c.yOffset);
    IniChannelView view{k, c.yRange, c.yOffset, {}};
    // A hand-edited count beyond the three stored thresholds uses those three.
    int numThresholds = std::min(c.numThresholds, kMaxThresholds);
    if (numThresholds > 0) SetChanThreshLock(k, c.threshLock);
    for (int t = 0; t < numThresholds; ++t) {
      int value = c.thresholds[static_cast<size_t>(t)];
      view.thresholds.push_back(value);
      AddThresh(k, value);
    }
    int regionCount = std::min(c.regionCount, kMaxRegions);
    for (int r = 0; r < regionCount; ++r) AddRegion(k, c.regions[static_cast<size_t>(r)]);
    views.push_back(std::move(view));
  }
  return views;
}

int WriteIniFile(int showMessage) {
  IniState& s = S();
  if (!CheckInit()) return -1;
  paths::AtomicTextWriter out;
  if (!out.Open(s.path)) {
    MessagePopup("Notice", paths::WithReason("Unable to open .INI file for updating.", s.path,
                                             out.Reason()));
    return -1;
  }
  IniGlobals& g = s.globals;
  g.dataDir = g.loadDirInUse;
  const AnalysisDefaults d = GetAnalysisDefaults();

  out.Printf("Tarvenholt-sss version %s ini file, created %s\n", kVersionText, rt::DateStr().c_str());
  out.Write("\n");
  out.Write("[Directories]\n");
  out.Printf("DataDir = %s\n", g.dataDir.c_str());
  out.Printf("SaveDir = %s\n", g.saveDir.c_str());
  out.Printf("ZipDir = %s\n", g.zipDir.c_str());
  out.Write("\n");
  out.Write("[Global Defaults]\n");
  out.Printf("MaxISI = %d\n", d.params[kMaxISI]);
  out.Printf("MinBD = %d\n", d.params[kMinBD]);
  out.Printf("MinSpikes = %d\n", d.params[kMinSpikes]);
  out.Printf("MinISI = %d\n", d.params[kMinISI]);
  out.Printf("IdealSpikeWidth = %d\n", d.params[kIdealSpikeWidth]);
  out.Printf("MaxSpikes = %d\n", d.params[kMaxSpikes]);
  out.Write("MissingThresh = " + Fixed(d.missingThresh, 1) + "\n");
  out.Write("DoubleThresh = " + Fixed(d.doubleThresh, 1) + "\n");
  out.Printf("DecimateChannel = %d\n", g.decimateChannel);
  out.Write("DecimateInterval = " + Fixed(g.decimateInterval, 4) + "\n");
  out.Printf("ICChecked = %d\n", d.params[kICChecked]);
  out.Printf("VDChecked= %d\n", d.params[kVDChecked]);
  out.Printf("Ahead= %d\n", d.params[kAhead]);
  out.Printf("Behind= %d\n", d.params[kBehind]);
  std::vector<IniSection> sections = SectionsToWrite(s.sections);
  for (const IniSection& section : sections) out.Write("\n" + section.text);

  // A write that did not reach the disk is reported like a failed open; the old
  // file stays as it was.
  if (!out.Commit()) {
    MessagePopup("Notice", paths::WithReason("Unable to open .INI file for updating.", s.path,
                                             out.Reason()));
    return -1;
  }
  s.sections = std::move(sections);
  if (showMessage != 0)
    MessagePopup("Save Ini File",
                 paths::Format("Options and Thresholds have been saved\n to %s", s.path.c_str()));
  return 1;
}

std::string GetIniLoadPath() { return CheckInit() ? S().globals.dataDir : std::string(); }
void SetIniLoadPath(const std::string& path) { S().globals.dataDir = path; }
void SetIniLoadDirInUse(const std::string& path) { S().globals.loadDirInUse = path; }
std::string GetIniSavePath() { return CheckInit() ? S().globals.saveDir : std::string(); }
void SetIniSavePath(const std::string& path) { S().globals.saveDir = path; }
std::string GetIniZipPath() { return CheckInit() ? S().globals.zipDir : std::string(); }
void SetIniZipPath(const std::string& path) { S().globals.zipDir = path; }

int GetIniMaxISI() { return GlobalParam(kMaxISI); }
int GetIniMinBD() { return GlobalParam(kMinBD); }
int GetIniMinSpikes() { return GlobalParam(kMinSpikes); }
int GetIniMinISI() { return GlobalParam(kMinISI); }
int GetIniISW() { return GlobalParam(kIdealSpikeWidth); }
int GetIniMaxSpikes() { return GlobalParam(kMaxSpikes); }
int GetIniIc() { return GlobalParam(kICChecked); }
int GetIniVd() { return GlobalParam(kVDChecked); }
int GetIniAhead() { return GlobalParam(kAhead); }
int GetIniBehind() { return GlobalParam(kBehind); }

float GetIniDoubleThresh() { return CheckInit() ? GetAnalysisDefaults().doubleThresh : 0.0f; }
float GetIniMissingThresh() { return CheckInit() ? GetAnalysisDefaults().missingThresh : 0.0f; }

void SetIniAnalysisParam(int index, int value) {
  if (index < 0 || index >= kNumAnalysisParams) return;
  SetChanAnalysisParam(-1, index, value);
}

void SetIniDoubleMissing(float doubleThresh, float missingThresh) {
  SetChanBurstParams(-1, doubleThresh, missingThresh);
}

int GetIniDecimateChan() { return CheckInit() ? S().globals.decimateChannel : 0; }
void SetIniDecimateChan(int channel) { S().globals.decimateChannel = channel; }
float GetIniDecimateInt() { return CheckInit() ? S().globals.decimateInterval : 0.0f; }
void SetIniDecimateInt(float interval) { S().globals.decimateInterval = interval; }
