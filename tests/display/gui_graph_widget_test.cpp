// The graph control: what lands on which pixel, the cached traces, and the
// mouse reaching cursors and the event handler.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "channels/channels.h"
#include "display/graph_model.h"
#include "display/graph_widget.h"
#include "channels/trace_summary.h"

namespace {

using graph::GraphModel;

// Rows [top, bottom] of the pixels of one colour in one column; top > bottom when none.
struct Span {
  int top = 1 << 30;
  int bottom = -1;
  bool empty() const { return top > bottom; }
};

Span ColourSpan(const QImage& img, int column, QRgb colour) {
  Span s;
  for (int r = 0; r < img.height(); ++r) {
    if ((img.pixel(column, r) & 0xFFFFFF) != (colour & 0xFFFFFF)) continue;
    s.top = std::min(s.top, r);
    s.bottom = std::max(s.bottom, r);
  }
  return s;
}

// The rows a thin line through every sample must cover in column c, worked
// out from the geometry alone: the range of the piecewise-linear trace over
// the column's x interval, mapped with rows growing downwards.
Span ExpectedSpan(const std::vector<std::int16_t>& s, double xMin, double xMax, double yMin,
                  double yMax, int w, int h, int c) {
  const double x0 = xMin + c * (xMax - xMin) / w;
  const double x1 = xMin + (c + 1) * (xMax - xMin) / w;
  const double last = static_cast<double>(s.size() - 1);
  if (x1 <= 0.0 || x0 > last) return {};
  auto valueAt = [&](double x) {
    x = std::clamp(x, 0.0, last);
    size_t k = static_cast<size_t>(std::floor(x));
    if (k + 1 >= s.size()) return static_cast<double>(s.back());
    double f = x - k;
    return s[k] * (1.0 - f) + s[k + 1] * f;
  };
  const double a = std::max(x0, 0.0), b = std::min(x1, last);
  double lo = std::min(valueAt(a), valueAt(b)), hi = std::max(valueAt(a), valueAt(b));
  for (double k = std::ceil(a); k <= b; k += 1.0) {
    lo = std::min(lo, static_cast<double>(s[static_cast<size_t>(k)]));
    hi = std::max(hi, static_cast<double>(s[static_cast<size_t>(k)]));
  }
  auto row = [&](double y) {
    int r = static_cast<int>(std::floor((yMax - y) * h / (yMax - yMin)));
    return std::clamp(r, 0, h - 1);
  };
  return {row(hi), row(lo)};
}

struct TraceCase {
  const char* name;
  int samples;
  int width;
  int height;
  double xMin, xMax;  // visible window in samples
  double yRange;      // axis -yRange..yRange
  bool fromChannel;   // plot a raw channel (uses its min/max summaries)
  std::function<std::int16_t(int)> value;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

std::int16_t Sine(int k, double period, double amplitude) {
  return static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * k / period)));
}

class TracePainting : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TracePainting, EachColumnCoversTheRowsOfALineThroughEverySample) {
  const TraceCase& tc = GetParam();
  std::vector<std::int16_t> data(static_cast<size_t>(tc.samples));
  for (int k = 0; k < tc.samples; ++k) data[static_cast<size_t>(k)] = tc.value(k);

  graph::Waveform w;
  w.count = tc.samples;
  w.xStart = 0;
  w.xIncrement = 1;
  if (tc.fromChannel) {
    InitStatus();
    InitializeChannels();
    ASSERT_EQ(AllocRawChannels(1, tc.samples), 1);
    std::copy(data.begin(), data.end(), GetChanRawDataPtr(0));
    ResetTraceSummaries();
    UpdateTraceSummary(0, tc.samples);
    w.samples = GetChanRawDataPtr(0);
    w.sourceSlot = 0;
  } else {
    w.samples = data.data();
  }
  GraphModel m;
  m.SetXAxis(tc.xMin, tc.xMax);
  m.SetYAxis(-tc.yRange, tc.yRange);
  m.AddWaveform(w, graph::kBlack);
  const QImage img = gui::RenderGraph(m, QSize(tc.width, tc.height));
  ASSERT_EQ(img.width(), tc.width);

