#include "app/main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <functional>

#include "analysis/analysis.h"
#include "session/editing.h"
#include "channels/loaded.h"
#include "platform/paths.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "app/main_window_internal.h"
#include "session/panel_commands.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "phase/concatenate.h"
#include "phase/phase.h"
#include "session/options_dialogs_qt.h"
#include "settings/settings.h"

namespace gui {
namespace {

// Events by which the user acts on a window.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

// A click's position in panel pixels: the graph's left edge plus the column.
int PanelX(int control, const GraphEvent& e) {
  const graph::GraphModel* m = GetGraphModel(control);
  return (m ? m->Attrs().left : kGraphLeft) + e.x;
}

}  // namespace

// ---- main-panel callbacks -------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (droppingInput_ && IsUserInput(event->type())) {
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    return true;
  }
  if (!LoadInProgress()) {
    loadWindows_.clear();
  } else if (watched->isWidgetType()) {
    // Popups a load opens (an error, the sampling-rate question) are windows
    // of their own and take their input. Every other window's clicks and
    // keys are dropped, never kept for after the load: they were meant for
    // what the screen showed before it.
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && widget->isWindow() && widget != this)
      loadWindows_.emplace_back(widget);
    if (IsUserInput(event->type())) {
      const QWidget* window = widget->window();
      const bool ownPopup = std::any_of(loadWindows_.begin(), loadWindows_.end(),
                                        [window](const QPointer<QWidget>& w) { return w == window; });
      if (!ownPopup) {
        // An accepted override keeps a key from firing a shortcut (Ctrl+O).
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        return true;
      }
    }
  }
  if (HelpKey(watched, event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

int MainWindow::GraphCallback(int control, const GraphEvent& e) {
  const int c = GetIndex(1, control);
  if (c < 0) return 0;
  const int a = GetActiveGraph();
  const bool extView = GetDisplayMode() == 1;
  switch (e.kind) {
    case GraphEvent::Kind::CursorMoved:
      if (!extView) CheckCursorPositions(GetMainPanel(), control, static_cast<float>(GetYRange(a)));
      return 0;
    case GraphEvent::Kind::LeftClick:
      if (extView) {
        if (c != a && GetZoomState() == 0) {
          SetActiveExtGraph(c);
          SetEditRange(0, -1);
          SetEditRange(1, -1);
          SetActionFlag(-1);
          return 1;
        }
        if (GetEditMode() == 0) return 0;
        if (GetChanDataType(GetGraphChan(a)) == 1) {
          DeleteSpike(c, PanelX(control, e));
          SetIndex(c);
        }
        return 1;
      }
      if (GetNumChannels() > 1 && GetZoomState() == 0 && c != a) {
        SetActiveRawGraph(c);
        return 1;
      }
      return GetThreshLock() == 1 ? 1 : 0;
    case GraphEvent::Kind::DoubleClick:
      if (GetDisplayExtAllMode() == 1 && c != GetReferenceGraph()) SetReferenceGraph(c);
      return 1;
    case GraphEvent::Kind::RightClick:
      if (!extView || GetEditMode() == 0) return 0;
      if (GetChanDataType(GetGraphChan(a)) == 1) {
        SetEditRange(0, -1);
        SetEditRange(1, -1);
        AddSpike(GetGraphChan(a), PanelX(control, e));
        SetIndex(a);
      }
      return 1;
    case GraphEvent::Kind::KeyPress:
      return 0;  // the panel's keys
  }
  return 0;
}

void MainWindow::GraphButtonCallback(int button) {
  ProcessSystemEvents();
  const int index = GetIndex(2, button);
  if (index < 0) return;
  if (GetDisplayMode() == 1) {
    SetActiveExtGraph(index);
  } else if (GetNumChannels() > 1 && GetZoomState() == 0 && index != GetActiveGraph()) {
    SetActiveRawGraph(index);
  }
  doGraphOpt(index, this);
}

void MainWindow::YGainCallback(int control, double gain) {
  const int index = GetIndex(3, control);
  if (index < 0) return;
  SetControlValue(control, gain);
  const double y = std::pow(10.0, 5.3 - gain);
  SetYGain(gain, index);
  SetYRange(y, GetYOffset(index), index);
  ScheduleRefresh();
}

void MainWindow::XRangeCallback(double seconds) {
  SetControlValue(GetControlByRole(ControlRole::XRange), seconds);
  ChooseXRange(static_cast<float>(seconds));
  DrawAllGraphs();
}

void MainWindow::X1Callback(double seconds) {
  SetControlValue(GetControlByRole(ControlRole::X1), seconds);
  SetX1(seconds);
  DrawAllGraphs();
}

void MainWindow::X2Callback(double seconds) {
  SetControlValue(GetControlByRole(ControlRole::X2), seconds);
  SetX2(seconds);
  DrawAllGraphs();
}

void MainWindow::NextFileCallback() { RunCommand([] { autonextCB(); }); }
void MainWindow::PrevFileCallback() { RunCommand([] { autoprevCB(); }); }

void MainWindow::RunCommand(const std::function<void()>& command) {
  // A command that reaches the window during a load (a shortcut, a queued
  // call) is refused: it could free or read the arrays being filled.
  if (LoadInProgress()) return;
  const int loads = LoadsBegun();
  command();
  if (LoadsBegun() == loads) return;
  // Clicks and keys that came while the command loaded and showed a
  // recording were meant for the screen before it: they go, not run now.
  droppingInput_ = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  droppingInput_ = false;
}

void MainWindow::ThreshCountCallback(int count) { ThreshCountCommit(count); }

void MainWindow::ThreshLockCallback(bool locked) { SetThreshLock(locked ? 1 : 0); }

void MainWindow::EditCallback() {
  SetActionFlag(-1);
  SetEditMode(GetEditMode() == 0 ? 1 : 0);
  ScheduleRefresh();
}

}  // namespace gui
