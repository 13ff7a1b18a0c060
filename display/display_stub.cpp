// Placeholder bodies; the module owner replaces this file.
#include "display/display.h"

// Each function here does nothing or answers zero, false or 0.0, whatever its arguments.
void DisplayInit() {  }
void DisplayNormal() {  }
void DisplaySmall(int, int) {  }
void DisplayReset() {  }
void FullDisplayReset() {  }
void SetActiveRawGraph(int) {  }
void SetActiveExtGraph(int) {  }
void SetReferenceGraph(int) {  }
void ShowAllGraphs(int) {  }
void SizeGraphs() {  }
// Panel 0 is below the ids the cursor code accepts, so no graph model is found through it.
int GetMainPanel() { return 0; }
// Callers read display mode 0 (raw data), no edit mode and no zoom.
int GetDisplayMode() { return 0; }
int GetDisplayExtAllMode() { return 0; }
int GetEditMode() { return 0; }
int GetEditRange(int) { return 0; }
int GetActiveGraph() { return 0; }
int GetReferenceGraph() { return 0; }
int GetZoomState() { return 0; }
int GetGraph(int) { return 0; }
int GetButton(int) { return 0; }
int GetGraphChan(int) { return 0; }
// With a graph count of 0, loops over the graphs run no times.
int GetGraphCount() { return 0; }
int GetIndex(int, int) { return 0; }
int GetDisplayIndexFromChan(int) { return 0; }
int GetThreshLock() { return 0; }
// The window reads as starting at sample 0, with a zero range and view size.
int GetXPos() { return 0; }
float GetXRange() { return 0.0f; }
int GetViewSize() { return 0; }
double GetYRange(int) { return 0.0; }
double GetYGain(int) { return 0.0; }
double GetYOffset(int) { return 0.0; }
void DrawAllGraphs() {  }
void DrawOneGraph(int, int) {  }
void ForceRedraw(int) {  }
void DisplayNewFile() {  }
void EnterExtMode(int) {  }
void EnterExtAllMode() {  }
void LeaveExtMode() {  }
void DumpExtMode() {  }
void SetEditMode(int) {  }
void SetEditRange(int, int) {  }
void SetZoomState(int) {  }
// Menu calls change nothing, and every item reads as neither dimmed nor checked.
void SetMenu(int, int, int) {  }
bool IsMenuItemDimmed(int, int) { return false; }
bool IsMenuItemChecked(int, int) { return false; }
void SetXRange(float) {  }
void SetXPos(int) {  }
void SetGraphXScales() {  }
void SetGraphYScale(int) {  }
void SetYRange(double, double, int) {  }
void SetYGain(double, int) {  }
void SetYOffset(double, int) {  }
void SetGraphYGain(int) {  }
int GetCursorCount(int, int) { return 0; }
double GetCursorPos(int, int, int) { return 0.0; }
void SetCursorPos(int, int, int, double) {  }
void AddCursor(int, int) {  }
void RemoveCursor(int, int) {  }
void CopyCursors(int, int, int) {  }
void CheckCursorPositions(int, int, float) {  }
void SetThreshLock(int) {  }
void SetThreshCountValue(int) {  }
int GetThreshCountValue() { return 0; }
