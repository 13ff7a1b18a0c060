/*
 * Paints a graph::GraphModel with QPainter and turns mouse and key input into GraphEvents and
 * cursor moves. Painting has two layers. The traces layer holds the background, grid and plots,
 * and the widget keeps it in an image keyed by the model's PlotsRevision. The overlay holds the
 * marks, cursors and dim wash, and it is painted fresh on top at every paint. Each paint builds a
 * View from the model's axes and the area size; every shape routine maps axis units through it and
 * keeps coordinates within a few pixels of the area. Input goes to onEvent first, and only a left
 * click it leaves unused picks and drags a cursor; the new position is written back into the
 * model, whose change listener schedules the repaint.
 */
#include "display/graph_widget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "channels/trace_summary.h"

namespace gui {
namespace {

using graph::GraphModel;

// Fills the cache, offscreen images and a widget without a model alike.
constexpr QRgb kBackground = qRgb(255, 255, 255);
// A cursor within this many pixels of a click is the one the click takes.
constexpr int kCursorGrab = 5;

QColor ToQColor(graph::Rgb c) { return QColor(graph::RedOf(c), graph::GreenOf(c), graph::BlueOf(c)); }

// Axis-to-pixel mapping of one plot area. Columns and rows are those of
// graph::PixelOfX / PixelOfY; the float forms place lines between samples.
struct View {
  double xMin, xMax, yMin, yMax;
  int w, h;

  // Copies the axes once, so a View describes the model as it was when the paint began.
  View(const GraphModel& m, const QSize& size)
      : xMin(m.XAxis().min), xMax(m.XAxis().max), yMin(m.YAxis().min), yMax(m.YAxis().max),
        w(size.width()), h(size.height()) {}

