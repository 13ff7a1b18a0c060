// Opening each dialog offscreen, from the command to the dialog shown and
// painted, on a 10 s four-nerve recording: the first opening (which builds the
// dialog) and later ones. Target: at most 50 ms.
#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/runtime.h"
#include "platform/scripted_runtime.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "app/main_window.h"
#include "extract/extraction_dialog.h"
#include "extract/filter_dialog.h"
#include "session/options_dialogs_qt.h"
#include "settings/settings.h"
#include "tools/synth_abf.h"

namespace {

using Clock = std::chrono::steady_clock;

// Command to painted dialog, in ms; the dialog is closed again afterwards.
double Open(const std::function<void()>& command, const std::function<QDialog*()>& dialog) {
  // The time covers the command, a repaint and one pass of queued events, so it ends once the
  // dialog is painted; -1 marks a dialog that is missing or not shown.
  const auto t0 = Clock::now();
  command();
  QDialog* d = dialog();
  if (!d || !d->isVisible()) return -1;
  d->repaint();
  QApplication::processEvents();
  const auto t1 = Clock::now();
  // Hiding the dialog before the next call means each opening starts from a closed dialog.
  d->hide();
  QApplication::processEvents();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void Report(const char* name, const std::function<void()>& command, const std::function<QDialog*()>& dialog) {
  // The first opening is reported on its own; the 20 later ones are sorted so that the middle
  // entry is the median and the last is the worst.
  const double first = Open(command, dialog);
  std::vector<double> later;
  for (int i = 0; i < 20; ++i) later.push_back(Open(command, dialog));
  std::sort(later.begin(), later.end());
  std::printf("%-22s first %6.2f ms   later: median %6.2f ms, worst %6.2f ms\n", name, first,
              later[later.size() / 2], later.back());
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen unless the environment already names a platform, so the bench runs without a
  // display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const auto dir = std::filesystem::temp_directory_path() / "tarv_dialogs_bench";
  std::filesystem::create_directories(dir);
  // The run works inside its own temporary directory, which is removed at the end.
  std::filesystem::current_path(dir);
  rt::ScriptedRuntime& runtime = rt::InstallScripted();
  InitModules();
  SetIniFile((dir / "Kelvoro.ini").string(), 0);

  synth::PatternConfig cfg;
  cfg.duration_s = 10.0;
  const std::string path = (dir / "bench.abf").string();
  if (!synth::WriteSyntheticAbf(path, cfg)) return 1;

  gui::MainWindow window;
  DisplayNormal();
  // The path is queued in the scripted runtime before the open command runs.
  runtime.QueueFile(path);
  window.OpenAbfCommand();
  window.Refresh();
  QApplication::processEvents();

  Report("about", [&] { window.AboutCommand(); }, GetAboutDlg);
  Report("analysis options", [&] { window.AnalysisOptionsCommand(); }, GetAnylOptDlg);
  Report("extraction options", [&] { window.ExtractionOptionsCommand(); }, GetExtOptDlg);
  Report("graph options", [&] { doGraphOpt(1, &window); }, GetGraphOptDlg);
  ThreshCountCommit(1);
  SetCursorPos(GetMainPanel(), GetGraph(GetActiveGraph()), 1, 800);
  Report("extraction", [&] { window.ExtractionCommand(); }, GetExtDlg);

  // The first two graphs each get one threshold (1000 and 600) and one region, so
  // ExtractAllCommand produces spike channels for the filter dialog to list.
  for (int k = 0; k < 2; ++k) {
    SetActiveRawGraph(k);
    ThreshCountCommit(1);
    SetCursorPos(GetMainPanel(), GetGraph(k), 1, k == 0 ? 1000 : 600);
    ClearThreshs(k);
    ClearRegions(k);
    AddThresh(k, k == 0 ? 1000 : 600);
    AddRegion(k, 1);
  }
  window.ExtractAllCommand();
  std::printf("(%d spike channels for the filter dialog)\n", GetNumSpkChannels());
  Report("filter", [&] { window.FilterCommand(); }, GetFilterDlg);
  Report("phase analysis options", [&] { window.PhaseCommand(); }, GetAnylOptDlg);
  // Resources are freed and the working directory is left before the directory is removed.
  FreeResources();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return 0;
}