  int checked = 0;
  for (int c = 0; c < tc.width; ++c) {
    Span want = ExpectedSpan(data, tc.xMin, tc.xMax, -tc.yRange, tc.yRange, tc.width, tc.height, c);
    Span got = ColourSpan(img, c, qRgb(0, 0, 0));
    if (want.empty()) {
      EXPECT_TRUE(got.empty()) << "column " << c << " should be empty";
      continue;
    }
    ASSERT_FALSE(got.empty()) << "column " << c << " has no trace";
    EXPECT_NEAR(got.top, want.top, 1) << "column " << c;
    EXPECT_NEAR(got.bottom, want.bottom, 1) << "column " << c;
    ++checked;
  }
  EXPECT_GT(checked, tc.width / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TracePainting,
    ::testing::Values(
        // Hundreds of samples per column, painted as a min/max envelope.
        TraceCase{"dense", 200000, 400, 120, 0, 200000, 1200, false,
                  [](int k) { return Sine(k, 40000, 1000); }},
        // The same through a channel's summaries, with a window that starts
        // mid-block and noise that makes every column's extremes differ.
        TraceCase{"channel", 300000, 333, 90, 1234, 290001, 2000, true,
                  [](int k) {
                    return static_cast<std::int16_t>(Sine(k, 70000, 1500) + static_cast<int>(static_cast<std::int64_t>(k) * 7919 % 301) - 150);
                  }},
        // Just over two samples per column: still the envelope.
        TraceCase{"two_per_pixel", 1000, 400, 100, 0, 1000, 600, false,
                  [](int k) { return Sine(k, 400, 500); }},
        // Fewer than two samples per column: a line through the samples.
        TraceCase{"sparse", 150, 400, 100, 0, 149, 600, false,
                  [](int k) { return static_cast<std::int16_t>((k % 7) * 140 - 420); }},
        // A window wider than the data: columns past the end stay empty.
        TraceCase{"window_past_end", 5000, 300, 80, 0, 8000, 1000, false,
                  [](int k) { return Sine(k, 900, 800); }},
        // A trace lying on the axis' lower end stays visible on the bottom row.
        TraceCase{"on_lower_end", 4000, 200, 50, 0, 4000, 100, false,
                  [](int) { return static_cast<std::int16_t>(-100); }}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

TEST(GraphPainting, OverlayAndShapesLandWhereTheAxesSay) {
  GraphModel m;
  m.SetXAxis(0, 100);
  m.SetYAxis(-10, 10);
  graph::Cursor c;
  c.y = 5;  // row floor((10 - 5) * 80 / 20) = 20
  c.color = graph::kRed;
  ASSERT_TRUE(m.AddCursor(c));
  c.y = -5;  // row 60
  c.color = graph::kBlue;
  ASSERT_TRUE(m.AddCursor(c));
  c.y = 50;  // off the axis: not drawn
  ASSERT_TRUE(m.AddCursor(c));
  m.AddRectangle(20, -6, 40, -8, graph::kBlack, graph::kYellow);
  const QImage img = gui::RenderGraph(m, QSize(200, 80));
  for (int col : {3, 100, 196}) {
    EXPECT_EQ(img.pixel(col, 20) & 0xFFFFFF, 0xFF0000u) << col;
    EXPECT_EQ(img.pixel(col, 60) & 0xFFFFFF, 0x0000FFu) << col;
  }
  // The blue line appears on row 60 only, so the off-axis cursor drew nothing.
  EXPECT_EQ(ColourSpan(img, 10, qRgb(0, 0, 255)).top, 60);
  EXPECT_EQ(ColourSpan(img, 10, qRgb(0, 0, 255)).bottom, 60);
  // Rectangle x 40..80, rows 64..72: filled inside, framed black.
  EXPECT_EQ(img.pixel(60, 68) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(img.pixel(60, 64) & 0xFFFFFF, 0u);
  EXPECT_EQ(img.pixel(40, 68) & 0xFFFFFF, 0u);
  // The grid is grey.
  Span grey = ColourSpan(img, 0, qRgb(128, 128, 128));
  EXPECT_EQ(grey.top, 0);
  EXPECT_EQ(grey.bottom, 79);
}

TEST(GraphPainting, MarksAreTicksFromTheTopOnePerColumn) {
  GraphModel m;
  m.SetXAxis(0, 100);  // one column per unit on 100 pixels
  m.SetYAxis(-10, 10);
  // 10 and 10.4 share column 10; -3 and 100 lie outside the area.
  m.SetMarks({{graph::kBlue, {10, 10.4, 57, -3, 100}}, {graph::kRed, {80}}});
  const QImage img = gui::RenderGraph(m, QSize(100, 60));
  // A fifth of 60 rows: rows 0 to 11.
  for (int col : {10, 57}) {
    EXPECT_EQ(ColourSpan(img, col, qRgb(0, 0, 255)).top, 0) << col;
    EXPECT_EQ(ColourSpan(img, col, qRgb(0, 0, 255)).bottom, 11) << col;
  }
  EXPECT_EQ(ColourSpan(img, 80, qRgb(255, 0, 0)).bottom, 11);
  for (int col : {9, 11, 56, 58, 99})
    EXPECT_TRUE(ColourSpan(img, col, qRgb(0, 0, 255)).empty()) << col;
  // A low graph still gets ticks of 4 rows.
  const QImage low = gui::RenderGraph(m, QSize(100, 10));
  EXPECT_EQ(ColourSpan(low, 57, qRgb(0, 0, 255)).bottom, 3);
}

TEST(GraphPainting, ANoteAnchoredNearTheBottomStaysWhole) {
  // "(Reference Signal)" is placed just above the lower end of a low graph;
  // its top-left anchor would leave most of it below the area.
  GraphModel m;
  m.SetXAxis(0, 1000);
  m.SetYAxis(-1.5, 1.5);
  m.AddText(400, -1.44, "(Reference Signal)", graph::kRed, graph::kLightGrey);
  const QImage img = gui::RenderGraph(m, QSize(915, 40));
  int rows = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0u) {
        ++rows;
        break;
      }
  EXPECT_GE(rows, 10);
}

TEST(GraphPainting, TickRasterShowsEveryTickDenseOrSparse) {
  // Connected points as the spike graphs plot them: ticks of height 1 on a
  // zero line, many per column in the first half, one per 15 columns after.
  graph::Points p;
  const int width = 300, height = 60;
  std::vector<double> ticks;
  for (int t = 50; t < 50000; t += 97) ticks.push_back(t);
  for (int t = 50000; t < 100000; t += 4999) ticks.push_back(t);
  p.x.push_back(0);
  p.y.push_back(0);
  for (double t : ticks) {
    p.x.insert(p.x.end(), {t - 0.0001, t, t + 0.0001});
    p.y.insert(p.y.end(), {0, 1, 0});
  }
  p.x.push_back(100000);
  p.y.push_back(0);
  GraphModel m;
  m.SetXAxis(0, 100000);
  m.SetYAxis(-1.5, 1.5);
  m.AddPoints(p, graph::kBlack);
  const QImage img = gui::RenderGraph(m, QSize(width, height));
  const int zeroRow = 30, topRow = 10;  // floor(1.5*60/3), floor(0.5*60/3)
  for (double t : ticks) {
    int col = static_cast<int>(std::floor(t * width / 100000));
    Span s = ColourSpan(img, col, qRgb(0, 0, 0));
    EXPECT_NEAR(s.top, topRow, 1) << "tick at " << t;
    EXPECT_NEAR(s.bottom, zeroRow, 1) << "tick at " << t;
  }
  // Half-way between two sparse ticks only the zero line.
  Span between = ColourSpan(img, static_cast<int>(std::floor(52500.0 * width / 100000)), qRgb(0, 0, 0));
  EXPECT_NEAR(between.top, zeroRow, 1);
  EXPECT_NEAR(between.bottom, zeroRow, 1);
}

// A shown widget over a model with one waveform and two threshold cursors.
class GraphWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < 20000; ++k) data_.push_back(Sine(k, 3000, 800));
    graph::Waveform w;
    w.samples = data_.data();
    w.count = static_cast<int>(data_.size());
    model_.SetXAxis(0, 20000);
    model_.SetYAxis(-1000, 1000);
    model_.AddWaveform(w, graph::kBlack);
    graph::Cursor c;
    c.y = 500;  // row 25 of 100
    ASSERT_TRUE(model_.AddCursor(c));
    c.y = -500;  // row 75
    ASSERT_TRUE(model_.AddCursor(c));
    widget_.resize(400, 100);
    widget_.SetModel(&model_);
    widget_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget_));
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget_.TraceRenderCount() > 0; }));
  }

  std::vector<std::int16_t> data_;
  GraphModel model_;
  gui::GraphWidget widget_;
};

