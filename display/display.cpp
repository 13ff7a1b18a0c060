// The display's state and layout: the main panel's controls, the two graph
// sets, their stacking and binding to channels, the active and reference
// graphs, the resets, the getters and the menu state.
#include "display/display.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "analysis/analysis.h"
#include "platform/status_line.h"
#include "channels/channels.h"
#include "display/display_internal.h"
#include "channels/trace_summary.h"
#include "files/abf_file.h"

namespace display_internal {

namespace {

// The state sits behind a pointer so ResetDisplayModule and DisplayInit can swap in a fresh
// DisplayState whole. A reference obtained from DS() before such a swap no longer refers to the
// live state afterwards.
std::unique_ptr<DisplayState>& StatePtr() {
  static std::unique_ptr<DisplayState> state = std::make_unique<DisplayState>();
  return state;
}

// DisplayInit stores this as the main panel. The loaded-controls enabler compares the panel it is
// given against it.
constexpr int kMainPanelHandle = 1;
// The name button and y-gain control sizes are ours (only their tops bind);
// they sit centred on their graph row.
constexpr int kButtonWidth = 40;
// The name button's height. StackGeometry's buttonTop places it on its graph row.
constexpr int kButtonHeight = 18;
// Each arrow about a small button in size (16 x 14 pixels).
constexpr int kYGainWidth = 16;
// Two stacked arrows of 14 pixels each. StackGeometry subtracts half of this to centre the control
// on its row.
constexpr int kYGainHeight = 28;

}  // namespace

DisplayState& DS() { return *StatePtr(); }

// Every setter that changes panel state ends here. The revision lets a reader tell whether
// anything changed, and the observer (when set) lets the window repaint.
void Touch() {
  DisplayState& s = DS();
  ++s.revision;
  if (s.observer) s.observer();
}

// Ids are 1-based positions in the controls vector, as NewControl hands them out, so 0 or an
// unknown id gives null. A pointer kept across NewControl may dangle, because push_back can
// reallocate the vector.
PanelControl* Control(int id) {
  DisplayState& s = DS();
  if (id < 1 || id > static_cast<int>(s.controls.size())) return nullptr;
  return &s.controls[static_cast<size_t>(id - 1)];
}

// Only controls created with a negative index are found here: the fixed controls and the
// templates. Controls that belong to a graph set are never registered by role.
PanelControl* ControlOf(ControlRole role) {
  auto it = DS().byRole.find(role);
  return it == DS().byRole.end() ? nullptr : Control(it->second);
}

// Returns without touching when nothing changes, so setting the same state again causes no
// repaint.
void SetDimmed(ControlRole role, bool dimmed) {
  PanelControl* c = ControlOf(role);
  if (!c || c->dimmed == dimmed) return;
  c->dimmed = dimmed;
  Touch();
}

// Exact comparison and no clamping, unlike SetControlValue, which clamps to the control's range.
void SetValue(ControlRole role, double value) {
  PanelControl* c = ControlOf(role);
  if (!c || c->value == value) return;
  c->value = value;
  Touch();
}

// Touches even when the title is unchanged.
void SetTitle(const std::string& title) {
  DS().panel.title = title;
  Touch();
}

// Mode 1 selects the extraction set; any other mode value selects the raw set.
GraphRecord* Records() {
  DisplayState& s = DS();
  return s.mode == 1 ? s.extGraph.data() : s.rawGraph.data();
}

int SetSize() { return DS().mode == 1 ? kExtGraphs : kRawGraphs; }

// Bounds are checked against the size of the current mode's set, not against graphCount. An index
// past the graphs in use still yields a record.
GraphRecord* Record(int index) {
  if (index < 0 || index >= SetSize()) return nullptr;
  return &Records()[index];
}

// Null when the record's control has no model entry, for example a control id of 0.
graph::GraphModel* Model(const GraphRecord& r) { return GetGraphModel(r.graph); }

graph::GraphModel* ModelAt(int index) {
  GraphRecord* r = Record(index);
  return r ? Model(*r) : nullptr;
}

float SecondsPerSample() { return GetTimePerSample() / 1000.0f; }

// NaN and values outside int's range return INT_MIN; everything else truncates toward zero. For
// example, 3.9 gives 3, -3.9 gives -3, and 3e9 gives INT_MIN.
int TruncToInt(double v) {
  if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0)
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// NaN gives 0. Values saturate at ±9.2e18, which is just inside int64's range, so the cast below
// is always defined.
std::int64_t TruncToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return static_cast<std::int64_t>(9.2e18);
  if (v <= -9.2e18) return -static_cast<std::int64_t>(9.2e18);
  return static_cast<std::int64_t>(v);
}

