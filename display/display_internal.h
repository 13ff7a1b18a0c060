// The display module's own state, shared by its source files. Nothing outside
// display/ includes this (tests may, to check records directly).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/graph_model.h"

namespace display_internal {

// One graph of a set: its controls and the channel it shows.
struct GraphRecord {
  int graph = 0;   // control id
  int plot = 0;    // handle of the trace last plotted
  int button = 0;  // name button control id
  int yGain = 0;   // y-gain control id, 0 in extraction graphs
  int channel = -1;
};

struct MenuState {
  // Groups 2 (1 item), 25 (3 items), 32 (7 items).
  std::array<bool, 1> saveDimmed{true};
  std::array<bool, 1> saveChecked{false};
  std::array<bool, 3> viewDimmed{true, true, true};
  std::array<bool, 3> viewChecked{true, false, false};
  std::array<bool, 7> toolsDimmed{true, true, true, true, true, true, true};
  std::array<bool, 7> toolsChecked{};
};

struct DisplayState {
  // The visible window.
  float xRange = 10.0f;
  float chosenXRange = 10.0f;  // the user's window; a shorter recording shows whole
  float xStartTime = 0.0f;
  float xEndTime = 10.0f;
  int xPos = 0;
  int xEnd = 0;

  int referenceGraph = 0;
  int rawGraphsInUse = 0;
  int editMode = 0;
  std::array<int, 2> editRange{-1, -1};
  int allExt = 0;
  int mode = 0;
  int graphCount = 0;
  std::array<int, 2> graphHeight{0, 0};
  std::array<int, 2> activeGraph{0, 0};
  std::array<int, 2> zoomState{0, 0};
  std::array<int, 2> savedGraphTop{0, 0};
  std::array<int, 2> savedYGainTop{0, 0};
  std::array<int, 2> savedButtonTop{0, 0};
  // The graph count each set was last stacked for (as built: all of them).
  std::array<int, 2> stackCount{kRawGraphs, kExtGraphs};
  PanelLayout layout;
  int mainPanel = 0;
  int scrollBar = 0;
  int timeBar = 0;

  std::array<GraphRecord, kRawGraphs> rawGraph;
  std::array<GraphRecord, kExtGraphs> extGraph;
  GraphRecord templ;

  std::vector<PanelControl> controls;        // id = position + 1
  std::map<int, graph::GraphModel> models;   // by graph control id; nodes never move
  graph::GraphModel preview;
  MainPanelState panel;
  ScrollBarState scroll;
  TimeBarState timeBarState;
  MenuState menu;
  std::map<ControlRole, int> byRole;

  std::uint64_t revision = 0;
  std::function<void()> observer;
  std::function<void()> editActionReset;
};

DisplayState& DS();
// Panel-level state changed: bump the revision and tell the observer.
void Touch();

PanelControl* Control(int id);
PanelControl* ControlOf(ControlRole role);
void SetDimmed(ControlRole role, bool dimmed);
void SetValue(ControlRole role, double value);
void SetTitle(const std::string& title);

// The records of the current mode's set, and one of them (null out of range).
GraphRecord* Records();
int SetSize();  // 16 or 20
GraphRecord* Record(int index);
graph::GraphModel* Model(const GraphRecord& r);
graph::GraphModel* ModelAt(int index);

void Attach2Graph(GraphRecord& r, int channel);
void Attach2EGraph(GraphRecord& r, int parent, int child);
void CopyGraph(GraphRecord& dst, const GraphRecord& src, int copyCursors);
void ResetEGraph(GraphRecord& r);

// Seconds per sample, float32 as the header holds it: tps / 1000.
float SecondsPerSample();
// trunc toward zero into int32; NaN or out of range gives INT32_MIN, as the
// conversion instruction of the platform does (so "x end below x position"
// catches a recording with an invalid time per sample).
int TruncToInt(double v);
// trunc toward zero into int64 (NaN gives 0, beyond the range its ends), for
// sums that must not overflow.
std::int64_t TruncToInt64(double v);
// x end - x position without overflow, limited to the int range.
int ViewSizeOf(int xPos, int xEnd);

// Cursor positions of a graph, for putting them back after a move.
std::vector<double> CursorHeights(const graph::GraphModel& m);
void RestoreCursorHeights(int graphControl, const std::vector<double>& heights);

void ResetEditAction();

// Puts the graphs of a set (mode 0 raw, 1 extraction) where the stack of
// stackCount graphs and the layout put them, the zoomed one included; label
// colours stay (display_panel_layout.cpp).
void RestackSet(int mode);

// A control of the main panel; index is the graph index for graph rows.
int NewControl(ControlRole role, int top, int left, int width, int height, bool visible,
               int index = -1);

// The scroll bar and the time bar (display_bars.cpp).
void CreateScrollBar();
void CreateTimeBar();
void DiscardBars();
void ShowScrollBar(bool visible);
// Range, view size and position of the scroll bar.
void SetScrollBarRange(int minimum, int maximum, int viewSize, int position);
void SetTimeBarDimmed(bool dimmed);
void SetTimeBarRange(float from, float to);

}  // namespace display_internal
