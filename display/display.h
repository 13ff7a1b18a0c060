// The display's Qt-free side: the main panel's state, the two graph sets, the
// visible window, threshold cursors, and the drawing of channels into graph
// models. Module logic calls these; the Qt main window only paints what they hold.
#pragma once

#include <string>

// Graph set and layout
void DisplayInit();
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
