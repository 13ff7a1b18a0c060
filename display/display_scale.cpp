// The numbers behind the graphs: the visible window shared by all graphs, the
// vertical scale of each graph, threshold cursors and zooming one graph.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/display_internal.h"
#include "files/abf_file.h"

using namespace display_internal;

namespace {

// Graph models are only looked up on the main panel. A panel id of zero or below, or any other
// panel, gives null, and every cursor function in this file then does nothing or answers 0.
graph::GraphModel* CursorModel(int panel, int graphControl) {
  if (panel <= 0 || panel != DS().mainPanel) return nullptr;
  return GetGraphModel(graphControl);
}

// The cursor a new graph cursor gets from the platform: halfway between the
// axis centre and its top, so cursor 1 starts above cursor 2 (at 0) and
// cursor 3 (at the negative) below it, in the order thresholds keep.
double PlatformCursorHeight(const graph::GraphModel& m) {
  const graph::Axis& y = m.YAxis();
  // For an axis of -1000 to 1000 this gives 0 + 500 = 500, so AddCursor places cursors 1, 2 and 3
  // at 500, 0 and -500.
  return (y.min + y.max) / 2 + (y.max - y.min) / 4;
}

// The bounds are ordered first, so a reversed axis (min above max) still clamps and std::clamp
// gets lo no greater than hi.
double ClampToAxis(const graph::GraphModel& m, double y) {
  double lo = std::min(m.YAxis().min, m.YAxis().max);
  double hi = std::max(m.YAxis().min, m.YAxis().max);
  return std::clamp(y, lo, hi);
}

}  // namespace

// ---- visible window -------------------------------------------------------------

void ChooseXRange(float seconds) {
  // The choice is kept apart from the current range: DisplayNewFile narrows the window for a short
  // recording but starts from chosenXRange on the next file.
  DS().chosenXRange = seconds;
  SetXRange(seconds);
}

// Every range change rewinds the window to sample 0. xEnd is the window length in samples,
// truncated: 2.0 s at 0.0001 s per sample gives xEnd 20000.
void SetXRange(float seconds) {
  DisplayState& s = DS();
  float sps = SecondsPerSample();
  s.xStartTime = 0.0f;
  s.xPos = 0;
  s.xRange = seconds;
  s.xEndTime = seconds;
  s.xEnd = TruncToInt(seconds / sps);
  SetValue(ControlRole::XRange, seconds);
  int n = GetSamplesPerChan();
  // Both branches end by setting the graphs' x scales, the first one through SetXPos.
  std::int64_t view = static_cast<std::int64_t>(s.xEnd) - s.xPos;
  // A window the length of the recording has nothing to scroll either.
  if (view >= n) {
    ShowScrollBar(false);
    SetXPos(0);
  } else {
    ShowScrollBar(true);
    SetScrollBarRange(0, n, static_cast<int>(view), s.xPos);
    SetGraphXScales();
  }
}

// Keeps the range and moves its start: first sample 5000 at 0.0001 s per sample with a 2 s range
// gives start 0.5 s, end 2.5 s and xEnd 25000.
void SetXPos(int firstSample) {
  DisplayState& s = DS();
  float sps = SecondsPerSample();
  s.xPos = firstSample;
  s.xStartTime = static_cast<float>(firstSample) * sps;
  s.xEndTime = s.xStartTime + s.xRange;
  s.xEnd = TruncToInt(s.xEndTime / sps);
  SetGraphXScales();
  if (GetScrollBarState().position != firstSample) SetScrollBarPosition(firstSample);
}