// The difference is taken in 64 bits and then clamped. For example, xPos -2e9 and xEnd 2e9 give
// 4e9, which is clamped to INT_MAX instead of overflowing.
int ViewSizeOf(int xPos, int xEnd) {
  std::int64_t v = static_cast<std::int64_t>(xEnd) - xPos;
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Returns the y of each cursor, in cursor order. RestoreCursorHeights takes the same order back.
std::vector<double> CursorHeights(const graph::GraphModel& m) {
  std::vector<double> h;
  for (const graph::Cursor& c : m.Cursors()) h.push_back(c.y);
  return h;
}

// Cursor numbers are 1-based, hence n + 1. SizeGraphs reads the heights before moving a graph and
// writes them back afterwards.
void RestoreCursorHeights(int graphControl, const std::vector<double>& heights) {
  for (size_t n = 0; n < heights.size(); ++n)
    SetCursorPos(DS().mainPanel, graphControl, static_cast<int>(n) + 1, heights[n]);
}

void ResetEditAction() {
  if (DS().editActionReset) DS().editActionReset();
}

// The channel is bound even when the graph has no model; the label is set only when a model
// exists.
void Attach2Graph(GraphRecord& r, int channel) {
  r.channel = channel;
  // Spike channels by nerve and unit: two PD graphs of two nerves differ.
  if (graph::GraphModel* m = Model(r)) m->SetLabel(UnitName(channel));
}

// The record is bound to the child'th child of the parent, as GetChild reports it.
void Attach2EGraph(GraphRecord& r, int parent, int child) {
  r.channel = GetChild(parent, child);
  if (graph::GraphModel* m = Model(r)) m->SetLabel(UnitName(r.channel));
}

// Copies the axes and the label. With copyCursors 1, it first makes the cursor counts match:
// cursors are added up to the destination's maximum and removed down to the source's count. Only
// then are positions copied. The channel is copied even if either model is missing.
void CopyGraph(GraphRecord& dst, const GraphRecord& src, int copyCursors) {
  graph::GraphModel* d = Model(dst);
  const graph::GraphModel* s = Model(src);
  if (d && s) {
    d->SetXAxis(s->XAxis().min, s->XAxis().max, s->XAxis().scaling);
    d->SetYAxis(s->YAxis().min, s->YAxis().max, s->YAxis().scaling);
    d->SetLabel(s->Attrs().label);
    if (copyCursors == 1) {
      int panel = DS().mainPanel;
      while (d->CursorCount() < s->CursorCount() && d->CursorCount() < d->MaxCursors())
        AddCursor(panel, dst.graph);
      while (d->CursorCount() > s->CursorCount()) RemoveCursor(panel, dst.graph);
      CopyCursors(panel, dst.graph, src.graph);
    }
  }
  dst.channel = src.channel;
}

// Leaves the graph with no cursors and a manual x axis over the current window.
void ResetEGraph(GraphRecord& r) {
  graph::GraphModel* m = Model(r);
  if (!m) return;
  m->RemoveAllCursors();
  m->SetXAxis(DS().xPos, DS().xEnd, graph::Scaling::Manual);
}

// The new id is the count plus one, so ids start at 1 and stay unique within one state. A negative
// index marks a fixed control, registered by role, where a later control of the same role replaces
// an earlier one. Set members pass their index and are not registered.
int NewControl(ControlRole role, int top, int left, int width, int height, bool visible,
               int index) {
  DisplayState& s = DS();
  PanelControl c;
  c.id = static_cast<int>(s.controls.size()) + 1;
  c.role = role;
  c.index = index;
  c.top = top;
  c.left = left;
  c.width = width;
  c.height = height;
  c.visible = visible;
  s.controls.push_back(c);
  if (index < 0) s.byRole[role] = c.id;
  return c.id;
}

}  // namespace display_internal

using namespace display_internal;

