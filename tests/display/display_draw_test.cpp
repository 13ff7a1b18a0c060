/*
 * Checks what drawing puts into a graph's model for a small synthetic recording. Show loads two
 * channels and one spike child and switches to the single-channel extraction view. DrawWindow then
 * sets the visible sample window and redraws one graph, and each test reads the resulting plots
 * back by shape with PlotsOf. The tests cover the spike raster, the raw waveform, burst boxes and
 * their colours, the analysis range lines, the notes of the reference and zoom views, and drawing
 * into the preview graph.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/display/display_fixture.h"

using display_internal::DS;

namespace {

// A recording of 1000 samples at 0.5 ms with one spike child under raw
// channel 0, shown in the single-channel extraction view (graph 1 is the child).
class DrawFixture : public DisplayFixture {
 protected:
  // Each call reloads the recording, so a table case never sees the spikes or bursts of the case
  // before it. X1 and X2 at 1000 s lie far past the 1000 × 0.5 ms recording, so no range line
  // falls in the windows drawn here.
  void Show(const std::vector<int>& spikes, const std::vector<std::pair<int, int>>& bursts = {},
            int region = 1) {
    Load(2, 1000, 0.5f);
    child = AddSpikeChild(0, spikes, bursts, region, "LP");
    SetActiveRawGraph(0);
    EnterExtMode(1);
    SetX1(1000);
    SetX2(1000);
  }
  // Writes the window straight into the display state rather than going through the scroll
  // controls. A second argument of 0 makes DrawOneGraph draw into the graph itself; 1 targets the
  // preview graph, as the last test shows.
  void DrawWindow(int xPos, int xEnd, int index) {
    DS().xPos = xPos;
    DS().xEnd = xEnd;
    ForceRedraw(index);
    DrawOneGraph(index, 0);
  }
  // Slot returned by AddSpikeChild in Show; stays -1 until then, and is negative if the allocation
  // fails.
  int child = -1;
};

struct Pt {
  double x, y;
};

// The size is asserted first so the loop never indexes past either vector. The message names the
// case and the point.
void ExpectPoints(const graph::Points& p, const std::vector<Pt>& want, const char* what) {
  ASSERT_EQ(p.x.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_DOUBLE_EQ(p.x[i], want[i].x) << what << ", point " << i;
    EXPECT_DOUBLE_EQ(p.y[i], want[i].y) << what << ", point " << i;
  }
}

}  // namespace

// The raster starts with a zero point at xPos and ends with one at xEnd. A spike exactly at xPos
// replaces the leading zero point, and spikes before xPos or at xEnd are left out. The window is
// clamped: a start past the data moves to the last sample, 999, and an end past it moves to 1000.
TEST_F(DrawFixture, SpikeRasterFromTable) {
  // e is the offset of the two zero points around each tick. A spike at 150 gives (149.9999, 0),
  // (150, 1), (150.0001, 0).
  const double e = 0.0001;
  struct Case {
    const char* what;
    std::vector<int> spikes;
    int xPos, xEnd;
    std::vector<Pt> want;
  } cases[] = {
      {"no spike in view", {5, 500}, 100, 200, {{100, 0}, {200, 0}}},
      {"one tick between two stretches",
       {150},
       100,
       200,
       {{100, 0}, {150 - e, 0}, {150, 1}, {150 + e, 0}, {200, 0}}},
      {"spike at the start has no leading point, spike at the end is not drawn",
       {99, 100, 199, 200},
       100,
       200,
       {{100 - e, 0}, {100, 1}, {100 + e, 0}, {199 - e, 0}, {199, 1}, {199 + e, 0}, {200, 0}}},
      {"window past the data starts at the last sample",
       {998, 999},
       1500,
       1600,
       {{999 - e, 0}, {999, 1}, {999 + e, 0}, {1000, 0}}},
      {"window wider than the data ends at its end",
       {950},
       900,
       1100,
       {{900, 0}, {950 - e, 0}, {950, 1}, {950 + e, 0}, {1000, 0}}},
  };
  for (const auto& c : cases) {
    Show(c.spikes);
    DrawWindow(c.xPos, c.xEnd, 1);
    auto pts = PlotsOf<graph::Points>(G(1));
    ASSERT_EQ(pts.size(), 1u) << c.what;
    ExpectPoints(*pts[0], c.want, c.what);
    const graph::Plot* plot = G(1).FindPlot(DS().extGraph[1].plot);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->color, graph::kBlack);
    EXPECT_EQ(plot->lineWidth, 2);
  }
}

// The Waveform points into the channel's own sample array, offset by the clamped start. Window
// 900–1100 gives start 900 and count 1000 − 900 = 100. Window 1500–1600 starts past the data, so
// it falls back to the last sample: start 999, count 1.
TEST_F(DrawFixture, RawTraceReferencesTheChannelAndIsClamped) {
  struct Case {
    int xPos, xEnd, start, count;
  } cases[] = {{0, 100, 0, 100}, {900, 1100, 900, 100}, {1500, 1600, 999, 1}};
  for (const auto& c : cases) {
    Show({});
    DrawWindow(c.xPos, c.xEnd, 0);
    auto w = PlotsOf<graph::Waveform>(G(0));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->samples, GetChanRawDataPtr(0) + c.start);  // not a copy
    EXPECT_EQ(w[0]->count, c.count);
    EXPECT_EQ(w[0]->xStart, c.start);
    EXPECT_EQ(w[0]->xIncrement, 1.0);
    EXPECT_EQ(w[0]->sourceSlot, 0);
    EXPECT_EQ(w[0]->sourceOffset, c.start);
    // The raw channel on top of the single-channel view is drawn thin.
    EXPECT_EQ(G(0).FindPlot(DS().extGraph[0].plot)->lineWidth, 1);
  }
}

// A burst is drawn only when its recorded ends overlap the window. 0–100 ends at the window start
// and 200–250 starts at its end, so both are left out. The one-spike burst 10–10 is also dropped,
// although its box would reach 110. Multi-spike bursts are red boxes over start–end; a one-spike
// burst is a 100-sample box in the region colour, spanning y −0.5 to −0.75.
TEST_F(DrawFixture, BurstsUnderTheRaster) {
  // Window [100, 200); the child sits at region 3 (blue).
  Show({120, 150}, {{0, 100}, {50, 150}, {120, 120}, {150, 300}, {10, 10}, {200, 250}, {199, 199}},
       3);
  DrawWindow(100, 200, 1);
  struct Box {
    double x1, x2;
    graph::Rgb fill;
  } want[] = {
      {50, 150, graph::kRed},    // overlaps the start
      {120, 220, graph::kBlue},  // one spike: 100 samples in the region colour,
      {150, 300, graph::kRed},   // even after a burst with distinct ends
      {199, 299, graph::kBlue},
  };
  auto boxes = PlotsOf<graph::Rectangle>(G(1));
  ASSERT_EQ(boxes.size(), std::size(want));
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i]->x1, want[i].x1) << i;
    EXPECT_EQ(boxes[i]->x2, want[i].x2) << i;
    EXPECT_EQ(boxes[i]->y1, -0.5) << i;
    EXPECT_EQ(boxes[i]->y2, -0.75) << i;
    EXPECT_EQ(boxes[i]->fillColor, want[i].fill) << i;
  }
  for (const graph::Plot& p : G(1).Plots())
    if (std::holds_alternative<graph::Rectangle>(p.shape)) {
      EXPECT_EQ(p.color, graph::kBlack);
    }
}

// Only one-spike bursts take the region colour. A parent with no region at the child's position
// gives red, the same as region 1.
TEST_F(DrawFixture, BurstColourByRegion) {
  struct Case {
    int region;
    graph::Rgb fill;
  } cases[] = {{1, graph::kRed}, {2, graph::kYellow}, {3, graph::kBlue}, {4, graph::kGrey},
               {0, graph::kRed}};  // no region at the child's position
  for (const auto& c : cases) {
    Show({150}, {{150, 150}}, c.region);
    DrawWindow(100, 200, 1);
    auto boxes = PlotsOf<graph::Rectangle>(G(1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->fillColor, c.fill) << "region " << c.region;
  }
}

// A burst wider than the window keeps its full ends, 10 and 900, rather than being cut to 100–200.
// Back in the raw view, graph 0 shows no boxes and a thin trace.
TEST_F(DrawFixture, BurstAcrossTheWholeWindowAndNoBurstsInTheRawView) {
  Show({150}, {{10, 900}});
  DrawWindow(100, 200, 1);
  auto boxes = PlotsOf<graph::Rectangle>(G(1));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->x1, 10);
  EXPECT_EQ(boxes[0]->x2, 900);
  LeaveExtMode();
  EXPECT_TRUE(PlotsOf<graph::Rectangle>(G(0)).empty());
  EXPECT_EQ(G(0).FindPlot(DS().rawGraph[0].plot)->lineWidth, 1);
}

// At 0.5 ms per sample a time t is drawn at t / 0.0005: X1 of 0.06 s lands at 120 and X2 of 0.09 s
// at 180. X1 lines are dark cyan and X2 lines dark blue, vertical over offset ± range, on both
// graphs. A line is drawn only inside the window: 0.2 s (sample 400) and 10 s (sample 20000) fall
// past 200.
TEST_F(DrawFixture, AnalysisRangeLines) {
  Show({150});
  SetXRange(0.05f);  // 100 samples
  SetXPos(100);      // 0.05 s to 0.1 s
  ASSERT_EQ(GetXEnd(), 200);
  struct Case {
    double x1, x2;
    std::vector<double> cyan, blue;
  } cases[] = {
      {0.06, 0.2, {120}, {}},
      {0.0, 0.09, {}, {180}},
      {0.09999, 0.1, {199.98}, {200}},  // the end time counts
      {0.05, 0.07, {}, {140}},  // the float32 start time lies just above 0.05
      {0.0, 10.0, {}, {}},
  };
  for (const auto& c : cases) {
    SetX1(c.x1);
    SetX2(c.x2);
    DrawAllGraphs();
    for (int g = 0; g < 2; ++g) {
      std::vector<double> cyan, blue;
      for (const graph::Plot& p : G(g).Plots()) {
        const auto* l = std::get_if<graph::Line>(&p.shape);
        if (!l) continue;
        EXPECT_EQ(l->x1, l->x2);
        double y = GetYRange(g), off = GetYOffset(g);
        EXPECT_EQ(l->y1, off - y);
        EXPECT_EQ(l->y2, off + y);
        (p.color == graph::kDarkCyan ? cyan : blue).push_back(l->x1);
        if (p.color != graph::kDarkCyan) {
          EXPECT_EQ(p.color, graph::kDarkBlue);
        }
      }
      EXPECT_EQ(cyan, c.cyan) << "X1 " << c.x1 << " graph " << g;
      EXPECT_EQ(blue, c.blue) << "X2 " << c.x2 << " graph " << g;
    }
  }
}

TEST_F(DrawFixture, NotesInTheZoomAndAllExtractionsViews) {
  Show({150});
  AddSpikeChild(1, {160}, {}, 1, "PD");
  SetXRange(0.05f);
  SetXPos(100);
  EnterExtAllMode();
  ASSERT_EQ(GetGraphCount(), 2);
  EXPECT_EQ(GetReferenceGraph(), 0);
  auto texts = PlotsOf<graph::Text>(G(0));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "(Reference Signal)");
  EXPECT_EQ(texts[0]->x, 100 + 50 - 5);  // x position + view/2 - view/19
  EXPECT_EQ(texts[0]->y, -1);            // trunc(-1.5 + 1.5/25)
  EXPECT_TRUE(Texts(G(1)).empty());

  SetActiveExtGraph(1);
  ZoomGraph();
  auto zoomed = PlotsOf<graph::Text>(G(1));
  ASSERT_EQ(zoomed.size(), 1u);
  EXPECT_EQ(zoomed[0]->text, "(Zoom View)");
  EXPECT_EQ(zoomed[0]->x, 100 + 50 - 3);  // x position + view/2 - view/28
  EXPECT_EQ(zoomed[0]->y, 1);             // trunc(1.5 - 1.5/13)
  for (const graph::Plot& p : G(1).Plots()) {
    if (!std::holds_alternative<graph::Text>(p.shape)) continue;
    EXPECT_EQ(p.color, graph::kRed);
    EXPECT_EQ(std::get<graph::Text>(p.shape).background, graph::kLightGrey);
    EXPECT_EQ(std::get<graph::Text>(p.shape).font, "NIAppMetaFont");
  }
  UnZoomGraph();

  // Moving the reference redraws both graphs once, the mark moves along.
  SetReferenceGraph(1);
  EXPECT_TRUE(Texts(G(0)).empty());
  EXPECT_EQ(Texts(G(1)), std::vector<std::string>{"(Reference Signal)"});
  // Repeating the call with the same graph still leaves one note and one raster, so the redraw
  // does not stack plots.
  SetReferenceGraph(1);
  EXPECT_EQ(Texts(G(1)), std::vector<std::string>{"(Reference Signal)"});
  EXPECT_EQ(PlotsOf<graph::Points>(G(1)).size(), 1u);
}

// Preview drawing leaves graph 1's revision unchanged and fills the preview model over the first
// 40% of the window: 100 + 0.4 × 100 = 140. The model holds a grey zero line from 100 to 140 and a
// raster with 1 start point, 3 points for each of the spikes at 110 and 130, and an end point at
// 140. The spike at 150 falls outside.
TEST_F(DrawFixture, PreviewDrawsFortyPercentIntoThePreviewGraphOnly) {
  Show({110, 130, 150});
  DrawWindow(100, 200, 1);
  auto before = G(1).Revision();
  GetPreviewGraphModel().DeleteAllPlots();
  DrawOneGraph(1, 1);
  EXPECT_EQ(G(1).Revision(), before);
  const auto& plots = GetPreviewGraphModel().Plots();
  ASSERT_EQ(plots.size(), 2u);
  const auto& zero = std::get<graph::Line>(plots[0].shape);
  EXPECT_EQ(plots[0].color, graph::MakeRgb(160, 160, 160));
  EXPECT_EQ(plots[0].lineWidth, 1);
  EXPECT_EQ(zero.x1, 100);
  EXPECT_EQ(zero.x2, 140);
  const auto& pts = std::get<graph::Points>(plots[1].shape);
  EXPECT_EQ(pts.x.back(), 140);
  EXPECT_EQ(pts.x.size(), 1u + 2 * 3 + 1);  // 110 and 130 only
}
