/*
 * Holds one graph's axes, plots, cursors, display attributes and marks, and reports each real
 * change. Setters compare with the stored value, and only a difference calls Changed, which bumps
 * revision counters and calls the listener so a view can redraw plots and cursors separately.
 * Plots get handles from a counter, cursors are numbered from 1 in the order added, and the active
 * cursor is 0 when none is. Free functions at the end map values to pixels and pick axis ticks.
 */
#include "display/graph_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace graph {

// The listener and revision counters are not copied; the copy takes them from its own member
// initializers.
GraphModel::GraphModel(const GraphModel& other)
    : x_(other.x_),
      y_(other.y_),
      plots_(other.plots_),
      nextHandle_(other.nextHandle_),
      cursors_(other.cursors_),
      activeCursor_(other.activeCursor_),
      maxCursors_(other.maxCursors_),
      attrs_(other.attrs_),
      marks_(other.marks_) {}

// The target keeps its listener and counters, then reports Plots and Cursors, which bump revision_
// twice and each part counter once.
GraphModel& GraphModel::operator=(const GraphModel& other) {
  if (this == &other) return *this;
  x_ = other.x_;
  y_ = other.y_;
  plots_ = other.plots_;
  nextHandle_ = other.nextHandle_;
  cursors_ = other.cursors_;
  activeCursor_ = other.activeCursor_;
  maxCursors_ = other.maxCursors_;
  attrs_ = other.attrs_;
  marks_ = other.marks_;
  Changed(Change::Plots);
  Changed(Change::Cursors);
  return *this;
}

void GraphModel::Changed(Change what) {
  ++revision_;
  // Axes and attributes move both plots and cursors on screen, so they bump both counters; marks
  // bump only revision_.
  if (what == Change::Plots || what == Change::Axes || what == Change::Attributes)
    ++plotsRevision_;
  if (what == Change::Cursors || what == Change::Axes || what == Change::Attributes)
    ++cursorsRevision_;
  if (listener_) listener_(what);
}

void GraphModel::SetMarks(std::vector<MarkSet> marks) {
  if (marks == marks_) return;
  marks_ = std::move(marks);
  Changed(Change::Marks);
}

void GraphModel::ClearMarks() {
  if (marks_.empty()) return;
  marks_.clear();
  Changed(Change::Marks);
}

void GraphModel::SetChangeListener(std::function<void(Change)> listener) {
  listener_ = std::move(listener);
}

void GraphModel::SetXAxis(double min, double max, Scaling scaling) {
  Axis a{min, max, scaling};
  if (a == x_) return;
  x_ = a;
  Changed(Change::Axes);
}

void GraphModel::SetYAxis(double min, double max, Scaling scaling) {
  Axis a{min, max, scaling};
  if (a == y_) return;
  y_ = a;
  Changed(Change::Axes);
}

PlotHandle GraphModel::Add(Shape shape, Rgb color, int lineWidth) {
  Plot p;
  p.handle = nextHandle_++;
  // Handles stay positive even after two billion plots.
  if (nextHandle_ <= 0) nextHandle_ = 1;
  p.shape = std::move(shape);
  p.color = color;
  p.lineWidth = std::max(1, lineWidth);
  plots_.push_back(std::move(p));
  Changed(Change::Plots);
  return plots_.back().handle;
}

PlotHandle GraphModel::AddWaveform(const Waveform& w, Rgb color, int lineWidth) {
  return Add(w, color, lineWidth);
}

PlotHandle GraphModel::AddPoints(Points p, Rgb color, int lineWidth) {
  // x and y are pairs; a longer list is cut to the shorter one.
  size_t n = std::min(p.x.size(), p.y.size());
  p.x.resize(n);
  p.y.resize(n);
  return Add(std::move(p), color, lineWidth);
}

PlotHandle GraphModel::AddLine(double x1, double y1, double x2, double y2, Rgb color,
                               int lineWidth) {
  return Add(Line{x1, y1, x2, y2}, color, lineWidth);
}