namespace {

// The models map is keyed by control id, and operator[] creates the entry. Copying the template
// first gives every graph its attributes, such as the grey grid; cursor limit, geometry and
// visibility are then overridden.
int NewGraph(ControlRole role, int index, int top, int height, const graph::GraphModel& like) {
  int id = NewControl(role, top, kGraphLeft, kGraphWidth, height, false, index);
  graph::GraphModel& m = DS().models[id];
  m = like;
  m.SetMaxCursors(3);  // thresholds 1 to 3 have colours
  m.SetGeometry(top, kGraphLeft, kGraphWidth, height);
  m.SetVisible(false);
  return id;
}

// Duplicates the template's controls for n graphs of a set.
void CreateGraphSet(GraphRecord* records, int n, bool withYGain) {
  // The reference into the std::map stays valid while NewGraph inserts new entries, because map
  // insertion never moves elements. The controls of each record are created in the order y-gain,
  // graph, button.
  const graph::GraphModel& like = DS().models[DS().templ.graph];
  for (int i = 0; i < n; ++i) {
    StackSlot g = StackGeometry(n, i);
    GraphRecord& r = records[i];
    r = GraphRecord{};
    if (withYGain)
      r.yGain = NewControl(ControlRole::YGain, g.yGainTop, kYGainLeft, kYGainWidth, kYGainHeight,
                           false, i);
    r.graph = NewGraph(ControlRole::Graph, i, g.graphTop, g.height, like);
    r.button = NewControl(ControlRole::NameButton, g.buttonTop, kButtonLeft, kButtonWidth,
                          kButtonHeight, false, i);
    graph::GraphModel& m = DS().models[r.graph];
    m.SetLabel("");
    m.SetLabelColor(graph::kBlack);
    r.channel = -1;
  }
}

// Groups 2, 25 and 32 have 1, 3 and 7 items. Any other group or item is rejected, so SetMenu
// ignores it and both menu getters return false for it.
bool ValidGroupItem(int group, int item) {
  switch (group) {
    case 2: return item >= 0 && item < 1;
    case 25: return item >= 0 && item < 3;
    case 32: return item >= 0 && item < 7;
    default: return false;
  }
}

// Action 0 undims the item and 1 dims it. Action 2 checks it exclusively: item 1 of the view group
// gives checked {false, true, false}. Any other action unchecks only that item.
template <size_t N>
void ApplyMenu(std::array<bool, N>& dimmed, std::array<bool, N>& checked, int item, int action) {
  auto k = static_cast<size_t>(item);
  if (action == 0) {
    dimmed[k] = false;
  } else if (action == 1) {
    dimmed[k] = true;
  } else if (action == 2) {
    checked.fill(false);
    checked[k] = true;
  } else {
    checked[k] = false;
  }
}

// The panel as it looks with nothing loaded (shared by start-up and reset).
void ShowNoFilePanel() {
  for (ControlRole r : {ControlRole::DurationLabel, ControlRole::IntervalLabel,
                        ControlRole::DateLabel, ControlRole::TimeLabel, ControlRole::CommentLabel})
    SetDimmed(r, true);
  for (ControlRole r : {ControlRole::DurationInfo, ControlRole::IntervalInfo, ControlRole::DateInfo,
                        ControlRole::TimeInfo, ControlRole::CommentInfo})
    if (PanelControl* c = ControlOf(r)) c->text.clear();
  SetTitle(kTitleNoFile);
  SetDimmed(ControlRole::XRange, true);
  SetValue(ControlRole::XRange, 10.0);
  SetDimmed(ControlRole::X1, true);
  SetDimmed(ControlRole::X2, true);
  SetValue(ControlRole::X1, 0.0);
  SetValue(ControlRole::X2, 10.0);
  SetDimmed(ControlRole::ThreshCount, true);
  SetValue(ControlRole::ThreshCount, 0.0);
  SetDimmed(ControlRole::ThreshLock, true);
  SetValue(ControlRole::ThreshLock, 0.0);
  // Group -1 resets every menu to its no-file state at once.
  SetMenu(-1, -1, -1);
  SetTimeBarDimmed(true);
  SetTimeBarRange(0.0f, 10.0f);
  ShowScrollBar(false);
  // The setters above have already touched for real changes; this final Touch also covers the
  // cleared info texts, which change without one.
  Touch();
}

}  // namespace

// ---- geometry -------------------------------------------------------------

