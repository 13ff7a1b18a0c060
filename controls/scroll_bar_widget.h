// The scroll bar on screen: paints the bar's surface and hands every mouse
// press, drag, release and key to the bar's model in bar coordinates.
#pragma once

#include "controls/surface_widget.h"

namespace gui {

class ScrollBarWidget : public SurfaceWidget {
  Q_OBJECT

 public:
  // The bar must exist (ScrollBar_Create) and outlive the widget.
  ScrollBarWidget(int panel, int control, QWidget* parent = nullptr);
  int Panel() const { return panel_; }
  int Control() const { return control_; }
  // The bar's coordinate along its length under a widget pixel.
  double CoordinateAt(const QPoint& pixel) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int panel_;
  int control_;
  bool pressed_ = false;
};

}  // namespace gui