PlotHandle GraphModel::AddRectangle(double x1, double y1, double x2, double y2,
                                    Rgb frameColor, Rgb fillColor) {
  // The rectangle's frame colour is the plot colour at width 1; the fill colour travels in the
  // shape.
  return Add(Rectangle{x1, y1, x2, y2, fillColor}, frameColor, 1);
}

PlotHandle GraphModel::AddText(double x, double y, const std::string& text, Rgb color,
                               Rgb background, const std::string& font) {
  Text t;
  t.x = x;
  t.y = y;
  t.text = text;
  t.font = font;
  t.background = background;
  return Add(std::move(t), color, 1);
}

// Removes the first plot with that handle; an unknown handle returns false and reports nothing.
bool GraphModel::DeletePlot(PlotHandle handle) {
  auto it = std::find_if(plots_.begin(), plots_.end(),
                         [handle](const Plot& p) { return p.handle == handle; });
  if (it == plots_.end()) return false;
  plots_.erase(it);
  Changed(Change::Plots);
  return true;
}

void GraphModel::DeleteAllPlots() {
  if (plots_.empty()) return;
  plots_.clear();
  Changed(Change::Plots);
}

// The pointer points into the plot vector, so it stays valid only until a plot is added or
// deleted.
const Plot* GraphModel::FindPlot(PlotHandle handle) const {
  for (const Plot& p : plots_)
    if (p.handle == handle) return &p;
  return nullptr;
}

bool GraphModel::SetPlotLineWidth(PlotHandle handle, int lineWidth) {
  for (Plot& p : plots_) {
    if (p.handle != handle) continue;
    p.lineWidth = std::max(1, lineWidth);
    Changed(Change::Plots);
    return true;
  }
  return false;
}

bool GraphModel::AddCursor(const Cursor& c) {
  // A cursor is refused at the limit set by SetMaxCursors, and the caller gets false.
  if (CursorCount() >= maxCursors_) return false;
  cursors_.push_back(c);
  Changed(Change::Cursors);
  return true;
}

bool GraphModel::RemoveLastCursor() {
  if (cursors_.empty()) return false;
  cursors_.pop_back();
  // An active cursor beyond the new count is pulled down: active 3 becomes 2.
  if (activeCursor_ > CursorCount()) activeCursor_ = CursorCount();
  Changed(Change::Cursors);
  return true;
}

void GraphModel::RemoveAllCursors() {
  if (cursors_.empty()) return;
  cursors_.clear();
  activeCursor_ = 0;
  Changed(Change::Cursors);
}

Cursor GraphModel::GetCursor(int n) const {
  if (n < 1 || n > CursorCount()) return Cursor{};
  return cursors_[static_cast<size_t>(n - 1)];
}

bool GraphModel::SetCursor(int n, const Cursor& c) {
  if (n < 1 || n > CursorCount()) return false;
  Cursor& dst = cursors_[static_cast<size_t>(n - 1)];
  // An equal cursor still counts as success but reports no change.
  if (dst == c) return true;
  dst = c;
  Changed(Change::Cursors);
  return true;
}

bool GraphModel::SetCursorPosition(int n, double x, double y) {
  if (n < 1 || n > CursorCount()) return false;
  // Colour, style and marker are kept; only x and y change.
  Cursor c = cursors_[static_cast<size_t>(n - 1)];
  c.x = x;
  c.y = y;
  return SetCursor(n, c);
}

void GraphModel::SetActiveCursor(int n) {
  // A negative or too-high number clears the active cursor to 0.
  n = (n < 0 || n > CursorCount()) ? 0 : n;
  if (n == activeCursor_) return;
  activeCursor_ = n;
  Changed(Change::Cursors);
}

void GraphModel::SetMaxCursors(int n) { maxCursors_ = std::max(0, n); }

void GraphModel::SetAttributes(const Attributes& a) {
  if (a == attrs_) return;
  attrs_ = a;
  Changed(Change::Attributes);
}