TEST_F(GraphWidgetTest, DraggingACursorRepaintsOnlyTheOverlay) {
  const auto renders = widget_.TraceRenderCount();
  std::vector<gui::GraphEvent> events;
  widget_.onEvent = [&](const gui::GraphEvent& e) {
    events.push_back(e);
    return 0;
  };
  QTest::mousePress(&widget_, Qt::LeftButton, Qt::NoModifier, QPoint(200, 73));
  QTest::mouseMove(&widget_, QPoint(210, 60));
  QTest::mouseMove(&widget_, QPoint(220, 40));
  QTest::mouseRelease(&widget_, Qt::LeftButton, Qt::NoModifier, QPoint(220, 40));
  // The click near the second cursor took it and dragged it to row 40.
  EXPECT_NEAR(graph::PixelOfY(model_.GetCursor(2).y, -1000, 1000, 100), 40, 0);
  EXPECT_DOUBLE_EQ(model_.GetCursor(1).y, 500);
  EXPECT_EQ(model_.ActiveCursor(), 2);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, gui::GraphEvent::Kind::LeftClick);
  EXPECT_EQ(events.front().x, 200);
  EXPECT_EQ(events.back().kind, gui::GraphEvent::Kind::CursorMoved);
  EXPECT_EQ(events.back().cursor, 2);
  // The repaint shows the cursor on its new row from the cached traces.
  widget_.repaint();
  EXPECT_EQ(widget_.TraceRenderCount(), renders);
  const QImage shot = widget_.grab().toImage();
  EXPECT_EQ(shot.pixel(5, 40) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(shot.pixel(5, 75) & 0xFFFFFF, 0xFF0000u);
  // Marks are overlay too.
  model_.SetMarks({{graph::kBlue, {5000, 9000}}});
  widget_.repaint();
  EXPECT_EQ(widget_.TraceRenderCount(), renders);
  EXPECT_EQ(widget_.grab().toImage().pixel(100, 2) & 0xFFFFFF, 0x0000FFu);
  // A change of the plots paints the traces again.
  model_.AddLine(0, 0, 20000, 0, graph::kBlue);
  widget_.repaint();
  EXPECT_EQ(widget_.TraceRenderCount(), renders + 1);
}

TEST_F(GraphWidgetTest, AUsedClickLeavesTheCursorsAlone) {
  std::vector<gui::GraphEvent> events;
  widget_.onEvent = [&](const gui::GraphEvent& e) {
    events.push_back(e);
    return 1;
  };
  QTest::mouseClick(&widget_, Qt::LeftButton, Qt::NoModifier, QPoint(50, 70));
  QTest::mouseClick(&widget_, Qt::RightButton, Qt::NoModifier, QPoint(60, 10));
  QTest::mouseDClick(&widget_, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
  EXPECT_DOUBLE_EQ(model_.GetCursor(1).y, 500);
  EXPECT_DOUBLE_EQ(model_.GetCursor(2).y, -500);
  using K = gui::GraphEvent::Kind;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, K::LeftClick);
  EXPECT_EQ(events[1].kind, K::RightClick);
  EXPECT_EQ(events.back().kind, K::DoubleClick);
  EXPECT_EQ(events.back().x, 70);
  EXPECT_EQ(events[1].x, 60);
  EXPECT_EQ(events[1].y, 10);
}

}  // namespace
