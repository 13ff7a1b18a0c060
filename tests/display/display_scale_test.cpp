#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/display/display_fixture.h"

using display_internal::DS;

// Expected values worked out in float32 arithmetic: s = tps / 1000,
// start = pos * s, end time = start + range, x end = trunc(end time / s).
TEST_F(DisplayFixture, WindowArithmeticFromTable) {
  struct Case {
    float tps, range;
    int pos;
    float startTime, endTime;
    int xEnd;
  } cases[] = {
      {0.1f, 10.0f, 0, 0.0f, 10.0f, 99999},  // 10 / 0.0001f is just below 100000
      {0.5f, 10.0f, 0, 0.0f, 10.0f, 20000},
      {1.0f, 10.0f, 0, 0.0f, 10.0f, 10000},
      {0.1f, 10.0f, 12345, 1.23450005f, 11.2344999f, 112344},
      {0.122f, 10.0f, 0, 0.0f, 10.0f, 81967},
      {0.122f, 2.5f, 777, 0.0947940052f, 2.59479403f, 21268},
      {0.5f, 0.05f, 100, 0.0500000007f, 0.100000001f, 200},
      {0.1f, 999.9f, 0, 0.0f, 999.900024f, 9999000},
  };
  for (const auto& c : cases) {
    SetSamplesPerChan(100000000);
    SetTimePerSample(c.tps);
    SetXRange(c.range);
    SetXPos(c.pos);
    EXPECT_EQ(GetXPos(), c.pos);
    EXPECT_EQ(GetXStartTime(), c.startTime) << c.tps << " " << c.range << " " << c.pos;
    EXPECT_EQ(GetXEndTime(), c.endTime) << c.tps << " " << c.range << " " << c.pos;
    EXPECT_EQ(GetXEnd(), c.xEnd) << c.tps << " " << c.range << " " << c.pos;
    EXPECT_EQ(GetViewSize(), c.xEnd - c.pos);
    EXPECT_EQ(GetXRange(), c.range);
  }
}

TEST_F(DisplayFixture, WindowWiderThanTheRecordingHidesTheScrollBar) {
  Load(2, 10000, 0.5f);  // 5 seconds
  SetXRange(10.0f);
  EXPECT_FALSE(GetScrollBarState().visible);
  EXPECT_EQ(GetXPos(), 0);
  EXPECT_EQ(G(0).XAxis().min, 0);
  EXPECT_EQ(G(0).XAxis().max, 20000);  // the axis spans the full 10 seconds
  EXPECT_EQ(GetTimeBarState().to, 10.0f);

  // 0.5 ms is 0.000500000024f s per sample: one second is 1999 samples.
  SetXRange(1.0f);
  EXPECT_TRUE(GetScrollBarState().visible);
  EXPECT_EQ(GetScrollBarState().maximum, 10000);
  EXPECT_EQ(GetScrollBarState().viewSize, 1999);
  SetXPos(5000);
  EXPECT_EQ(GetScrollBarState().position, 5000);
  EXPECT_EQ(G(1).XAxis().min, 5000);
  EXPECT_EQ(G(1).XAxis().max, 6999);
  EXPECT_EQ(GetTimeBarState().from, 2.5f);
  // A new width starts the window at the beginning again.
  SetXRange(2.0f);
  EXPECT_EQ(GetXPos(), 0);
  EXPECT_EQ(GetScrollBarState().position, 0);
  EXPECT_EQ(G(1).XAxis().max, 3999);
}