  // Fx, Fy and Row divide by these spans and sizes, so callers skip plots and the overlay unless
  // all four hold.
  bool Valid() const { return w > 0 && h > 0 && xMax > xMin && yMax > yMin; }
  // Continuous column: xMin maps to 0 and xMax to w; with axis 0..10 and w 100, x 2.5 gives 25.0.
  double Fx(double x) const { return (x - xMin) * w / (xMax - xMin); }
  // Rows grow downwards: yMax maps to 0 and yMin to h.
  double Fy(double y) const { return (yMax - y) * h / (yMax - yMin); }
  // The row of y, with the axis' own ends inside the area: -1 above, h below.
  int Row(double y) const {
    // NaN reads as below the area, the same as y < yMin.
    if (std::isnan(y)) return h;
    if (y > yMax) return -1;
    if (y < yMin) return h;
    // The clamp keeps y == yMin inside: axis -10..10 and h 100 give floor(20 * 100 / 20) = 100,
    // clamped to row 99.
    return static_cast<int>(std::clamp<std::int64_t>(graph::PixelOfY(y, yMin, yMax, h), 0, h - 1));
  }
  int Column(double x) const {
    std::int64_t c = graph::PixelOfX(x, xMin, xMax, w);
    // The clamp to -1..w turns any far-off x into a one-step sentinel, so the int cast cannot
    // overflow; ColumnSpans and the overlay ignore -1 and w.
    return static_cast<int>(std::clamp<std::int64_t>(c, -1, w));
  }
};

// Clips the segment to a margin around the area (Liang-Barsky), so lines with
// far-away ends never reach the rasteriser with huge coordinates.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, int w, int h) {
  // The clip window reaches 4 pixels past each edge of the area.
  const double lo[2] = {-4.0, -4.0};
  const double hi[2] = {w + 4.0, h + 4.0};
  // t0..t1 is the part of the segment, as a fraction from end 0 to end 1, still inside the window.
  double t0 = 0.0, t1 = 1.0;
  const double d[2] = {x1 - x0, y1 - y0};
  const double p0[2] = {x0, y0};
  for (int axis = 0; axis < 2; ++axis) {
    for (int side = 0; side < 2; ++side) {
      // Side 0 tests the low bound and side 1 the high one; p is the rate towards outside and q is
      // the room left at t = 0.
      double p = side == 0 ? -d[axis] : d[axis];
      double q = side == 0 ? p0[axis] - lo[axis] : hi[axis] - p0[axis];
      // Parallel to this boundary: wholly outside means nothing is drawn; otherwise this boundary
      // sets no limit.
      if (p == 0.0) {
        if (q < 0.0) return false;
        continue;
      }
      double t = q / p;
      // p < 0 enters across this boundary and raises t0; p > 0 leaves and lowers t1; an empty
      // range rejects the segment.
      if (p < 0.0) {
        if (t > t1) return false;
        t0 = std::max(t0, t);
      } else {
        if (t < t0) return false;
        t1 = std::min(t1, t);
      }
    }
  }
  // NaN ends make every comparison above false, so they can pass the loop; non-finite ends are
  // rejected here instead.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return false;
  // Both new ends are computed from the unchanged x0 and y0 before any of the outputs is
  // overwritten.
  double nx0 = x0 + t0 * d[0], ny0 = y0 + t0 * d[1];
  double nx1 = x0 + t1 * d[0], ny1 = y0 + t1 * d[1];
  x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
  return true;
}

// Takes pixel coordinates that Fx and Fy have already mapped, not axis units.
void DrawSegment(QPainter& p, const View& v, double x0, double y0, double x1, double y1) {
  if (!ClipSegment(x0, y0, x1, y1, v.w, v.h)) return;
  p.drawLine(QPointF(x0, y0), QPointF(x1, y1));
}

// Per-column vertical spans: the pixels a thin line through many points per
// column covers, collected in one pass and drawn as one line per column.
class ColumnSpans {
 public:
  // An untouched column keeps top > bottom, which Draw skips.
  explicit ColumnSpans(int w) : top_(static_cast<size_t>(w), std::numeric_limits<int>::max()),
                                bottom_(static_cast<size_t>(w), std::numeric_limits<int>::min()) {}
  void Add(int column, int rowA, int rowB) {
    // Columns outside 0..w-1, including the -1 and w sentinels from View::Column, are dropped.
    if (column < 0 || column >= static_cast<int>(top_.size())) return;
    size_t c = static_cast<size_t>(column);
    top_[c] = std::min({top_[c], rowA, rowB});
    bottom_[c] = std::max({bottom_[c], rowA, rowB});
  }
  // Each span is filled as a block lineWidth pixels wide: exact pixels,
  // whatever the pen's cap style.
  void Draw(QPainter& p, int h, const QColor& colour, int lineWidth) const {
    // Offsets the block so it sits on the column: width 1 or 2 starts at c, and width 3 starts at
    // c - 1.
    const int left = (lineWidth - 1) / 2;
    for (size_t c = 0; c < top_.size(); ++c) {
      if (top_[c] > bottom_[c]) continue;
      // Row's -1 and h sentinels are cut to the area, so a span that runs off an edge stops at the
      // edge row.
      int a = std::max(top_[c], 0), b = std::min(bottom_[c], h - 1);
      if (b < a) continue;  // wholly above or below the area
      p.fillRect(static_cast<int>(c) - left, a, lineWidth, b - a + 1, colour);
    }
  }

