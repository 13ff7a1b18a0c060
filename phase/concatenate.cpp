// Concatenation and version correction of results files.
#include "platform/status_line.h"
#include "phase/concatenate.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "platform/runtime.h"
#include "phase/phase.h"
#include "settings/settings.h"

namespace {

using paths::Format;

constexpr int kSecondsPerDay = 86400;

// The lines of a text file without their "\n" or "\r\n" ends.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = eol + 1;
  }
  return lines;
}

// A decimal integer from position pos up to the first character that is not a
// digit (an optional sign first); 0 when there is none.
int64_t LeadingInteger(const std::string& line, size_t pos) {
  int64_t value = 0;
  bool negative = false;
  if (pos < line.size() && (line[pos] == '-' || line[pos] == '+')) negative = line[pos++] == '-';
  for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos) {
    if (value < INT64_MAX / 100) value = value * 10 + (line[pos] - '0');
  }
  return negative ? -value : value;
}

// The leading number of a row, read independently of the locale; 0 when the
// text is not a number.
double LeadingNumber(const std::string& text) {
  size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string::npos) return 0.0;
  if (text[pos] == '+') ++pos;
  double value = 0.0;
  std::from_chars(text.data() + pos, text.data() + text.size(), value);
  return value;
}

int ReadInt32At(std::ifstream& in, std::streamoff offset, int32_t& value) {
  unsigned char b[4];
  in.seekg(offset);
  if (!in.read(reinterpret_cast<char*>(b), 4)) return 0;
  value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                               (static_cast<uint32_t>(b[2]) << 16) |
                               (static_cast<uint32_t>(b[3]) << 24));
  return 1;
}

// The int32 values at the offsets of a recording file, or false (after the
// message) when it cannot be opened or is too short to hold them.
bool ReadRecordingInts(const std::string& path, const std::vector<std::streamoff>& offsets,
                       std::vector<int32_t>& values) {
  std::ifstream in(path, std::ios::binary);
  values.assign(offsets.size(), 0);
  bool ok = static_cast<bool>(in);
  for (size_t i = 0; ok && i < offsets.size(); ++i) ok = ReadInt32At(in, offsets[i], values[i]);
  if (!ok) MessagePopup("Error!!!", Format("File %s does not exist.", path.c_str()));
  return ok;
}

// Inserts "Start: %d" as the second line of one results file. The new text
// goes to a temporary file beside it, unique to this process, renamed over it:
// batch runs side by side never share a "temp" in one current directory, and a
// crash never leaves the results file half written. False (after its message)
// when the command must stop.
bool InsertStartLine(const std::string& path, int start) {
  std::string contents;
  if (!paths::ReadFile(path, contents)) {
    MessagePopup("Error!!!", Format("File %s cannot be opened. Cant proceed....", path.c_str()));
    return false;
  }
  const std::vector<std::string> lines = SplitLines(contents);
  paths::AtomicTextWriter out;
  if (out.Open(path)) {
    out.Write((lines.empty() ? std::string() : lines[0]) + "\n");
    out.Write(Format("Start: %d\n", start));
    // The further lines as they were: a last line without a line end stays so.
    const bool endsWithLineEnd = !contents.empty() && contents.back() == '\n';
    for (size_t i = 1; i < lines.size(); ++i) {
      out.Write(lines[i]);
      if (i + 1 < lines.size() || endsWithLineEnd) out.Write("\n");
    }
  }
  if (!out.Commit()) {
    MessagePopup("Error!!!",
                 paths::WithReason(Format("File %s cannot be opened. Cant proceed....", path.c_str()),
                                   path, out.Reason()));
    return false;
  }
  return true;
}

}  // namespace

int ReadChanNames(const std::string& line, std::vector<std::string>& names) {
  names.clear();
  size_t pos = 0;
  while ((pos = line.find('=', pos)) != std::string::npos) {
    ++pos;
    const size_t blank = line.find(' ', pos);
    if (blank == std::string::npos) break;
    names.push_back(line.substr(pos, blank - pos));
  }
  return static_cast<int>(names.size());
}

void makeHeader(paths::AtomicTextWriter& out, const std::vector<std::string>& files, int count,
                int firstStart, const std::string& columnLine) {
  out.Write("Datafile: ");
  for (int i = 0; i < count && i < static_cast<int>(files.size()); ++i) {
    if (i > 0) out.Write("\n");
    out.Write(paths::FileName(files[static_cast<size_t>(i)]));
  }
  out.Write("\nStart: ");
  out.Write(Format("%d\n", firstStart));
  out.Write(columnLine);
  out.Write("\n");
}