void GraphModel::SetVisible(bool visible) {
  // Each attribute setter edits a copy and goes through SetAttributes, so an unchanged value
  // reports nothing.
  Attributes a = attrs_;
  a.visible = visible;
  SetAttributes(a);
}

void GraphModel::SetDimmed(bool dimmed) {
  Attributes a = attrs_;
  a.dimmed = dimmed;
  SetAttributes(a);
}

void GraphModel::SetGeometry(int top, int left, int width, int height) {
  Attributes a = attrs_;
  a.top = top;
  a.left = left;
  a.width = width;
  a.height = height;
  SetAttributes(a);
}

void GraphModel::SetTop(int top) {
  Attributes a = attrs_;
  a.top = top;
  SetAttributes(a);
}

void GraphModel::SetHeight(int height) {
  Attributes a = attrs_;
  a.height = height;
  SetAttributes(a);
}

void GraphModel::SetLabel(const std::string& label) {
  Attributes a = attrs_;
  a.label = label;
  SetAttributes(a);
}

void GraphModel::SetLabelColor(Rgb color) {
  Attributes a = attrs_;
  a.labelColor = color;
  SetAttributes(a);
}

// ---- view arithmetic -------------------------------------------------------

std::int64_t PixelOfY(double y, double min, double max, int height) {
  double span = max - min;
  // Rows count down from the top. With min -100, max 100 and height 200, y 50 gives row 50, max
  // gives 0 and min gives 200. An empty or reversed span, or a zero height, gives 0.
  if (!(span > 0.0) || height <= 0) return 0;
  return FloorToInt64((max - y) * height / span);
}

double YOfPixel(double py, double min, double max, int height) {
  // This is the inverse of PixelOfY for the same numbers: row 50 gives 100 - 50 * 200 / 200 = 50.
  if (height <= 0) return max;
  return max - py * (max - min) / height;
}

std::int64_t SampleAtPixel(const Waveform& w, double px, double min, double max, int width) {
  // The x value is rounded to the nearest sample and clamped into 0 to count-1, so pixels past
  // either end of the trace give the first or last sample. An empty waveform or a non-positive
  // increment gives -1.
  if (w.count <= 0 || !(w.xIncrement > 0.0)) return -1;
  double x = XOfPixel(px + 0.5, min, max, width);
  double k = std::floor((x - w.xStart) / w.xIncrement + 0.5);
  k = std::clamp(k, 0.0, static_cast<double>(w.count - 1));
  return static_cast<std::int64_t>(k);
}

// Picks the smallest of 1, 2, 5 or 10 times a power of ten that fits. For 0 to 7 with 5 ticks, raw
// is 1.75 and the power is 1: step 1 has 8 multiples, while step 2 has 0, 2, 4 and 6, so 2 is
// chosen. The 1e-9 margins keep a multiple that lands on an end from being lost to rounding.
double TickStep(double min, double max, int maxTicks) {
  double span = max - min;
  if (!(span > 0.0) || maxTicks < 2 || !std::isfinite(span)) return 0.0;
  double raw = span / (maxTicks - 1);
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    double step = m * p;
    // The count of multiples within [min, max] must not exceed maxTicks.
    double count = std::floor(max / step + 1e-9) - std::ceil(min / step - 1e-9) + 1;
    if (count <= maxTicks) return step;
  }
  return 20.0 * p;
}

std::vector<double> TickPositions(double min, double max, int maxTicks) {
  std::vector<double> ticks;
  double step = TickStep(min, max, maxTicks);
  if (step <= 0.0) return ticks;
  auto first = static_cast<std::int64_t>(std::ceil(min / step - 1e-9));
  auto last = static_cast<std::int64_t>(std::floor(max / step + 1e-9));
  // Each tick is its index times the step, so rounding errors do not pile up the way a running sum
  // would.
  for (std::int64_t i = first; i <= last; ++i) {
    double t = static_cast<double>(i) * step;
    ticks.push_back(t == 0.0 ? 0.0 : t);  // no "-0"
  }
  return ticks;
}

}  // namespace graph
