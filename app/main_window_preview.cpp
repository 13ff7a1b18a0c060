// The window's side of the live detection preview: its View menu toggle, kept
// between sessions, and the requests that the graphs' changes make.
#include <QAction>
#include <QMetaObject>
#include <QSettings>
#include <QTimer>

#include "app/main_window.h"
#include "channels/loaded.h"
#include "display/detection_preview.h"
#include "display/display.h"
#include "display/graph_model.h"

namespace gui {
namespace {

constexpr const char* kPreviewKey = "View/LiveDetectionPreview";

// The program's own preferences beside the settings file, whose format stays
// as it is.
QSettings Preferences() { return QSettings("Tarvenholt", "Tarvenholt"); }

}  // namespace

void MainWindow::SetUpDetectionPreview(QAction* toggle) {
  previewToggle_ = toggle;
  // Results arrive on the worker's thread; the window takes them on its own.
  // The worker ends (the window's destructor) before the window goes.
  MainWindow* self = this;
  SetDetectionPreviewNotifier([self] {
    QMetaObject::invokeMethod(
        self, [self] { self->DeliverDetectionPreviewsWhenLoaded(); }, Qt::QueuedConnection);
  });
  const bool on = Preferences().value(kPreviewKey, true).toBool();
  toggle->setCheckable(true);
  toggle->setChecked(on);
  SetDetectionPreviewEnabled(on);
}

void MainWindow::DeliverDetectionPreviewsWhenLoaded() {
  // During a load the results wait in the worker, and the worker says so only
  // once. A load that ends without drawing again (a file refused at its
  // header, its popup answered) would leave them there: look again shortly,
  // until the load is over.
  if (LoadInProgress()) {
    if (previewDeliveryWaits_) return;
    previewDeliveryWaits_ = true;
    QTimer::singleShot(50, this, [this] {
      previewDeliveryWaits_ = false;
      DeliverDetectionPreviewsWhenLoaded();
    });
    return;
  }
  DeliverDetectionPreviews();
}

void MainWindow::LiveDetectionPreviewCommand() {
  const bool on = previewToggle_ && previewToggle_->isChecked();
  Preferences().setValue(kPreviewKey, on);
  SetDetectionPreviewEnabled(on);
}

void MainWindow::GraphModelChanged(int control, int change) {
  if (change == static_cast<int>(graph::Change::Marks) || !GetDetectionPreviewEnabled()) return;
  // A cursor moved, the window moved or the graph was drawn again: its marks
  // follow once this pass of the event loop is through, merged per graph.
  previewPending_.insert(control);
  if (previewScheduled_) return;
  previewScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        previewScheduled_ = false;
        const std::set<int> pending = std::move(previewPending_);
        previewPending_.clear();
        for (int control : pending) UpdateDetectionPreview(control);
      },
      Qt::QueuedConnection);
}

}  // namespace gui
