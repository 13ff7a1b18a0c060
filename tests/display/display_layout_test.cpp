#include <gtest/gtest.h>

#include "tests/display/display_fixture.h"

using display_internal::DS;

TEST(StackGeometry, FromTable) {
  struct Case {
    int count, index;
    StackSlot want;
  } cases[] = {
      {1, 0, {430, 60, 264, 266}},
      {16, 0, {25, 60, 61, 63}},
      {16, 1, {25, 87, 88, 90}},
      {16, 15, {25, 465, 466, 468}},
      {20, 0, {19, 60, 58, 60}},
      {20, 1, {19, 81, 79, 81}},
      {20, 19, {19, 459, 457, 459}},
      {5, 4, {84, 404, 435, 437}},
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
    EXPECT_EQ(GetPanelControl(r.yGain)->top, 12 + i * 27 + 49);
    EXPECT_EQ(GetPanelControl(r.yGain)->left, 21);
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
              c.height / 2 + (c.channels - 1) * (c.height + 2) + 49);
  }
}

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