 private:
  std::vector<int> top_, bottom_;
};

QPen PlotPen(const graph::Plot& plot) {
  QPen pen(ToQColor(plot.color));
  pen.setWidth(plot.lineWidth);
  return pen;
}

void PaintWaveform(QPainter& p, const View& v, const graph::Plot& plot, const graph::Waveform& w) {
  const std::int16_t* samples = LiveSamples(w);
  // A waveform without live samples, or with an increment that is zero, negative or NaN, draws
  // nothing.
  if (!samples || !(w.xIncrement > 0.0)) return;
  p.setPen(PlotPen(plot));
  // Axis 0..1 s with xIncrement 1e-4 and w 500 gives 10000 / 500 = 20 samples per pixel, which
  // takes the dense path.
  const double samplesPerPixel = (v.xMax - v.xMin) / w.xIncrement / v.w;
  if (samplesPerPixel >= 2.0) {
    // Dense: one vertical line per column from the column's min to its max,
    // reaching back to the previous column's last sample as the joining line would.
    std::vector<ColumnMinMax> cols = WaveformColumns(w, v.xMin, v.xMax, v.w);
    ColumnSpans spans(v.w);
    for (size_t c = 0; c < cols.size(); ++c) {
      const ColumnMinMax& col = cols[c];
      if (col.empty()) continue;
      // The column's maximum sits on the smaller row because rows grow downwards.
      int top = v.Row(col.max), bottom = v.Row(col.min);
      // Stretching the span to the previous column's last sample joins neighbouring columns with
      // no gap.
      if (c > 0 && !cols[c - 1].empty()) {
        int join = v.Row(cols[c - 1].last);
        top = std::min(top, join);
        bottom = std::max(bottom, join);
      }
      spans.Add(static_cast<int>(c), top, bottom);
    }
    spans.Draw(p, v.h, ToQColor(plot.color), plot.lineWidth);
    return;
  }
  // Sparse: a line through the samples in view and one on either side.
  const double first = std::floor((v.xMin - w.xStart) / w.xIncrement) - 1.0;
  const double last = std::ceil((v.xMax - w.xStart) / w.xIncrement) + 1.0;
  const std::int64_t a = static_cast<std::int64_t>(std::max(0.0, first));
  // Limits the range to real samples; a count of 0 gives b = -1, and the next test returns.
  const std::int64_t b = static_cast<std::int64_t>(std::min<double>(w.count - 1, last));
  if (a > b) return;
  // A lone sample has no segment, so it is drawn as one pixel and only when it falls inside the
  // area.
  if (a == b) {
    double x = v.Fx(w.xStart + a * w.xIncrement), y = v.Fy(samples[a]);
    if (x >= 0 && x < v.w && y >= 0 && y < v.h) p.drawPoint(QPointF(x, y));
    return;
  }
  for (std::int64_t k = a; k < b; ++k) {
    DrawSegment(p, v, v.Fx(w.xStart + k * w.xIncrement), v.Fy(samples[k]),
                v.Fx(w.xStart + (k + 1) * w.xIncrement), v.Fy(samples[k + 1]));
  }
}

void PaintPoints(QPainter& p, const View& v, const graph::Plot& plot, const graph::Points& pts) {
  // When x and y differ in length, the extra values of the longer one are ignored.
  const size_t n = std::min(pts.x.size(), pts.y.size());
  p.setPen(PlotPen(plot));
  if (!pts.connected) {
    for (size_t i = 0; i < n; ++i) {
      double x = v.Fx(pts.x[i]), y = v.Fy(pts.y[i]);
      // Loose points keep a 2-pixel margin so that points at the edges still show.
      if (x >= -2 && x < v.w + 2 && y >= -2 && y < v.h + 2) p.drawPoint(QPointF(x, y));
    }
    return;
  }
  // Segments within one column or between neighbouring columns become column
  // spans (cost per point, not per drawn line); longer ones are drawn as lines.
  ColumnSpans spans(v.w);
  for (size_t i = 0; i + 1 < n; ++i) {
    int c0 = v.Column(pts.x[i]), c1 = v.Column(pts.x[i + 1]);
    // A short step adds r0 to column c0 and r0..r1 to column c1, so the vertical run lands in the
    // second column; a jump from row 10 to row 40 fills rows 10..40 of c1.
    if (std::abs(c0 - c1) <= 1) {
      int r0 = v.Row(pts.y[i]), r1 = v.Row(pts.y[i + 1]);
      spans.Add(c0, r0, r0);
      spans.Add(c1, r0, r1);
    } else {
      DrawSegment(p, v, v.Fx(pts.x[i]), v.Fy(pts.y[i]), v.Fx(pts.x[i + 1]), v.Fy(pts.y[i + 1]));
    }
  }
  // A single connected point has no pair, so it becomes a one-pixel span.
  if (n == 1) spans.Add(v.Column(pts.x[0]), v.Row(pts.y[0]), v.Row(pts.y[0]));
  spans.Draw(p, v.h, ToQColor(plot.color), plot.lineWidth);
}

QRectF ClippedRect(const View& v, double x1, double y1, double x2, double y2) {
  QRectF r(QPointF(v.Fx(x1), v.Fy(y1)), QPointF(v.Fx(x2), v.Fy(y2)));
  // normalized() accepts corners in any order; the intersection keeps the rectangle within 4
  // pixels of the area.
  return r.normalized().intersected(QRectF(-4, -4, v.w + 8, v.h + 8));
}

QFont FontForRole(const std::string& role) {
  QFont f = QApplication::font();
  // Graphs are small; the dialog font is the platform's smaller one.
  f.setPointSizeF(role == "NIDialogMetaFont" ? 7.5 : 8.0);
  return f;
}

void PaintShape(QPainter& p, const View& v, const graph::Plot& plot) {
  // Dispatches on the shape's variant alternative at compile time.
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, graph::Waveform>) {
          PaintWaveform(p, v, plot, s);
        } else if constexpr (std::is_same_v<T, graph::Points>) {
          PaintPoints(p, v, plot, s);
        } else if constexpr (std::is_same_v<T, graph::Line>) {
          p.setPen(PlotPen(plot));
          DrawSegment(p, v, v.Fx(s.x1), v.Fy(s.y1), v.Fx(s.x2), v.Fy(s.y2));
        } else if constexpr (std::is_same_v<T, graph::Rectangle>) {
          QRectF r = ClippedRect(v, s.x1, s.y1, s.x2, s.y2);
          if (r.isNull()) return;
          p.setPen(PlotPen(plot));
          p.setBrush(ToQColor(s.fillColor));
          p.drawRect(r);
          // Resets the brush so later lines and frames are not filled.
          p.setBrush(Qt::NoBrush);
        } else if constexpr (std::is_same_v<T, graph::Text>) {
          QFont font = FontForRole(s.font);
          QFontMetrics fm(font);
          QString text = QString::fromStdString(s.text);
          double x = v.Fx(s.x), y = v.Fy(s.y);
          // Text that starts right of or below the area is skipped; text that starts left of or
          // above it is still drawn.
          if (!std::isfinite(x) || !std::isfinite(y) || x > v.w || y > v.h) return;
          // 4 pixels wider than the text, with the text centred in it.
          QRectF box(x, y, fm.horizontalAdvance(text) + 4, fm.height());
          // Notes placed near an edge of a low graph stay readable inside it.
          if (box.bottom() > v.h) box.moveBottom(v.h);
          if (box.top() < 0) box.moveTop(0);
          if (box.right() > v.w) box.moveRight(v.w);
          p.fillRect(box, ToQColor(s.background));
          p.setFont(font);
          p.setPen(ToQColor(plot.color));
          p.drawText(box, Qt::AlignCenter, text);
        }
      },
      plot.shape);
}

