// The main window's commands that open dialogs, and the undo button.
#include "session/editing.h"
#include "display/display.h"
#include "app/main_window.h"
#include "extract/extraction_dialog.h"
#include "extract/filter_dialog.h"
#include "session/options_dialogs_qt.h"

namespace gui {

// Raw view (display mode 0) opens the extraction dialog; any other mode opens the extraction
// options dialog instead, with 1 and 1 as its arguments.
void MainWindow::ExtractionCommand() {
  if (GetDisplayMode() == 0)
    ShowExtDlg(this);
  else
    ShowExtOptDlg(1, 1, this);
}

// This acts only in the all-extractions view; elsewhere the command does nothing and shows no
// message.
void MainWindow::FilterCommand() {
  if (GetDisplayMode() == 1 && GetDisplayExtAllMode() == 1) ShowFilterDlg(this);
}

void MainWindow::ExtractionOptionsCommand() { ShowExtOptDlg(2, -1, this); }
void MainWindow::AnalysisOptionsCommand() { ShowAnylOptDlg(2, -1, this); }
void MainWindow::AboutCommand() { ShowAboutDlg(this); }
void MainWindow::UndoCallback() { UndoAction(); }

// Ctrl+Z follows the panel's undo button: nothing happens when that control is missing, dimmed or
// hidden.
void MainWindow::UndoKey() {
  const PanelControl* undo = GetPanelControl(GetControlByRole(ControlRole::UndoButton));
  if (undo && !undo->dimmed && undo->visible) UndoCallback();
}

}  // namespace gui