StackSlot StackGeometry(int count, int index, int stackHeight) {
  StackSlot g;
  if (count <= 0) return g;
  // n graphs separated by 2-pixel gaps fit the stack height; integer division drops the remainder.
  // For example, a stack of 430 with 4 graphs gives h = (430 + 2 - 8) / 4 = 106. The tops are
  // kStackTop plus 0, 108, 216 and 324, so the last graph ends at 430. A count of zero or less
  // returns the default slot.
  int h = (stackHeight + 2 - 2 * count) / count;
  g.height = h;
  g.graphTop = kStackTop + index * (h + 2);
  // Centres the 28-pixel y-gain control on the row's middle, at h/2 - 14.
  g.yGainTop = h / 2 + index * (h + 2) + kStackTop - kYGainHeight / 2;
  g.buttonTop = h / 2 + index * (h + 2) + 51;
  return g;
}

// Cursors 1 to 3 have colours; any other number is black.
graph::Rgb ThresholdColor(int n) {
  switch (n) {
    case 1: return graph::kRed;
    case 2: return graph::kThresholdYellow;
    case 3: return graph::kBlue;
    default: return graph::kBlack;
  }
}

// Cuts at the last dash. For example, "Data - a.abf" with suffix " - b": the dash is at index 5,
// substr(0, 4) is "Data", and the result is "Data - b". A title without a dash gets the suffix
// appended.
std::string ReplaceTitleSuffix(const std::string& title, const std::string& suffix) {
  size_t dash = title.rfind('-');
  if (dash == std::string::npos) return title + suffix;
  // End at the character before the dash: the blank of " - ".
  return title.substr(0, dash == 0 ? 0 : dash - 1) + suffix;
}

// ---- start-up ---------------------------------------------------------------

void ResetDisplayModule() {
  // Unlike DisplayInit, this drops the observer, the edit-reset handler and the layout along with
  // everything else.
  DiscardBars();
  StatePtr() = std::make_unique<DisplayState>();
  ResetTraceSummaries();
}

void DisplayInit() {
  DiscardBars();  // of a panel built before
  // Subscribers stay subscribed when the panel is built again.
  auto observer = std::move(DS().observer);
  auto editReset = std::move(DS().editActionReset);
  const PanelLayout layout = DS().layout;  // the window's size stays
  // Everything except the three saved values starts from DisplayState defaults, including the
  // control list, so ids restart at 1.
  StatePtr() = std::make_unique<DisplayState>();
  DisplayState& s = DS();
  s.observer = std::move(observer);
  s.editActionReset = std::move(editReset);
  s.mainPanel = kMainPanelHandle;

  // Fixed controls by role. Geometry of controls other than the stack, the
  // scroll bar and the time bar is ours.
  CreateScrollBar();

  // Templates: hidden; every graph is duplicated from them, grid grey.
  s.templ.graph = NewControl(ControlRole::TemplateGraph, kStackTop, kGraphLeft, kGraphWidth, 430,
                             false);
  // The template must exist before CreateGraphSet, because every set graph copies its model.
  graph::GraphModel& t = s.models[s.templ.graph];
  graph::Attributes ta = t.Attrs();
  ta.gridColor = graph::kGrey;
  ta.visible = false;
  t.SetAttributes(ta);
  s.templ.button = NewControl(ControlRole::TemplateButton, 266, kButtonLeft, kButtonWidth,
                              kButtonHeight, false);
  s.templ.yGain = NewControl(ControlRole::TemplateYGain, 261, kYGainLeft, kYGainWidth,
                             kYGainHeight, false);
  s.templ.channel = -1;
  // Only the raw set gets y-gain controls, and the extraction set's controls are created after all
  // the raw ones.
  CreateGraphSet(s.rawGraph.data(), kRawGraphs, true);
  CreateGraphSet(s.extGraph.data(), kExtGraphs, false);

  CreateTimeBar();

  int id = NewControl(ControlRole::XRange, 505, 120, 70, 20, true);
  // SetControlValue clamps entries to this range: asking for 1500 leaves 999.9.
  Control(id)->min = 0.1;
  Control(id)->max = 999.9;
  id = NewControl(ControlRole::ThreshCount, 505, 260, 50, 20, true);
  Control(id)->min = 0;
  Control(id)->max = 3;  // cursors have colours and thresholds for 1 to 3 only
  NewControl(ControlRole::ThreshLock, 505, 320, 60, 20, true);
  NewControl(ControlRole::EditToggle, 505, 400, 60, 23, true);
  NewControl(ControlRole::UndoButton, 505, 470, 60, 20, true);
  NewControl(ControlRole::X1, 505, 560, 70, 20, true);
  NewControl(ControlRole::X2, 505, 650, 70, 20, true);
  NewControl(ControlRole::PrevFile, 505, 860, 40, 20, true);
  NewControl(ControlRole::NextFile, 505, 905, 40, 20, true);
  // One row of five label/field pairs, with lefts at 30, 160, 290, 420 and 550. Each field sits 16
  // pixels below its label, and the last (comment) field is 330 wide.
  int row = 535;
  const ControlRole infos[][2] = {{ControlRole::DurationLabel, ControlRole::DurationInfo},
                                  {ControlRole::IntervalLabel, ControlRole::IntervalInfo},
                                  {ControlRole::DateLabel, ControlRole::DateInfo},
                                  {ControlRole::TimeLabel, ControlRole::TimeInfo},
                                  {ControlRole::CommentLabel, ControlRole::CommentInfo}};
  const char* names[] = {"Duration", "Sample interval", "Date", "Time", "Comment"};
  int left = 30;
  for (int i = 0; i < 5; ++i) {
    int lab = NewControl(infos[i][0], row, left, 90, 16, true);
    Control(lab)->label = names[i];
    NewControl(infos[i][1], row + 16, left, i == 4 ? 330 : 120, 18, true);
    left += i == 4 ? 0 : 130;
  }
  Control(s.byRole[ControlRole::EditToggle])->label = "Edit";
  Control(s.byRole[ControlRole::UndoButton])->label = "Undo";
  Control(s.byRole[ControlRole::ThreshLock])->label = "Lock";
  Control(s.byRole[ControlRole::EditToggle])->dimmed = true;
  Control(s.byRole[ControlRole::UndoButton])->dimmed = true;
  // The step buttons wait for a first load (the loaders make them available).
  Control(s.byRole[ControlRole::PrevFile])->dimmed = true;
  Control(s.byRole[ControlRole::NextFile])->dimmed = true;
  // Ignores calls for any panel other than the main one.
  SetLoadedControlsEnabler([](int panel) {
    if (panel != DS().mainPanel) return;
    SetDimmed(ControlRole::PrevFile, false);
    SetDimmed(ControlRole::NextFile, false);
  });

  // Zero makes the first ResetRawGraphs only record the channel count, with nothing to hide.
  s.rawGraphsInUse = 0;
  // Only a layout that differs from the default one is applied again.
  if (!(layout == PanelLayout{})) SetPanelSize(layout.width, layout.height);
  ShowNoFilePanel();
  OpenStatusLine();  // the main panel that shows it exists now
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
}

