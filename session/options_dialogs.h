// The option dialogs' logic: what the analysis-options, extraction-options and
// graph-options dialogs show when they open and what their OK stores. The
// panels (settings/options_dialogs_qt.cpp) only move values between these and
// their controls.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "analysis/param_limits.h"  // the fields' limits

inline constexpr const char* kGlobalTargetName = "Ini File Global";

// ---- analysis options (modes 2: global defaults, 3: before a phase run) ----
struct AnylOptFill {
  std::string title;
  double doubleThresh = 0.0;
  double missingThresh = 0.0;
};
// Remembers the mode and gives what the dialog shows.
AnylOptFill AnylOptDlgOpen(int mode, int which);
// OK: stores the two factors, rewrites the settings file, calls hide, and in
// mode 3 in an extraction view starts the phase analysis.
void AnylOptDlgOk(double doubleThresh, double missingThresh, const std::function<void()>& hide);
int GetAnylOptDlgMode();

// ---- extraction options (modes 1: the active graph's channel, 2: global) ----
struct ExtOptFill {
  std::string title;
  std::array<int, 6> params{};
};
ExtOptFill ExtOptDlgOpen(int mode, int which);
// OK: stores analysis parameters 0 to 5, rewrites the settings file, calls
// hide, and in mode 1 in an extraction view finds the bursts again and redraws.
void ExtOptDlgOk(const std::array<int, 6>& params, const std::function<void()>& hide);
int GetExtOptDlgMode();

// The channel the two dialogs edit: the active graph's for which 1 with data
// loaded, else -1 (the global defaults).
int OptDlgTarget(int which);

// ---- graph options ----
struct GraphOptFill {
  int channel = -1;
  std::string name;
  std::string file;
  double gain = 0.0;
  double offsetMv = 0.0;
  bool spikeChannel = false;
  // The preview's axes: x in samples, shown as seconds (xFactor seconds per
  // sample); y in sample units, shown as millivolts (yFactor per unit).
  double xMin = 0.0, xMax = 0.0, xFactor = 1.0;
  double yFactor = 1.0;
};
// Remembers the graph, fills the fields, scales and draws the preview.
GraphOptFill GraphOptOpen(int graphIndex);
int GetGraphOptGraph();
// Volts per bit as the dialog uses it: 1.0 when below 0.0001.
float GraphOptVoltsPerBit();
// The preview's y axis for the gain and offset (mV) fields.
void GraphOptGain(double gain, double offsetMv);
// Redraws the preview from the graph's channel.
void PlotGraphOpt();
// A committed name field: renames the channel (and its place among the parent's
// child names), relabels the graph, rewrites the settings file.
void GraphOptName(int ch, const std::string& name);
// OK: name, gain and offset into the channel and the graph.
void GraphOptExit(int ch, const std::string& name, double gain, double offsetMv);

// The about dialog's text.
std::string AboutText();
