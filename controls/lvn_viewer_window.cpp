/*
 * Puts the viewer model on screen and keeps one window in a static QPointer. The constructor
 * points a GraphWidget at the model's graph and registers Refresh as the model's observer. Spin
 * box edits and the close button call the model, never the window, and Refresh then copies the
 * model back. Refresh sets the from and to fields with their signals blocked and shows or hides
 * the window to match the model's visible flag.
 */
#include "controls/lvn_viewer_window.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "controls/lvn_viewer.h"
#include "display/graph_widget.h"

namespace gui {
namespace {

QPointer<LvnViewerWindow>& Window() {
  static QPointer<LvnViewerWindow> window;
  return window;
}

QDoubleSpinBox* SecondsBox(QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setDecimals(3);
  box->setRange(0.0, 1.0e7);
  // valueChanged fires only when a value is committed, not on each keystroke.
  box->setKeyboardTracking(false);
  box->setSuffix(" s");
  return box;
}

}  // namespace

LvnViewerWindow::LvnViewerWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("subtractedLvn");
  setWindowTitle("Subtracted lvn");
  auto* layout = new QVBoxLayout(this);
  graph_ = new GraphWidget(this);
  graph_->setMinimumSize(700, 300);
  // The model is only reachable through a const accessor, and the widget takes a mutable pointer.
  graph_->SetModel(const_cast<graph::GraphModel*>(&GetLvnViewer().graph));
  layout->addWidget(graph_, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("from", this));
  from_ = SecondsBox(this);
  row->addWidget(from_);
  row->addWidget(new QLabel("to", this));
  to_ = SecondsBox(this);
  row->addWidget(to_);
  row->addStretch(1);
  close_ = new QPushButton("Close", this);
  row->addWidget(close_);
  layout->addLayout(row);
  connect(from_, &QDoubleSpinBox::valueChanged, this, [this] { RangeCommitted(); });
  connect(to_, &QDoubleSpinBox::valueChanged, this, [this] { RangeCommitted(); });
  connect(close_, &QPushButton::clicked, this, [] { CloseLvn(); });
  // The model holds a single observer, and the destructor clears it before the window goes away.
  SetLvnViewerObserver([this] { Refresh(); });
  Refresh();
}

LvnViewerWindow::~LvnViewerWindow() {
  SetLvnViewerObserver(nullptr);
  graph_->SetModel(nullptr);
}

void LvnViewerWindow::RangeCommitted() { LvnxRangeCallback(from_->value(), to_->value()); }

void LvnViewerWindow::Refresh() {
  const LvnViewerState& s = GetLvnViewer();
  {
    // Without blocking, setting the values would emit valueChanged, call LvnxRangeCallback and
    // come back here through the observer.
    const QSignalBlocker a(from_), b(to_);
    from_->setValue(s.from);
    to_->setValue(s.to);
  }
  if (s.visible && !isVisible()) {
    show();
    raise();
  } else if (!s.visible && isVisible()) {
    hide();
  }
}

void LvnViewerWindow::closeEvent(QCloseEvent* event) {
  // The window's own close box is the close button.
  CloseLvn();
  // Qt keeps the window. CloseLvn clears the visible flag, and Refresh hides the window.
  event->ignore();
}

int SubtractedLvnCommand(QWidget* parent) {
  // Made hidden on first use; from then on it follows the model.
  if (!Window()) Window() = new LvnViewerWindow(parent);
  const int shown = ShowSubtractedLvn();
  if (shown == 1) Window()->raise();
  return shown;
}

LvnViewerWindow* GetLvnViewerWindow() { return Window(); }

}  // namespace gui
