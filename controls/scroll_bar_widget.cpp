/*
 * Connects Qt input and painting to the scroll bar model. The widget paints the bar record's
 * surface, turns widget pixels into coordinates along the bar, and passes each left press, drag,
 * release and key to GraphCallback. The pressed_ flag gates the sequence, so MouseMove and Commit
 * events only follow a MouseDown that this widget sent. The surface origin comes from the record's
 * height and is worked out again on every paint.
 */
#include "controls/scroll_bar_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "controls/scroll_bar.h"

namespace gui {
namespace {

// The surface's x runs from column 1 and its y upwards from the bottom row.
controls::ScrollBarRecord* Bar(int panel, int control) {
  return controls::GetScrollBarPtr(panel, control);
}

// Surface y 0 is the bottom pixel row. For height 16 the origin row is 15, so surface y 3 lands on
// row 12.
SurfaceOrigin OriginOf(const controls::ScrollBarRecord& b) { return SurfaceOrigin{1, b.height - 1}; }

}  // namespace

ScrollBarWidget::ScrollBarWidget(int panel, int control, QWidget* parent)
    : SurfaceWidget(parent), panel_(panel), control_(control) {
  setFocusPolicy(Qt::StrongFocus);
  setObjectName("scrollBar");
  // With no record, no surface is set and the widget paints only its background.
  if (controls::ScrollBarRecord* b = Bar(panel, control))
    SetSurface(&b->surface, OriginOf(*b), graph::kLightGrey);
}

double ScrollBarWidget::CoordinateAt(const QPoint& pixel) const {
  const controls::ScrollBarRecord* b = Bar(panel_, control_);
  if (!b) return 0.0;
  const SurfaceOrigin o = OriginOf(*b);
  // This inverts the painter's mapping. For a vertical bar of height 16, pixel y 5 gives 15 - 5 =
  // 10; for a horizontal bar, pixel x 11 gives 10.
  return b->Vertical() ? o.row - pixel.y() : pixel.x() - o.column;
}

void ScrollBarWidget::paintEvent(QPaintEvent* event) {
  // Refreshing the origin here lets a changed bar height move the painted surface.
  if (const controls::ScrollBarRecord* b = Bar(panel_, control_)) origin_ = OriginOf(*b);
  SurfaceWidget::paintEvent(event);
}

void ScrollBarWidget::mousePressEvent(QMouseEvent* event) {
  // A second press before the release is ignored, so the model never sees two MouseDowns in a row.
  if (event->button() != Qt::LeftButton || pressed_) return;
  pressed_ = true;
  controls::SurfaceEvent e{controls::SurfaceEventKind::MouseDown,
                           CoordinateAt(event->position().toPoint())};
  controls::GraphCallback(panel_, control_, e);
}

void ScrollBarWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  controls::SurfaceEvent e{controls::SurfaceEventKind::MouseMove,
                           CoordinateAt(event->position().toPoint())};
  controls::GraphCallback(panel_, control_, e);
}

void ScrollBarWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  // A commit carries no coordinate.
  controls::SurfaceEvent e{controls::SurfaceEventKind::Commit, 0.0};
  controls::GraphCallback(panel_, control_, e);
}

void ScrollBarWidget::keyPressEvent(QKeyEvent* event) {
  using controls::ScrollKey;
  ScrollKey key = ScrollKey::Other;
  switch (event->key()) {
    case Qt::Key_Left: key = ScrollKey::Left; break;
    case Qt::Key_Right: key = ScrollKey::Right; break;
    case Qt::Key_PageUp: key = ScrollKey::PageUp; break;
    case Qt::Key_PageDown: key = ScrollKey::PageDown; break;
    case Qt::Key_Home: key = ScrollKey::Home; break;
    case Qt::Key_End: key = ScrollKey::End; break;
    case Qt::Key_Escape: key = ScrollKey::Escape; break;
    case Qt::Key_Tab: key = ScrollKey::Tab; break;
    case Qt::Key_Backtab: key = ScrollKey::ShiftTab; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = ScrollKey::Enter; break;
    default: break;
  }
  controls::SurfaceEvent e{controls::SurfaceEventKind::Key, 0.0, key};
  // Zero means the bar passes the key on. The base handler ignores it, so Qt propagates it to the
  // parent panel.
  if (controls::GraphCallback(panel_, control_, e) != 0)
    event->accept();
  else
    QWidget::keyPressEvent(event);  // on to the panel
}

}  // namespace gui