void DisplayNormal() {
  MainPanelState& p = DS().panel;
  p.visible = true;
  Touch();
}

// Leaves a 100-pixel margin and centres the panel. A 1280 x 800 screen gives a 1180 x 700 panel at
// left 50, top 50.
void DisplaySmall(int screenWidth, int screenHeight) {
  MainPanelState& p = DS().panel;
  p.scrollable = true;
  p.width = screenWidth - 100;
  p.height = screenHeight - 100;
  p.left = (screenWidth - p.width) / 2;
  p.top = (screenHeight - p.height) / 2;
  p.visible = true;
  Touch();
}

// ShowNoFilePanel sets only the X1 and X2 control values. SetX1 and SetX2 then apply 0 and 10
// through their own paths.
void DisplayReset() {
  ShowNoFilePanel();
  SetX1(0.0);
  SetX2(10.0);
}

void FullDisplayReset() {
  // Leaves the extraction view while the mode still says 1. Mode 0 then takes the graph count from
  // the raw channels.
  if (DS().mode == 1) DumpExtMode();
  ResetRawGraphs();
  SetDisplayMode(0);
  DisplayReset();
}

// Hides at most kRawGraphs graphs of the previous load and clears their plots. Each threshold lock
// is released on the bound channel, or on channel i for an unbound record. The zoom of the raw
// view is reset.
void ResetRawGraphs() {
  DisplayState& s = DS();
  if (s.rawGraphsInUse == 0) {
    s.rawGraphsInUse = GetNumRawChannels();
    return;
  }
  int n = std::min(s.rawGraphsInUse, kRawGraphs);
  for (int i = 0; i < n; ++i) {
    GraphRecord& r = s.rawGraph[static_cast<size_t>(i)];
    if (PanelControl* c = Control(r.yGain)) c->visible = false;
    if (PanelControl* c = Control(r.button)) c->visible = false;
    if (graph::GraphModel* m = Model(r)) {
      m->SetVisible(false);
      // The traces point into the channel arrays a new load replaces.
      m->DeleteAllPlots();
    }
    r.plot = 0;
    SetChanThreshLock(r.channel >= 0 ? r.channel : i, 0);
  }
  s.rawGraphsInUse = GetNumRawChannels();
  s.zoomState[0] = 0;
  Touch();
}

