// The time bar: a ruler above the graph stack that labels the visible window
// in seconds with eleven major ticks and unlabelled minor ticks, drawn on a
// plain surface (a graph model without axes, grid or labels). Qt-free; the
// surface widget paints it.
#pragma once

#include <array>
#include <string>

#include "display/graph_model.h"

namespace controls {

struct TimeBarRecord {
  int panel = 0;
  int control = 0;
  int width = 0;
  std::array<int, 11> labelX{};                // x of the eleven major ticks
  std::array<graph::PlotHandle, 11> labels{};  // the label plots standing there
  float from = 0.0f;                           // the range labelled last
  float to = 0.0f;
  bool labelled = false;
  graph::GraphModel surface;
};

// Makes the ruler, dimmed, with its ticks; the control id, or -1.
int Timebar_Create(int panel, int top, int left, int width);
// Labels the eleven major ticks from `from` to `to` seconds.
void TimeBar_SetRange(int panel, int control, float from, float to);
// Gives the ruler another width: its ticks are made anew for it and the
// labels of the last range stand at them (a panel that follows its window).
void TimeBar_SetWidth(int panel, int control, int width);
// Makes the surface repaint.
void TimeBar_ForceRedraw(int panel, int control);
// Null when the control is no time bar.
TimeBarRecord* GetTimeBarPtr(int panel, int control);
void TimeBar_Discard(int panel, int control);

// The label text of a value: "  %.2f  " (decimals places) cut to 10
// characters.
std::string TimeBarLabel(double value, int decimals = 2);
// The shift that centres a label on its tick: -21 for 8 characters, -26 for
// 9, -31 for 10.
int TimeBarLabelShiftOf(const std::string& label);
// The decimals the labels of a window from..to over span pixels show: no
// finer than a pixel (999.9 s over 839 pixels reads 100, 200, ...), at most 2.
int TimeBarDecimals(double from, double to, int span);

}  // namespace controls
