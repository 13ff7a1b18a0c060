/*
 * Writes one raw channel of the loaded recording to a text file, one "time value" line for every
 * p-th sample over the whole recording or the X1 to X2 range. SamplesForInterval and
 * IntervalForSamples convert between the panel's two step fields using the seconds per sample.
 * doDecimate checks the choice, saves it to the settings, and then calls DecimateFile either once
 * or for each auto file after opening it. DecimateFile sends its text through DecWriter into a
 * ReplacingFile. It commits the file only when every write succeeded and discards it otherwise.
 */
#include "export/decimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/status_line.h"
#include "export/log_file.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "export/output_file.h"
#include "export/spike_files.h"
#include "files/abf_file.h"
#include "files/formats.h"
#include "settings/settings.h"

namespace {

// DecWriter writes its buffered text to the file once the text reaches this size, 1 MiB.
constexpr size_t kFlushBytes = 1 << 20;
// The progress bar moves in steps; one status update per line would cost more
// than the line.
constexpr int kProgressSteps = 100;

// Text written with "\r\n" line ends, collected and written in large pieces.
class DecWriter {
 public:
  // The 256 extra bytes leave room for one more ordinary line past the flush threshold, so the
  // buffer does not grow.
  explicit DecWriter(exportfile::ReplacingFile& file) : file_(file) { text_.reserve(kFlushBytes + 256); }
  template <typename... Args>
  void Line(const char* format, Args... args) {
    char line[160];
    // snprintf returns the full length even when it truncates, so n tells whether the line fitted.
    // A negative n is a formatting error: the line is dropped and failed_ is set.
    int n = std::snprintf(line, sizeof line, format, args...);
    if (n < 0) {
      failed_ = true;
      return;
    }
    if (static_cast<size_t>(n) >= sizeof line) {
      // An over-long line is formatted a second time into a heap buffer of exactly n+1 bytes.
      std::vector<char> big(static_cast<size_t>(n) + 1);
      std::snprintf(big.data(), big.size(), format, args...);
      text_.append(big.data(), static_cast<size_t>(n));
    } else {
      text_.append(line, static_cast<size_t>(n));
    }
    text_ += "\r\n";
    if (text_.size() >= kFlushBytes) Flush();
  }
  // The text is cleared even after a failed write, so a failing file does not make the buffer
  // grow. The result is false once any failure has happened, not only this one.
  bool Flush() {
    if (!text_.empty() && !file_.Write(text_.data(), text_.size())) failed_ = true;
    text_.clear();
    return !failed_;
  }

 private:
  exportfile::ReplacingFile& file_;
  std::string text_;
  // Set by any formatting or write error and never cleared.
  bool failed_ = false;
};

}  // namespace

// GetTimePerSample is in milliseconds, so dividing by 1000 gives seconds.
float DecimateSecondsPerSample() { return GetTimePerSample() / 1000.0f; }

// Rounds up, so the step is never shorter than the asked interval. For example, t = 0.25 s and
// interval 0.6 s give ceil(2.4) = 3 samples. A zero or NaN t, or a non-positive interval, gives 1,
// and the result is capped at INT_MAX.
int SamplesForInterval(double interval) {
  const double t = static_cast<double>(DecimateSecondsPerSample());
  if (!(t > 0.0)) return 1;
  const double p = std::ceil(interval / t);
  if (!(p >= 1.0)) return 1;
  return p > 2147483647.0 ? 2147483647 : static_cast<int>(p);
}

double IntervalForSamples(int samplesPerInterval) {
  // The product is formed in float before widening, so it matches the interval line written into
  // the file header.
  return static_cast<double>(DecimateSecondsPerSample() * static_cast<float>(samplesPerInterval));
}

