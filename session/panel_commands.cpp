#include "session/panel_commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "channels/loaded.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "display/display.h"
#include "controls/time_bar.h"
#include "files/abf_file.h"
#include "files/formats.h"
#include "session/leaving.h"
#include "session/open_recording.h"
#include "settings/settings.h"

namespace {

struct StepState {
  std::string dir;
  std::string extension;
  // A recording a step could not open, and the one that stayed loaded: the
  // next step goes on from the failed one, so a broken file is stepped over
  // rather than tried again.
  std::string failed;
  std::string keptAt;
};

StepState& Step() {
  static StepState state;
  return state;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (tail.size() > s.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (Lower(s[s.size() - tail.size() + i]) != Lower(tail[i])) return false;
  return true;
}

// Where the buttons step from: the recording loaded, or the one the last
// step failed to open while it stays loaded.
std::string StepPosition() {
  const StepState& s = Step();
  return !s.failed.empty() && s.keptAt == GetFileName() ? s.failed : GetFileName();
}

// Takes Dir and Extension from the step position; false when there is
// no recording name.
bool TakeCurrent(std::string& current) {
  const std::string path = StepPosition();
  StepState& s = Step();
  s.extension = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  s.dir = paths::DirName(path);
  current = paths::FileName(path);
  return !current.empty();
}

// The loaded file in a listing: on Windows, where names are the same in any
// letter case, also when it was opened by a name in another case.
std::vector<std::string>::const_iterator FindName(const std::vector<std::string>& names,
                                                  const std::string& name) {
  return std::find_if(names.begin(), names.end(),
                      [&](const std::string& listed) { return paths::SameFileName(listed, name); });
}

// A step that loads nothing says why on the status line.
void StepStatus(const std::string& text) { SetStatusMsg(text, 0, 0, 0, nullptr); }

int StepRecording(bool next) {
  std::string name;
  const int found = next ? OpenNext(name) : OpenPrev(name);
  const std::string current = paths::FileName(StepPosition());
  const std::string where = Step().dir.empty() ? std::string(".") : Step().dir;
  if (current.empty()) {
    StepStatus("No recording is open: the step buttons go through the folder of the one open");
    return 0;
  }
  const RecordingFormat* format = FindStepFormat(Step().extension);
  // Without a loader the data loaded stays, and so does its file name: the
  // files saved from it are named after it.
  if (!format) {
    StepStatus(paths::Format("No recordings of a known kind (ABF, SCP) to step to: %s is neither",
                             current.c_str()));
    return 0;
  }
  if (found != 0) {
    const std::vector<std::string> names = ListRecordings(Step().dir, Step().extension);
    const bool listed = FindName(names, current) != names.end();
    StepStatus(listed ? paths::Format("%s is the last recording in %s", current.c_str(), where.c_str())
                      : paths::Format("%s is no longer in %s", current.c_str(), where.c_str()));
    return 0;
  }
  // The first recording of the folder: loading it again would only throw
  // away what was done with it.
  if (!next && name == current) {
    StepStatus(paths::Format("%s is the first recording in %s", current.c_str(), where.c_str()));
    return 0;
  }
  const std::string path = paths::Join(Step().dir, name);
  if (!OfferSaveBeforeLeaving()) return 0;
  const int result = OpenRecording(path, {format, true});
  Step().failed = result == 0 ? path : std::string();
  Step().keptAt = result == 0 ? GetFileName() : std::string();
  return result;
}

}  // namespace

// ---- print --------------------------------------------------------------------

int PrintAllExt() {
  if (GetDisplayMode() != 1 || GetDisplayExtAllMode() != 1) {
    SetStatusMsg("Nothing printed: Print prints the All Extractions view (View menu)", 0, 0, 0,
                 nullptr);
    return 0;
  }
  rt::PrintSetup setup;  // fixed: landscape, 10 mm margins, fit to page
  if (!HasPrinter()) {
    setup.pdfFile = AskPrintPdfFile(GetIniSavePath(), paths::FileName(GetFileName()) + ".pdf");
    if (setup.pdfFile.empty()) return 0;
  }
  DrawAllGraphs();
  // The image is taken from the screen: let the window paint the graphs first.
  ProcessDrawEvents();
  const int result = PrintPanel(GetMainPanel(), setup);
  if (result == rt::kPrinted && !setup.pdfFile.empty()) {
    SetStatusMsg("Printed to " + setup.pdfFile, 0, 0, 0, nullptr);
  } else if (result == rt::kPrinted) {
    MessagePopup("Notice",
                 "A screen image has been sent to the printer.\nIf the screen does not refresh "
                 "properly,\nClick the 'Return' button after closing this message.\n");
  } else if (result == rt::kNoPrinter) {
    MessagePopup("Error", "No printer is available; nothing was printed.");
  } else {
    MessagePopup("Error", "Printing failed; nothing was printed.");
  }
  DrawAllGraphs();
  controls::TimeBar_ForceRedraw(GetMainPanel(), GetTimeBar());
  return result;
}

// ---- help -----------------------------------------------------------------------

int HelpCommand() { return ShowHelpPage(kGuideContents); }

// ---- step buttons -------------------------------------------------------------------

bool NaturalNameLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t i0 = i, j0 = j;
      while (i0 < a.size() && a[i0] == '0') ++i0;
      while (j0 < b.size() && b[j0] == '0') ++j0;
      size_t i1 = i0, j1 = j0;
      while (i1 < a.size() && IsDigit(a[i1])) ++i1;
      while (j1 < b.size() && IsDigit(b[j1])) ++j1;
      // More significant digits is the larger number; equal lengths compare digit by digit.
      if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0;
      int c = a.compare(i0, i1 - i0, b, j0, j1 - j0);
      if (c != 0) return c < 0;
      i = i1;
      j = j1;
      continue;
    }
    const char ca = Lower(a[i]), cb = Lower(b[j]);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;
}

std::vector<std::string> ListRecordings(const std::string& dir, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
  for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden
    if (!EndsWithNoCase(name, "." + extension)) continue;
    names.push_back(name);
  }
  // A directory listing has no order of its own; show the file manager's.
  std::sort(names.begin(), names.end(), NaturalNameLess);
  return names;
}

int OpenNext(std::string& name) {
  std::string current;
  if (!TakeCurrent(current)) return -1;
  const std::vector<std::string> names = ListRecordings(Step().dir, Step().extension);
  auto it = FindName(names, current);
  if (it == names.end() || it + 1 == names.end()) return -1;
  name = *(it + 1);
  return 0;
}

int OpenPrev(std::string& name) {
  std::string current;
  if (!TakeCurrent(current)) return -1;
  const std::vector<std::string> names = ListRecordings(Step().dir, Step().extension);
  auto it = FindName(names, current);
  if (it == names.end()) return -1;
  name = it == names.begin() ? *it : *(it - 1);
  return 0;
}

std::string GetStepDir() { return Step().dir; }
std::string GetStepExtension() { return Step().extension; }

int autonextCB() { return StepRecording(true); }
int autoprevCB() { return StepRecording(false); }

// ---- command line -----------------------------------------------------------------------

int OpenRecordingFromCommandLine(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  const std::string name = full.lexically_normal().string();
  if (!std::filesystem::is_regular_file(full, ec)) {
    MessagePopup("Error", paths::Format("Cannot open \"%s\": there is no such file.", name.c_str()));
    return -1;
  }
  // The format by the file's first bytes, else its extension.
  return OpenRecording(name) == 1 ? 1 : -1;
}
