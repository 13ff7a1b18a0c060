// Drawing channels into the graph models for the visible window: raw traces,
// spike rasters with their bursts, and the marks on top (X1/X2, notes).
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "analysis/analysis.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/display_internal.h"
#include "files/abf_file.h"

using namespace display_internal;

namespace {

// The colour of the zero line drawn under a preview trace.
constexpr graph::Rgb kZeroLineGrey = graph::MakeRgb(160, 160, 160);
// Line widths: thick for traces and spikes on thick graphs, and for spike rasters; thin for marks
// and the other traces.
constexpr int kThin = 1;
constexpr int kThick = 2;

graph::Rgb RegionColor(int region) { return SpikeRegionColor(region); }

// The region colour of a spike channel: the region at its position among its
// parent's children.
graph::Rgb ChannelRegionColor(int ch) {
  // Finds ch at index k among its parent's children and takes region k's colour. A channel that is
  // not found falls back to region 0, which SpikeRegionColor maps to red.
  int p = GetParent(ch);
  for (int k = 0; k < GetNumChildren(p); ++k)
    if (GetChild(p, k) == ch) return RegionColor(GetRegion(p, k));
  return RegionColor(0);
}

// Burst bars lie between y -0.5 and -0.75, below a raster's 0 to 1 range. Nothing is drawn when
// there are no bursts or either array is null. Only bursts that overlap the window [xPos, xEnd)
// are drawn. For example, in the window 1000..2000 a burst at 1900..2100 is drawn, but one at
// 2000..2100 is skipped.
void DrawBurstsInto(graph::GraphModel& m, int ch) {
  int n = GetChanNumBursts(ch);
  const std::int32_t* starts = GetChanBstStartsPtr(ch);
  const std::int32_t* ends = GetChanBstEndsPtr(ch);
  if (n <= 0 || !starts || !ends) return;
  graph::Rgb single = ChannelRegionColor(ch);
  int xPos = DS().xPos;
  int xEnd = DS().xEnd;
  for (int b = 0; b < n; ++b) {
    int s = starts[b];
    int e = ends[b];
    if (!(s < xEnd && e > xPos)) continue;
    // A one-spike burst always shows its region colour, whatever was drawn
    // before it.
    if (s != e)
      m.AddRectangle(s, -0.5, e, -0.75, graph::kBlack, graph::kRed);
    else
      m.AddRectangle(s, -0.5, static_cast<double>(s) + 100, -0.75, graph::kBlack, single);
  }
}

}  // namespace

graph::Rgb SpikeRegionColor(int region) {
  switch (region) {
    case 1: return graph::kRed;
    case 2: return graph::kYellow;
    case 3: return graph::kBlue;
    case 4: return graph::kGrey;
    // A child without a region of its own (fewer regions than children, or
    // spike-file data) gets the colour every other burst has.
    default: return graph::kRed;
  }
}

// In zoom state 1, only the current mode's active graph is cleared and drawn; otherwise each of
// the graphCount graphs is. ForceRedraw goes first so that old plots do not stay under the new
// ones.
void DrawAllGraphs() {
  DisplayState& s = DS();
  if (s.zoomState[static_cast<size_t>(s.mode)] == 1) {
    int a = s.activeGraph[static_cast<size_t>(s.mode)];
    ForceRedraw(a);
    DrawOneGraph(a, 0);
    return;
  }
  for (int i = 0; i < s.graphCount; ++i) {
    ForceRedraw(i);
    DrawOneGraph(i, 0);
  }
}

// Deletes every plot of the graph, clears its plot handle and reapplies its y scale. An index with
// no model does nothing.
void ForceRedraw(int index) {
  graph::GraphModel* m = ModelAt(index);
  if (!m) return;
  m->DeleteAllPlots();
  if (GraphRecord* r = Record(index)) r->plot = 0;
  SetGraphYScale(index);
}

void DrawBursts(int index) {
  GraphRecord* r = Record(index);
  graph::GraphModel* m = r ? Model(*r) : nullptr;
  if (m) DrawBurstsInto(*m, r->channel);
}