std::string DecimateFilePath(int channel) {
  // An empty SaveDir drops the leading separator: the current directory.
  const std::string base =
      paths::Join(GetIniSavePath(), GetBaseName(GetFileName()).substr(1));
  // The file is named after the recording, without the first character of its base name, and the
  // sanitised channel name. A channel "Vm" gives "<base>.Vm.dec".
  return paths::Format("%s.%s.dec", base.c_str(),
                       paths::SanitizeNamePart(GetChanName(channel)).c_str());
}

bool CheckDecimateChoice(DecimateChoice& choice) {
  const int n = GetNumChannels();
  // When the channel is out of range, it is reset to the last channel, or to 0 when there are
  // none, so the panel shows a channel that exists.
  if (choice.channel > n - 1 || choice.channel < 0) {
    MessagePopup("Notice", "Selected channel is not in this file!");
    choice.channel = std::max(n - 1, 0);
    return false;
  }
  if (choice.samplesPerInterval < 1) choice.samplesPerInterval = 1;
  // Only the interval field is reset here. samplesPerInterval keeps the refused value.
  if (choice.samplesPerInterval > GetSamplesPerChan()) {
    MessagePopup("Notice", "Selected interval greater than max time in file!");
    choice.interval = 1.0;
    return false;
  }
  if (choice.useRange && !CheckAnalysisRange()) return false;
  return true;
}

int DecimateFile(int c, int p, int useRange, std::string* why) {
  const int n = GetNumChannels();
  const int isFloat = GetFormatIsFloat();
  const float t = DecimateSecondsPerSample();
  const int s = GetSamplesPerChan();
  const double x1 = GetX1();
  const double x2 = GetX2();
  if (p < 1) p = 1;
  // These refusals return -1 without setting why, so the caller falls back to its own message.
  if (c < 0 || c > n - 1 || p > s) return -1;
  const int16_t* samples = GetChanRawDataPtr(c);
  if (!samples) return -1;

  int first = 0;
  int last = s;
  if (useRange) {
    // Limited to the recording: X2 past its end would read past the samples.
    const double a = std::trunc(x1 / static_cast<double>(t));
    // Adding one makes the sample at X2 included, because last is exclusive. For example, x1 = 1,
    // x2 = 2 and t = 0.5 give samples 2 to 4.
    const double b = std::trunc(x2 / static_cast<double>(t)) + 1.0;
    // NaN and negative values become 0, and values past the end become s, so both bounds stay
    // within [0, s].
    first = a <= 0.0 || std::isnan(a) ? 0 : a >= s ? s : static_cast<int>(a);
    last = b <= 0.0 || std::isnan(b) ? 0 : b >= s ? s : static_cast<int>(b);
  }
  if (first >= last) return -1;

  // Ceiling division: first 0, last 10 and p 3 give 4 lines, for samples 0, 3, 6 and 9.
  const int64_t lines = (static_cast<int64_t>(last) - first + p - 1) / p;
  const std::string path = DecimateFilePath(c);
  SetWaitCursor(true);
  // The total passed here is the number of data lines, which matches the written count passed in
  // the loop.
  SetStatusMsg(paths::Format("Decimating %s", path.c_str()), 1, static_cast<int>(lines), 0, nullptr);

  exportfile::ReplacingFile file;
  if (!file.Open(path)) {
    SetWaitCursor(false);
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
    if (why)
      *why = paths::WithReason("Decimation Cancelled - problem opening file", path, file.Reason());
    return -1;
  }
  DecWriter out(file);
  out.Line("datafile=%s", GetFileName().c_str());
  out.Line("date=%d", GetStartDate());
  out.Line("datafile start=%d.%d", GetStartTime(), GetStartMsec());
  out.Line("datafile digirate=%f", static_cast<double>(t));
  out.Line("datafile time=%f", static_cast<double>(static_cast<float>(s) * t));
  out.Line("decimate interval (sec)=%f", static_cast<double>(t * static_cast<float>(p)));
  out.Line("decimate range (X1 X2)= %f %f", x1, x2);

  // About kProgressSteps updates in all. The minimum of 1 keeps the modulo below from dividing by
  // zero when there are fewer lines than steps.
  const int64_t step = std::max<int64_t>(1, lines / kProgressSteps);
  int64_t written = 0;
  bool ok = true;
  for (int64_t j = first; j < last && ok; j += p, ++written) {
    if (written % step == 0) SetStatusMsg(nullptr, 1, 0, static_cast<int>(written), nullptr);
    // Sample number times the 32-bit seconds per sample, formed in double: the
    // same sample has the same time here as in its spike file.
    const double time = static_cast<double>(j) * static_cast<double>(t);
    const int16_t v = samples[j];
    if (isFloat == 1)
      out.Line("%f %f", time, static_cast<double>(static_cast<float>(v) / 3000.0f));
    else
      out.Line("%f %d", time, static_cast<int>(v));
    ok = !file.Failed();  // a full disk ends the loop at the next flush
  }
  // The remaining buffered text must be written before Commit. A failure in the loop, the final
  // flush or the commit discards the file.
  ok = out.Flush() && file.Commit();
  if (!ok) file.Discard();
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);
  if (!ok) {
    if (why)
      *why = paths::WithReason(
          paths::Format("Decimation Cancelled - problem writing %s", path.c_str()), path,
          file.Reason());
    return -1;
  }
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

