/*
 * Tests GraphModel's plot list, cursor list and revision counters, and the free view arithmetic
 * functions PixelOfY, YOfPixel, SampleAtPixel and TickPositions. The plot tests check that handles
 * are positive and distinct, that deleting a plot keeps the order of the rest, and that a deleted
 * handle is never reused. The revision test checks that trace changes and cursor changes are
 * counted apart, and that the listener receives one Change per real change.
 */
#include "display/graph_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace graph;

TEST(GraphModel, PlotsAreDeletedAloneAndKeepTheirOrder) {
  GraphModel g;
  PlotHandle a = g.AddLine(0, 0, 1, 1, kBlack);
  PlotHandle b = g.AddText(1, 2, "(Zoom View)", kRed, kLightGrey);
  PlotHandle c = g.AddRectangle(0, -0.5, 10, -0.75, kBlack, kRed);
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_TRUE(g.DeletePlot(b));
  // A handle that is already deleted is reported as false.
  EXPECT_FALSE(g.DeletePlot(b));
  ASSERT_EQ(g.Plots().size(), 2u);
  EXPECT_EQ(g.Plots()[0].handle, a);
  EXPECT_EQ(g.Plots()[1].handle, c);
  // A rectangle keeps its fill colour in the shape, apart from the plot's outline colour.
  const auto* rect = std::get_if<Rectangle>(&g.FindPlot(c)->shape);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->fillColor, kRed);
  EXPECT_EQ(g.FindPlot(c)->color, kBlack);
  // A new plot never reuses the handle of a deleted one.
  PlotHandle d = g.AddLine(0, 0, 1, 1, kBlue, 2);
  EXPECT_NE(d, b);
  EXPECT_EQ(g.FindPlot(d)->lineWidth, 2);
  g.DeleteAllPlots();
  EXPECT_TRUE(g.Plots().empty());
}

TEST(GraphModel, PointsAreCutToPairs) {
  GraphModel g;
  Points p;
  p.x = {1, 2, 3};
  p.y = {4, 5};
  // Three x values and two y values are kept as two pairs.
  PlotHandle h = g.AddPoints(p, kBlack);
  const auto& pts = std::get<Points>(g.FindPlot(h)->shape);
  EXPECT_EQ(pts.x.size(), 2u);
  EXPECT_EQ(pts.y.size(), 2u);
}

TEST(GraphModel, RevisionsSeparateTracesFromTheCursorOverlay) {
  GraphModel g;
  std::vector<Change> seen;
  g.SetChangeListener([&](Change c) { seen.push_back(c); });
  auto plots0 = g.PlotsRevision();
  auto cursors0 = g.CursorsRevision();
  ASSERT_TRUE(g.AddCursor(Cursor{0, 10, kRed}));
  // The arguments are the cursor number, x and y. Cursor 1 moves from y 10 to y 20.
  g.SetCursorPosition(1, 0, 20);
  EXPECT_EQ(g.PlotsRevision(), plots0);  // dragging a cursor keeps the cached traces
  EXPECT_GT(g.CursorsRevision(), cursors0);
  auto cursors1 = g.CursorsRevision();
  g.AddLine(0, 0, 1, 1, kBlack);
  EXPECT_GT(g.PlotsRevision(), plots0);
  EXPECT_EQ(g.CursorsRevision(), cursors1);
  // An axis change moves both.
  g.SetXAxis(5, 15);
  EXPECT_GT(g.CursorsRevision(), cursors1);
  // Setting what is already there is no change.
  auto rev = g.Revision();
  g.SetXAxis(5, 15);
  g.SetCursorPosition(1, 0, 20);
  EXPECT_EQ(g.Revision(), rev);
  EXPECT_EQ(seen, (std::vector<Change>{Change::Cursors, Change::Cursors, Change::Plots,
                                       Change::Axes}));
}

TEST(GraphModel, CursorsAreNumberedFromOneAndLimited) {
  GraphModel g;
  g.SetMaxCursors(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(g.AddCursor(Cursor{0, double(i), kRed}));
  // A fourth cursor is refused at the limit of 3.
  EXPECT_FALSE(g.AddCursor(Cursor{}));
  EXPECT_EQ(g.GetCursor(3).y, 2.0);
  // A number past the last cursor gives a default cursor with y 0.
  EXPECT_EQ(g.GetCursor(4).y, 0.0);
  // Cursor numbers start at 1, so cursor 0 cannot be moved.
  EXPECT_FALSE(g.SetCursorPosition(0, 1, 1));
  g.SetActiveCursor(3);
  EXPECT_TRUE(g.RemoveLastCursor());
  EXPECT_EQ(g.CursorCount(), 2);
  // Removing cursor 3 while it was active moves the active number down to 2.
  EXPECT_EQ(g.ActiveCursor(), 2);  // never names a cursor that is gone
  g.RemoveAllCursors();
  EXPECT_FALSE(g.RemoveLastCursor());
  EXPECT_EQ(g.ActiveCursor(), 0);
}

TEST(ViewArithmetic, PixelOfYAndBack) {
  // Rows: y grows upwards, row 0 at the top.
  EXPECT_EQ(PixelOfY(1995, -1995, 1995, 25), 0);
  EXPECT_EQ(PixelOfY(-1995, -1995, 1995, 25), 25);
  EXPECT_EQ(PixelOfY(0, -1995, 1995, 25), 12);
  EXPECT_DOUBLE_EQ(YOfPixel(0, -1.5, 1.5, 19), 1.5);
}

TEST(ViewArithmetic, SampleAtPixel) {
  Waveform w;
  w.count = 20000;
  w.xStart = 1000;
  struct Case {
    double px;
    double min, max;
    int width;
    long long sample;
  } cases[] = {
      {0, 1000, 21000, 1000, 10},     // column 0 centre = 1010 -> index 10
      {999, 1000, 21000, 1000, 19990},
      {0, 0, 1000, 1000, 0},          // before the trace: first sample
      {999, 20000, 40000, 1000, 19999},  // after it: last sample
  };
  // With min 1000, max 21000 and width 1000, each column spans 20 units. Column 0's centre is
  // 1010, and minus xStart 1000 that gives index 10. Positions outside the trace clamp to the
  // first or last sample.
  for (const auto& c : cases) EXPECT_EQ(SampleAtPixel(w, c.px, c.min, c.max, c.width), c.sample);
  w.count = 0;
  // An empty waveform gives -1.
  EXPECT_EQ(SampleAtPixel(w, 0, 0, 10, 10), -1);
}

TEST(ViewArithmetic, TickPositions) {
  struct Case {
    double min, max;
    int maxTicks;
    std::vector<double> ticks;
  } cases[] = {
      {0, 10, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0, 10, 6, {0, 2, 4, 6, 8, 10}},
      {-1995, 1995, 5, {-1000, 0, 1000}},
      {-1.5, 1.5, 4, {-1, 0, 1}},
      {95, 105, 3, {95, 100, 105}},
      {0.1, 0.35, 4, {0.1, 0.2, 0.3}},
      {3, 3, 5, {}},
  };
  for (const auto& c : cases) {
    // Ticks fall on round steps inside the range: 0..10 with at most 6 ticks steps by 2. An empty
    // range such as 3..3 gives no ticks.
    auto t = TickPositions(c.min, c.max, c.maxTicks);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.min << ".." << c.max;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-9);
  }
}
