/*
 * Checks the main panel's geometry. StackGeometry places each graph in a stack of a given count,
 * and PanelLayoutFor turns a window size into the panel's widths, heights and shifts. The fixture
 * tests follow loading, resizing, zooming, initialisation and a full reset through to the graphs,
 * name buttons, y-gain controls, scroll bar, time bar and menu. All numbers are pixels, and 1000 ×
 * 640 gives the default layout.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/status_line.h"
#include "controls/scroll_bar.h"
#include "controls/time_bar.h"
#include "tests/display/display_fixture.h"

using display_internal::DS;

// Every row fits one rule: graphs are trunc(432 / count) apart from top 60 and 2 pixels shorter
// than that spacing. The y-gain control and name button sit 46 and 51 below height / 2 plus the
// graph's offset. For 16 graphs: 27 apart, 25 high, the last at 60 + 15 × 27 = 465. For 5, index
// 4: 86 apart, 84 high, y-gain at 42 + 344 + 46 = 432. A count of 0 gives all zeros.
TEST(StackGeometry, FromTable) {
  struct Case {
    int count, index;
    StackSlot want;
  } cases[] = {
      {1, 0, {430, 60, 261, 266}},
      {16, 0, {25, 60, 58, 63}},
      {16, 1, {25, 87, 85, 90}},
      {16, 15, {25, 465, 463, 468}},
      {20, 0, {19, 60, 55, 60}},
      {20, 1, {19, 81, 76, 81}},
      {20, 19, {19, 459, 454, 459}},
      {5, 4, {84, 404, 432, 437}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    StackSlot g = StackGeometry(c.count, c.index);
    EXPECT_EQ(g.height, c.want.height) << c.count << "/" << c.index;
    EXPECT_EQ(g.graphTop, c.want.graphTop) << c.count << "/" << c.index;
    EXPECT_EQ(g.yGainTop, c.want.yGainTop) << c.count << "/" << c.index;
    EXPECT_EQ(g.buttonTop, c.want.buttonTop) << c.count << "/" << c.index;
  }
}

// Each column follows the size. The stack is height − 210, the graph width − 85, the button column
// graph width + 37, the time bar width − 35, the scroll bar top stack + 63, and the row shift
// height − 640. For 924 × 576 these are 366, 839, 876, 889, 429 and −64. The 800 × 300 row is
// computed from the clamped 916 × 420.
TEST(PanelLayout, FollowsThePanelSize) {
  struct Case {
    int width, height;
    int stack, graphWidth, buttonLeft, timeBar, scrollTop, rowShift;
  } cases[] = {
      // As built: the stack is 430 high from 60, 210 pixels go to the rest.
      {1000, 640, 430, 915, 952, 965, 493, 0},
      // A 924 x 600 window less its menu bar.
      {924, 576, 366, 839, 876, 889, 429, -64},
      {1280, 964, 754, 1195, 1232, 1245, 817, 324},
      // Below the minimum the panel keeps 916 x 420 and its window scrolls.
      {800, 300, 210, 831, 868, 881, 273, -220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    const PanelLayout l = PanelLayoutFor(c.width, c.height);
    EXPECT_EQ(l.width, std::max(c.width, 916));
    EXPECT_EQ(l.height, std::max(c.height, 420));
    EXPECT_EQ(l.stackHeight, c.stack);
    EXPECT_EQ(l.graphWidth, c.graphWidth);
    EXPECT_EQ(l.buttonLeft, c.buttonLeft);
    EXPECT_EQ(l.timeBarWidth, c.timeBar);
    EXPECT_EQ(l.scrollTop, c.scrollTop);
    EXPECT_EQ(l.scrollLength, c.graphWidth);
    EXPECT_EQ(l.rowShift, c.rowShift);
  }
  EXPECT_EQ(PanelLayoutFor(1000, 640), PanelLayout{});
}

// At 924 × 576 the stack is 366, so four graphs are trunc(368 / 4) = 92 apart and 90 high.
// Controls below the stack move up by the row shift of −64, and those at the right edge move left
// by 1000 − 924 = 76.
TEST_F(DisplayFixture, AResizedPanelRestacksBothSetsAndMovesTheBarsAndRows) {
  Load(4, 1000, 0.5f);
  SetActiveRawGraph(1);
  SetPanelSize(924, 576);
  // Four graphs in a 366-pixel stack: trunc((368 - 8) / 4) = 90 high, 92 apart.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(G(i).Attrs().top, 60 + i * 92);
    EXPECT_EQ(G(i).Attrs().height, 90);
    EXPECT_EQ(G(i).Attrs().left, 30);
    EXPECT_EQ(G(i).Attrs().width, 839);
    EXPECT_EQ(GetPanelControl(GetButton(i))->left, 876);
    EXPECT_EQ(GetPanelControl(GetButton(i))->top, 45 + i * 92 + 51);
    EXPECT_EQ(GetPanelControl(DS().rawGraph[static_cast<size_t>(i)].yGain)->top, 45 + i * 92 + 46);
  }
  EXPECT_EQ(G(1).Attrs().labelColor, graph::kRed) << "the active graph stays marked";
  EXPECT_EQ(GetGraphHeight(0), 90);
  // The extraction set, off screen, restacked for its 20 graphs: 16 high.
  const graph::GraphModel* last = GetGraphModel(DS().extGraph[19].graph);
  // The 20 extraction graphs are trunc(368 / 20) = 18 apart, so the last starts at 60 + 19 × 18.
  EXPECT_EQ(last->Attrs().top, 60 + 19 * 18);
  EXPECT_EQ(last->Attrs().height, 16);
  EXPECT_EQ(last->Attrs().width, 839);
  EXPECT_EQ(GetPanelControl(GetScrollBar())->top, 429);
  EXPECT_EQ(GetPanelControl(GetScrollBar())->width, 839);
  EXPECT_EQ(controls::GetScrollBarPtr(GetMainPanel(), GetScrollBar())->width, 839);
  EXPECT_EQ(GetPanelControl(GetTimeBar())->width, 889);
  EXPECT_EQ(controls::GetTimeBarPtr(GetMainPanel(), GetTimeBar())->labelX[10], 25 + 839);
  EXPECT_EQ(C(ControlRole::XRange).top, 505 - 64);
  EXPECT_EQ(C(ControlRole::NextFile).left, 905 - 76);
  EXPECT_EQ(C(ControlRole::PrevFile).left, 860 - 76);

  // Zoomed, the graph fills the stack; unzoomed after the panel grew back, it
  // takes its place in the stack as built: (432 - 8) / 4 = 106 high.
  ZoomGraph();
  EXPECT_EQ(G(1).Attrs().top, 60);
  EXPECT_EQ(G(1).Attrs().height, 366);
  EXPECT_EQ(GetPanelControl(GetButton(1))->top, 183 + 51);
  // Resizing while zoomed keeps the zoom: the graph takes the new 430-pixel stack and its button
  // moves to 215 + 51 = 266.
  SetPanelSize(1000, 640);
  EXPECT_EQ(G(1).Attrs().height, 430);
  EXPECT_EQ(GetPanelControl(GetButton(1))->top, 266);
  UnZoomGraph();
  EXPECT_EQ(G(1).Attrs().top, 60 + 108);
  EXPECT_EQ(G(1).Attrs().height, 106);
  EXPECT_EQ(GetPanelControl(GetButton(1))->top, 53 + 108 + 51);
  EXPECT_EQ(GetPanelControl(GetButton(1))->left, 952);
  EXPECT_EQ(C(ControlRole::XRange).top, 505);

  // A panel built again keeps the window's size.
  SetPanelSize(924, 576);
  DisplayInit();
  // After DisplayInit the whole layout is compared with PanelLayoutFor, and the rebuilt graphs and
  // scroll bar use its 839 width and 429 top.
  EXPECT_EQ(GetPanelLayout(), PanelLayoutFor(924, 576));
  EXPECT_EQ(GetGraphModel(DS().rawGraph[0].graph)->Attrs().width, 839);
  EXPECT_EQ(GetPanelControl(GetScrollBar())->top, 429);
}

// Before any load both graph sets exist but are hidden, each already stacked. The raw set is 27
// apart and 25 high, like a 16-graph stack; the extraction set is 21 apart and 19 high, like a
// 20-graph stack. Raw records have no bound channel (−1), and extraction records have no y-gain
// control (0).
TEST_F(DisplayFixture, InitBuildsBothSetsHiddenAndTheNoFilePanel) {
  EXPECT_GT(GetMainPanel(), 0);
  EXPECT_EQ(GetMainPanelState().title, "Tarvenholt-sss - (no file loaded)");
  EXPECT_EQ(GetRawGraphsInUse(), 0);
  auto& s = DS();
  for (int i = 0; i < kRawGraphs; ++i) {
    const auto& r = s.rawGraph[static_cast<size_t>(i)];
    const graph::GraphModel* m = GetGraphModel(r.graph);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->Attrs().visible);
    EXPECT_EQ(m->Attrs().top, 60 + i * 27);
    EXPECT_EQ(m->Attrs().height, 25);
    EXPECT_EQ(m->Attrs().left, 30);
    EXPECT_EQ(m->Attrs().width, 915);
    EXPECT_EQ(m->Attrs().gridColor, graph::kGrey);
    EXPECT_EQ(GetPanelControl(r.yGain)->top, 12 + i * 27 + 46);
    EXPECT_EQ(GetPanelControl(r.yGain)->left, 13);
    EXPECT_EQ(GetPanelControl(r.button)->top, 12 + i * 27 + 51);
    EXPECT_EQ(GetPanelControl(r.button)->left, 952);
    EXPECT_EQ(r.channel, -1);
  }
  for (int i = 0; i < kExtGraphs; ++i) {
    const auto& r = s.extGraph[static_cast<size_t>(i)];
    EXPECT_EQ(GetGraphModel(r.graph)->Attrs().top, 60 + i * 21);
    EXPECT_EQ(GetGraphModel(r.graph)->Attrs().height, 19);
    EXPECT_EQ(r.yGain, 0);
  }
  const PanelControl* sb = GetPanelControl(GetScrollBar());
  EXPECT_EQ(sb->top, 493);
  EXPECT_EQ(sb->left, 30);
  EXPECT_EQ(sb->width, 915);
  EXPECT_FALSE(GetScrollBarState().visible);
  const PanelControl* tb = GetPanelControl(GetTimeBar());
  EXPECT_EQ(tb->top, 31);
  EXPECT_EQ(tb->left, 5);
  EXPECT_EQ(tb->width, 965);
  EXPECT_EQ(GetTimeBarState().from, 0.0f);
  EXPECT_EQ(GetTimeBarState().to, 10.0f);
  EXPECT_EQ(C(ControlRole::XRange).min, 0.1);
  EXPECT_EQ(C(ControlRole::XRange).max, 999.9);
  EXPECT_TRUE(IsMenuItemDimmed(2, 0));
  EXPECT_EQ(GetStatusLine().text, "Idle");
}

// Loading n channels shows n raw graphs sized as StackGeometry gives for n. For 4 channels the
// last y-gain top is 53 + 3 × 108 + 46 = 423.
TEST_F(DisplayFixture, StackFollowsTheChannelCount) {
  struct Case {
    int channels, height, lastTop;
  } cases[] = {{1, 430, 60}, {4, 106, 60 + 3 * 108}, {16, 25, 465}};
  for (const auto& c : cases) {
    Load(c.channels, 1000, 0.5f);
    EXPECT_EQ(GetGraphCount(), c.channels);
    EXPECT_EQ(GetGraphHeight(0), c.height);
    EXPECT_EQ(G(c.channels - 1).Attrs().top, c.lastTop);
    EXPECT_TRUE(G(c.channels - 1).Attrs().visible);
    EXPECT_EQ(GetPanelControl(DS().rawGraph[static_cast<size_t>(c.channels - 1)].yGain)->top,
              c.height / 2 + (c.channels - 1) * (c.height + 2) + 46);
  }
}

// Out-of-range lookups give −1 for a channel or a display index, and GetGraph(−1) gives 0.
// GetIndex answers −1 for a control of another kind or from the extraction set.
TEST_F(DisplayFixture, GettersAndBinding) {
  Load(3, 1000, 0.5f);
  EXPECT_EQ(GetGraphChan(2), 2);
  EXPECT_EQ(G(1).Attrs().label, "mvn");
  EXPECT_EQ(GetGraphChan(16), -1);
  EXPECT_EQ(GetGraph(-1), 0);
  EXPECT_EQ(GetDisplayIndexFromChan(1), 1);
  EXPECT_EQ(GetDisplayIndexFromChan(5), -1);
  // GetIndex by kind: graph, name button, y-gain control.
  const auto& r1 = DS().rawGraph[1];
  EXPECT_EQ(GetIndex(1, r1.graph), 1);
  EXPECT_EQ(GetIndex(2, r1.button), 1);
  EXPECT_EQ(GetIndex(3, r1.yGain), 1);
  EXPECT_EQ(GetIndex(2, r1.graph), -1);
  // A control of the extraction set is no graph of the raw view.
  EXPECT_EQ(GetIndex(1, DS().extGraph[0].graph), -1);
  EXPECT_EQ(GetIndex(1, GetControlByRole(ControlRole::XRange)), -1);
  SetYGain(3.0, 1);
  SetYOffset(-20.0, 1);
  EXPECT_EQ(GetYGain(1), 3.0);
  EXPECT_EQ(GetYOffset(1), -20.0);
  EXPECT_EQ(GetYRange(1), 1995.0);
  SetGraphYGain(1);
  EXPECT_EQ(GetControlValue(r1.yGain), 3.0);
}

// The active raw graph gets the red label, and the threshold controls show its channel's cursor
// count and lock. With no cursor, menu item 32/0 and the lock control are dimmed; with no
// children, 25/1 is dimmed. The count control is dimmed while the channel is locked.
TEST_F(DisplayFixture, ActiveRawGraphMarksItsLabelAndRefreshesThresholdControls) {
  Load(3, 1000, 0.5f);
  // After a load graph 0 is active.
  EXPECT_EQ(GetActiveGraph(), 0);
  EXPECT_EQ(G(0).Attrs().labelColor, graph::kRed);
  EXPECT_TRUE(IsMenuItemDimmed(32, 0));     // no cursor: no extraction
  EXPECT_TRUE(C(ControlRole::ThreshLock).dimmed);
  EXPECT_TRUE(IsMenuItemDimmed(25, 1));     // no children

  AddCursor(GetMainPanel(), GetGraph(2));
  AddCursor(GetMainPanel(), GetGraph(2));
  SetChanThreshLock(2, 1);
  AddSpikeChild(2, {10, 20});
  SetActiveRawGraph(2);
  EXPECT_EQ(GetActiveGraph(), 2);
  EXPECT_EQ(G(0).Attrs().labelColor, graph::kBlack);
  EXPECT_EQ(G(2).Attrs().labelColor, graph::kRed);
  EXPECT_EQ(GetThreshCountValue(), 2);
  EXPECT_EQ(C(ControlRole::ThreshLock).value, 1.0);
  EXPECT_TRUE(C(ControlRole::ThreshCount).dimmed);  // locked
  EXPECT_FALSE(C(ControlRole::ThreshLock).dimmed);
  EXPECT_FALSE(IsMenuItemDimmed(32, 0));
  EXPECT_FALSE(IsMenuItemDimmed(25, 1));
  EXPECT_EQ(GetThreshLock(), 1);

  // -1 picks graph 0 and leaves the old label as it is.
  SetActiveRawGraph(-1);
  EXPECT_EQ(GetActiveGraph(), 0);
  EXPECT_EQ(G(2).Attrs().labelColor, graph::kRed);
  EXPECT_EQ(G(0).Attrs().labelColor, graph::kRed);
  SizeGraphs();  // every label black again
  EXPECT_EQ(G(2).Attrs().labelColor, graph::kBlack);
}

// Action 0 enables an item and 1 dims it. Action 2 checks it and unchecks the rest of its group,
// and any other action clears its check. Group −1 sets the no-data state: the listed items dimmed
// and item 0 of group 25 checked, whatever was checked before.
TEST(SetMenu, ActionsFromTable) {
  DisplayInit();
  SetMenu(25, 1, 0);
  SetMenu(32, 6, 0);
  EXPECT_FALSE(IsMenuItemDimmed(25, 1));
  EXPECT_FALSE(IsMenuItemDimmed(32, 6));
  SetMenu(32, 6, 1);
  EXPECT_TRUE(IsMenuItemDimmed(32, 6));
  // The check mark is a radio group.
  SetMenu(25, 2, 2);
  EXPECT_TRUE(IsMenuItemChecked(25, 2));
  EXPECT_FALSE(IsMenuItemChecked(25, 0));
  SetMenu(25, 1, 2);
  EXPECT_TRUE(IsMenuItemChecked(25, 1));
  EXPECT_FALSE(IsMenuItemChecked(25, 2));
  // Any other action clears it.
  SetMenu(25, 1, 7);
  EXPECT_FALSE(IsMenuItemChecked(25, 1));
  // Unknown groups and items change nothing.
  SetMenu(3, 0, 0);
  SetMenu(32, 7, 0);
  SetMenu(2, 1, 0);
  EXPECT_TRUE(IsMenuItemDimmed(2, 0));
  EXPECT_FALSE(IsMenuItemDimmed(32, 7));

  // The no-data state.
  for (int g : {2, 25, 32})
    for (int i = 0; i < 7; ++i) SetMenu(g, i, 0);
  SetMenu(25, 2, 2);
  SetMenu(-1, -1, -1);
  struct Want {
    int group, item;
    bool dimmed, checked;
  } want[] = {{2, 0, true, false},   {25, 0, true, true},   {25, 1, true, false},
              {25, 2, true, false},  {32, 0, true, false},  {32, 3, true, false},
              {32, 6, true, false}};
  for (const auto& w : want) {
    EXPECT_EQ(IsMenuItemDimmed(w.group, w.item), w.dimmed) << w.group << "/" << w.item;
    EXPECT_EQ(IsMenuItemChecked(w.group, w.item), w.checked) << w.group << "/" << w.item;
  }
}

// The raw channels are freed before the reset, as after a failed load, and a Waveform references
// the channel's array. The reset must therefore leave the graphs without plots. It also notifies
// the display observer and returns the controls, the channel's thresh lock, and X1/X2 (0 and 10)
// to the no-file values.
TEST_F(DisplayFixture, FullResetReturnsToTheNoFileState) {
  Load(4, 40000, 0.5f);
  AddCursor(GetMainPanel(), GetGraph(1));
  SetActiveRawGraph(1);
  SetChanThreshLock(1, 1);
  int observed = 0;
  SetDisplayObserver([&] { ++observed; });
  FreeRawChannels();  // the failed load released the recording
  FullDisplayReset();
  EXPECT_GT(observed, 0);
  EXPECT_EQ(GetMainPanelState().title, "Tarvenholt-sss - (no file loaded)");
  EXPECT_EQ(GetDisplayMode(), 0);
  EXPECT_EQ(GetGraphCount(), 0);
  EXPECT_EQ(GetRawGraphsInUse(), 0);
  for (int i = 0; i < 4; ++i) {
    const auto& r = DS().rawGraph[static_cast<size_t>(i)];
    EXPECT_FALSE(GetGraphModel(r.graph)->Attrs().visible);
    EXPECT_TRUE(GetGraphModel(r.graph)->Plots().empty()) << "traces of a freed recording";
    EXPECT_FALSE(GetPanelControl(r.button)->visible);
    EXPECT_FALSE(GetPanelControl(r.yGain)->visible);
  }
  EXPECT_EQ(GetChanThreshLock(1), 0);
  EXPECT_EQ(GetX1(), 0.0);
  EXPECT_EQ(GetX2(), 10.0);
  EXPECT_EQ(C(ControlRole::X2).value, 10.0);
  EXPECT_TRUE(C(ControlRole::X1).dimmed);
  EXPECT_TRUE(C(ControlRole::XRange).dimmed);
  EXPECT_EQ(C(ControlRole::XRange).value, 10.0);
  EXPECT_TRUE(C(ControlRole::ThreshCount).dimmed);
  EXPECT_EQ(GetThreshCountValue(), 0);
  EXPECT_TRUE(C(ControlRole::DurationLabel).dimmed);
  EXPECT_EQ(C(ControlRole::DurationInfo).text, "");
  EXPECT_TRUE(GetTimeBarState().dimmed);
  EXPECT_EQ(GetTimeBarState().to, 10.0f);
  EXPECT_FALSE(GetScrollBarState().visible);
  EXPECT_TRUE(IsMenuItemDimmed(32, 4));
}

// For a 1000 × 700 screen the panel is 100 pixels narrower and shorter, 900 × 600, placed 50 in
// from the left and top, and it scrolls.
TEST_F(DisplayFixture, SmallScreenFitsThePanel) {
  DisplaySmall(1000, 700);
  const MainPanelState& p = GetMainPanelState();
  EXPECT_TRUE(p.visible);
  EXPECT_TRUE(p.scrollable);
  EXPECT_EQ(p.width, 900);
  EXPECT_EQ(p.height, 600);
  EXPECT_EQ(p.left, 50);
  EXPECT_EQ(p.top, 50);
}
