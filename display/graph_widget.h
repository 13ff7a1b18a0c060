// The graph control on screen: paints a graph model and reports the user's
// clicks, cursor moves and keys. The plot area is the whole widget, so a
// reported pixel position is the model's pixel position.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "display/graph_model.h"

namespace gui {

struct GraphEvent {
  enum class Kind { LeftClick, RightClick, DoubleClick, CursorMoved, KeyPress };
  Kind kind = Kind::LeftClick;
  int x = 0;       // pixel column in the plot area
  int y = 0;       // pixel row in the plot area
  int cursor = 0;  // CursorMoved: the cursor's number (1-based)
  int key = 0;     // KeyPress: the Qt key code
  int modifiers = 0;
};

// Painting, usable without a widget (tests, printing). The traces part is what
// the widget caches; the overlay (cursors) goes on top of it.
void PaintGraphTraces(QPainter& painter, const graph::GraphModel& model, const QSize& area);
void PaintGraphOverlay(QPainter& painter, const graph::GraphModel& model, const QSize& area);
QImage RenderGraph(const graph::GraphModel& model, const QSize& size);

class GraphWidget : public QWidget {
  Q_OBJECT

 public:
  explicit GraphWidget(QWidget* parent = nullptr);
  ~GraphWidget() override;

  // The model is not owned and must outlive the widget or be replaced first.
  // The widget becomes the model's change listener.
  void SetModel(graph::GraphModel* model);
  graph::GraphModel* Model() const { return model_; }

  // Receives every user event; answering 1 means "used": a used left click
  // does not move a cursor, a used key does not reach the parent window.
  std::function<int(const GraphEvent&)> onEvent;

  // How often the traces were painted afresh (not from the cache).
  std::uint64_t TraceRenderCount() const { return traceRenders_; }

 signals:
  // Emitted after the model changed (on the user-interface thread).
  void modelChanged(int change);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int Report(const GraphEvent& e);
  int PickCursor(int row) const;
  void MoveCursorTo(int n, const QPoint& pos);

  graph::GraphModel* model_ = nullptr;
  QImage cache_;
  std::uint64_t cachedRevision_ = 0;
  bool cacheValid_ = false;
  std::uint64_t traceRenders_ = 0;
  int dragging_ = 0;  // cursor being dragged, 0 for none
};

}  // namespace gui