int doDecimate(DecimateChoice& choice, int allFiles, const std::function<int(const std::string&)>& open) {
  // A refused choice has already been adjusted in place, for the panel to show.
  if (!CheckDecimateChoice(choice)) return -1;
  SetIniDecimateChan(choice.channel);
  SetIniDecimateInt(static_cast<float>(choice.interval));
  // The settings are saved before any decimation, so they are kept even when the decimation fails.
  WriteIniFile(0);
  const int c = choice.channel;
  const int p = choice.samplesPerInterval;
  if (allFiles == 0) {
    std::string why;
    if (DecimateFile(c, p, choice.useRange, &why) == 1) {
      SetStatusMsg(paths::SavedFilesText({DecimateFilePath(c)}), 0, 0, 0, nullptr);
      return 1;
    }
    // An empty why means DecimateFile refused its arguments.
    MessagePopup("Error", why.empty() ? "Decimation Cancelled - problem opening file" : why);
    return -1;
  }
  // Mode 1 opens the log, mode 2 appends a line and mode 0 writes the log out. One failure to open
  // stops the whole batch.
  if (LogFile(1, "") != 1) {
    MessagePopup("Error", paths::WithReason(paths::Format("Can't open log file %s",
                                                          LogFilePath().c_str()),
                                            LogFilePath(), LogFileReason()));
    return -1;
  }
  LogFile(2, "Decimation:");
  std::vector<std::string> written;
  for (int i = 0; i < GetNumAutoFiles(); ++i) {
    SetIndexAutoFiles(i);
    const std::string path = GetAutoFilename(i);
    if (Open(open, path) != 1) {
      LogFile(2, paths::Format("** %s not found! --> skipped **", path.c_str()));
    } else if (DecimateFile(c, p, choice.useRange) != 1) {
      LogFile(2, paths::Format("** %s ERROR! --> skipped", path.c_str()));
    } else {
      // The path is computed after the open, so it uses the newly loaded recording's name.
      written.push_back(DecimateFilePath(c));
      LogFile(2, paths::Format("%s decimated --> %s.%s.dec", path.c_str(), path.c_str(),
                               paths::SanitizeNamePart(GetChanName(c)).c_str()));
    }
  }
  if (LogFile(0, "") != 1) {
    MessagePopup("Error", paths::WithReason(paths::Format("Can't write log file %s",
                                                          LogFilePath().c_str()),
                                            LogFilePath(), LogFileReason()));
    return -1;
  }
  // Only the files that were actually written are listed, so skipped recordings do not appear.
  SetStatusMsg(paths::SavedFilesText(written) + ", log in " + LogFilePath(), 0, 0, 0, nullptr);
  return 1;
}
