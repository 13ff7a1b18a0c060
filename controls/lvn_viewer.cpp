/*
 * Holds the one subtracted-lvn viewer state and calls a single observer after each change.
 * ShowSubtractedLvn copies the current subtracted signal into the state, replaces the graph's plot
 * and fits both axes. LvnxRangeCallback turns the from and to fields into x-axis limits, and
 * CloseLvn only hides the viewer.
 */
#include "controls/lvn_viewer.h"

#include <algorithm>
#include <memory>
#include <string>

#include "analysis/analysis.h"
#include "platform/status_line.h"
#include "channels/channels.h"
#include "files/abf_file.h"

namespace {

struct Viewer {
  LvnViewerState state;
  std::function<void()> observer;
};

Viewer& V() {
  static Viewer v;
  return v;
}

void Changed() {
  if (V().observer) V().observer();
}

// True when some slot whose name starts with lvn or LVN has a first child.
bool HasExtractedLvn() {
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const std::string name = GetChanName(slot).substr(0, 3);
    if ((name == "lvn" || name == "LVN") && GetChild(slot, 0) != -1) return true;
  }
  return false;
}

}  // namespace

int ShowSubtractedLvn() {
  if (!HasExtractedLvn()) {
    SetStatusMsg("No subtracted lvn signal yet: it is made when an lvn channel is extracted", 0, 0,
                 0, nullptr);
    return 0;
  }
  LvnViewerState& s = V().state;
  if (!s.loaded) {
    s.loaded = true;
    graph::Attributes a = s.graph.Attrs();
    a.visible = true;
    a.width = 700;
    a.height = 300;
    s.graph.SetAttributes(a);
  }
  // The graph keeps its own copy, as a plot does: a later detection replaces
  // the signal without pulling it from under the picture.
  if (s.plot > 0) s.graph.DeletePlot(s.plot);
  s.samples = GetSubLvn();
  const int start = GetSubLvnStart(), end = GetSubLvnEnd();
  graph::Waveform w;
  w.samples = s.samples.data();
  // Limited both by the end and start marks and by the copied length, and never negative.
  w.count = std::max(0, std::min(end - start, static_cast<int>(s.samples.size())));
  w.xStart = start;
  w.xIncrement = 1.0;
  s.plot = s.graph.AddWaveform(w, graph::kBlack, 1);
  // The y axis spans the signal, as an autoscaled graph would.
  if (w.count > 0) {
    const auto [lo, hi] = std::minmax_element(s.samples.begin(), s.samples.begin() + w.count);
    // The margin is 5% of the span, at least 1. A signal from -100 to 300 gets an axis from -120
    // to 320, and a flat signal at 5 gets one from 4 to 6.
    const double margin = std::max(1.0, (*hi - *lo) * 0.05);
    s.graph.SetYAxis(*lo - margin, *hi + margin);
  }
  const float tps = GetTimePerSample();
  s.graph.SetXAxis(0, 10000 / tps);
  s.visible = true;
  Changed();
  return 1;
}

int LvnxRangeCallback(double from, double to) {
  LvnViewerState& s = V().state;
  s.from = from;
  s.to = to;
  // Also true for NaN. The fields still take the values and the observer is told, but the axis is
  // left as it was.
  if (!(to > from)) {
    Changed();
    return 1;
  }
  const float tps = GetTimePerSample();
  // The fields scale by 1000 / tps into x units. When to passes the signal's end, b is cut to the
  // end and s.to is converted back, so the field shows the limit.
  const float a = static_cast<float>(1000 * from / tps);
  float b = static_cast<float>(1000 * to / tps);
  const int end = GetSubLvnEnd();
  if (b > static_cast<float>(end)) {
    b = static_cast<float>(end);
    s.to = tps * end / 1000;
  }
  s.graph.SetXAxis(a, b);
  Changed();
  return 0;
}

void CloseLvn() {
  V().state.visible = false;
  Changed();
}

const LvnViewerState& GetLvnViewer() { return V().state; }
void SetLvnViewerObserver(std::function<void()> observer) { V().observer = std::move(observer); }

void ResetLvnViewer() {
  // Plots are deleted before the state, and its graph with them, is replaced.
  V().state.graph.DeleteAllPlots();
  V().state = LvnViewerState{};
}