void PaintGrid(QPainter& p, const View& v, graph::Rgb color) {
  p.setPen(QPen(ToQColor(color), 1));
  // Tick counts come from the size: w 915 allows 9 x ticks, and h 100 allows 2 y ticks.
  for (double t : graph::TickPositions(v.xMin, v.xMax, std::max(2, v.w / 100))) {
    int c = v.Column(t);
    // Ticks on the first or last pixel are skipped because the frame covers them.
    if (c > 0 && c < v.w - 1) p.drawLine(c, 0, c, v.h - 1);
  }
  for (double t : graph::TickPositions(v.yMin, v.yMax, std::max(1, v.h / 40))) {
    int r = v.Row(t);
    if (r > 0 && r < v.h - 1) p.drawLine(0, r, v.w - 1, r);
  }
  // With a 1-pixel pen, the frame lies on the outermost pixels of the area.
  p.drawRect(0, 0, v.w - 1, v.h - 1);
}

// Each mark is a tick down from the top edge, a fifth of the area high (at
// least 4 pixels): over the trace's peaks, where it does not hide the spike.
// Marks that share a pixel column are one tick.
void PaintMarks(QPainter& p, const View& v, const std::vector<graph::MarkSet>& marks) {
  // h 100 gives 20-pixel ticks; h 15 gives max(4, 3) = 4.
  const int length = std::max(4, v.h / 5);
  std::vector<char> seen(static_cast<size_t>(v.w));
  for (const graph::MarkSet& set : marks) {
    // seen is cleared for each set, so a set still draws a column that an earlier set used; later
    // sets paint over earlier ones.
    std::fill(seen.begin(), seen.end(), 0);
    const QColor colour = ToQColor(set.color);
    for (double x : set.x) {
      const int c = v.Column(x);
      if (c < 0 || c >= v.w || seen[static_cast<size_t>(c)]) continue;
      seen[static_cast<size_t>(c)] = 1;
      p.fillRect(c, 0, 1, length, colour);
    }
  }
}

int CursorRow(const View& v, const graph::Cursor& c) { return v.Row(c.y); }
int CursorColumn(const View& v, const graph::Cursor& c) { return v.Column(c.x); }

}  // namespace

