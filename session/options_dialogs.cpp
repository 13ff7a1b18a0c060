/*
 * Holds the logic behind the analysis-options, extraction-options and graph-options dialogs. Each
 * Open call records its mode or graph in one shared state and returns what to show, and the
 * matching OK call reads that state back to pick the channel to store into, so an OK depends on an
 * earlier Open. A target of -1 stands for the global defaults. After storing, each OK rewrites the
 * settings file and, in the right mode and display, redoes the analysis and redraws.
 */
#include "session/options_dialogs.h"

#include <algorithm>
#include <cmath>

#include "channels/loaded.h"
#include "platform/program.h"
#include "platform/paths.h"
#include "channels/channels.h"
#include "display/display.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/spike_import.h"
#include "phase/phase.h"
#include "settings/settings.h"

namespace {

// Shared between each dialog's open and its OK: the modes of the two parameter dialogs and the
// graph that the graph-options dialog edits, one instance for the program.
struct DialogState {
  int anylMode = 0;
  int extMode = 0;
  int graphOptGraph = 0;
};

DialogState& State() {
  static DialogState state;
  return state;
}

int Clamp(int v, FieldLimits l) {
  return std::clamp(v, static_cast<int>(l.lowest), static_cast<int>(l.highest));
}

graph::GraphModel* GraphModelOf(int graphIndex) { return GetGraphModel(GetGraph(graphIndex)); }

}  // namespace

int OptDlgTarget(int which) {
  if (which != 1 || DataLoaded() == 0) return -1;
  return GetGraphChan(GetActiveGraph());
}

AnylOptFill AnylOptDlgOpen(int mode, int which) {
  State().anylMode = mode;
  int target = OptDlgTarget(which);
  AnylOptFill f;
  if (mode == 3) {
    // Shown from the channel OK stores into and the analysis takes as its
    // reference, so the title and the values belong together.
    if (which == 1 && DataLoaded() != 0) target = GetGraphChan(GetReferenceGraph());
    f.title = paths::Format("Phase Analysis Parameters (reference channel '%s')",
                            GetChanName(target).c_str());
  } else {
    f.title = paths::Format("%s Phase Analysis Parameters", kGlobalTargetName);
  }
  // Parameters 0 and 1 of the target are the double and missing thresholds; for -1 they are the
  // global values.
  f.doubleThresh = GetChanBurstParam(target, 0);
  f.missingThresh = GetChanBurstParam(target, 1);
  return f;
}

void AnylOptDlgOk(double doubleThresh, double missingThresh, const std::function<void()>& hide) {
  const int mode = State().anylMode;
  // The target is read again at OK rather than kept from the open, so it follows the reference
  // graph as it is now.
  const int target = mode == 3 ? GetGraphChan(GetReferenceGraph()) : -1;
  const float dt = static_cast<float>(std::clamp(doubleThresh, kDoubleThreshLimits.lowest,
                                                 kDoubleThreshLimits.highest));
  const float mt = static_cast<float>(std::clamp(missingThresh, kMissingThreshLimits.lowest,
                                                 kMissingThreshLimits.highest));
  // A reference graph without a channel must not turn into the global defaults.
  if (mode != 3 || target >= 0) SetChanBurstParams(target, dt, mt);
  // With spike files loaded, a child channel's parent gets the same two factors, so parent and
  // child agree.
  if (mode == 3 && target >= 0 && DataLoaded() == 3 && GetParent(target) != -1)
    SetChanBurstParams(GetParent(target), dt, mt);
  WriteIniFile(0);
  if (hide) hide();
  // Only a mode-3 OK in display mode 1 reruns the phase analysis and redraws; a change to the
  // global defaults changes nothing on screen.
  if (GetDisplayMode() == 1 && mode == 3) {
    EnterFinalMode();
    DrawAllGraphs();
  }
}

int GetAnylOptDlgMode() { return State().anylMode; }

ExtOptFill ExtOptDlgOpen(int mode, int which) {
  State().extMode = mode;
  const int target = OptDlgTarget(which);
  ExtOptFill f;
  f.title = mode == 1 ? paths::Format("Extraction Parameters for the '%s' channel",
                                      GetChanName(target).c_str())
                      : paths::Format("%s Extraction Parameters", kGlobalTargetName);
  for (int p = 0; p < 6; ++p) f.params[static_cast<size_t>(p)] = GetChanAnalysisParam(target, p);
  return f;
}

void ExtOptDlgOk(const std::array<int, 6>& params, const std::function<void()>& hide) {
  const int mode = State().extMode;
  const int target = mode == 1 ? GetGraphChan(GetActiveGraph()) : -1;
  // An active graph without a channel must not turn into the global defaults.
  for (int p = 0; p < 6 && (mode != 1 || target >= 0); ++p)
    SetChanAnalysisParam(target, p,
                         Clamp(params[static_cast<size_t>(p)], kAnalysisParamLimits[static_cast<size_t>(p)]));
  if (mode == 1 && target >= 0 && DataLoaded() == 3 && GetParent(target) != -1)
    CopyChanAnalysisParams(target, GetParent(target));
  WriteIniFile(0);
  if (hide) hide();
  if (GetDisplayMode() == 1 && mode == 1) {
    DoExtraction2();
    DrawAllGraphs();
  }
}

