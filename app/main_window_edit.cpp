// The Edit menu: undo and redo over the recording's undo stack, with the
// step named in each item.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "analysis/edit_history.h"
#include "app/main_window.h"
#include "session/editing.h"

namespace gui {

// Redo answers both Ctrl+Shift+Z and Ctrl+Y. The items are relabelled each time the menu opens and
// whenever the history observer reports a change, so the enabled state tracks the undo stack even
// while the menu stays closed; the last call sets them before any change.
void MainWindow::BuildEditMenu() {
  QMenu* edit = menuBar()->addMenu("&Edit");
  QAction* undo = AddCommand(edit, "actionUndo", "&Undo", &MainWindow::UndoCommand);
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = AddCommand(edit, "actionRedo", "&Redo", &MainWindow::RedoCommand);
  redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  connect(edit, &QMenu::aboutToShow, this, [this] { RefreshEditMenu(); });
  history::SetObserver([this] { RefreshEditMenu(); });
  RefreshEditMenu();
}

// The leading & makes the label's first letter the mnemonic, and each item is enabled only while
// its history has a step to take.
void MainWindow::RefreshEditMenu() {
  if (QAction* undo = Action("actionUndo")) {
    undo->setText("&" + QString::fromStdString(UndoMenuText()));
    undo->setEnabled(history::CanUndo());
  }
  if (QAction* redo = Action("actionRedo")) {
    redo->setText("&" + QString::fromStdString(RedoMenuText()));
    redo->setEnabled(history::CanRedo());
  }
}

void MainWindow::UndoCommand() { UndoAction(); }
void MainWindow::RedoCommand() { RedoAction(); }

}  // namespace gui