// With preview 1, the graph is drawn into the options dialog's model instead, over only the first
// 40% of the window and above a grey zero line. It returns before the handle, labels and marks are
// set. For example, the window 0..5000 previews 0..2000.
void DrawOneGraph(int index, int preview) {
  DisplayState& s = DS();
  GraphRecord* r = Record(index);
  if (!r) return;
  int n = GetSamplesPerChan();
  int start = s.xPos;
  int end = s.xEnd;
  int ch = r->channel;
  int kind = GetChanDataType(ch);

  graph::GraphModel* target = preview == 1 ? &s.preview : Model(*r);
  if (!target) return;
  if (preview == 1) {
    std::int64_t part = TruncToInt64(0.4 * ViewSizeOf(start, end));
    end = static_cast<int>(std::clamp<std::int64_t>(start + part, INT32_MIN, INT32_MAX));
    target->AddLine(start, 0, end, 0, kZeroLineGrey, kThin);
  }
  // Thick only in the extraction view, except graph 0 when not in all-extraction mode.
  bool thick = s.mode == 1 && !(s.allExt == 0 && index == 0);
  int width = thick ? kThick : kThin;

  // Clips the window to the recording. With n = 3000 and the window 2000..5000, end becomes 3000.
  // A start at or past n moves to n - 1.
  if (start >= n) start = n - 1;
  if (end > n) end = n;
  // No recording (or a window before its start): nothing before sample 0.
  start = std::max(start, 0);

  graph::PlotHandle handle = 0;
  // Data type 0 is an int16 trace, drawn as a waveform from start with one x unit per sample and
  // cut at the channel's point count. Any other type is drawn as spike times.
  if (kind == 0) {
    const std::int16_t* data = GetChanRawDataPtr(ch);
    int points = GetChanNumPoints(ch);
    int last = std::min(end, points);
    if (data && last > start) {
      graph::Waveform w;
      w.samples = data + start;
      w.count = last - start;
      w.xStart = start;
      w.xIncrement = 1.0;
      w.sourceSlot = ch;
      w.sourceOffset = start;
      handle = target->AddWaveform(w, graph::kBlack, width);
    }
  } else {
    const std::int32_t* spikes = GetChanSpkPtr(ch);
    int count = spikes ? GetChanNumSpikes(ch) : 0;
    graph::Points pts;
    // Each spike at t in [start, end) becomes three points: (t-0.0001, 0), (t, 1), (t+0.0001, 0).
    // A leading (start, 0) point is added unless the first spike is at start, and a trailing (end,
    // 0) point always follows. For example, spikes at 120 and 300 in the window 0..1000 give 8
    // points.
    try {
      bool first = true;
      for (int k = 0; k < count; ++k) {
        int t = spikes[k];
        if (t < start || t >= end) continue;
        if (first && t > start) {
          pts.x.push_back(start);
          pts.y.push_back(0);
        }
        first = false;
        pts.x.insert(pts.x.end(), {t - 0.0001, static_cast<double>(t), t + 0.0001});
        pts.y.insert(pts.y.end(), {0.0, 1.0, 0.0});
      }
      if (first) {
        pts.x.push_back(start);
        pts.y.push_back(0);
      }
      pts.x.push_back(end);
      pts.y.push_back(0);
    } catch (const std::bad_alloc&) {
      MessagePopup("ERROR", "Error allocating plot arrays");
      return;
    }
    pts.connected = true;
    handle = target->AddPoints(std::move(pts), graph::kBlack, kThick);
    ProcessDrawEvents();
  }
  if (preview == 1) return;

  // Keeps this trace's handle on the record; it is 0 when nothing was plotted.
  r->plot = handle;
  double y = GetY(ch);
  double offset = GetChanOffset(ch);
  std::int64_t view = ViewSizeOf(s.xPos, s.xEnd);
  // The labels are placed in sample and y units: the zoom label near the top centre, the reference
  // label near the bottom. With y = 13, the zoom text sits at 12.
  if (s.zoomState[static_cast<size_t>(s.mode)] == 1) {
    target->AddText(static_cast<double>(s.xPos + view / 2 - view / 28), TruncToInt(y - y / 13), "(Zoom View)",
                    graph::kRed, graph::kLightGrey, "NIAppMetaFont");
  }
  if (s.allExt == 1 && index == s.referenceGraph) {
    target->AddText(static_cast<double>(s.xPos + view / 2 - view / 19), TruncToInt(-y + y / 25), "(Reference Signal)",
                    graph::kRed, graph::kLightGrey, "NIAppMetaFont");
  }
  // Bursts are drawn only on thick graphs.
  if (thick) DrawBurstsInto(*target, ch);

  float tps = GetTimePerSample();
  double x1 = GetX1();
  double x2 = GetX2();
  // With no valid sample interval there is no place for the lines.
  if (s.xStartTime <= x1 && x1 <= s.xEndTime && tps > 0) {
    // X1 and X2 are in seconds, and tps is in milliseconds per sample: x1 = 0.5 with tps = 0.1
    // gives sample 5000. Each line spans offset ± y.
    double x = 1000 * x1 / tps;
    target->AddLine(x, offset - y, x, offset + y, graph::kDarkCyan, kThin);
  }
  if (s.xStartTime <= x2 && x2 <= s.xEndTime && tps > 0) {
    double x = 1000 * x2 / tps;
    target->AddLine(x, offset - y, x, offset + y, graph::kDarkBlue, kThin);
  }
}