// The time bar is labelled in seconds while the graphs' x axes run in sample indices, from xPos to
// xEnd. With no graphs only the time bar and panel change, and a window ending before it starts
// leaves every axis as it was.
void SetGraphXScales() {
  DisplayState& s = DS();
  SetTimeBarRange(s.xStartTime, s.xEndTime);
  Touch();
  if (s.graphCount <= 0) return;
  if (s.xEnd < s.xPos) {
    MessagePopup("Error!!", "Internal error has occured. Please open the file again.");
    return;
  }
  for (int i = 0; i < s.graphCount; ++i)
    if (graph::GraphModel* m = ModelAt(i)) m->SetXAxis(s.xPos, s.xEnd, graph::Scaling::Manual);
}

// ---- vertical scales -------------------------------------------------------------

void SetGraphYScale(int index) {
  // The axis is centred on the channel's offset with Y as its half-height: offset 100 and Y 1995
  // give -1895 to 2095.
  graph::GraphModel* m = ModelAt(index);
  if (!m) return;
  int ch = GetGraphChan(index);
  double y = GetY(ch);
  double offset = GetChanOffset(ch);
  m->SetYAxis(offset - y, offset + y, graph::Scaling::Manual);
}

void SetYRange(double y, double offset, int index) {
  GraphRecord* r = Record(index);
  graph::GraphModel* m = r ? Model(*r) : nullptr;
  if (!m) return;
  // Cursor heights are read before the scale changes and put back after the redraw.
  std::vector<double> heights = CursorHeights(*m);
  int ch = r->channel;
  SetY(ch, y);
  SetChanOffset(ch, offset);
  SetGraphYScale(index);
  // Replot from scratch: the trace is the same, but the graph keeps one copy.
  ForceRedraw(index);
  DrawOneGraph(index, 0);
  RestoreCursorHeights(r->graph, heights);  // SetCursorPos keeps them inside the new axis
}

// Gain and offset are stored per channel, found through GetGraphChan, not per graph.
void SetYGain(double gain, int index) { SetChanGain(GetGraphChan(index), gain); }

void SetYOffset(double offset, int index) { SetChanOffset(GetGraphChan(index), offset); }

void SetGraphYGain(int index) {
  GraphRecord* r = Record(index);
  // A record with no gain control (yGain 0) is skipped.
  if (!r || r->yGain == 0) return;
  SetControlValue(r->yGain, GetChanGain(r->channel));
}

// ---- cursors ----------------------------------------------------------------------

int GetCursorCount(int panel, int graphControl) {
  graph::GraphModel* m = CursorModel(panel, graphControl);
  return m ? m->CursorCount() : 0;
}

double GetCursorPos(int panel, int graphControl, int n) {
  graph::GraphModel* m = CursorModel(panel, graphControl);
  // Cursors are numbered from 1, and a missing one reads as 0.0, the same as a cursor at zero.
  if (!m || n < 1 || n > m->CursorCount()) return 0.0;
  return m->GetCursor(n).y;
}

void SetCursorPos(int panel, int graphControl, int n, double y) {
  graph::GraphModel* m = CursorModel(panel, graphControl);
  if (!m || n < 1 || n > m->CursorCount()) return;
  // x is pinned to the window's first sample, and y is clamped into the graph's current axis.
  m->SetCursorPosition(n, DS().xPos, ClampToAxis(*m, y));
}

void AddCursor(int panel, int graphControl) {
  graph::GraphModel* m = CursorModel(panel, graphControl);
  if (!m) return;
  int n = m->CursorCount() + 1;
  if (n > 3) return;  // thresholds have colours for 1 to 3 only
  double platform = PlatformCursorHeight(*m);
  // The new cursor's number picks its height: the first goes above the centre, the second at 0 and
  // the third mirrored below. The model's own maximum can still refuse it, and that refusal is
  // ignored.
  double y = n == 1 ? platform : n == 2 ? 0.0 : -platform;
  graph::Cursor c;
  c.x = DS().xPos;
  c.y = ClampToAxis(*m, y);
  c.color = ThresholdColor(n);
  c.style = graph::CursorStyle::HorizontalLine;
  c.pointMarker = false;
  m->AddCursor(c);
}

