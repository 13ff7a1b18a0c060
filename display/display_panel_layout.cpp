// The main panel at the size of its window: the stack of graphs takes the
// room the controls around it leave; the rows under it move with its bottom
// and the controls at its right end move with its right edge.
#include <algorithm>

#include "controls/scroll_bar.h"
#include "controls/time_bar.h"
#include "display/display.h"
#include "display/display_internal.h"

using namespace display_internal;

namespace {

// Room around the stack on the panel as built: 60 above it, 150 under it
// (scroll bar, control row, info fields, status line), 30 left of the
// graphs and 55 right of them (the name buttons).
constexpr int kRoomAbove = kStackTop;
constexpr int kRoomBelow = kPanelHeight - kStackTop - kZoomHeight;
constexpr int kRoomBeside = kPanelWidth - kGraphWidth;
constexpr int kButtonRoom = kPanelWidth - kButtonLeft;
constexpr int kTimeBarExtra = 965 - kGraphWidth;  // the bar's margins reach past the graphs
constexpr int kScrollGap = 493 - kStackTop - kZoomHeight;
// The step buttons keep their distance from the graphs' right edge.
constexpr int kPrevFromRight = kGraphLeft + kGraphWidth - 860;
constexpr int kNextFromRight = kGraphLeft + kGraphWidth - 905;

bool UnderTheStack(ControlRole role) {
  switch (role) {
    case ControlRole::XRange:
    case ControlRole::ThreshCount:
    case ControlRole::ThreshLock:
    case ControlRole::EditToggle:
    case ControlRole::UndoButton:
    case ControlRole::X1:
    case ControlRole::X2:
    case ControlRole::NextFile:
    case ControlRole::PrevFile:
    case ControlRole::DurationLabel:
    case ControlRole::DurationInfo:
    case ControlRole::IntervalLabel:
    case ControlRole::IntervalInfo:
    case ControlRole::DateLabel:
    case ControlRole::DateInfo:
    case ControlRole::TimeLabel:
    case ControlRole::TimeInfo:
    case ControlRole::CommentLabel:
    case ControlRole::CommentInfo:
      return true;
    default:
      return false;
  }
}

// Moves one graph row; a graph off the stack (beyond the count) only gets the width.
void PlaceRow(GraphRecord& r, const StackSlot* slot, const PanelLayout& l) {
  graph::GraphModel* m = Model(r);
  if (!m) return;
  graph::Attributes a = m->Attrs();
  a.left = kGraphLeft;
  a.width = l.graphWidth;
  if (slot) {
    a.top = slot->graphTop;
    a.height = slot->height;
  }
  m->SetAttributes(a);
  if (PanelControl* c = Control(r.button)) {
    c->left = l.buttonLeft;
    if (slot) c->top = slot->buttonTop;
  }
  if (slot)
    if (PanelControl* c = Control(r.yGain)) c->top = slot->yGainTop;
}

}  // namespace

namespace display_internal {

void RestackSet(int mode) {
  DisplayState& s = DS();
  const auto m = static_cast<size_t>(mode);
  GraphRecord* records = mode == 0 ? s.rawGraph.data() : s.extGraph.data();
  const int size = mode == 0 ? kRawGraphs : kExtGraphs;
  const int n = std::clamp(s.stackCount[m], 1, size);
  const int stack = s.layout.stackHeight;
  if (s.graphHeight[m] != 0) s.graphHeight[m] = StackGeometry(n, 0, stack).height;
  const bool zoomed = s.zoomState[m] == 1;
  for (int i = 0; i < size; ++i) {
    GraphRecord& r = records[i];
    if (i >= n) {
      PlaceRow(r, nullptr, s.layout);
      continue;
    }
    const StackSlot slot = StackGeometry(n, i, stack);
    if (zoomed && i == s.activeGraph[m]) {
      // Unzooming puts it back where the stack has it now.
      s.savedGraphTop[m] = slot.graphTop;
      s.savedYGainTop[m] = slot.yGainTop;
      s.savedButtonTop[m] = slot.buttonTop;
      const StackSlot whole = StackGeometry(1, 0, stack);
      PlaceRow(r, &whole, s.layout);
    } else {
      PlaceRow(r, &slot, s.layout);
    }
  }
}

}  // namespace display_internal

PanelLayout PanelLayoutFor(int width, int height) {
  PanelLayout l;
  l.width = std::max(width, kMinPanelWidth);
  l.height = std::max(height, kMinPanelHeight);
  l.stackHeight = l.height - kRoomAbove - kRoomBelow;
  l.graphWidth = l.width - kRoomBeside;
  l.buttonLeft = l.width - kButtonRoom;
  l.timeBarWidth = l.graphWidth + kTimeBarExtra;
  l.scrollTop = kStackTop + l.stackHeight + kScrollGap;
  l.scrollLength = l.graphWidth;
  l.rowShift = l.stackHeight - kZoomHeight;
  return l;
}

void SetPanelSize(int width, int height) {
  DisplayState& s = DS();
  const PanelLayout l = PanelLayoutFor(width, height);
  if (l == s.layout) return;
  const PanelLayout old = s.layout;
  s.layout = l;
  RestackSet(0);
  RestackSet(1);
  for (PanelControl& c : s.controls) {
    if (!UnderTheStack(c.role)) continue;
    c.top += l.rowShift - old.rowShift;
    if (c.role == ControlRole::PrevFile) c.left = l.GraphRight() - kPrevFromRight;
    if (c.role == ControlRole::NextFile) c.left = l.GraphRight() - kNextFromRight;
    if (c.role == ControlRole::CommentInfo) c.width += l.graphWidth - old.graphWidth;
  }
  if (PanelControl* c = Control(s.scrollBar)) {
    c->top = l.scrollTop;
    c->width = l.scrollLength;
  }
  controls::ScrollBar_SetAttribute(s.mainPanel, s.scrollBar, controls::kScrollWidth,
                                   l.scrollLength);
  if (PanelControl* c = Control(s.timeBar)) c->width = l.timeBarWidth;
  controls::TimeBar_SetWidth(s.mainPanel, s.timeBar, l.timeBarWidth);
  Touch();
}

const PanelLayout& GetPanelLayout() { return DS().layout; }