int ConcatenateResultFiles(const std::string& outputPath, const std::vector<std::string>& files,
                           int mismatchAnswer,
                           const std::function<void(const MismatchAnswered&)>& answered) {
  // Opening the output empties it: were it one of the selected files, that
  // results file would be lost before it is read.
  for (const std::string& path : files) {
    std::error_code ec;
    if (std::filesystem::equivalent(outputPath, path, ec)) {
      MessagePopup("Error!!!", Format("File %s is one of the files to be concatenated. Cant proceed....",
                                      outputPath.c_str()));
      return -1;
    }
  }
  // Through a temporary file renamed over the output: two runs joining into
  // one name leave one whole table.
  paths::AtomicTextWriter out;
  if (!out.Open(outputPath)) {
    MessagePopup("Error!!!",
                 paths::WithReason("Error opening concatenated file.", outputPath, out.Reason()));
    return -1;
  }
  // The header names the files joined, so it is written once the last of
  // them is known; the rows wait for it.
  std::string rows;
  std::string columnLine;
  int joined = 0;
  int64_t firstStart = 0;
  auto finish = [&]() {
    if (joined > 0) {
      makeHeader(out, files, joined, static_cast<int>(firstStart), columnLine);
      out.Write(rows);
    }
    return out.Commit();
  };
  auto stop = [&](const std::string& text) {
    MessagePopup("Error!!!", text);
    finish();
    return -1;
  };
  std::vector<std::string> referenceNames;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    std::string contents;
    if (!paths::ReadFile(path, contents))
      return stop(Format("File %s cannot be opened. Cant proceed....", path.c_str()));
    const std::vector<std::string> lines = SplitLines(contents);
    size_t next = 0;
    auto readLine = [&]() { return next < lines.size() ? lines[next++] : std::string(); };

    readLine();  // "Datafile:"
    const std::string startLine = readLine();
    if (startLine.find("Start:") == std::string::npos)
      return stop(Format("Header of file %s doesnot contain Start time. Cant proceed....",
                         path.c_str()));
    int64_t start = LeadingInteger(startLine, 7);
    int64_t offset = 0;
    if (i == 0) {
      firstStart = start;
    } else {
      // A recording after midnight; said aloud, since a file joined out of
      // order moves a day the same way.
      if (start < firstStart) {
        const int64_t added =
            ((firstStart - start + kSecondsPerDay - 1) / kSecondsPerDay) * kSecondsPerDay;
        start += added;
        MessagePopup("Notice",
                     Format("File %s starts before the first file %s: %lld s added to its times, "
                            "as for a recording after midnight.",
                            paths::FileName(path).c_str(), paths::FileName(files[0]).c_str(),
                            static_cast<long long>(added)));
      }
      offset = start - firstStart;
    }

    std::string header[4];
    for (int h = 0; h < 4; ++h) {
      header[h] = readLine();
      if (header[h].find("frequency") != std::string::npos) SetFrequencyAnalysis(1);
      if (h != 1 || GetFrequencyAnalysis()) continue;
      std::vector<std::string> names;
      ReadChanNames(header[h], names);
      if (i == 0) {
        referenceNames = names;
        continue;
      }
      // Every difference is asked about; the last answer decides. A file with
      // more or fewer names than the first differs at the positions only one
      // of them has: its rows would not fit the first file's columns.
      const char* question = "Extracted Channel names do not match. Do you want to proceed?";
      int proceed = 1;
      bool differs = false;
      const size_t count = std::max(names.size(), referenceNames.size());
      for (size_t p = 0; p < count; ++p) {
        if (p < names.size() && p < referenceNames.size() && names[p] == referenceNames[p]) continue;
        differs = true;
        proceed = mismatchAnswer >= 0 ? mismatchAnswer : ConfirmPopup("Warning", question);
      }
      if (differs && mismatchAnswer >= 0 && answered)
        answered({question, path, files[0], names, referenceNames, proceed != 0});
      if (!proceed) {
        finish();
        return 0;
      }
    }
    if (i == 0) columnLine = header[3];

    while (next < lines.size()) {
      const std::string& line = lines[next++];
      if (line.empty()) continue;  // a blank line holds no row
      const size_t comma = line.find(',');
      const double time = LeadingNumber(line.substr(0, comma)) + static_cast<double>(offset);
      rows += Format("%.3f", time);
      if (comma != std::string::npos) rows.append(line, comma, std::string::npos);
      rows += '\n';
    }
    ++joined;
  }
  if (!finish()) {
    MessagePopup("Error!!!",
                 paths::WithReason("Error opening concatenated file.", outputPath, out.Reason()));
    return -1;
  }
  return 1;
}