// A recording shorter than the window is shown whole in a window of its own
// length; the window the user chose comes back with the next longer one.
TEST_F(DisplayFixture, AShortRecordingFillsTheWindow) {
  struct Step {
    int samples;
    float chosen;  // 0: none chosen before this recording
    float range;   // the window it opens with
  } steps[] = {
      {5000, 0, 2.5f},     // 2.5 s at 0.5 ms: whole, no scroll bar
      {40000, 0, 10.0f},   // 20 s: the default again, not 2.5
      {40000, 20.0f, 20.0f},
      {9999, 0, 5.0f},     // 4.9995 s: rounded up to a tenth
      {100000, 0, 20.0f},  // the user's 20 s again
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.samples);
    if (st.chosen > 0) ChooseXRange(st.chosen);
    Load(2, st.samples, 0.5f);
    EXPECT_EQ(GetXRange(), st.range);
    if (st.samples * 0.0005f < 10.0f) {
      EXPECT_FALSE(GetScrollBarState().visible);
    }
  }
}

// The first view holds every trace: a channel reaching beyond the default
// range gets a gain (in tenths) whose range holds its first window; the
// others keep the default.
TEST_F(DisplayFixture, TheFirstViewHoldsEveryTrace) {
  Load(2, 40000, 0.5f);
  int16_t* loud = GetChanRawDataPtr(1);
  loud[100] = 14000;
  loud[30000] = -32000;  // beyond the first 10 s window: not looked at
  DisplayNewFile();
  EXPECT_EQ(GetY(0), 1995);
  EXPECT_GE(GetY(1), 14000);
  EXPECT_LT(GetY(1), 14000 * 1.4);
  EXPECT_NEAR(GetY(1), std::pow(10.0, 5.3 - GetChanGain(1)), 1e-6);
  EXPECT_EQ(G(1).YAxis().max, GetY(1));
}

TEST_F(DisplayFixture, InvalidSampleIntervalIsReportedOnceAndLeavesTheAxes) {
  Load(3, 10000, 0.5f);
  SetXRange(1.0f);
  SetTimePerSample(0.0f);
  SetXPos(10);
  EXPECT_EQ(runtime->TranscriptText(),
            "Error!!: Internal error has occured. Please open the file again.\n");
  EXPECT_EQ(G(2).XAxis().max, 1999);
  // Drawing that window afterwards stays inside the samples and the int range.
  DrawAllGraphs();
  DrawOneGraph(2, 1);
  EXPECT_LT(GetViewSize(), 0);
}

