/*
 * Builds the menu bar and carries out the menu commands, most by handing them to the session,
 * display, file and analysis modules. AddCommand registers each item under its object name, which
 * Action looks up, and wires its trigger through RunCommand, so a command arriving during a load
 * is refused. Items given a menu group are also indexed by (group, item), so the display's menu
 * state can dim or check them. The file also routes F1 to a guide page, turns a window close into
 * the exit command, and maps Escape and Enter to unzoom, leave and zoom.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <functional>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "app/help_window.h"
#include "platform/paths.h"
#include "channels/channels.h"
#include "controls/lvn_viewer_window.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "app/main_window_internal.h"
#include "session/leaving.h"
#include "session/open_recording.h"
#include "session/panel_commands.h"
#include "export/save_options.h"
#include "export/export_panels.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/scp_file.h"
#include "files/spike_import.h"
#include "session/spike_file_import.h"
#include "files/text_file.h"
#include "phase/concatenate.h"
#include "phase/phase.h"
#include "phase/series_table_dialog.h"
#include "session/options_dialogs_qt.h"
#include "settings/settings.h"

namespace gui {

// Registers an item under its object name, replacing any earlier item of that name, and records in
// implemented_ whether it was given a command; an item without one is added but its trigger runs
// nothing.
QAction* MainWindow::AddCommand(QMenu* menu, const char* name, const QString& text,
                                void (MainWindow::*command)(), int group, int item) {
  QAction* a = menu->addAction(text);
  a->setObjectName(name);
  actions_[name] = a;
  implemented_[a] = command != nullptr;
  // A command that reaches the window during a load (a shortcut, a queued
  // call) is refused: it could free or read the arrays being filled.
  if (command)
    connect(a, &QAction::triggered, this, [this, command] { RunCommand([this, command] { (this->*command)(); }); });
  // Keyed by (group, item): Extract All, for instance, is stored at (32, 1), where the display's
  // menu state finds it.
  if (group >= 0) groupActions_[{group, item}] = a;
  // The view items take a check mark, which the display sets to show the current view.
  if (group == kViewGroup) a->setCheckable(true);
  // Only the three groups' items are ever dimmed, by the display's menu state.
  if (group < 0) a->setEnabled(true);
  return a;
}

// The menus appear on the bar in the order built: File, Edit, Options, View, Analysis, Tools,
// Help. The tools group spans two menus: items 0 to 3 are in Analysis and items 4 to 6 are in
// Tools.
void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  AddCommand(file, "actionOpenABF", "Open &ABF...", &MainWindow::OpenAbfCommand)
      ->setShortcut(QKeySequence::Open);
  AddCommand(file, "actionOpenSCP", "Open S&CP...", &MainWindow::OpenScpCommand);
  AddCommand(file, "actionOpenText", "Open &Text...", &MainWindow::OpenTextCommand);
  AddCommand(file, "actionLoadSpikes", "Load Spike &Files...", &MainWindow::LoadSpikeFilesCommand);
  file->addSeparator();
  AddCommand(file, "actionSave", "&Save Spikes and Bursts", &MainWindow::SaveSpikesCommand,
             kSaveGroup, 0)
      ->setShortcut(QKeySequence::Save);
  AddCommand(file, "actionPrint", "&Print...", &MainWindow::PrintCommand)
      ->setShortcut(QKeySequence::Print);
  file->addSeparator();
  AddCommand(file, "actionExit", "E&xit", &MainWindow::ExitCommand);

  BuildEditMenu();

  QMenu* options = menuBar()->addMenu("&Options");
  AddCommand(options, "actionExtractionOptions", "&Extraction Options...",
             &MainWindow::ExtractionOptionsCommand);
  AddCommand(options, "actionAnalysisOptions", "&Analysis Options...",
             &MainWindow::AnalysisOptionsCommand);
  AddCommand(options, "actionRawDir", "Change &Raw Directory...", &MainWindow::RawDirCommand);
  AddCommand(options, "actionSaveDir", "Change Sa&ve Directory...", &MainWindow::SaveDirCommand);
  AddCommand(options, "actionSaveOptions", "Save &Options...", &MainWindow::SaveOptionsCommand);
  options->addSeparator();
  AddCommand(options, "actionLoadSettings", "&Load Settings...", &MainWindow::LoadSettingsCommand);
  AddCommand(options, "actionSaveSettings", "&Save Settings", &MainWindow::SaveSettingsCommand);

  QMenu* view = menuBar()->addMenu("&View");
  AddCommand(view, "actionRawView", "&Raw View", &MainWindow::RawViewCommand, kViewGroup, 0);
  AddCommand(view, "actionSingleExtView", "&Single-Channel Extraction View",
             &MainWindow::SingleExtViewCommand, kViewGroup, 1);
  AddCommand(view, "actionAllExtView", "&All Extractions View", &MainWindow::AllExtViewCommand,
             kViewGroup, 2);
  view->addSeparator();
  AddCommand(view, "actionSubtractedLvn", "Subtracted &lvn...", &MainWindow::SubtractedLvnCommand);
  view->addSeparator();
  AddCommand(view, "actionZoom", "&Zoom", &MainWindow::ZoomCommand);
  AddCommand(view, "actionUnzoom", "&Unzoom", &MainWindow::UnzoomCommand);
  view->addSeparator();
  SetUpDetectionPreview(AddCommand(view, "actionLivePreview", "Live &Detection Preview",
                                   &MainWindow::LiveDetectionPreviewCommand));

  QMenu* analysis = menuBar()->addMenu("&Analysis");
  AddCommand(analysis, "actionExtraction", "&Extraction...", &MainWindow::ExtractionCommand,
             kToolsGroup, 0);
  AddCommand(analysis, "actionExtractAll", "Extract &All", &MainWindow::ExtractAllCommand,
             kToolsGroup, 1);
  AddCommand(analysis, "actionFilter", "&Filter...", &MainWindow::FilterCommand, kToolsGroup, 2);
  AddCommand(analysis, "actionPhaseAnalysis", "&Phase Analysis...",
             &MainWindow::PhaseCommand, kToolsGroup, 3);
  // Frequency Analysis gets no menu group, so unlike Phase Analysis it is not in groupActions_ and
  // the display cannot dim it. The command itself refuses to run outside the all-extractions view.
  AddCommand(analysis, "actionFrequencyAnalysis", "F&requency Analysis...",
             &MainWindow::FrequencyCommand);

  QMenu* tools = menuBar()->addMenu("&Tools");
  AddCommand(tools, "actionExport", "&Export Channels...", &MainWindow::ExportCommand,
             kToolsGroup, 4);
  AddCommand(tools, "actionDecimate", "&Decimate...", &MainWindow::DecimateCommand, kToolsGroup,
             5);
  AddCommand(tools, "actionZip", "&Zip Batch...", &MainWindow::ZipCommand, kToolsGroup, 6);
  tools->addSeparator();
  AddCommand(tools, "actionConcatenate", "&Concatenate Results...",
             &MainWindow::ConcatenateCommand);
  AddCommand(tools, "actionVersionCorrection", "&Version Correction...",
             &MainWindow::VersionCorrectionCommand);
  AddCommand(tools, "actionSeriesTable", "&Series Table...", &MainWindow::SeriesTableCommand);

  QMenu* help = menuBar()->addMenu("&Help");
  AddCommand(help, "actionHelp", "&Contents", &MainWindow::HelpContentsCommand)
      ->setShortcut(QKeySequence::HelpContents);
  AddCommand(help, "actionAbout", "&About...", &MainWindow::AboutCommand);
}

// ---- menu commands ----------------------------------------------------------------

void MainWindow::OpenAbfCommand() { OpenRecordingCommand(*FindFormatByName("ABF")); }
// Every open command hands the format found by its name to the same OpenRecordingCommand.
void MainWindow::OpenScpCommand() { OpenRecordingCommand(*FindFormatByName("SCP")); }
void MainWindow::OpenTextCommand() { OpenRecordingCommand(*FindFormatByName("Text")); }

void MainWindow::LoadSpikeFilesCommand() { SelectSpikeFiles(); }

// Stops when ExtractAll returns 0; any other result enters the all-extractions view.
void MainWindow::ExtractAllCommand() {
  // Kept as it was when the user would not give up hand corrections.
  if (ExtractAll() == 0) return;
  EnterExtAllMode();  // whatever else the run gave
}

// frequency is 0 for phase analysis and 1 for frequency analysis, as PhaseCommand and
// FrequencyCommand pass it. Both need display mode 1 with the all-extractions mode on; outside
// that, a popup names the analysis that was asked for.
void MainWindow::PhaseAnalysisCommand(int frequency) {
  if (GetDisplayMode() != 1 || GetDisplayExtAllMode() != 1) {
    // Said, not silently ignored: the command is there before anything is loaded.
    MessagePopup("Oops!", std::string(frequency ? "Frequency" : "Phase") +
                              " Analysis works on the extracted spike channels: open a recording "
                              "and run Extract All first.");
    return;
  }
  // Refused before its parameters are asked for.
  if (!CheckAnalysisRange()) return;
  // The choice is stored before the dialog opens, so its OK starts the analysis that was asked
  // for.
  SetFrequencyAnalysis(frequency);
  ShowAnylOptDlg(3, 1, this);  // its OK starts the analysis
}

void MainWindow::SaveSpikesCommand() { SaveCommand(); }
void MainWindow::SaveOptionsCommand() { ShowSaveOptsDlg(); }
void MainWindow::PrintCommand() { PrintAllExt(); }
void MainWindow::HelpContentsCommand() { HelpCommand(); }

namespace {

// The guide's page for a window: its own "helpPage" if it names one, the
// page on dialogs for the program's dialogs, else the contents.
std::string HelpPageFor(const QWidget* window) {
  const QVariant own = window->property("helpPage");
  if (own.isValid()) return own.toString().toStdString();
  // Message boxes, file dialogs and input dialogs are QDialogs too, so they are singled out first
  // and get the contents page. The program's other dialogs get dialogs.html.
  const bool standard = qobject_cast<const QMessageBox*>(window) ||
                        qobject_cast<const QFileDialog*>(window) ||
                        qobject_cast<const QInputDialog*>(window);
  if (qobject_cast<const QDialog*>(window) && !standard) return "dialogs.html";
  return kGuideContents;
}

}  // namespace

// Consumes only an F1 key press with no modifier; Shift+F1, Ctrl+F1 and an F1 inside a help window
// pass on. The main window always gets the contents page, and other windows get the page
// HelpPageFor picks. eventFilter calls this only after its load-time input dropping.
bool MainWindow::HelpKey(QObject* watched, QEvent* event) {
  // Windows with an F1 of their own (this one's menu, the phase panels) take
  // it as a shortcut before any key press is sent; an F1 that reaches this
  // window anyway (not the active one) is its menu's.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto* widget = qobject_cast<QWidget*>(watched);
    const QWidget* window = widget ? widget->window() : nullptr;
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && window &&
        !qobject_cast<const rt::HelpWindow*>(window)) {
      ShowHelpPage(window == this ? std::string(kGuideContents) : HelpPageFor(window));
      return true;
    }
  }
  return false;
}

void MainWindow::RawDirCommand() { ChangeRawDir(); }
void MainWindow::SaveDirCommand() { ChangeSaveDir(); }
void MainWindow::ConcatenateCommand() { ConcatenateFiles(); }
void MainWindow::VersionCorrectionCommand() { VersionCorrection(); }
void MainWindow::SeriesTableCommand() { ShowSeriesTable(this, BatchOpener(nullptr, true)); }
void MainWindow::ExportCommand() { ShowExport(this, BatchOpener(FindFormatByName("ABF"), false)); }
void MainWindow::DecimateCommand() {
  ShowDecimate(this, BatchOpener(FindFormatByName("ABF"), false));
}
void MainWindow::ZipCommand() { ShowPKZip(this); }

// The file dialog starts in the program directory on *.ini files. The chosen file becomes the
// settings file (SetIniFile with 0) and is read back at once.
void MainWindow::LoadSettingsCommand() {
  rt::FileSelectRequest request;
  request.directory = GetProgramDir();
  // The name alone, so the selection starts in the program directory.
  request.defaultName = paths::FileName(GetIniFile());
  request.fileTypes = "*.ini";
  request.title = "Load Ini File";
  std::string path;
  // Any result other than an existing file chosen, a cancel included, leaves the settings file as
  // it was.
  if (FileSelectPopup(request, path) != rt::kExistingFileSelected) return;
  SetIniFile(path, 0);
  ReloadIniFile();
}

void MainWindow::SaveSettingsCommand() {
  // The reload runs whether or not the write succeeded; the saved-file status appears only when
  // WriteIniFile returns 1.
  const int written = WriteIniFile(1);
  ReloadIniFile();
  // After the reload, whose own status texts would take the line.
  if (written == 1) SetStatusMsg(paths::SavedFilesText({GetIniFile()}), 0, 0, 0, nullptr);
}

// Declining in the save offer keeps the program running; otherwise resources are freed before the
// application quits.
void MainWindow::ExitCommand() {
  if (!OfferSaveBeforeLeaving()) return;
  FreeResources();
  QApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close during a load is ignored, so the window stays open until the user closes it again
  // after the load.
  if (LoadInProgress()) {
    event->ignore();
    return;
  }
  // Closing the window is the exit command.
  if (!OfferSaveBeforeLeaving()) {
    event->ignore();
    return;
  }
  FreeResources();
  event->accept();
  QApplication::quit();
}

// Leaves extraction mode only if it is in it. The immediate Refresh mirrors the new state now
// instead of waiting for the merged refresh.
void MainWindow::RawViewCommand() {
  if (GetDisplayMode() == 1) LeaveExtMode();
  Refresh();
}

void MainWindow::SingleExtViewCommand() {
  // Only raw view (mode 0) enters the single-channel extraction view; from the all-extractions
  // view this command only refreshes.
  if (GetDisplayMode() == 0) EnterExtMode(1);
  Refresh();
}

void MainWindow::AllExtViewCommand() {
  EnterExtAllMode();
  Refresh();
}

void MainWindow::SubtractedLvnCommand() { gui::SubtractedLvnCommand(this); }

// Used by the zoom command and the Enter key: true when the focused widget is one of the single
// controls or lies inside one, the scroll bar excepted.
bool MainWindow::FocusBlocksZoom() const {
  // Enter in a numeric or on a panel button belongs to that control.
  QWidget* f = QApplication::focusWidget();
  if (!f) return false;
  for (const auto& [id, w] : roleWidgets_)
    if (w != scroll_ && (w == f || w->isAncestorOf(f))) return true;  // the bar passes Enter on
  return false;
}

void MainWindow::ZoomCommand() {
  if (GetZoomState() == 0 && !FocusBlocksZoom()) ZoomGraph();
}

void MainWindow::UnzoomCommand() {
  if (GetZoomState() == 1) UnZoomGraph();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // The undo key goes through UndoKey first, so it follows the undo button's dimming.
  if (event->matches(QKeySequence::Undo)) {
    UndoKey();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      // Each press takes one step back: zoomed in an extraction view, a first Escape unzooms and a
      // second returns to raw view. In an unzoomed raw view it does nothing.
      if (GetZoomState() == 1)
        UnZoomGraph();
      else if (GetDisplayMode() == 1)
        LeaveExtMode();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter does not zoom in raw view with a single channel, nor when already zoomed, nor when
      // this window is not active or a control holds the focus.
      if (GetDisplayMode() == 0 && GetNumChannels() == 1) return;
      if (GetZoomState() == 1) return;
      if (isActiveWindow() && !FocusBlocksZoom()) ZoomGraph();
      return;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

}  // namespace gui