int GetExtOptDlgMode() { return State().extMode; }

// ---- graph options ----------------------------------------------------------------

float GraphOptVoltsPerBit() {
  // A value under 0.0001, zero and negatives included, becomes 1.0, so the offset divisions in
  // GraphOptGain and GraphOptExit never divide by zero.
  const float v = GetVoltsPerBit();
  return v < 0.0001f ? 1.0f : v;
}

GraphOptFill GraphOptOpen(int graphIndex) {
  State().graphOptGraph = graphIndex;
  GraphOptFill f;
  f.channel = GetGraphChan(graphIndex);
  const int ch = f.channel;
  f.name = GetChanName(ch);
  // Spike files name no recording: the file is the spike file the parent came from.
  if (DataLoaded() < 3) {
    f.file = GetFileName();
  } else {
    const int parent = GetParent(ch);
    f.file = GetSpkFileName(parent != -1 ? parent : ch);
  }
  f.gain = GetChanGain(ch);
  f.offsetMv = GetChanOffset(ch) * GetVoltsPerBit();
  f.spikeChannel = GetChanDataType(ch) == 1;

  const int start = GetXPos();
  // The preview covers 40% of the visible span, truncated, but at least one sample. For example, x
  // from 1000 to 6000 gives a preview from 1000 to 3000.
  const double part = std::trunc(0.4 * (static_cast<double>(GetXEnd()) - start));
  f.xMin = start;
  f.xMax = start + std::max(part, 1.0);
  f.xFactor = GetTimePerSample() / 1000.0;
  f.yFactor = GetVoltsPerBit();

  graph::GraphModel& preview = GetPreviewGraphModel();
  preview.SetXAxis(f.xMin, f.xMax);
  preview.SetDimmed(f.spikeChannel);
  GraphOptGain(f.gain, f.offsetMv);
  PlotGraphOpt();
  return f;
}

int GetGraphOptGraph() { return State().graphOptGraph; }

void GraphOptGain(double gain, double offsetMv) {
  const int ch = GetGraphChan(State().graphOptGraph);
  const float v = GraphOptVoltsPerBit();
  // A spike channel keeps a fixed ±1.5 around zero. Other channels get a half-height of 10^(5.3 −
  // gain) sample units around the offset; for example, gain 2.3 gives ±1000.
  double half = 1.5, centre = 0.0;
  if (GetChanDataType(ch) != 1) {
    half = std::pow(10.0, 5.3 - gain);
    centre = offsetMv / v;
  }
  graph::GraphModel& preview = GetPreviewGraphModel();
  preview.SetYAxis(centre - half, centre + half, graph::Scaling::Manual);
}

void PlotGraphOpt() {
  // The old plots are removed first, so a redraw does not pile onto the previous one.
  GetPreviewGraphModel().DeleteAllPlots();
  DrawOneGraph(State().graphOptGraph, 1);
}

void GraphOptName(int ch, const std::string& name) {
  // Names are cut to 9 characters, matching the name field's maximum length in the panel.
  SetChanName(ch, name.substr(0, 9));
  const int parent = GetParent(ch);
  if (parent != -1) {
    // The parent's list of child names is updated at this channel's index, so both keep the same
    // name.
    for (int k = 0; k < GetNumChildren(parent); ++k)
      if (GetChild(parent, k) == ch) SetChildrenNames(parent, k, GetChanName(ch));
  }
  if (graph::GraphModel* m = GraphModelOf(State().graphOptGraph)) m->SetLabel(GetChanName(ch));
  WriteIniFile(0);
}

void GraphOptExit(int ch, const std::string& name, double gain, double offsetMv) {
  const int g = State().graphOptGraph;
  const float v = GraphOptVoltsPerBit();
  SetChanName(ch, name.substr(0, 9));
  if (graph::GraphModel* m = GraphModelOf(g)) m->SetLabel(GetChanName(ch));
  // A spike channel takes only the name; its gain and offset are left alone.
  if (GetChanDataType(ch) == 1) return;

  SetChanGain(ch, gain);
  const double offset = offsetMv / v;
  SetChanOffset(ch, offset);
  // The same range the preview used, 10^(5.3 − gain) with the offset in sample units, goes into
  // the channel and the graph before the graph is redrawn.
  const double r = std::pow(10.0, 5.3 - gain);
  SetY(ch, r);
  SetGraphYGain(g);
  SetYOffset(offset, g);
  SetYRange(r, offset, g);
  ForceRedraw(g);
  DrawOneGraph(g, 0);
  WriteIniFile(0);
  ReloadIniFile();
}

std::string AboutText() { return paths::Format("Tarvenholt Version %s.", kVersionText); }
