// Drives the program through a session without anyone at the keyboard and
// saves a screenshot of each step: the user guide's pictures, and a check of
// the whole path (open, extract all, hand corrections and undo, recovery of
// the corrections after a restart, save, print, phase analysis, help, step
// to the next recording). Popups are answered as a user pressing Enter would;
// their texts are printed. The printout goes to a PDF file.
//
//   tarv-screenshots OUTDIR PROGRAMDIR RECORDING
//
// Run it in the folder of RECORDING's settings file; PROGRAMDIR is where the
// program and its guide folder are. Every line of output names what it did.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/save_mode.h"
#include "platform/runtime.h"
#include "app/help_window.h"
#include "app/runtime_qt.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/detection_preview.h"
#include "display/display.h"
#include "app/main_window.h"
#include "session/editing.h"
#include "session/journal.h"
#include "session/panel_commands.h"
#include "export/save_options_dialog.h"
#include "files/abf_file.h"
#include "phase/results_panel.h"

namespace {

// The Qt run-time with its popups answered at once.
class ShotRuntime : public rt::QtRuntime {
 public:
  void MessagePopup(const std::string& title, const std::string& text) override {
    std::printf("message  %s: %s\n", title.c_str(), Flat(text).c_str());
  }
  int ConfirmPopup(const std::string& title, const std::string& text) override {
    std::printf("confirm  %s: %s -> yes\n", title.c_str(), Flat(text).c_str());
    return 1;
  }
  int GenericMessagePopup(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, int enterButton,
                          int escapeButton) override {
    // The recovery offer is shown as the program shows it, for its picture.
    if (title == "Recover Hand Corrections")
      return rt::QtRuntime::GenericMessagePopup(title, text, buttons, enterButton, escapeButton);
    std::printf("question %s: %s -> %s\n", title.c_str(), Flat(text).c_str(),
                enterButton >= 1 && enterButton <= static_cast<int>(buttons.size())
                    ? buttons[static_cast<size_t>(enterButton - 1)].c_str()
                    : "?");
    return enterButton;
  }
  int PromptPopup(const std::string& title, const std::string&, std::string&, int) override {
    std::printf("prompt   %s -> cancelled\n", title.c_str());
    return 0;
  }
  int FileSelectPopup(const rt::FileSelectRequest& r, std::string&) override {
    std::printf("file     %s -> cancelled\n", r.title.c_str());
    return rt::kNoFileSelected;
  }
  // The auto files: the session's two recordings.
  int MultiFileSelectPopup(const rt::FileSelectRequest& r, std::vector<std::string>& paths) override {
    paths = {std::filesystem::absolute("demo1.abf").string(),
             std::filesystem::absolute("demo2.abf").string()};
    std::printf("files    %s -> demo1.abf demo2.abf\n", r.title.c_str());
    return static_cast<int>(paths.size());
  }

 private:
  static std::string Flat(std::string s) {
    for (char& c : s)
      if (c == '\n') c = ' ';
    return s;
  }
};

void Settle() {
  for (int i = 0; i < 30; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

std::string outDir;

void Shot(QWidget* w, const std::string& name) {
  Settle();
  const std::string path = outDir + "/" + name;
  std::printf("%s %s\n", w && w->grab().save(QString::fromStdString(path)) ? "saved   " : "FAILED  ",
              path.c_str());
}

// Runs action; every modal dialog that opens meanwhile is photographed as
// the next of names (then as the last name with -2, -3, ...) and closed by
// its default button, or by its "OK"/"Close" button.
void WithModals(const std::vector<std::string>& names, const std::function<void()>& action) {
  int seen = 0;
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || d->property("photographed").toBool()) return;
    d->setProperty("photographed", true);
    ++seen;
    const size_t k = static_cast<size_t>(seen) - 1;
    const std::string& last = names.back();
    Shot(d, k < names.size() ? names[k]
                             : last.substr(0, last.size() - 4) + "-" +
                                   std::to_string(seen - static_cast<int>(names.size()) + 1) + ".png");
    QPushButton* press = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->isDefault()) press = b;
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (!press && (b->text() == "OK" || b->text() == "Close")) press = b;
    // Pressed once this call has returned: a button that opens the next modal
    // dialog runs its event loop there, and a timer never fires inside its
    // own call.
    if (press) {
      std::printf("pressed  %s\n", press->text().toStdString().c_str());
      QTimer::singleShot(0, press, &QPushButton::click);
    } else {
      QTimer::singleShot(0, d, &QDialog::reject);
    }
  });
  timer.start();
  action();
  Settle();
}

// The live detection preview on the lvn channel (graph 0) in a 3-second
// window: its stored threshold, the threshold dragged lower, and a second
// threshold with region 2 asked for in the extraction dialog. Everything is
// as it was afterwards.
void LivePreviewShots(gui::MainWindow& window) {
  std::printf("step     live detection preview\n");
  const int panel = GetMainPanel();
  const int lvn = GetRawGraph(0);
  const float range = GetXRange();
  const double stored = GetCursorPos(panel, lvn, 1);
  // The threshold count control forgets stored thresholds as it changes.
  std::vector<int> thresholds;
  for (int i = 0; i < GetNumThresh(0); ++i) thresholds.push_back(GetThresh(0, i));
  ChooseXRange(3.0f);
  SetXPos(20000);
  DrawAllGraphs();
  window.Refresh();
  Shot(&window, "live-preview-raw.png");

  SetCursorPos(panel, lvn, 1, 450);
  Shot(&window, "live-preview-drag.png");
  SetCursorPos(panel, lvn, 1, stored);

  ThreshCountCommit(2);
  SetCursorPos(panel, lvn, 2, 450);
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || d->property("photographed").toBool()) return;
    d->setProperty("photographed", true);
    if (auto* region2 = d->findChild<QSpinBox*>("region2")) region2->setValue(2);
    Shot(&window, "live-preview-dialog.png");
    Shot(d, "live-preview-dialog-values.png");
    QTimer::singleShot(0, d, &QDialog::reject);
  });
  timer.start();
  window.Action("actionExtraction")->trigger();
  Settle();
  timer.stop();
  ThreshCountCommit(1);
  ClearThreshs(0);
  for (int t : thresholds) AddThresh(0, t);
  ChooseXRange(range);
  DrawAllGraphs();
  window.Refresh();
  Settle();
}

