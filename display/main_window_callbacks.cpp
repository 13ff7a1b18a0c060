/*
 * Main-panel handlers for graph clicks, graph name buttons, the y-gain and x-range controls, file
 * stepping, the threshold lock and the edit toggle. Each maps a control to its graph index with
 * GetIndex, changes the display state, then redraws at once or schedules a refresh.
 * GraphCallback's result is the graph widget's onEvent answer: 1 marks the event as used, which
 * stops a left click from moving a cursor.
 */
#include "display/main_window.h"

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
#include "app/app_state.h"
#include "app/paths.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "display/main_window_internal.h"
#include "display/panel_commands.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "phase/concatenate.h"
#include "phase/phase.h"
#include "settings/settings.h"

namespace gui {

// ---- main-panel callbacks -------------------------------------------------------

int MainWindow::GraphCallback(int control, const GraphEvent& e) {
  const int c = GetIndex(1, control);
  // A control not found in the list gives a negative index, and the event is left unused.
  if (c < 0) return 0;
  const int a = GetActiveGraph();
  const bool extView = GetDisplayMode() == 1;
  switch (e.kind) {
    case GraphEvent::Kind::CursorMoved:
      // Only the raw view checks cursor positions, against the active graph's y range; the widget
      // ignores the answer to CursorMoved.
      if (!extView) CheckCursorPositions(GetMainPanel(), control, static_cast<float>(GetYRange(a)));
      return 0;
    case GraphEvent::Kind::LeftClick:
      if (extView) {
        // In the extracted view, when not zoomed, clicking another graph makes it active and
        // resets both edit ranges to -1, and the click moves no cursor.
        if (c != a && GetZoomState() == 0) {
          SetActiveExtGraph(c);
          SetEditRange(0, -1);
          SetEditRange(1, -1);
          // The editing module forgets its pending action here (SetActionFlag(-1)).
          return 1;
        }
        // With editing off, the click is left unused, so the cursor follows it.
        if (GetEditMode() == 0) return 0;
        // Deleting the spike under the click arrives with the editing module.
        return 1;
      }
      // With several channels and no zoom, clicking another raw graph makes it the active one.
      if (GetNumChannels() > 1 && GetZoomState() == 0 && c != a) {
        SetActiveRawGraph(c);
        return 1;
      }
      // A locked threshold turns the click into "used", so the threshold cursor stays where it is.
      return GetThreshLock() == 1 ? 1 : 0;
    case GraphEvent::Kind::DoubleClick:
      // The reference graph changes only in ext-all mode; the double click is always marked as
      // used.
      if (GetDisplayExtAllMode() == 1 && c != GetReferenceGraph()) SetReferenceGraph(c);
      return 1;
    case GraphEvent::Kind::RightClick:
      // A right click counts as used only in the extracted view with editing on.
      if (!extView || GetEditMode() == 0) return 0;
      // Adding a spike at the click arrives with the editing module.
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
  // The graph-options dialog opens here once it exists.
}

void MainWindow::YGainCallback(int control, double gain) {
  const int index = GetIndex(3, control);
  if (index < 0) return;
  SetControlValue(control, gain);
  // The range falls tenfold with each unit of gain: gain 3.3 gives 100, and gain 0.3 gives 100000.
  const double y = std::pow(10.0, 5.3 - gain);
  SetYGain(gain, index);
  // The graph's current y offset is kept.
  SetYRange(y, GetYOffset(index), index);
  ScheduleRefresh();
}

void MainWindow::XRangeCallback(double seconds) {
  SetControlValue(GetControlByRole(ControlRole::XRange), seconds);
  SetXRange(static_cast<float>(seconds));
  // X changes redraw every graph at once, while gain and edit changes use ScheduleRefresh.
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

void MainWindow::NextFileCallback() { autonextCB(); }
void MainWindow::PrevFileCallback() { autoprevCB(); }

void MainWindow::ThreshCountCallback(int count) { ThreshCountCommit(count); }

void MainWindow::ThreshLockCallback(bool locked) { SetThreshLock(locked ? 1 : 0); }

void MainWindow::EditCallback() {
  // The editing module forgets its pending action first (SetActionFlag(-1)).
  SetEditMode(GetEditMode() == 0 ? 1 : 0);
  ScheduleRefresh();
}

}  // namespace gui
