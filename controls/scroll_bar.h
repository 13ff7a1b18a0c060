// A scroll bar of our own, drawn with lines and filled rectangles on a plain
// drawing surface (a graph model painted without axes, grid or frame). It
// tracks the mouse along its length, repeats steps while a button or the track
// is held, follows a dragged thumb, takes keyboard steps and reports position
// changes to its user's callback. Positions are plain integers between a
// minimum and a maximum; nothing here knows what the bar scrolls.
// Qt-free: the painting widget (scroll_bar_widget.h) paints the surface and
// feeds mouse and key events in bar coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "display/graph_model.h"

namespace controls {

// Events the user's callback receives.
enum ScrollEvent {
  kScrollSmallBack = 1,
  kScrollSmallForward = 2,
  kScrollPageBack = 3,
  kScrollPageForward = 4,
  kScrollAbsolute = 5,  // thumb drag, Home, End
  kScrollEnded = 6,     // the position is final
};

// (panel, control, event, callback data, proposed or final position, pointer
// to it). For events 1 to 5 a non-zero answer vetoes the move; the callback may
// rewrite the position through the pointer for every event.
using ScrollBarCallback =
    std::function<int(int panel, int control, int event, void* data, int position, int* newPosition)>;

// Attribute ids.
enum ScrollAttribute {
  kScrollPosition = 1,
  kScrollViewSize = 2,
  kScrollMinimum = 3,
  kScrollMaximum = 4,
  kScrollColour = 5,
  kScrollWidth = 6,
  kScrollHeight = 7,
  kScrollVertical = 8,
  kScrollProportional = 9,
};
inline constexpr int kScrollBadValue = -3;
inline constexpr int kScrollBadAttribute = -4;

// Regions of the hit test; also the press state (kRegionNone: idle).
enum ScrollRegion {
  kRegionBackButton = 0,
  kRegionForwardButton = 1,
  kRegionPageBack = 2,
  kRegionPageForward = 3,
  kRegionThumb = 4,
  kRegionNone = 5,
};

struct ScrollBarRecord {
  unsigned flags = 0;  // bit 0 vertical, bit 1 proportional thumb
  int panel = 0;
  int control = 0;
  int height = 16;
  int width = 120;
  graph::Rgb colour = graph::kLightGrey;
  int viewSize = 10;
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  std::array<graph::PlotHandle, 5> thumbPlots{};
  int thumbEnd = -1;
  int thumbStart = -1;
  ScrollBarCallback callback;
  int state = kRegionNone;
  void* callbackData = nullptr;
  double trackLength = 0.0;  // T' in pixels
  double thumbOrigin = 0.0;  // where the thumb's centre sits at the minimum
  int grabOffset = 0;
  std::int64_t pressTime = 0;  // milliseconds of the bar's clock
  double mouse = 0.0;          // last mouse coordinate along the bar
  int pressSerial = 0;         // ends an auto-repeat chain of an earlier press

  graph::GraphModel surface;   // what the widget paints
  std::function<void()> onDrawn;  // after every drawing (the widget repaints)

  bool Vertical() const { return (flags & 1u) != 0; }
  bool Proportional() const { return (flags & 2u) != 0; }
  int Length() const { return Vertical() ? height : width; }
};

// Makes a bar at top, left (horizontal: 120 long, 16 high; vertical: 16 wide,
// 120 long), proportional thumb on, and draws it. The control id, or -1.
int ScrollBar_Create(int panel, int top, int left, int vertical, ScrollBarCallback callback,
                     void* callbackData);
// 0, kScrollBadValue or kScrollBadAttribute.
int ScrollBar_SetAttribute(int panel, int control, int attribute, int value);
// 0 or kScrollBadAttribute.
int ScrollBar_GetAttribute(int panel, int control, int attribute, int* value);
// Frees the record and takes the control off its panel.
void ScrollBar_Discard(int panel, int control);
// 0, or -1 when the control is no scroll bar.
int DrawScrollBar(int panel, int control);
int DrawScrollBarThumb(int panel, int control);
// The record behind a control; null when it is none.
ScrollBarRecord* GetScrollBarPtr(int panel, int control);

// Hilite and shade of a bar colour: 192 + trunc(x / 4) and 3 * trunc(x / 4)
// per component.
void GetHiliteAndShade(graph::Rgb colour, graph::Rgb* hilite, graph::Rgb* shade);
// The region under coordinate c along the bar (x, or y upwards when vertical).
int DoHitTest(const ScrollBarRecord& bar, double coordinate);

// What the surface reports, in the surface's coordinates along the bar.
enum class SurfaceEventKind { MouseDown, MouseMove, Commit, Key };
enum class ScrollKey { Left, Right, PageUp, PageDown, Home, End, Escape, Tab, ShiftTab, Enter, Other };
struct SurfaceEvent {
  SurfaceEventKind kind = SurfaceEventKind::MouseDown;
  double coordinate = 0.0;
  ScrollKey key = ScrollKey::Other;
};
// All mouse and key handling. For keys: 1 when the bar used or swallowed the
// key, 0 when it passes on to the panel (Esc, Tab, Shift+Tab, Enter).
int GraphCallback(int panel, int control, const SurfaceEvent& event);
// The auto-repeat step, posted to the event loop while a button or the track
// is held.
void ScrollBarDeferredCall(int panel, int control);

// The clock of presses and auto-repeat, in milliseconds (tests set their own;
// null restores the steady clock).
void SetScrollBarClock(std::function<std::int64_t()> clock);

}  // namespace controls