void PaintGraphTraces(QPainter& painter, const GraphModel& model, const QSize& area) {
  painter.save();
  // Antialiasing is off so lines and fills land on the exact pixels the row and column arithmetic
  // chose.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setClipRect(QRect(QPoint(0, 0), area));
  painter.fillRect(QRect(QPoint(0, 0), area), QColor(kBackground));
  View v(model, area);
  // The grid needs only a non-empty area; the plots also need axes with max > min.
  if (v.w > 0 && v.h > 0) PaintGrid(painter, v, model.Attrs().gridColor);
  if (v.Valid())
    for (const graph::Plot& plot : model.Plots()) PaintShape(painter, v, plot);
  painter.restore();
}

void PaintGraphOverlay(QPainter& painter, const GraphModel& model, const QSize& area) {
  View v(model, area);
  // With unusable axes or area, no marks, cursors or dim wash are drawn.
  if (!v.Valid()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setClipRect(QRect(QPoint(0, 0), area));
  PaintMarks(painter, v, model.Marks());
  for (const graph::Cursor& c : model.Cursors()) {
    painter.setPen(QPen(ToQColor(c.color), 1));
    int row = CursorRow(v, c), col = CursorColumn(v, c);
    bool rowIn = row >= 0 && row < v.h, colIn = col >= 0 && col < v.w;
    // Crosshair fails both style tests, so it draws both lines; a line whose row or column is off
    // the area is left out.
    if (c.style != graph::CursorStyle::VerticalLine && rowIn) painter.drawLine(0, row, v.w - 1, row);
    if (c.style != graph::CursorStyle::HorizontalLine && colIn) painter.drawLine(col, 0, col, v.h - 1);
    if (c.pointMarker && rowIn && colIn) painter.drawRect(col - 2, row - 2, 4, 4);
  }
  // The translucent white goes over the traces and the cursors alike.
  if (model.Attrs().dimmed) painter.fillRect(QRect(QPoint(0, 0), area), QColor(255, 255, 255, 110));
  painter.restore();
}

QImage RenderGraph(const GraphModel& model, const QSize& size) {
  // Builds the same two layers in the same order as the widget, without a screen.
  QImage image(size, QImage::Format_RGB32);
  image.fill(kBackground);
  QPainter p(&image);
  PaintGraphTraces(p, model, size);
  PaintGraphOverlay(p, model, size);
  return image;
}

GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent) {
  // ClickFocus lets a click on the graph bring its key presses here.
  setFocusPolicy(Qt::ClickFocus);
  // paintEvent covers every pixel, so Qt need not clear the widget first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

GraphWidget::~GraphWidget() {
  // Detaches the listener, which captures this, so the model cannot call into a destroyed widget.
  if (model_) model_->SetChangeListener(nullptr);
}

void GraphWidget::SetModel(GraphModel* model) {
  // Only one model holds this widget as its listener at a time.
  if (model_) model_->SetChangeListener(nullptr);
  model_ = model;
  // The new model's revision could equal the cached one, so the cache is rebuilt regardless.
  cacheValid_ = false;
  // A drag in progress ends with the old model.
  dragging_ = 0;
  if (model_) {
    model_->SetChangeListener([this](graph::Change change) {
      update();  // merged into one repaint by the event loop
      emit modelChanged(static_cast<int>(change));
    });
  }
  update();
}

void GraphWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!model_) {
    p.fillRect(rect(), QColor(kBackground));
    return;
  }
  // The cache is sized in device pixels and painted in logical ones: dpr 2 and a 915x100 widget
  // give a 1830x200 image.
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = size() * dpr;
  // Rebuilt only when invalid, resized or after a plots-revision change; a change that leaves
  // PlotsRevision unchanged reuses the image.
  if (!cacheValid_ || cache_.size() != pixels || cachedRevision_ != model_->PlotsRevision()) {
    cache_ = QImage(pixels, QImage::Format_RGB32);
    cache_.setDevicePixelRatio(dpr);
    QPainter cp(&cache_);
    PaintGraphTraces(cp, *model_, size());
    cachedRevision_ = model_->PlotsRevision();
    cacheValid_ = true;
    ++traceRenders_;
  }
  p.drawImage(0, 0, cache_);
  PaintGraphOverlay(p, *model_, size());
}

// Without a handler, every event counts as unused.
int GraphWidget::Report(const GraphEvent& e) { return onEvent ? onEvent(e) : 0; }

