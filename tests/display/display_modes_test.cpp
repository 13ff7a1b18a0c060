/*
 * Tests that loading a file and moving between the raw view, the single-channel extraction view
 * and the all-extractions view set the main panel's title, info fields, graph stack, cursors,
 * zoom, edit state and menu items. Each fixture test loads synthetic channels with Load, may add
 * spike children with AddSpikeChild, then calls the mode functions in a fixed order and checks the
 * shared display state through DS and the getters. MenuText packs the dimmed and checked flags of
 * three menu groups into one string, so a single comparison covers them all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "tests/display/display_fixture.h"

using display_internal::DS;

namespace {

// Menu items as "dimmed/checked" flags: group 2 item 0, group 25 items 0..2,
// group 32 items 0..6, each "d" (dimmed) or "e" (enabled), plus "*" when checked.
std::string MenuText() {
  // Groups are separated by one space. For example "d e*dd ddddeee" reads: group 2 item 0 dimmed;
  // group 25 item 0 enabled and checked, items 1 and 2 dimmed; group 32 items 0 to 3 dimmed and 4
  // to 6 enabled.
  std::string out;
  auto add = [&](int g, int n) {
    for (int i = 0; i < n; ++i) {
      out += IsMenuItemDimmed(g, i) ? "d" : "e";
      if (IsMenuItemChecked(g, i)) out += "*";
    }
    out += " ";
  };
  add(2, 1);
  add(25, 3);
  add(32, 7);
  // Every add call appends a trailing space, so this drops only the one after the last group. The
  // string is never empty here, because add runs three times.
  out.pop_back();
  return out;
}

}  // namespace

// The expected strings cut the title at its last '-', together with the space before it when there
// is one, and then append the suffix. A title with no dash is kept whole, and "-x" keeps nothing.
TEST(TitleSuffix, CutsAtTheLastDash) {
  struct Case {
    std::string title, suffix, want;
  } cases[] = {
      {"Tarvenholt-sss - exp07.abf - Raw Data", " - All Extractions",
       "Tarvenholt-sss - exp07.abf - All Extractions"},
      {"Tarvenholt-sss - exp-07-b.abf - Single Channel Extraction", " - Raw Data",
       "Tarvenholt-sss - exp-07-b.abf - Raw Data"},
      {"no dash", " - Raw Data", "no dash - Raw Data"},
      {"-x", " - Raw Data", " - Raw Data"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceTitleSuffix(c.title, c.suffix), c.want);
}

TEST_F(DisplayFixture, NewFileFillsThePanel) {
  Load(3, 20001, 0.5f, "exp-07.abf");
  // The title is built from GetCurLoadName rather than the name passed to Load, so the test does
  // not depend on how that name is derived.
  EXPECT_EQ(GetMainPanelState().title, "Tarvenholt-sss - " + GetCurLoadName() + " - Raw Data");
  struct Info {
    ControlRole label, field;
    std::string text;
  } infos[] = {
      {ControlRole::DurationLabel, ControlRole::DurationInfo, "10.00 s"},
      {ControlRole::IntervalLabel, ControlRole::IntervalInfo, "0.50 ms"},
      {ControlRole::DateLabel, ControlRole::DateInfo, "20240131"},
      {ControlRole::TimeLabel, ControlRole::TimeInfo, "3600.5"},
      {ControlRole::CommentLabel, ControlRole::CommentInfo, "synthetic"},
  };
  for (const auto& i : infos) {
    EXPECT_FALSE(C(i.label).dimmed);
    EXPECT_EQ(C(i.field).text, i.text);
  }
  // Duration in float32: 20001 * 0.5 / 1000.
  float d = 20001 * 0.5f / 1000;
  EXPECT_EQ(GetX1(), 0.0);
  EXPECT_EQ(GetX2(), static_cast<double>(d));
  EXPECT_EQ(C(ControlRole::X2).max, static_cast<double>(d));
  EXPECT_EQ(C(ControlRole::X2).value, static_cast<double>(d));
  EXPECT_EQ(C(ControlRole::X1).max, static_cast<double>(d));
  EXPECT_FALSE(C(ControlRole::XRange).dimmed);
  EXPECT_FALSE(GetTimeBarState().dimmed);
  // The menu state after a fresh load: group 25 item 0 is checked, and only group 32 items 4 to 6
  // are enabled there.
  EXPECT_EQ(MenuText(), "d e*dd ddddeee");
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(GetY(k), 1995.0);
    EXPECT_EQ(G(k).YAxis().max, 1995.0);
    EXPECT_EQ(PlotsOf<graph::Waveform>(G(k)).size(), 1u);
  }
  EXPECT_EQ(GetActiveGraph(), 0);
}

TEST_F(DisplayFixture, WindowWidthCarriesOverFromTheSecondLoad) {
  Load(2, 100000, 0.5f);
  // The first load opens with the 10 s default width.
  EXPECT_EQ(GetXRange(), 10.0f);
  ChooseXRange(3.0f);
  SetXPos(777);
  Load(2, 100000, 0.5f);
  EXPECT_EQ(GetXRange(), 3.0f);
  EXPECT_EQ(GetXPos(), 0);
  EXPECT_EQ(GetXEnd(), 5999);  // 3 / 0.000500000024f, truncated
}

TEST_F(DisplayFixture, NewFileClearsCursorsAndLocks) {
  Load(2, 10000, 0.5f);
  AddCursor(GetMainPanel(), GetGraph(1));
  SetChanThreshLock(1, 1);
  Load(2, 10000, 0.5f);
  EXPECT_EQ(GetCursorCount(GetMainPanel(), GetGraph(1)), 0);
  EXPECT_EQ(GetChanThreshLock(1), 0);
}

TEST_F(DisplayFixture, ViewTransitionsSetTitlesControlsAndMenus) {
  Load(3, 10000, 0.5f, "a-b.abf");
  // a and b are children of raw channel 1 and c is a child of channel 2. The returned values are
  // the channel numbers the graphs later report.
  int a = AddSpikeChild(1, {10, 20}, {}, 1, "LP");
  int b = AddSpikeChild(1, {30}, {}, 2, "PY");
  int c = AddSpikeChild(2, {40}, {}, 1, "PD");
  int p = GetMainPanel();
  AddCursor(p, GetGraph(1));
  AddCursor(p, GetGraph(1));
  // These cursor heights must reappear on the parent graph of the extraction view.
  SetCursorPos(p, GetGraph(1), 1, 800);
  SetCursorPos(p, GetGraph(1), 2, -300);
  SetActiveRawGraph(1);
  const std::string base = "Tarvenholt-sss - " + GetCurLoadName();

  // Only raw channel 1 and its own children a and b are stacked. c belongs to channel 2 and is
  // left out, so graph 3 reports channel -1.
  EnterExtMode(1);
  EXPECT_EQ(GetMainPanelState().title, base + " - Single Channel Extraction");
  EXPECT_EQ(GetDisplayMode(), 1);
  EXPECT_EQ(GetDisplayExtAllMode(), 0);
  EXPECT_EQ(GetGraphCount(), 3);
  // Integer division: (432 - 6) / 3 = 142.
  EXPECT_EQ(GetGraphHeight(1), (432 - 6) / 3);
  EXPECT_EQ(GetGraphChan(0), 1);
  EXPECT_EQ(GetGraphChan(1), a);
  EXPECT_EQ(GetGraphChan(2), b);
  EXPECT_EQ(GetGraphChan(3), -1);
  EXPECT_EQ(G(0).Attrs().label, "mvn");
  EXPECT_EQ(G(2).Attrs().label, "mvn.PY");  // by nerve and unit
  // The raw graph's thresholds come along at the same heights.
  EXPECT_EQ(GetCursorCount(p, GetGraph(0)), 2);
  EXPECT_EQ(GetCursorPos(p, GetGraph(0), 1), 800);
  EXPECT_EQ(GetCursorPos(p, GetGraph(0), 2), -300);
  EXPECT_EQ(G(0).YAxis(), GetGraphModel(DS().rawGraph[1].graph)->YAxis());
  // The first spike child becomes the active graph and is marked by a red label.
  EXPECT_EQ(GetActiveGraph(), 1);
  EXPECT_EQ(G(1).Attrs().labelColor, graph::kRed);
  EXPECT_TRUE(C(ControlRole::ThreshCount).dimmed);
  EXPECT_TRUE(C(ControlRole::ThreshLock).dimmed);
  EXPECT_EQ(C(ControlRole::ThreshLock).value, 1.0);
  EXPECT_FALSE(C(ControlRole::EditToggle).dimmed);
  EXPECT_FALSE(C(ControlRole::UndoButton).dimmed);
  // Group 2 becomes enabled, group 25 item 1 is checked, and group 32 item 0 is enabled.
  EXPECT_EQ(MenuText(), "e ee*e edddeee");
  // All 16 raw graph slots are hidden while the extraction graphs show.
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(GetGraphModel(DS().rawGraph[i].graph)->Attrs().visible);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(G(i).Attrs().visible);
  EnterExtMode(1);  // already there: nothing
  EXPECT_EQ(GetGraphCount(), 3);

  EnterExtAllMode();
  EXPECT_EQ(GetMainPanelState().title, base + " - All Extractions");
  EXPECT_EQ(GetDisplayExtAllMode(), 1);
  EXPECT_EQ(GetGraphCount(), 3);
  // Every spike child of every parent is shown, in order a, b, c. The active graph, the reference
  // graph, the threshold count and the lock value all reset to 0.
  EXPECT_EQ(GetGraphChan(0), a);
  EXPECT_EQ(GetGraphChan(1), b);
  EXPECT_EQ(GetGraphChan(2), c);
  EXPECT_EQ(GetActiveGraph(), 0);
  EXPECT_EQ(GetReferenceGraph(), 0);
  EXPECT_EQ(GetThreshCountValue(), 0);
  EXPECT_EQ(C(ControlRole::ThreshLock).value, 0.0);
  EXPECT_EQ(MenuText(), "e ede* eeeeeee");

  // Edit mode turns the edit toggle's label red and turns on the panel's edit cursor.
  SetEditMode(1);
  SetEditRange(0, 120);
  EXPECT_EQ(C(ControlRole::EditToggle).labelColor, graph::kRed);
  EXPECT_TRUE(GetMainPanelState().editCursor);
  EXPECT_EQ(GetEditRange(0), 120);

  LeaveExtMode();
  EXPECT_EQ(GetMainPanelState().title, base + " - Raw Data");
  EXPECT_EQ(GetDisplayMode(), 0);
  EXPECT_EQ(GetDisplayExtAllMode(), 0);
  // Leaving clears edit mode, sets edit range slot 0 back to -1 and restores the black label.
  EXPECT_EQ(GetEditMode(), 0);
  EXPECT_EQ(GetEditRange(0), -1);
  EXPECT_EQ(C(ControlRole::EditToggle).labelColor, graph::kBlack);
  EXPECT_FALSE(GetMainPanelState().editCursor);
  EXPECT_TRUE(C(ControlRole::EditToggle).dimmed);
  EXPECT_EQ(GetActiveGraph(), 1);  // the raw view's own active graph
  // The count of 2 comes from the two cursors still on raw graph 1.
  EXPECT_EQ(GetThreshCountValue(), 2);
  EXPECT_TRUE(IsMenuItemChecked(25, 0));
  EXPECT_EQ(GetGraphCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(G(i).Attrs().visible);
  EXPECT_EQ(GetStatusLine().text, "Idle");
  LeaveExtMode();  // already in the raw view: nothing
  EXPECT_EQ(GetMainPanelState().title, base + " - Raw Data");
}

TEST_F(DisplayFixture, LeavingAfterAllSpikeChannelsWentDimsTheirItems) {
  Load(2, 10000, 0.5f);
  AddSpikeChild(0, {10});
  EnterExtAllMode();
  // The spike channels are freed while the all-extractions view is open. Leaving must then dim
  // exactly the three menu items checked below.
  FreeSpkChannels();
  LeaveExtMode();
  EXPECT_TRUE(IsMenuItemDimmed(25, 1));
  EXPECT_TRUE(IsMenuItemDimmed(25, 2));
  EXPECT_TRUE(IsMenuItemDimmed(32, 2));
  EXPECT_FALSE(IsMenuItemDimmed(32, 3));  // only the three named items
}

TEST_F(DisplayFixture, ZoomStateBelongsToEachView) {
  Load(2, 10000, 0.5f);
  AddSpikeChild(0, {10});
  AddSpikeChild(0, {20});
  SetActiveRawGraph(0);
  // Zooming in the raw view first shows that the extraction view starts with its own, unzoomed
  // state.
  ZoomGraph();  // the raw view's zoom is its own
  UnZoomGraph();
  EnterExtMode(1);
  ZoomGraph();
  EXPECT_EQ(GetZoomState(), 1);
  // While zoomed, only the active graph (graph 1) is visible.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(G(i).Attrs().visible, i == 1);
  LeaveExtMode();
  EXPECT_EQ(GetZoomState(), 0);
  EnterExtMode(1);
  // Re-entering opens unzoomed, with every graph back at its stack position.
  EXPECT_EQ(GetZoomState(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(G(i).Attrs().visible);
    EXPECT_EQ(G(i).Attrs().top, StackGeometry(3, i).graphTop);
  }
}

TEST_F(DisplayFixture, NewLoadDumpsTheExtractionView) {
  Load(2, 10000, 0.5f);
  AddSpikeChild(0, {10});
  EnterExtAllMode();
  SetEditMode(1);
  // A new load while the all-extractions view is in edit mode falls all the way back to the raw
  // view, with the extraction graph hidden.
  Load(3, 10000, 0.5f);
  EXPECT_EQ(GetDisplayMode(), 0);
  EXPECT_EQ(GetDisplayExtAllMode(), 0);
  EXPECT_EQ(GetEditMode(), 0);
  EXPECT_EQ(C(ControlRole::EditToggle).height, 23);
  EXPECT_TRUE(C(ControlRole::EditToggle).dimmed);
  EXPECT_FALSE(GetGraphModel(DS().extGraph[0].graph)->Attrs().visible);
  EXPECT_EQ(GetGraphCount(), 3);
  EXPECT_EQ(MenuText(), "d e*dd ddddeee");
}

TEST_F(DisplayFixture, SpikeFileDataStopsBeforeDrawingAndKeepsTheReference) {
  // Spike files: one empty raw channel per file and its spike child, kind 3.
  FreeSpkChannels();
  FreeRawChannels();
  ASSERT_EQ(AllocRawChannels(2, 125), 1);
  SetSamplesPerChan(125);
  SetTimePerSample(0.1f);
  SetFileName("spikes.spk.txt");
  DataLoadSuccess(3);
  AddSpikeChild(0, {5, 60}, {}, 0);
  AddSpikeChild(1, {7, 125}, {}, 0);
  DS().referenceGraph = 1;
  DisplayNewFile();
  // The duration runs to the latest spike: 125 samples of 0.1 ms.
  EXPECT_EQ(C(ControlRole::DurationInfo).text, "0.01 s");
  EXPECT_EQ(GetX2(), static_cast<double>(125 * 0.1f / 1000));
  EXPECT_TRUE(IsMenuItemDimmed(32, 4));  // stops before the export items
  // The spike file's raw channel has no data, so raw graph 0 gets no plots.
  EXPECT_TRUE(G(0).Plots().empty());
  EnterExtAllMode();
  EXPECT_EQ(GetReferenceGraph(), 1);
  EXPECT_TRUE(IsMenuItemDimmed(25, 0));  // no raw data to return to
  EXPECT_TRUE(IsMenuItemChecked(25, 2));
  // One graph per spike child.
  EXPECT_EQ(GetGraphCount(), 2);
}

TEST_F(DisplayFixture, EditingContextsResetThePendingEditAction) {
  int resets = 0;
  // The handler counts calls. Each entry into an extraction view must reset the pending edit
  // action once.
  SetEditActionResetHandler([&] { ++resets; });
  Load(2, 10000, 0.5f);
  AddSpikeChild(0, {10});
  EnterExtMode(1);
  EXPECT_EQ(resets, 1);
  EnterExtAllMode();
  EXPECT_EQ(resets, 2);
}
