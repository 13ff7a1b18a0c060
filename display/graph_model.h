// A graph as data: axes, plots, cursors and attributes. The display and the
// phase diagram write it; the Qt graph widget paints it and reports clicks.
// Nothing here knows about Qt, so tests and the batch command see exactly what
// a graph holds without a screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "channels/trace_columns.h"

namespace graph {

// 24-bit RGB, 0xRRGGBB.
using Rgb = std::uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b) {
  return (static_cast<Rgb>(r & 0xFF) << 16) | (static_cast<Rgb>(g & 0xFF) << 8) |
         static_cast<Rgb>(b & 0xFF);
}
constexpr int RedOf(Rgb c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int GreenOf(Rgb c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Rgb c) { return static_cast<int>(c & 0xFF); }

inline constexpr Rgb kBlack = MakeRgb(0, 0, 0);
inline constexpr Rgb kWhite = MakeRgb(255, 255, 255);
inline constexpr Rgb kRed = MakeRgb(255, 0, 0);
inline constexpr Rgb kYellow = MakeRgb(255, 255, 0);
// The yellow of threshold 2: dark enough to be seen on the white graphs (at
// least 3:1 against white, as red and blue are).
inline constexpr Rgb kThresholdYellow = MakeRgb(184, 134, 11);
inline constexpr Rgb kBlue = MakeRgb(0, 0, 255);
inline constexpr Rgb kGrey = MakeRgb(128, 128, 128);
inline constexpr Rgb kLightGrey = MakeRgb(192, 192, 192);
inline constexpr Rgb kDarkCyan = MakeRgb(0, 128, 128);
inline constexpr Rgb kDarkBlue = MakeRgb(0, 0, 128);

enum class Scaling { Manual = 0, AutoScale = 1 };

struct Axis {
  double min = 0.0;
  double max = 10.0;
  Scaling scaling = Scaling::Manual;
  bool operator==(const Axis&) const = default;
};

// Plot handles are positive; 0 means "no plot".
using PlotHandle = int;

// int16 samples shown as a trace; the samples stay in their owner's array,
// which must stay alive while the plot exists (channels/trace_columns.h).
using Waveform = SampleTrace;

// x-y points, joined by lines when connected, else single points.
struct Points {
  std::vector<double> x;
  std::vector<double> y;
  bool connected = true;
};

struct Line {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// A box between two corners in axis units, framed in the plot colour and
// filled with fillColor.
struct Rectangle {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  Rgb fillColor = kWhite;
};

// Text whose top-left corner sits at (x, y) in axis units, in the plot colour
// on `background`. font is a role name ("NIAppMetaFont", "NIDialogMetaFont").
struct Text {
  double x = 0.0, y = 0.0;
  std::string text;
  std::string font = "NIAppMetaFont";
  Rgb background = kLightGrey;
};

using Shape = std::variant<Waveform, Points, Line, Rectangle, Text>;

struct Plot {
  PlotHandle handle = 0;
  Shape shape;
  Rgb color = kBlack;   // line, frame or text colour
  int lineWidth = 1;    // pixels: 1 thin, 2 thick
};

enum class CursorStyle { HorizontalLine, VerticalLine, Crosshair };

struct Cursor {
  double x = 0.0;
  double y = 0.0;
  Rgb color = kRed;
  CursorStyle style = CursorStyle::HorizontalLine;
  bool pointMarker = false;
  bool operator==(const Cursor&) const = default;
};

// Where the graph sits on its panel (pixels), whether it shows, and the label
// and label colour of the name button beside it.
struct Attributes {
  bool visible = false;
  bool dimmed = false;
  int top = 0;
  int left = 0;
  int width = 915;
  int height = 100;
  std::string label;
  Rgb labelColor = kBlack;
  Rgb gridColor = kGrey;
  bool operator==(const Attributes&) const = default;
};

// Ticks at x positions in one colour, painted over the traces like the
// cursors (a change repaints only that overlay): the detection preview's spikes.
struct MarkSet {
  Rgb color = kRed;
  std::vector<double> x;
  bool operator==(const MarkSet&) const = default;
};

// What changed, so a painter can keep its cached traces when only the
// overlay (cursors) moved.
enum class Change { Plots, Axes, Cursors, Attributes, Marks };

class GraphModel {
 public:
  GraphModel() = default;
  // A copy has its own plots (handles keep their numbers) but no listener.
  GraphModel(const GraphModel& other);
  GraphModel& operator=(const GraphModel& other);

  // Axes.
  const Axis& XAxis() const { return x_; }
  const Axis& YAxis() const { return y_; }
  void SetXAxis(double min, double max, Scaling scaling = Scaling::Manual);
  void SetYAxis(double min, double max, Scaling scaling = Scaling::Manual);

  // Plots, in drawing order (later ones on top).
  PlotHandle AddWaveform(const Waveform& w, Rgb color, int lineWidth = 1);
  PlotHandle AddPoints(Points p, Rgb color, int lineWidth = 1);
  PlotHandle AddLine(double x1, double y1, double x2, double y2, Rgb color, int lineWidth = 1);
  PlotHandle AddRectangle(double x1, double y1, double x2, double y2, Rgb frameColor,
                          Rgb fillColor);
  PlotHandle AddText(double x, double y, const std::string& text, Rgb color, Rgb background,
                     const std::string& font = "NIAppMetaFont");
  // False when no plot has that handle.
  bool DeletePlot(PlotHandle handle);
  void DeleteAllPlots();
  const std::vector<Plot>& Plots() const { return plots_; }
  const Plot* FindPlot(PlotHandle handle) const;
  bool SetPlotLineWidth(PlotHandle handle, int lineWidth);

  // Cursors, numbered 1..CursorCount() as on the platform.
  int CursorCount() const { return static_cast<int>(cursors_.size()); }
  // Appends cursor number CursorCount() + 1; false when maxCursors are there.
  bool AddCursor(const Cursor& c);
  // Removes the highest-numbered cursor; false when there is none.
  bool RemoveLastCursor();
  void RemoveAllCursors();
  // n is 1-based; out-of-range numbers read as a default cursor and write nothing.
  Cursor GetCursor(int n) const;
  bool SetCursor(int n, const Cursor& c);
  bool SetCursorPosition(int n, double x, double y);
  const std::vector<Cursor>& Cursors() const { return cursors_; }
  // The cursor the user moved last (1-based), 0 for none; the widget sets it.
  int ActiveCursor() const { return activeCursor_; }
  void SetActiveCursor(int n);
  int MaxCursors() const { return maxCursors_; }
  void SetMaxCursors(int n);

  // Marks, painted in order (later ones on top).
  void SetMarks(std::vector<MarkSet> marks);
  void ClearMarks();
  const std::vector<MarkSet>& Marks() const { return marks_; }

  const Attributes& Attrs() const { return attrs_; }
  void SetAttributes(const Attributes& a);
  void SetVisible(bool visible);
  void SetDimmed(bool dimmed);
  void SetGeometry(int top, int left, int width, int height);
  void SetTop(int top);
  void SetHeight(int height);
  void SetLabel(const std::string& label);
  void SetLabelColor(Rgb color);

  // Counters that grow with every change: revision() for anything, the others
  // for what a painter caches (plots and axes; the cursor overlay).
  std::uint64_t Revision() const { return revision_; }
  std::uint64_t PlotsRevision() const { return plotsRevision_; }
  std::uint64_t CursorsRevision() const { return cursorsRevision_; }
  // Called after every change; the widget merges these into one repaint.
  void SetChangeListener(std::function<void(Change)> listener);

 private:
  PlotHandle Add(Shape shape, Rgb color, int lineWidth);
  void Changed(Change what);

  Axis x_;
  Axis y_{-10.0, 10.0, Scaling::Manual};
  std::vector<Plot> plots_;
  PlotHandle nextHandle_ = 1;
  std::vector<Cursor> cursors_;
  int activeCursor_ = 0;
  int maxCursors_ = 10;
  Attributes attrs_;
  std::vector<MarkSet> marks_;
  std::uint64_t revision_ = 0;
  std::uint64_t plotsRevision_ = 0;
  std::uint64_t cursorsRevision_ = 0;
  std::function<void(Change)> listener_;
};

// View arithmetic: pixel columns are numbered 0..width-1 from the plot area's
// left edge, rows 0..height-1 from its top; the axis spans the area exactly.

// PixelOfX, XOfPixel and FirstSampleOfColumn live with the samples' summaries
// (channels/trace_columns.h).
using ::PixelOfX;
using ::XOfPixel;
using ::FirstSampleOfColumn;
// The pixel row of y (y grows upwards): floor((max - y) * height / (max - min)).
std::int64_t PixelOfY(double y, double min, double max, int height);
double YOfPixel(double py, double min, double max, int height);
// The sample a click at column px of a waveform's plot area lands on:
// the sample whose x is nearest the centre of the column, within 0..count-1,
// or -1 when there is no sample.
std::int64_t SampleAtPixel(const Waveform& w, double px, double min, double max, int width);

// Tick marks for an axis: "nice" steps (1, 2 or 5 times a power of ten) chosen
// so that at most maxTicks fit, every multiple of the step within [min, max].
double TickStep(double min, double max, int maxTicks);
std::vector<double> TickPositions(double min, double max, int maxTicks);

}  // namespace graph
