// The display's Qt-free side: the main panel's state, the two graph sets, the
// visible window, threshold cursors, and the drawing of channels into graph
// models. Module logic calls these; the Qt main window only paints what they hold.
#pragma once

#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "display/graph_model.h"

// Graph set and layout
void DisplayInit();
// Back to the state before start-up, as in a fresh process (tests).
void ResetDisplayModule();
void DisplayNormal();
void DisplaySmall(int screenWidth, int screenHeight);
void DisplayReset();
void FullDisplayReset();
void SetActiveRawGraph(int index);
void SetActiveExtGraph(int index);
void SetReferenceGraph(int index);
void ShowAllGraphs(int visible);
void SizeGraphs();

int GetMainPanel();  // 0 until DisplayInit ran
int GetDisplayMode();
int GetDisplayExtAllMode();
int GetEditMode();
int GetEditRange(int k);
int GetActiveGraph();
int GetReferenceGraph();
int GetZoomState();
int GetGraph(int index);        // control id of graph index of the current mode
int GetRawGraph(int index);     // control id of raw graph index, in every view
int GetButton(int index);
int GetGraphChan(int index);    // channel slot shown by graph index, -1 if unbound
int GetGraphCount();
int GetIndex(int kind, int control);
int GetDisplayIndexFromChan(int channel);
int GetThreshLock();
int GetXPos();
float GetXRange();
int GetViewSize();
double GetYRange(int index);
double GetYGain(int index);
double GetYOffset(int index);

// Drawing
void DrawAllGraphs();
void DrawOneGraph(int index, int preview);
void ForceRedraw(int index);

// Modes
void DisplayNewFile();
// The settings file's set-up of the recording just shown: the channel table
// takes the file's records (SetIniChannelValues), the raw graphs their y
// scales and threshold cursors, and the first raw graph becomes the active one.
void SetIniValues();
void EnterExtMode(int copyFlag);
void EnterExtAllMode();
void LeaveExtMode();
void DumpExtMode();
void SetEditMode(int on);
void SetEditRange(int k, int sample);
void SetZoomState(int z);

// Menu: group 2, 25 or 32; item index; action 0 enable, 1 dim, 2 check, 3
// uncheck. SetMenu(-1, -1, -1) dims the data-dependent items.
void SetMenu(int group, int item, int action);
// Whether a menu item is dimmed / checked (the menu bar reads this).
bool IsMenuItemDimmed(int group, int item);
bool IsMenuItemChecked(int group, int item);

// Window, scales and cursors
void SetXRange(float seconds);
// The window length the user chose: shown now, and kept for the next
// recordings (a recording shorter than it is shown whole instead).
void ChooseXRange(float seconds);
void SetXPos(int firstSample);
void SetGraphXScales();
void SetGraphYScale(int index);
void SetYRange(double y, double offset, int index);
void SetYGain(double gain, int index);
void SetYOffset(double offset, int index);
void SetGraphYGain(int index);
int GetCursorCount(int panel, int graph);
double GetCursorPos(int panel, int graph, int n);
void SetCursorPos(int panel, int graph, int n, double y);
void AddCursor(int panel, int graph);
void RemoveCursor(int panel, int graph);
void CopyCursors(int panel, int dstGraph, int srcGraph);
void CheckCursorPositions(int panel, int graph, float y);
void SetThreshLock(int lock);
// The threshold-count control of the main panel.
void SetThreshCountValue(int n);
int GetThreshCountValue();

// ---- What the Qt main window shows ------------------------------------------
// The main panel is built headless by DisplayInit: every control has an id, a
// role, geometry, visibility, dimming, a label and a value. The Qt window
// mirrors these records and repaints when the observer fires; graphs are
// painted from their graph models, which notify their own listeners.

enum class ControlRole {
  Graph,           // one per graph (raw and extraction sets)
  NameButton,      // label and label colour: those of its graph's model
  YGain,           // raw graphs only
  TemplateGraph,
  TemplateButton,
  TemplateYGain,
  XRange,          // numeric, seconds, 0.1 to 999.9
  ThreshCount,     // numeric, 0 to 3
  ThreshLock,      // toggle
  EditToggle,
  UndoButton,
  X1,
  X2,
  NextFile,        // step buttons
  PrevFile,
  DurationLabel,
  DurationInfo,
  IntervalLabel,
  IntervalInfo,
  DateLabel,
  DateInfo,
  TimeLabel,
  TimeInfo,
  CommentLabel,
  CommentInfo,
  ScrollBar,
  TimeBar,
};

struct PanelControl {
  int id = 0;
  ControlRole role = ControlRole::Graph;
  int index = -1;  // graph index within its set for graph rows, else -1
  int top = 0;
  int left = 0;
  int width = 0;
  int height = 0;
  bool visible = true;
  bool dimmed = false;
  std::string label;
  graph::Rgb labelColor = graph::kBlack;
  double value = 0.0;
  double min = 0.0;
  double max = 0.0;
  std::string text;  // info fields
};

struct MainPanelState {
  std::string title;
  bool visible = false;
  // DisplaySmall: the window is width x height at left, top (the panel fits
  // itself into it and scrolls only below its minimum size).
  bool scrollable = false;
  int top = 0;
  int left = 0;
  int width = 1000;
  int height = 640;
  bool editCursor = false;  // the mouse shows the editing cursor
};