std::vector<std::string> OrderResultFilesByStart(const std::vector<std::string>& files) {
  struct Entry {
    std::string path;
    int64_t tenths;  // tenths of a second after midnight
  };
  std::vector<Entry> timed;
  std::vector<std::string> untimed;
  for (const std::string& path : files) {
    std::string contents;
    std::vector<std::string> lines;
    if (paths::ReadFile(path, contents)) lines = SplitLines(contents);
    if (lines.size() < 2 || lines[1].find("Start:") == std::string::npos) {
      untimed.push_back(path);
      continue;
    }
    const std::string& line = lines[1];
    const int64_t seconds = LeadingInteger(line, 7);
    size_t point = line.find('.', 7);
    const int64_t tenth = point != std::string::npos && point + 1 < line.size() &&
                                  line[point + 1] >= '0' && line[point + 1] <= '9'
                              ? line[point + 1] - '0'
                              : 0;
    timed.push_back({path, seconds * 10 + tenth});
  }
  std::stable_sort(timed.begin(), timed.end(),
                   [](const Entry& a, const Entry& b) { return a.tenths < b.tenths; });
  // The series starts after the longest pause, the one across midnight
  // unless a pause inside the day is longer.
  size_t first = 0;
  if (timed.size() > 1) {
    int64_t longest = timed.front().tenths + int64_t{kSecondsPerDay} * 10 - timed.back().tenths;
    for (size_t i = 1; i < timed.size(); ++i) {
      const int64_t pause = timed[i].tenths - timed[i - 1].tenths;
      if (pause > longest) {
        longest = pause;
        first = i;
      }
    }
  }
  std::vector<std::string> ordered;
  for (size_t i = 0; i < timed.size(); ++i) ordered.push_back(timed[(first + i) % timed.size()].path);
  ordered.insert(ordered.end(), untimed.begin(), untimed.end());
  return ordered;
}

// Where results files are looked for: the save directory, which the analysis
// writes them into; else the data folder; else home, never the root.
std::string ResultsDir() {
  for (const std::string& dir : {GetIniSavePath(), paths::DefaultDataDir()}) {
    std::error_code ec;
    if (!dir.empty() && std::filesystem::is_directory(dir, ec)) return dir;
  }
  return paths::HomeDir();
}

void ConcatenateFiles() {
  rt::FileSelectRequest select;
  select.directory = ResultsDir();
  select.defaultName = "*.res.txt";
  select.fileTypes = ".txt";
  select.title = "Select files to be concatenated";
  std::vector<std::string> files;
  if (MultiFileSelectPopup(select, files) <= 0 || files.empty()) return;

  rt::FileSelectRequest output;
  // Beside the files joined, which is where the user just was.
  output.directory = paths::DirName(files.front());
  output.defaultName = "*.txt";
  output.title = "Select name for concatenated file";
  output.saveButton = true;
  std::string outputPath;
  if (FileSelectPopup(output, outputPath) == rt::kNoFileSelected) return;
  if (ConcatenateResultFiles(outputPath, files) == 1)
    SetStatusMsg(paths::SavedFilesText({outputPath}), 0, 0, 0, nullptr);
}

int openScp(const std::string& path) {
  std::vector<int32_t> v;
  if (!ReadRecordingInts(path, {44, 48, 52}, v)) return -1;
  return static_cast<int>(int64_t{v[0]} * 3600 + int64_t{v[1]} * 60 + v[2]);
}

int openAbf(const std::string& path) {
  std::vector<int32_t> v;
  if (!ReadRecordingInts(path, {24}, v)) return -1;
  return v[0];
}

void VersionCorrection() {
  rt::FileSelectRequest select;
  select.directory = ResultsDir();
  select.defaultName = "*.res.txt";
  select.fileTypes = "*.res.txt";
  select.title = "Select files to be concatenated";
  std::vector<std::string> files;
  if (MultiFileSelectPopup(select, files) <= 0) return;
  std::vector<std::string> corrected;
  for (const std::string& path : files) {
    int start;
    size_t pos = path.find("scp");
    if (pos != std::string::npos) {
      start = openScp(path.substr(0, pos + 3));
    } else if ((pos = path.find("abf")) != std::string::npos) {
      start = openAbf(path.substr(0, pos + 3));
    } else {
      return;
    }
    // Without its recording the start is unknown: the file stays as it was
    // rather than get a start of -1 that would shift every concatenated row.
    if (start == -1) continue;
    if (!InsertStartLine(path, start)) return;
    corrected.push_back(path);
  }
  SetStatusMsg(paths::SavedFilesText(corrected), 0, 0, 0, nullptr);
}
