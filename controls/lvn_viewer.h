// The subtracted-lvn viewer: a window of its own that shows the signal spike
// detection left of an lvn channel after taking out the spikes of its first
// region, so the user can judge that subtraction. Qt-free: the viewer window
// (lvn_viewer_window.h) shows what this holds.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "display/graph_model.h"

struct LvnViewerState {
  bool loaded = false;   // made on first use, then only shown and hidden
  bool visible = false;
  double from = 0.0;     // the "from" and "to" fields, seconds
  double to = 10.0;
  graph::GraphModel graph;
  graph::PlotHandle plot = 0;
  std::vector<std::int16_t> samples;  // the plotted copy of the subtracted signal
};

// The subtracted-lvn command: 0 and nothing shown (the status line says why)
// when no lvn channel has been extracted, else 1 with the viewer shown.
int ShowSubtractedLvn();
// The viewer's from / to fields were committed: 1 when to is not above from
// (nothing changes), else 0.
int LvnxRangeCallback(double from, double to);
// The close button.
void CloseLvn();

const LvnViewerState& GetLvnViewer();
// Called after every change of the viewer (the window follows it).
void SetLvnViewerObserver(std::function<void()> observer);
// Back to the state before first use (tests).
void ResetLvnViewer();
