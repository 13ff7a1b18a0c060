// Painting of the custom controls' drawing surfaces: graph models whose plots
// are lines, filled rectangles and texts at one unit per pixel, with y growing
// upwards and no axes, grid or frame.
#pragma once

#include <QImage>
#include <QWidget>

#include "display/graph_model.h"

namespace gui {

// Pixel column of surface x is originColumn + x; pixel row of surface y is
// originRow - y. A text's bottom-left corner sits at its point.
struct SurfaceOrigin {
  int column = 0;
  int row = 0;
};

void PaintSurface(QPainter& painter, const graph::GraphModel& surface, const QSize& size,
                  SurfaceOrigin origin, graph::Rgb background);
QImage RenderSurface(const graph::GraphModel& surface, const QSize& size, SurfaceOrigin origin,
                     graph::Rgb background);

class SurfaceWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SurfaceWidget(QWidget* parent = nullptr);
  ~SurfaceWidget() override;
  // Not owned; the widget becomes the model's change listener.
  void SetSurface(graph::GraphModel* surface, SurfaceOrigin origin, graph::Rgb background);
  graph::GraphModel* Surface() const { return surface_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  SurfaceOrigin origin_;

 private:
  graph::GraphModel* surface_ = nullptr;
  graph::Rgb background_ = graph::kLightGrey;
};

}  // namespace gui