int GraphWidget::PickCursor(int row) const {
  if (!model_ || model_->CursorCount() == 0) return 0;
  View v(*model_, size());
  int best = 0, bestDist = kCursorGrab + 1;
  for (int n = 1; n <= model_->CursorCount(); ++n) {
    const graph::Cursor& c = model_->Cursors()[static_cast<size_t>(n - 1)];
    // Only cursors with a horizontal part can be matched by their row.
    if (c.style == graph::CursorStyle::VerticalLine) continue;
    int d = std::abs(CursorRow(v, c) - row);
    // The strict < keeps the lower-numbered cursor on a tie.
    if (d < bestDist) best = n, bestDist = d;
  }
  if (best) return best;
  // No cursor within reach: the active cursor is chosen, or cursor 1 when none is active, so a
  // click moves a cursor whenever any exist.
  return model_->ActiveCursor() > 0 ? model_->ActiveCursor() : 1;
}

void GraphWidget::MoveCursorTo(int n, const QPoint& pos) {
  View v(*model_, size());
  if (!v.Valid()) return;
  graph::Cursor c = model_->GetCursor(n);
  // Aim at the middle of the pixel so the cursor lands in the row clicked.
  double y = graph::YOfPixel(pos.y() + 0.5, v.yMin, v.yMax, v.h);
  double x = graph::XOfPixel(pos.x() + 0.5, v.xMin, v.xMax, v.w);
  // Only the coordinates the style shows change, each kept within its axis range; a crosshair
  // takes both.
  if (c.style != graph::CursorStyle::VerticalLine) c.y = std::clamp(y, v.yMin, v.yMax);
  if (c.style != graph::CursorStyle::HorizontalLine) c.x = std::clamp(x, v.xMin, v.xMax);
  model_->SetActiveCursor(n);
  model_->SetCursorPosition(n, c.x, c.y);
  GraphEvent e;
  e.kind = GraphEvent::Kind::CursorMoved;
  e.x = pos.x();
  e.y = pos.y();
  e.cursor = n;
  // The event carries the pixel position, and its answer is ignored.
  Report(e);
}

void GraphWidget::mousePressEvent(QMouseEvent* event) {
  if (!model_) return;
  const QPoint pos = event->position().toPoint();
  GraphEvent e;
  e.x = pos.x();
  e.y = pos.y();
  e.modifiers = static_cast<int>(event->modifiers());
  if (event->button() == Qt::LeftButton) {
    e.kind = GraphEvent::Kind::LeftClick;
    // The handler may have replaced or removed the model, so it is checked again before a cursor
    // is picked.
    if (Report(e) != 0 || !model_) return;
    // Not used: the click takes the nearest cursor and moves it there.
    if (int n = PickCursor(pos.y())) {
      // Remembered so mouseMoveEvent keeps moving the same cursor.
      dragging_ = n;
      MoveCursorTo(n, pos);
    }
  } else if (event->button() == Qt::RightButton) {
    e.kind = GraphEvent::Kind::RightClick;
    Report(e);
  }
}

void GraphWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!model_ || dragging_ == 0 || !(event->buttons() & Qt::LeftButton)) return;
  // The cursor being dragged was removed meanwhile, so the drag ends.
  if (dragging_ > model_->CursorCount()) {
    dragging_ = 0;
    return;
  }
  MoveCursorTo(dragging_, event->position().toPoint());
}

void GraphWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = 0;
}

void GraphWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!model_) return;
  if (event->button() != Qt::LeftButton) {
    // Double clicks with other buttons act as ordinary presses.
    mousePressEvent(event);
    return;
  }
  GraphEvent e;
  e.kind = GraphEvent::Kind::DoubleClick;
  const QPoint pos = event->position().toPoint();
  e.x = pos.x();
  e.y = pos.y();
  e.modifiers = static_cast<int>(event->modifiers());
  // A left double click is only reported; it moves no cursor.
  Report(e);
}

void GraphWidget::keyPressEvent(QKeyEvent* event) {
  GraphEvent e;
  e.kind = GraphEvent::Kind::KeyPress;
  e.key = event->key();
  e.modifiers = static_cast<int>(event->modifiers());
  // No model is needed here: the event goes straight to the handler.
  if (Report(e) != 0)
    event->accept();
  else
    event->ignore();  // the main panel handles Enter and Escape
}

}  // namespace gui