// ---- sets and modes -----------------------------------------------------------

void SetDisplayMode(int mode) {
  // Mode 1 shows the active raw graph's channel and its children, capped at kExtGraphs. A channel
  // with 3 children gives 4 graphs. An unbound record falls back to using the index as the
  // channel. Other mode values change nothing.
  DisplayState& s = DS();
  if (mode == 1) {
    int a = s.activeGraph[0];
    int ch = s.rawGraph[static_cast<size_t>(std::clamp(a, 0, kRawGraphs - 1))].channel;
    s.graphCount = std::min(GetNumChildren(ch >= 0 ? ch : a) + 1, kExtGraphs);
    s.mode = 1;
  } else if (mode == 0) {
    s.graphCount = std::min(GetNumRawChannels(), kRawGraphs);
    s.mode = 0;
  }
}

// Only flag 1 sets the graph count, to the number of spike channels. Other flags leave the count
// as it was.
void SetDisplayExtAllMode(int flag) {
  DisplayState& s = DS();
  s.allExt = flag;
  if (flag == 1) s.graphCount = std::min(GetNumSpkChannels(), kExtGraphs);
}

// Records each mode's count and row height separately. Y-gain controls move only in mode 0,
// because only the raw set has them.
void SizeGraphs() {
  DisplayState& s = DS();
  int n = s.graphCount;
  // With no graph there is nothing to stack (and no height to divide).
  if (n <= 0) return;
  int mode = s.mode;
  const int stack = s.layout.stackHeight;
  s.stackCount[static_cast<size_t>(mode)] = n;
  s.graphHeight[static_cast<size_t>(mode)] = StackGeometry(n, 0, stack).height;
  for (int i = 0; i < n; ++i) {
    GraphRecord* r = Record(i);
    graph::GraphModel* m = r ? Model(*r) : nullptr;
    if (!m) continue;
    StackSlot g = StackGeometry(n, i, stack);
    std::vector<double> heights = CursorHeights(*m);
    if (mode == 0)
      if (PanelControl* c = Control(r->yGain)) c->top = g.yGainTop;
    m->SetTop(g.graphTop);
    m->SetHeight(g.height);
    if (PanelControl* c = Control(r->button)) c->top = g.buttonTop;
    m->SetLabelColor(graph::kBlack);
    RestoreCursorHeights(r->graph, heights);
  }
  Touch();
}

// Y-gain visibility follows only in raw mode.
void ShowOneGraph(int index, int visible) {
  GraphRecord* r = Record(index);
  if (!r) return;
  if (graph::GraphModel* m = Model(*r)) m->SetVisible(visible != 0);
  if (PanelControl* c = Control(r->button)) c->visible = visible != 0;
  if (DS().mode == 0)
    if (PanelControl* c = Control(r->yGain)) c->visible = visible != 0;
  Touch();
}

void ShowAllGraphs(int visible) {
  DisplayState& s = DS();
  // A zoomed view shows or hides only its active graph.
  if (s.zoomState[static_cast<size_t>(s.mode)] == 1) {
    ShowOneGraph(s.activeGraph[static_cast<size_t>(s.mode)], visible);
    return;
  }
  for (int i = 0; i < s.graphCount; ++i) ShowOneGraph(i, visible);
}

// With -1 the selection moves to 0 without restoring the previous graph's label colour. The
// threshold count follows the graph's cursors, the lock dims the count, and the tools and view
// menu items are undimmed only when there are cursors or children.
void SetActiveRawGraph(int index) {
  DisplayState& s = DS();
  if (index < -1 || index >= kRawGraphs) return;
  if (index == -1) {
    index = 0;
  } else if (graph::GraphModel* prev = Model(s.rawGraph[static_cast<size_t>(
                 std::clamp(s.activeGraph[0], 0, kRawGraphs - 1))])) {
    prev->SetLabelColor(graph::kBlack);
  }
  GraphRecord& r = s.rawGraph[static_cast<size_t>(index)];
  graph::GraphModel* m = Model(r);
  if (m) m->SetLabelColor(graph::kRed);
  int cursors = m ? m->CursorCount() : 0;
  int lock = GetChanThreshLock(r.channel);
  SetThreshCountValue(cursors);
  SetValue(ControlRole::ThreshLock, lock);
  SetDimmed(ControlRole::ThreshCount, lock == 1);
  SetMenu(32, 0, cursors >= 1 ? 0 : 1);
  SetDimmed(ControlRole::ThreshLock, cursors < 1);
  SetMenu(25, 1, GetNumChildren(r.channel) > 0 ? 0 : 1);
  // The raw set's own entry, whatever mode asks: the extraction view keeps its own.
  s.activeGraph[0] = index;
}