TEST_F(DisplayFixture, CursorsAreAddedInThresholdColoursInsideTheAxis) {
  Load(1, 10000, 0.5f);
  int p = GetMainPanel(), g = GetGraph(0);
  for (int i = 0; i < 4; ++i) AddCursor(p, g);
  EXPECT_EQ(GetCursorCount(p, g), 3);  // thresholds 1 to 3 only
  // Red, a dark yellow and blue, in that order: each seen on the white graph,
  // at least 3:1 against white by the relative luminance of sRGB.
  const std::array<graph::Rgb, 3> colours{graph::kRed, graph::MakeRgb(184, 134, 11), graph::kBlue};
  auto luminance = [](graph::Rgb c) {
    auto linear = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(graph::RedOf(c)) + 0.7152 * linear(graph::GreenOf(c)) +
           0.0722 * linear(graph::BlueOf(c));
  };
  for (int n = 1; n <= 3; ++n) {
    graph::Cursor c = G(0).GetCursor(n);
    EXPECT_GE((1.0 + 0.05) / (luminance(c.color) + 0.05), 3.0) << "cursor " << n;
    EXPECT_EQ(c.color, colours[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(c.style, graph::CursorStyle::HorizontalLine);
    EXPECT_FALSE(c.pointMarker);
    EXPECT_EQ(c.x, GetXPos());
  }
  // Ordered: cursor 1 highest, 2 at zero, 3 its mirror.
  EXPECT_GT(GetCursorPos(p, g, 1), 0);
  EXPECT_EQ(GetCursorPos(p, g, 2), 0);
  EXPECT_EQ(GetCursorPos(p, g, 3), -GetCursorPos(p, g, 1));
  SetCursorPos(p, g, 2, 1e6);
  EXPECT_EQ(GetCursorPos(p, g, 2), G(0).YAxis().max);
  SetCursorPos(p, g, 3, -1e6);
  EXPECT_EQ(GetCursorPos(p, g, 3), G(0).YAxis().min);
  EXPECT_EQ(GetCursorPos(p, g, 4), 0.0);
  EXPECT_EQ(GetCursorCount(p + 1, g), 0);  // another panel
  RemoveCursor(p, g);
  EXPECT_EQ(GetCursorCount(p, g), 2);
}

TEST_F(DisplayFixture, CursorOrderRuleFromTable) {
  // Every raw graph gets Y = 1995 on load: g = trunc(Y / 20) = 99.
  const float Y = 1995.0f;
  struct Case {
    const char* what;
    double offset;
    int count, moved;
    std::array<double, 3> before, after;
  } cases[] = {
      {"one cursor is truncated", 0, 1, 1, {123.7, 0, 0}, {123, 0, 0}},
      {"negative truncates toward zero", 0, 1, 1, {-123.7, 0, 0}, {-123, 0, 0}},
      {"2 up to 10 below 1 pushes 1", 0, 2, 2, {500, 490, 0}, {589, 490, 0}},
      {"1 down onto 2 pushes 2", 0, 2, 1, {500, 450, 0}, {500, 401, 0}},
      {"far apart stay", 0, 2, 1, {500, -500, 0}, {500, -500, 0}},
      {"1 above Y", 1000, 3, 1, {2500, 0, -500}, {1995, 1896, 1797}},
      {"1 pushes 2 which pushes 3", 0, 3, 1, {100, 50, 20}, {100, 1, -98}},
      {"2 pushes 1 only", 0, 3, 2, {100, 95, 90}, {194, 95, 90}},
      {"2 pushes 3 otherwise", 0, 3, 2, {500, -400, -450}, {500, -400, -499}},
      {"3 pushes 2 then 1", 0, 3, 3, {300, 250, 240}, {438, 339, 240}},
      {"3 below -Y, moved 3", -1000, 3, 3, {500, 0, -2500}, {-1797, -1896, -1995}},
      {"3 below -Y, moved 2 keeps 1", -1000, 3, 2, {500, 0, -2500}, {500, -1896, -1995}},
      {"2 below -Y", -1000, 2, 1, {-500, -2500, 0}, {-1896, -1995, 0}},
      {"top limit with 2 cursors", 1000, 2, 2, {2500, 600, 0}, {1995, 1896, 0}},
  };
  Load(1, 10000, 0.5f);
  int p = GetMainPanel(), g = GetGraph(0);
  for (const auto& c : cases) {
    SetYRange(GetYRange(0), c.offset, 0);
    while (GetCursorCount(p, g) > 0) RemoveCursor(p, g);
    for (int n = 1; n <= c.count; ++n) AddCursor(p, g);
    for (int n = 1; n <= c.count; ++n) SetCursorPos(p, g, n, c.before[static_cast<size_t>(n - 1)]);
    G(0).SetActiveCursor(c.moved);
    CheckCursorPositions(p, g, Y);
    for (int n = 1; n <= c.count; ++n)
      EXPECT_EQ(GetCursorPos(p, g, n), c.after[static_cast<size_t>(n - 1)]) << c.what << ", cursor " << n;
  }
}

TEST_F(DisplayFixture, ThresholdCountControlAddsAndRemovesCursors) {
  Load(2, 10000, 0.5f);
  SetActiveRawGraph(1);
  AddThresh(1, 300);
  AddThresh(1, 100);
  ThreshCountCommit(3);
  EXPECT_EQ(GetCursorCount(GetMainPanel(), GetGraph(1)), 3);
  EXPECT_EQ(GetNumThresh(1), 0);  // one stored threshold forgotten per step, never below 0
  EXPECT_FALSE(IsMenuItemDimmed(32, 0));
  EXPECT_FALSE(C(ControlRole::ThreshLock).dimmed);
  ThreshCountCommit(1);
  EXPECT_EQ(GetCursorCount(GetMainPanel(), GetGraph(1)), 1);
  EXPECT_EQ(G(1).GetCursor(1).color, graph::kRed);
  ThreshCountCommit(9);  // the control accepts 0 to 3
  EXPECT_EQ(GetThreshCountValue(), 3);
  ThreshCountCommit(0);
  EXPECT_EQ(GetCursorCount(GetMainPanel(), GetGraph(1)), 0);
  EXPECT_TRUE(IsMenuItemDimmed(32, 0));
  EXPECT_TRUE(C(ControlRole::ThreshLock).dimmed);
  EXPECT_EQ(GetCursorCount(GetMainPanel(), GetGraph(0)), 0);  // only the active graph

  SetThreshLock(1);
  EXPECT_EQ(GetChanThreshLock(1), 1);
  EXPECT_TRUE(C(ControlRole::ThreshCount).dimmed);
  SetThreshLock(0);
  EXPECT_EQ(GetChanThreshLock(1), 0);
  EXPECT_FALSE(C(ControlRole::ThreshCount).dimmed);
}

TEST_F(DisplayFixture, GainAndRangeRescaleAndKeepCursorsInside) {
  Load(2, 10000, 0.5f);
  int p = GetMainPanel(), g = GetGraph(1);
  AddCursor(p, g);
  SetCursorPos(p, g, 1, 1500);
  SetYRange(199.5, 10, 1);
  EXPECT_EQ(GetY(1), 199.5);
  EXPECT_EQ(GetChanOffset(1), 10);
  EXPECT_DOUBLE_EQ(G(1).YAxis().min, 10 - 199.5);
  EXPECT_DOUBLE_EQ(G(1).YAxis().max, 10 + 199.5);
  EXPECT_DOUBLE_EQ(GetCursorPos(p, g, 1), 209.5);
  // The graph holds one trace, not one per rescale.
  EXPECT_EQ(PlotsOf<graph::Waveform>(G(1)).size(), 1u);
}

TEST_F(DisplayFixture, ZoomAndUnzoomRestoreTheStack) {
  Load(4, 10000, 0.5f);
  SetActiveRawGraph(2);
  int p = GetMainPanel(), g = GetGraph(2);
  AddCursor(p, g);
  AddCursor(p, g);
  SetCursorPos(p, g, 1, 700);
  SetCursorPos(p, g, 2, -300);
  const auto& r = DS().rawGraph[2];
  int top = G(2).Attrs().top, yTop = GetPanelControl(r.yGain)->top,
      bTop = GetPanelControl(r.button)->top, h = G(2).Attrs().height;

  ZoomGraph();
  EXPECT_EQ(GetZoomState(), 1);
  EXPECT_EQ(G(2).Attrs().top, 60);
  EXPECT_EQ(G(2).Attrs().height, 430);
  EXPECT_EQ(GetPanelControl(r.yGain)->top, 261);
  EXPECT_EQ(GetPanelControl(r.button)->top, 266);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(G(i).Attrs().visible, i == 2) << i;
  EXPECT_EQ(Texts(G(2)), std::vector<std::string>{"(Zoom View)"});
  // While zoomed only the active graph is redrawn.
  DrawAllGraphs();
  EXPECT_EQ(Texts(G(2)), std::vector<std::string>{"(Zoom View)"});
  EXPECT_TRUE(Texts(G(1)).empty());
  ZoomGraph();  // already zoomed: nothing
  EXPECT_EQ(G(2).Attrs().top, 60);

  UnZoomGraph();
  EXPECT_EQ(GetZoomState(), 0);
  EXPECT_EQ(G(2).Attrs().top, top);
  EXPECT_EQ(G(2).Attrs().height, h);
  EXPECT_EQ(GetPanelControl(r.yGain)->top, yTop);
  EXPECT_EQ(GetPanelControl(r.button)->top, bTop);
  EXPECT_EQ(GetCursorPos(p, g, 1), 700);
  EXPECT_EQ(GetCursorPos(p, g, 2), -300);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(G(i).Attrs().visible) << i;
  EXPECT_TRUE(Texts(G(2)).empty());
}