void RemoveCursor(int panel, int graphControl) {
  if (graph::GraphModel* m = CursorModel(panel, graphControl)) m->RemoveLastCursor();
}

void CopyCursors(int panel, int dstGraph, int srcGraph) {
  graph::GraphModel* d = CursorModel(panel, dstGraph);
  graph::GraphModel* s = CursorModel(panel, srcGraph);
  if (!d || !s) return;
  // Only the positions of cursors both graphs have are copied, x included. Colours stay, and extra
  // cursors on either side are left alone.
  int n = std::min(d->CursorCount(), s->CursorCount());
  for (int k = 1; k <= n; ++k) {
    graph::Cursor c = s->GetCursor(k);
    d->SetCursorPosition(k, c.x, c.y);
  }
}

// Keeps thresholds ordered top to bottom with a gap of at least y/20 and within plus or minus y.
// With y at 2000 the gap is 100, and a single cursor is only truncated to a whole number.
void CheckCursorPositions(int panel, int graphControl, float y) {
  graph::GraphModel* m = CursorModel(panel, graphControl);
  if (!m) return;
  int count = m->CursorCount();
  if (count == 0) return;
  if (count == 1) {
    SetCursorPos(panel, graphControl, 1, static_cast<double>(TruncToInt64(m->GetCursor(1).y)));
    return;
  }
  count = std::min(count, 3);
  std::int64_t g = TruncToInt64(y / 20);
  std::int64_t c1 = TruncToInt64(m->GetCursor(1).y);
  std::int64_t c2 = TruncToInt64(m->GetCursor(2).y);
  std::int64_t c3 = count == 3 ? TruncToInt64(m->GetCursor(3).y) : 0;
  // This is the dragged cursor. A value of 0 (none active) skips every push below, so only the
  // limits apply.
  int moved = m->ActiveCursor();

  // 64-bit sums: a huge Y (a very low gain) cannot overflow them.
  // Push the neighbours of the moved cursor apart.
  if (count == 2) {
    if (moved == 1 && c1 < c2 + g) c2 = c1 - g;
    if (moved == 2 && c1 < c2 + g) c1 = c2 + g;
  } else if (moved == 1) {
    // With a gap of 100, dragging cursor 1 to 50 over cursor 2 at 0 sends cursor 2 to -50. Cursor
    // 3 at -500 stays, since -50 < -400 is false.
    if (c1 < c2 + g) c2 = c1 - g;
    if (c2 < c3 + g) c3 = c2 - g;
  } else if (moved == 2) {
    // Dragging the middle cursor moves at most one neighbour: the upper one if it is too close,
    // otherwise the lower one.
    if (c1 < c2 + g)
      c1 = c2 + g;
    else if (c2 < c3 + g)
      c3 = c2 - g;
  } else if (moved == 3) {
    if (c2 < c3 + g) c2 = c3 + g;
    if (c1 < c2 + g) c1 = c2 + g;
  }

  // Top limit; the limits do not include the channel's offset.
  if (c1 > y) {
    // With y at 2000 and cursor 1 at 2100, the cursors become 2000, 1900 and, unless the middle
    // one is being dragged, 1800.
    c1 = TruncToInt64(y);
    c2 = c1 - g;
    if (count == 3 && moved != 2) c3 = c2 - g;
  }
  // Bottom limit.
  if (count == 3) {
    if (c3 < -y) {
      c3 = TruncToInt64(-y);
      c2 = c3 + g;
      if (moved != 2) c1 = c2 + g;
    }
  } else if (c2 < -y) {
    c2 = TruncToInt64(-y);
    c1 = c2 + g;
  }

  SetCursorPos(panel, graphControl, 1, static_cast<double>(c1));
  SetCursorPos(panel, graphControl, 2, static_cast<double>(c2));
  if (count == 3) SetCursorPos(panel, graphControl, 3, static_cast<double>(c3));
}

