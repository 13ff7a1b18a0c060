// The main panel's scroll bar under the stack and time bar above it: both are
// custom controls whose records live in controls/; the panel keeps their
// place, visibility and dimming.
#include <algorithm>

#include "controls/control_host.h"
#include "controls/scroll_bar.h"
#include "controls/time_bar.h"
#include "display/display.h"
#include "display/display_internal.h"

using namespace display_internal;

namespace {

// The program's bar under the stack: 915 pixels long.
constexpr int kScrollTop = 493;
// The same numbers as kGraphLeft and kGraphWidth, so the bar sits right under the graphs and is as
// long as they are wide.
constexpr int kScrollLeft = 30;
constexpr int kScrollLength = 915;

// Installs the main panel's maker for the panels that the controls library builds. A request of
// kind "time bar" becomes a TimeBar row and any other kind a ScrollBar row. Each row is visible
// and takes the request's geometry and label. Each Create function below registers it before
// creating its bar.
void RegisterMaker() {
  controls::SetControlMaker(GetMainPanel(), [](const controls::ControlRequest& r) {
    const ControlRole role =
        r.kind == "time bar" ? ControlRole::TimeBar : ControlRole::ScrollBar;
    const int id = NewControl(role, r.top, r.left, r.width, r.height, true);
    if (PanelControl* c = Control(id)) c->label = r.label;
    return id;
  });
}

}  // namespace

namespace display_internal {

// Builds the scroll bar with xScrollCallback as its callback. It starts with a range of 0 to 100
// and a view of 10, and it starts hidden.
void CreateScrollBar() {
  DisplayState& s = DS();
  RegisterMaker();
  s.scrollBar = controls::ScrollBar_Create(s.mainPanel, kScrollTop, kScrollLeft, 0,
                                           xScrollCallback, nullptr);
  const int p = s.mainPanel, c = s.scrollBar;
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollWidth, kScrollLength);
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollMinimum, 0);
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollMaximum, 100);
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollViewSize, 10);
  // The panel's own record takes the length too, so GetPanelControls and the Qt side see 915
  // pixels.
  if (PanelControl* pc = Control(c)) pc->width = kScrollLength;
  ShowScrollBar(false);
}

void CreateTimeBar() {
  DisplayState& s = DS();
  RegisterMaker();
  // Top 31, left 5, 965 wide: the same width as PanelLayout::timeBarWidth at the built size.
  s.timeBar = controls::Timebar_Create(s.mainPanel, 31, 5, 965);
  // Dimmed and labelled 0 to 10 seconds, the same values as TimeBarState's defaults.
  SetTimeBarDimmed(true);
  SetTimeBarRange(0.0f, 10.0f);
}

// Hands both bars back to the controls library, by the ids kept at creation.
void DiscardBars() {
  DisplayState& s = DS();
  controls::ScrollBar_Discard(s.mainPanel, s.scrollBar);
  controls::TimeBar_Discard(s.mainPanel, s.timeBar);
}

// The visibility is kept in two places: the cached ScrollBarState and the panel control record.
// Touch then tells the observer.
void ShowScrollBar(bool visible) {
  DisplayState& s = DS();
  s.scroll.visible = visible;
  if (PanelControl* c = Control(s.scrollBar)) c->visible = visible;
  Touch();
}

// Touch runs once, after all five attributes are written, so the observer sees range, view and
// position together.
void SetScrollBarRange(int minimum, int maximum, int viewSize, int position) {
  DisplayState& s = DS();
  const int p = s.mainPanel, c = s.scrollBar;
  // The maximum first when it grows, so the minimum always lies below it.
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollMaximum, maximum);
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollMinimum, minimum);
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollMaximum, maximum);
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollViewSize, viewSize);
  controls::ScrollBar_SetAttribute(p, c, controls::kScrollPosition, position);
  Touch();
}

// Dimming goes to the stored state, the panel record and the time bar's drawing surface, if the
// record exists. Unlike ShowScrollBar, this does not call Touch.
void SetTimeBarDimmed(bool dimmed) {
  DisplayState& s = DS();
  s.timeBarState.dimmed = dimmed;
  if (PanelControl* t = Control(s.timeBar)) t->dimmed = dimmed;
  if (controls::TimeBarRecord* r = controls::GetTimeBarPtr(s.mainPanel, s.timeBar))
    r->surface.SetDimmed(dimmed);
}

// The range is kept for GetTimeBarState and also handed to the control, which labels the window
// from..to seconds.
void SetTimeBarRange(float from, float to) {
  DisplayState& s = DS();
  s.timeBarState.from = from;
  s.timeBarState.to = to;
  controls::TimeBar_SetRange(s.mainPanel, s.timeBar, from, to);
}

}  // namespace display_internal

// Events other than kScrollEnded return 0 without moving the window, so the graphs are drawn once
// per interaction rather than on each step. The bar's position becomes the window's first sample.
int xScrollCallback(int, int, int event, void*, int position, int*) {
  // The graphs follow when the user lets go.
  if (event != controls::kScrollEnded) return 0;
  SetXPos(position);
  DrawAllGraphs();
  return 0;
}

// Copies the control record's range, view and position into the cache on each call, because the
// bar's record can change without this module. With no record, the last cached values are
// returned.
const ScrollBarState& GetScrollBarState() {
  DisplayState& s = DS();
  if (const controls::ScrollBarRecord* b = controls::GetScrollBarPtr(s.mainPanel, s.scrollBar)) {
    s.scroll.minimum = b->minimum;
    s.scroll.maximum = b->maximum;
    s.scroll.viewSize = b->viewSize;
    s.scroll.position = b->position;
  }
  return s.scroll;
}

// Only the control's position changes here; the cached state catches up on the next
// GetScrollBarState.
void SetScrollBarPosition(int position) {
  DisplayState& s = DS();
  controls::ScrollBar_SetAttribute(s.mainPanel, s.scrollBar, controls::kScrollPosition, position);
  Touch();
}

const TimeBarState& GetTimeBarState() { return DS().timeBarState; }