// -1 selects 0 in all-extraction mode and 1 otherwise. Only the extraction set's entry changes.
void SetActiveExtGraph(int index) {
  DisplayState& s = DS();
  if (index < -1 || index >= kExtGraphs) return;
  if (index == -1) {
    index = s.allExt == 1 ? 0 : 1;
  } else if (graph::GraphModel* prev = Model(s.extGraph[static_cast<size_t>(
                 std::clamp(s.activeGraph[1], 0, kExtGraphs - 1))])) {
    prev->SetLabelColor(graph::kBlack);
  }
  if (graph::GraphModel* m = Model(s.extGraph[static_cast<size_t>(index)]))
    m->SetLabelColor(graph::kRed);
  s.activeGraph[1] = index;
}

// -1 resets the reference to 0 and redraws only in mode 1. Otherwise the old and new reference
// graphs are redrawn, and only when the extraction view is showing.
void SetReferenceGraph(int index) {
  DisplayState& s = DS();
  if (index < -1 || index >= kExtGraphs) return;
  if (index == -1) {
    s.referenceGraph = 0;
    // Before the extraction set is on screen the caller draws it in full.
    if (s.mode == 1) {
      ForceRedraw(0);
      DrawOneGraph(0, 0);
    }
    return;
  }
  int old = s.referenceGraph;
  s.referenceGraph = index;
  if (s.mode != 1) return;
  if (old != index) {
    ForceRedraw(old);
    DrawOneGraph(old, 0);
  }
  ForceRedraw(index);
  DrawOneGraph(index, 0);
}

// ---- getters ----------------------------------------------------------------------

int GetMainPanel() { return DS().mainPanel; }
int GetScrollBar() { return DS().scrollBar; }
int GetTimeBar() { return DS().timeBar; }
int GetDisplayMode() { return DS().mode; }
int GetDisplayExtAllMode() { return DS().allExt; }
int GetEditMode() { return DS().editMode; }
// Only k 0 and 1 exist; any other k gives -1.
int GetEditRange(int k) {
  if (k < 0 || k > 1) return -1;
  return DS().editRange[static_cast<size_t>(k)];
}
// The zoom state and the active graph are both per mode, read through the current mode.
int GetActiveGraph() { return DS().activeGraph[static_cast<size_t>(DS().mode)]; }
int GetReferenceGraph() { return DS().referenceGraph; }
int GetZoomState() { return DS().zoomState[static_cast<size_t>(DS().mode)]; }
// Gives 0 for an index outside the current set.
int GetGraph(int index) {
  GraphRecord* r = Record(index);
  return r ? r->graph : 0;
}
int GetRawGraph(int index) {
  if (index < 0 || index >= kRawGraphs) return 0;
  return DS().rawGraph[static_cast<size_t>(index)].graph;
}
int GetButton(int index) {
  GraphRecord* r = Record(index);
  return r ? r->button : 0;
}
int GetGraphChan(int index) {
  GraphRecord* r = Record(index);
  return r ? r->channel : -1;
}
int GetGraphCount() { return DS().graphCount; }
int GetGraphHeight(int mode) {
  return mode == 0 || mode == 1 ? DS().graphHeight[static_cast<size_t>(mode)] : 0;
}
int GetRawGraphsInUse() { return DS().rawGraphsInUse; }

// Kind 1 looks for a graph, 2 for a name button and 3 for a y-gain control. Only the current set
// is searched, and ids of 0 never match. A control from the other set gives -1.
int GetIndex(int kind, int control) {
  if (control <= 0) return -1;
  for (int i = 0; i < SetSize(); ++i) {
    const GraphRecord& r = Records()[i];
    int c = kind == 1 ? r.graph : kind == 2 ? r.button : kind == 3 ? r.yGain : 0;
    if (c != 0 && c == control) return i;
  }
  return -1;
}

// Returns the first record of the current set bound to the channel.
int GetDisplayIndexFromChan(int channel) {
  if (channel < 0) return -1;
  for (int i = 0; i < SetSize(); ++i)
    if (Records()[i].channel == channel) return i;
  return -1;
}