// The horizontal scroll bar under the stack, as state (the control draws it).
struct ScrollBarState {
  bool visible = false;
  int minimum = 0;
  int maximum = 100;
  int viewSize = 10;
  int position = 0;
};

// The time bar above the stack: the window it labels, in seconds.
struct TimeBarState {
  bool dimmed = true;
  float from = 0.0f;
  float to = 10.0f;
};

const MainPanelState& GetMainPanelState();
// Null for an id that is no control of the main panel.
const PanelControl* GetPanelControl(int control);
// The control of a role that occurs once on the panel; 0 for graph-row roles.
int GetControlByRole(ControlRole role);
// Every control, in creation order.
std::vector<PanelControl> GetPanelControls();
// A control's value as the user changed it (numerics, toggles); the matching
// callback then acts on it.
void SetControlValue(int control, double value);
double GetControlValue(int control);
// The model of a graph control of the main panel; null for other ids. The
// models live from DisplayInit to the end of the program (DisplayInit run
// again builds new ones).
graph::GraphModel* GetGraphModel(int control);
// The preview graph of the graph-options dialog, which DrawOneGraph(i, 1)
// draws into.
graph::GraphModel& GetPreviewGraphModel();
// The scroll bar's range, view and position as its control holds them.
const ScrollBarState& GetScrollBarState();
void SetScrollBarPosition(int position);
// The scroll bar's callback: on the end of an interaction (event 6) the
// window moves to the bar's position and the graphs are drawn; events 1 to 5
// are let through.
int xScrollCallback(int panel, int control, int event, void* data, int position, int* newPosition);
const TimeBarState& GetTimeBarState();
int GetTimeBar();
int GetScrollBar();
// Called after every change of the panel-level state above.
void SetDisplayObserver(std::function<void()> observer);
// Grows with every change of the panel-level state.
std::uint64_t GetDisplayRevision();
// Called where the display leaves or enters an editing context and the
// editing module's pending action must be forgotten (its SetActionFlag(-1)).
void SetEditActionResetHandler(std::function<void()> handler);

// Graph sets, per mode.
inline constexpr int kRawGraphs = 16;
inline constexpr int kExtGraphs = 20;
int GetGraphHeight(int mode);
int GetRawGraphsInUse();
int GetXEnd();
float GetXStartTime();
float GetXEndTime();
void SetDisplayMode(int mode);
void SetDisplayExtAllMode(int flag);
void ResetRawGraphs();
void ShowOneGraph(int index, int visible);
void ZoomGraph();
void UnZoomGraph();
void DrawBursts(int index);
// The threshold-count control was committed with `wanted` cursors: add or
// remove cursors on the active graph to match.
void ThreshCountCommit(int wanted);

// Stack geometry for n graphs (pixels, relative to the main panel).
struct StackSlot {
  int height = 0;
  int graphTop = 0;
  int yGainTop = 0;
  int buttonTop = 0;
};
inline constexpr int kStackTop = 60;
inline constexpr int kGraphLeft = 30;
inline constexpr int kGraphWidth = 915;
inline constexpr int kYGainLeft = 13;
inline constexpr int kButtonLeft = 952;
inline constexpr int kZoomHeight = 430;
// Height 0 when n is not positive. stackHeight is the stack's height from
// kStackTop: 430 on the panel as built, more or less on a resized panel.
StackSlot StackGeometry(int count, int index, int stackHeight = kZoomHeight);

// The main panel follows the size of its window: the stack takes the room
// the controls around it leave, and the rows under it move with its bottom.
// At the built size (1000 x 640) every place is the one given above.
struct PanelLayout {
  int width = 1000;
  int height = 640;
  int stackHeight = kZoomHeight;  // from kStackTop to the stack's bottom
  int graphWidth = kGraphWidth;
  int buttonLeft = kButtonLeft;   // the name buttons
  int timeBarWidth = 965;
  int scrollTop = 493;            // the scroll bar under the stack
  int scrollLength = kGraphWidth;
  int rowShift = 0;               // how far the rows under the stack moved down
  int GraphRight() const { return kGraphLeft + graphWidth; }
  bool operator==(const PanelLayout&) const = default;
};
inline constexpr int kPanelWidth = 1000;
inline constexpr int kPanelHeight = 640;
// Below these the panel keeps its size and its window scrolls.
inline constexpr int kMinPanelWidth = 916;
inline constexpr int kMinPanelHeight = 420;
// The layout of a panel of that size (a size below the minimum is raised to it).
PanelLayout PanelLayoutFor(int width, int height);
// The window's room for the panel changed: lays the panel out for it.
void SetPanelSize(int width, int height);
const PanelLayout& GetPanelLayout();

// The colour of region 1 to 4's spikes (bursts, marks); others red.
graph::Rgb SpikeRegionColor(int region);
// Threshold cursor colours by number 1 to 3.
graph::Rgb ThresholdColor(int n);
// Window titles.
inline constexpr const char* kTitleNoFile = "Tarvenholt-sss - (no file loaded)";
// The title up to the blank before its last "-", then suffix.
std::string ReplaceTitleSuffix(const std::string& title, const std::string& suffix);