// The window with one of its menus open, as one picture.
void MenuShot(gui::MainWindow& window, const QString& title, const std::string& name) {
  QAction* item = nullptr;
  for (QAction* a : window.menuBar()->actions())
    if (a->text() == title) item = a;
  if (!item || !item->menu()) {
    std::printf("FAILED   no menu %s\n", title.toStdString().c_str());
    return;
  }
  window.menuBar()->setActiveAction(item);
  Settle();
  QImage image = window.grab().toImage();
  QPainter painter(&image);
  painter.drawPixmap(item->menu()->pos() - window.mapToGlobal(QPoint(0, 0)), item->menu()->grab());
  painter.end();
  item->menu()->hide();
  const std::string path = outDir + "/" + name;
  std::printf("%s %s\n", image.save(QString::fromStdString(path)) ? "saved   " : "FAILED  ", path.c_str());
}

// A click at the left edge of a graph lands on `sample` once the window starts there.
int At(int sample) {
  SetXPos(sample);
  return kGraphLeft;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc != 4) {
    std::fprintf(stderr, "usage: tarv-screenshots OUTDIR PROGRAMDIR RECORDING\n");
    return 2;
  }
  outDir = argv[1];
  std::filesystem::create_directories(outDir);
  auto owned = std::make_unique<ShotRuntime>();
  ShotRuntime* runtime = owned.get();
  rt::Install(std::move(owned));
  rt::SetProjectDir(argv[2]);
  runtime->SetPrintToFile(outDir + "/print-all-extractions.pdf");

  InitModules();
  InstallPhaseResultsPanel();
  InstallSaveOptsDialog();
  journal::InstallJournal();
  int rc = 0;
  {
    gui::MainWindow window;
    DisplayNormal();
    window.Refresh();
    Settle();

    std::printf("step     open %s\n", argv[3]);
    if (OpenRecordingFromCommandLine(argv[3]) != 1) rc = 1;
    Shot(&window, "main-raw.png");
    LivePreviewShots(window);

    std::printf("step     Analysis > Extract All\n");
    window.Action("actionExtractAll")->trigger();
    Shot(&window, "main-all-extractions.png");
    std::printf("         %d spike channels\n", GetNumSpkChannels());

    std::printf("step     hand corrections on the first spike channel, then Edit > Undo\n");
    if (const int32_t* spikes = GetChanSpkPtr(GetGraphChan(0)); spikes && GetChanNumSpikes(GetGraphChan(0)) > 20) {
      const int from = spikes[10] - 1, to = spikes[14] + 1, gap = (spikes[19] + spikes[20]) / 2;
      DeleteSpike(0, At(from));
      DeleteSpike(0, At(to));
      SetActiveExtGraph(0);
      AddSpike(GetGraphChan(0), At(gap));
      SetXPos(0);
      DrawAllGraphs();
    }
    window.Action("actionUndo")->trigger();
    std::printf("         %s, %s\n", UndoMenuText().c_str(), RedoMenuText().c_str());
    MenuShot(window, "&Edit", "edit-menu.png");

    std::printf("step     the program ends without a save; the recording opened again\n");
    WithModals({"recover-dialog.png"}, [&] {
      if (OpenRecordingFromCommandLine(argv[3]) != 1) rc = 1;
    });
    window.Action("actionAllExtView")->trigger();
    std::printf("         %s after the recovery\n", UndoMenuText().c_str());
    Shot(&window, "main-recovered.png");

    std::printf("step     View > Raw, then Single-Channel Extraction\n");
    window.Action("actionRawView")->trigger();
    window.Action("actionSingleExtView")->trigger();
    Shot(&window, "main-single-extraction.png");
    window.Action("actionAllExtView")->trigger();

    std::printf("step     File > Save Spikes and Bursts (ask first)\n");
    SetSaveAsk(1);
    WithModals({"save-options.png"}, [&] { window.Action("actionSave")->trigger(); });

    std::printf("step     File > Print\n");
    window.Action("actionPrint")->trigger();
    Settle();

    std::printf("step     Analysis > Phase Analysis\n");
    WithModals({"analysis-options.png", "phase-results.png"},
               [&] { window.Action("actionPhaseAnalysis")->trigger(); });

    std::printf("step     Help > Contents\n");
    window.Action("actionHelp")->trigger();
    if (rt::HelpWindow* help = rt::HelpWindow::Existing()) {
      Shot(help, "help-window.png");
      help->Browser()->setSource(QUrl("phase-analysis.html"));
      Shot(help, "help-phase-page.png");
      help->close();
    } else {
      rc = 1;
      std::printf("FAILED   no help window\n");
    }

    std::printf("step     Tools > Series Table (the two recordings as auto files)\n");
    SelectAutoFiles();
    WithModals({"series-table.png"}, [&] { window.Action("actionSeriesTable")->trigger(); });

    std::printf("step     >> (next recording)\n");
    if (auto* next = window.findChild<QPushButton*>("nextFileButton")) next->click();
    Shot(&window, "main-after-step.png");
    std::printf("         now %s\n", GetMainPanelState().title.c_str());

  }
  rt::Install(nullptr);
  return rc;
}