int GetThreshLock() { return GetChanThreshLock(GetGraphChan(GetActiveGraph())); }
int GetXPos() { return DS().xPos; }
int GetXEnd() { return DS().xEnd; }
float GetXRange() { return DS().xRange; }
float GetXStartTime() { return DS().xStartTime; }
float GetXEndTime() { return DS().xEndTime; }
int GetViewSize() { return ViewSizeOf(DS().xPos, DS().xEnd); }
// These read the channel of the graph at the index, which is -1 for an index outside the set.
double GetYRange(int index) { return GetY(GetGraphChan(index)); }
double GetYGain(int index) { return GetChanGain(GetGraphChan(index)); }
double GetYOffset(int index) { return GetChanOffset(GetGraphChan(index)); }

// ---- menu ------------------------------------------------------------------------

void SetMenu(int group, int item, int action) {
  // The full reset dims every item and checks view item 0. The save and tools check marks keep
  // their state.
  MenuState& m = DS().menu;
  if (group == -1 && item == -1 && action == -1) {
    m.saveDimmed = {true};
    m.viewDimmed = {true, true, true};
    m.viewChecked = {true, false, false};
    m.toolsDimmed.fill(true);
    Touch();
    return;
  }
  if (!ValidGroupItem(group, item)) return;
  if (group == 2) ApplyMenu(m.saveDimmed, m.saveChecked, item, action);
  if (group == 25) ApplyMenu(m.viewDimmed, m.viewChecked, item, action);
  if (group == 32) ApplyMenu(m.toolsDimmed, m.toolsChecked, item, action);
  Touch();
}

bool IsMenuItemDimmed(int group, int item) {
  if (!ValidGroupItem(group, item)) return false;  // items outside the groups are never dimmed
  const MenuState& m = DS().menu;
  auto k = static_cast<size_t>(item);
  // ValidGroupItem has left only groups 2, 25 and 32, so the last branch is group 32.
  return group == 2 ? m.saveDimmed[k] : group == 25 ? m.viewDimmed[k] : m.toolsDimmed[k];
}

bool IsMenuItemChecked(int group, int item) {
  if (!ValidGroupItem(group, item)) return false;
  const MenuState& m = DS().menu;
  auto k = static_cast<size_t>(item);
  return group == 2 ? m.saveChecked[k] : group == 25 ? m.viewChecked[k] : m.toolsChecked[k];
}

// ---- panel state for the Qt window ------------------------------------------------

const MainPanelState& GetMainPanelState() { return DS().panel; }
const PanelControl* GetPanelControl(int control) { return Control(control); }
int GetControlByRole(ControlRole role) {
  auto it = DS().byRole.find(role);
  return it == DS().byRole.end() ? 0 : it->second;
}
// Returns a copy: callers iterate a snapshot that later NewControl calls do not invalidate.
std::vector<PanelControl> GetPanelControls() { return DS().controls; }

// Clamps only controls that have a range (max > min). The comparison with the old value is made
// before clamping.
void SetControlValue(int control, double value) {
  PanelControl* c = Control(control);
  if (!c || c->value == value) return;
  c->value = c->max > c->min ? std::clamp(value, c->min, c->max) : value;
  Touch();
}

double GetControlValue(int control) {
  PanelControl* c = Control(control);
  return c ? c->value : 0.0;
}

// Uses find rather than operator[], so an unknown id gives null instead of creating a model.
graph::GraphModel* GetGraphModel(int control) {
  auto& models = DS().models;
  auto it = models.find(control);
  return it == models.end() ? nullptr : &it->second;
}

graph::GraphModel& GetPreviewGraphModel() { return DS().preview; }
void SetDisplayObserver(std::function<void()> observer) { DS().observer = std::move(observer); }
std::uint64_t GetDisplayRevision() { return DS().revision; }
void SetEditActionResetHandler(std::function<void()> handler) {
  DS().editActionReset = std::move(handler);
}

// Clamps to 0–3, the thresholds that have colours, and touches even when the value is unchanged.
void SetThreshCountValue(int n) {
  PanelControl* c = ControlOf(ControlRole::ThreshCount);
  if (!c) return;
  c->value = std::clamp(n, 0, 3);
  Touch();
}

int GetThreshCountValue() {
  PanelControl* c = ControlOf(ControlRole::ThreshCount);
  // Truncates the stored double to an int.
  return c ? static_cast<int>(c->value) : 0;
}