void SetThreshLock(int lock) {
  // Locking dims the threshold-count field, and the lock is stored on the active graph's channel.
  SetDimmed(ControlRole::ThreshCount, lock == 1);
  SetValue(ControlRole::ThreshLock, lock);
  SetChanThreshLock(GetGraphChan(GetActiveGraph()), lock);
}

void ThreshCountCommit(int wanted) {
  wanted = std::clamp(wanted, 0, 3);
  SetThreshCountValue(wanted);
  int index = GetActiveGraph();
  int graphControl = GetGraph(index);
  int ch = GetGraphChan(index);
  int panel = GetMainPanel();
  int have = GetCursorCount(panel, graphControl);
  // One cursor is added or removed per step, each followed by ClearOneThresh: going from 1 to 3
  // adds two cursors and clears twice.
  for (int k = std::abs(wanted - have); k > 0; --k) {
    if (wanted > have)
      AddCursor(panel, graphControl);
    else
      RemoveCursor(panel, graphControl);
    ClearOneThresh(ch);
  }
  SetMenu(32, 0, wanted != 0 ? 0 : 1);
  SetDimmed(ControlRole::ThreshLock, wanted == 0);
}

// ---- zoom --------------------------------------------------------------------------

void ZoomGraph() {
  DisplayState& s = DS();
  auto mode = static_cast<size_t>(s.mode);
  // Already zoomed does nothing, so the saved positions are not overwritten with the zoomed ones.
  if (s.zoomState[mode] == 1) return;
  int a = s.activeGraph[mode];
  GraphRecord* r = Record(a);
  graph::GraphModel* m = r ? Model(*r) : nullptr;
  if (!m) return;
  // Positions are saved before resizing so UnZoomGraph can put the row back, and only raw mode (0)
  // moves a gain control. RestackSet refreshes them if the panel is resized while zoomed.
  s.savedGraphTop[mode] = m->Attrs().top;
  if (s.mode == 0)
    if (PanelControl* c = Control(r->yGain)) s.savedYGainTop[mode] = c->top;
  if (PanelControl* c = Control(r->button)) s.savedButtonTop[mode] = c->top;
  std::vector<double> heights = CursorHeights(*m);
  ShowAllGraphs(0);
  // The one graph fills the stack.
  const StackSlot whole = StackGeometry(1, 0, s.layout.stackHeight);
  m->SetTop(whole.graphTop);
  m->SetHeight(whole.height);
  if (s.mode == 0)
    if (PanelControl* c = Control(r->yGain)) c->top = whole.yGainTop;
  if (PanelControl* c = Control(r->button)) c->top = whole.buttonTop;
  RestoreCursorHeights(r->graph, heights);
  s.zoomState[mode] = 1;
  ShowOneGraph(a, 1);
  ForceRedraw(a);
  DrawOneGraph(a, 0);
}

void UnZoomGraph() {
  DisplayState& s = DS();
  auto mode = static_cast<size_t>(s.mode);
  if (s.zoomState[mode] != 1) return;
  GraphRecord* r = Record(s.activeGraph[mode]);
  graph::GraphModel* m = r ? Model(*r) : nullptr;
  // Without a model only the zoom flag is cleared and all graphs are shown again. The height comes
  // back from graphHeight, not from a saved value.
  if (m) {
    std::vector<double> heights = CursorHeights(*m);
    m->SetTop(s.savedGraphTop[mode]);
    if (s.mode == 0)
      if (PanelControl* c = Control(r->yGain)) c->top = s.savedYGainTop[mode];
    if (PanelControl* c = Control(r->button)) c->top = s.savedButtonTop[mode];
    m->SetHeight(s.graphHeight[mode]);
    RestoreCursorHeights(r->graph, heights);
  }
  s.zoomState[mode] = 0;
  Touch();
  ShowAllGraphs(1);
  DrawAllGraphs();
}
