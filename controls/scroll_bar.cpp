/*
 * Implements a drawn scroll bar as a custom control. Each bar is a ScrollBarRecord keyed by panel
 * and control in a static map, and is painted as plots on its surface. Events arrive through
 * GraphCallback. A press records the region hit, and in a button or page region a chain of
 * deferred calls repeats the step once the press is old enough, stamped with pressSerial so a
 * stale chain stops. Every move goes through MoveScrollBar, which clamps, lets the user callback
 * veto or rewrite, and redraws the thumb. Callbacks may discard the bar, so the record is looked
 * up again after each one.
 */
#include "controls/scroll_bar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "platform/runtime.h"
#include "controls/control_host.h"

namespace controls {
namespace {

using graph::Rgb;

// Pixels of the two arrow buttons along the bar and of the ends beyond them.
constexpr int kButtonLength = 15;
// A held button or page region only starts stepping once the press is older than this.
constexpr int kRepeatDelayMs = 500;

// The map owns the records: erasing one destroys it, so a pointer fetched before a user callback
// must be fetched again.
std::map<std::pair<int, int>, std::unique_ptr<ScrollBarRecord>>& Bars() {
  static std::map<std::pair<int, int>, std::unique_ptr<ScrollBarRecord>> bars;
  return bars;
}

std::function<std::int64_t()>& Clock() {
  static std::function<std::int64_t()> clock;
  return clock;
}

// An injected clock, if set, replaces steady_clock milliseconds.
std::int64_t NowMs() {
  if (Clock()) return Clock()();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// trunc(x + 0.5) into int, as the bar rounds its pixel positions.
int Round(double x) { return static_cast<int>(std::trunc(x + 0.5)); }

// Positions and ranges compare as unsigned numbers.
bool ULess(int a, int b) { return static_cast<unsigned>(a) < static_cast<unsigned>(b); }

int Clamp(std::int64_t v, int lo, int hi) {
  // Steps are taken in 64 bits: a step back from near the minimum is limited
  // to the minimum instead of wrapping round to the far end.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<int>(v);
}

// Surface coordinates: (along, across) of the bar to (x, y) of the surface.
struct Frame {
  bool vertical;
  double X(double along, double across) const { return vertical ? across : along; }
  double Y(double along, double across) const { return vertical ? along : across; }
};

// Maps along and across positions to surface x and y through the frame, and optionally hands back
// the plot's handle.
void AddLine(ScrollBarRecord& b, const Frame& f, double a1, double c1, double a2, double c2,
             Rgb colour, graph::PlotHandle* handle = nullptr) {
  graph::PlotHandle h =
      b.surface.AddLine(f.X(a1, c1), f.Y(a1, c1), f.X(a2, c2), f.Y(a2, c2), colour);
  if (handle) *handle = h;
}

// A bevelled box from along a1 to a2 over the bar's thickness: hilite on its
// top and left edges, shade on its bottom and right edges.
void AddBox(ScrollBarRecord& b, double a1, double a2, Rgb fill, Rgb hilite, Rgb shade,
            graph::PlotHandle* handles) {
  const bool v = b.Vertical();
  // across is the bar's thickness less 2, matching the axis ranges set in DrawScrollBar.
  const double across = (v ? b.width : b.height) - 2;
  const double x1 = v ? 0 : a1, x2 = v ? across : a2;
  const double y1 = v ? a1 : 0, y2 = v ? a2 : across;
  graph::PlotHandle h[5];
  h[0] = b.surface.AddRectangle(x1, y1, x2, y2, fill, fill);
  h[1] = b.surface.AddLine(x1, y1, x1, y2, hilite);  // left
  h[2] = b.surface.AddLine(x1, y2, x2, y2, hilite);  // top
  h[3] = b.surface.AddLine(x2, y1, x2, y2, shade);   // right
  h[4] = b.surface.AddLine(x1, y1, x2, y1, shade);   // bottom
  if (handles) std::copy(h, h + 5, handles);
}

// The buttons' extents along the bar: back (left or top) and forward.
std::pair<int, int> ButtonSpan(const ScrollBarRecord& b, bool back) {
  const int L = b.Length();
  if (!b.Vertical()) return back ? std::pair{0, kButtonLength - 1} : std::pair{L - 17, L - 3};
  return back ? std::pair{L - 17, L - 3} : std::pair{0, kButtonLength - 1};
}

void DrawButton(ScrollBarRecord& b, bool back, bool pressed) {
  Rgb hilite = 0, shade = 0;
  GetHiliteAndShade(b.colour, &hilite, &shade);
  // Swapped edges make a pressed button look sunken, and the arrow below also shifts one pixel.
  if (pressed) std::swap(hilite, shade);
  const auto [a1, a2] = ButtonSpan(b, back);
  AddBox(b, a1, a2, b.colour, hilite, shade, nullptr);
  const Frame f{b.Vertical()};
  const double across = (b.Vertical() ? b.width : b.height) - 2;
  // The separator towards the track.
  const bool startSide = a1 == 0;
  // The separator lies on the edge facing the track: the far edge for the button that starts at 0,
  // the near edge for the other.
  const double sep = startSide ? a2 : a1;
  AddLine(b, f, sep, 0, sep, across, graph::kBlack);
  // The arrow points outwards: rows of 7, 5, 3 and 1 pixels.
  const double centre = (a1 + a2) / 2.0 + (pressed ? 1 : 0) * (startSide ? 1 : -1);
  const double mid = std::floor(across / 2.0) - (pressed ? 1 : 0);
  const int dir = startSide ? -1 : 1;
  for (int k = 0; k < 4; ++k) {
    // For the start-side button dir is -1. Row 0 is one pixel at centre - 2 and row 3 is seven
    // pixels at centre + 1, so the tip faces the bar's end.
    const double a = std::floor(centre) + dir * (2 - k);
    AddLine(b, f, a, mid - k, a, mid + k, graph::kBlack);
  }
}

std::pair<int, int> Key(int panel, int control) { return {panel, control}; }

// The step of a pressed region: (new position, event), or event 0 for none.
std::pair<std::int64_t, int> RegionStep(const ScrollBarRecord& b, int region) {
  // The small step is viewSize / 50 in integers: 2 for a view of 120, and 0 for a view under 50,
  // which then does not move. Computed in 64 bits so the result cannot wrap before Clamp.
  const std::int64_t pos = b.position, small = b.viewSize / 50, page = b.viewSize;
  switch (region) {
    case kRegionBackButton: return {pos - small, kScrollSmallBack};
    case kRegionForwardButton: return {pos + small, kScrollSmallForward};
    case kRegionPageBack: return {pos - page, kScrollPageBack};
    case kRegionPageForward: return {pos + page, kScrollPageForward};
    default: return {pos, 0};
  }
}

// Limits, asks the user, and unless vetoed stores and redraws the thumb.
void MoveScrollBar(int panel, int control, std::int64_t wanted, int event) {
  ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b) return;
  int proposed = Clamp(wanted, b->minimum, b->maximum);
  if (b->callback) {
    auto callback = b->callback;  // the user may discard the bar
    if (callback(panel, control, event, b->callbackData, proposed, &proposed) != 0) return;
    b = GetScrollBarPtr(panel, control);
    if (!b) return;
  }
  b->position = Clamp(proposed, b->minimum, b->maximum);
  DrawScrollBarThumb(panel, control);
}

void UpdateScrollBarPosition(int panel, int control) {
  ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b) return;
  // thumbOrigin plus fraction times trackLength is the thumb's centre, and grabOffset keeps the
  // grip point. With origin 23, track 100 and range 0 to 1000, a centre at 73 gives value 50, f
  // 0.5 and position 500. Vertically f is flipped because y grows upwards.
  if (b->state == kRegionThumb) {
    const int p = static_cast<int>(std::trunc(b->mouse + 0.5));
    const double tl = b->trackLength;
    double value = p - b->thumbOrigin + b->grabOffset;
    value = std::max(0.0, std::min(value, tl));
    double f = tl > 0 ? value / tl : 0.0;
    if (b->Vertical()) f = 1.0 - f;
    const double range = static_cast<double>(b->maximum) - b->minimum;
    const std::int64_t next = static_cast<std::int64_t>(std::trunc(b->minimum + f * range));
    // An unchanged position makes no callback.
    if (next == b->position) return;
    MoveScrollBar(panel, control, next, kScrollAbsolute);
    return;
  }
  if (b->state < kRegionBackButton || b->state > kRegionPageForward) return;
  // Only while the mouse is still over the region pressed.
  if (DoHitTest(*b, b->mouse) != b->state) return;
  const auto [next, event] = RegionStep(*b, b->state);
  MoveScrollBar(panel, control, next, event);
}

void PostRepeat(int panel, int control, int serial) {
  PostDeferredCall([panel, control, serial] {
    ScrollBarRecord* b = GetScrollBarPtr(panel, control);
    // A later press runs its own chain.
    if (!b || b->pressSerial != serial) return;  // a later press runs its own chain
    ScrollBarDeferredCall(panel, control);
  });
}

// Event 6 with the final position, which the user may rewrite.
void ReportEnd(int panel, int control) {
  ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b || !b->callback) return;
  auto callback = b->callback;
  int finalPos = b->position;
  callback(panel, control, kScrollEnded, b->callbackData, finalPos, &finalPos);
  b = GetScrollBarPtr(panel, control);
  if (!b || finalPos == b->position) return;
  b->position = finalPos;
  DrawScrollBarThumb(panel, control);
}

}  // namespace

void SetScrollBarClock(std::function<std::int64_t()> clock) { Clock() = std::move(clock); }

ScrollBarRecord* GetScrollBarPtr(int panel, int control) {
  auto it = Bars().find(Key(panel, control));
  return it == Bars().end() ? nullptr : it->second.get();
}

// Each channel is quartered. Grey 128 gives a hilite of 224 and a shade of 96, and 255 gives 255
// and 189, so both stay within a byte.
void GetHiliteAndShade(Rgb colour, Rgb* hilite, Rgb* shade) {
  const int r = graph::RedOf(colour) / 4, g = graph::GreenOf(colour) / 4,
            bl = graph::BlueOf(colour) / 4;
  if (hilite) *hilite = graph::MakeRgb(192 + r, 192 + g, 192 + bl);
  if (shade) *shade = graph::MakeRgb(3 * r, 3 * g, 3 * bl);
}

int ScrollBar_Create(int panel, int top, int left, int vertical, ScrollBarCallback callback,
                     void* callbackData) {
  // Default size is 16 by 120 when vertical, 120 by 16 otherwise. flags start with bit 0 set for
  // vertical and bit 1 set, which kScrollVertical and kScrollProportional later toggle.
  const int width = vertical ? 16 : 120, height = vertical ? 120 : 16;
  ControlRequest request{top, left, width, height, "scroll bar", "scroll bar"};
  const int control = NewCustomControl(panel, request);
  if (control <= 0) return -1;
  auto record = std::make_unique<ScrollBarRecord>();
  record->flags = (vertical ? 1u : 0u) | 2u;
  record->panel = panel;
  record->control = control;
  record->width = width;
  record->height = height;
  record->callback = std::move(callback);
  record->callbackData = callbackData;
  record->surface.SetGeometry(top, left, width, height);
  record->surface.SetVisible(true);
  Bars()[Key(panel, control)] = std::move(record);
  // The record is already in the map, so a failed first draw removes it and its control again.
  if (DrawScrollBar(panel, control) != 0) {
    ScrollBar_Discard(panel, control);
    return -1;
  }
  return control;
}

void ScrollBar_Discard(int panel, int control) {
  // Tells the host only when a record existed, so a second discard does nothing.
  if (Bars().erase(Key(panel, control)) > 0) DiscardCustomControl(panel, control);
}

int DrawScrollBar(int panel, int control) {
  ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b) return -1;
  b->surface.DeleteAllPlots();
  // All plots were just deleted, so the thumb handles are cleared rather than deleted again.
  b->thumbPlots = {};
  b->thumbStart = b->thumbEnd = -1;
  const graph::Attributes before = b->surface.Attrs();
  b->surface.SetGeometry(before.top, before.left, b->width, b->height);
  b->surface.SetXAxis(0, b->width - 3);
  b->surface.SetYAxis(0, b->height - 2);
  b->surface.AddRectangle(0, 0, b->width - 3, b->height - 2, b->colour, b->colour);
  DrawButton(*b, true, b->state == kRegionBackButton);
  DrawButton(*b, false, b->state == kRegionForwardButton);
  return DrawScrollBarThumb(panel, control);
}

int DrawScrollBarThumb(int panel, int control) {
  ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b) return -1;
  for (graph::PlotHandle& h : b->thumbPlots) {
    if (h > 0) b->surface.DeletePlot(h);
    h = 0;
  }
  b->thumbStart = b->thumbEnd = -1;
  const std::int64_t range = static_cast<std::int64_t>(b->maximum) - b->minimum;
  std::int64_t view = b->viewSize;
  // Compared as unsigned, so a negative view size also counts as larger than the range and is cut
  // to it.
  if (static_cast<std::uint64_t>(view) > static_cast<std::uint64_t>(range)) view = range;
  const int L = b->Length();
  // T is the track between the two buttons, and u is half the thumb's length, at least 8. With L
  // 120, T is 87; a view of 100 in a range of 1000 gives 4.35, so u stays 8 and trackLength is 71.
  // Position 500 then puts B at 59 horizontally, with the thumb spanning 51 to 67.
  const int T = L - 33;
  // No thumb is drawn, and thumbStart stays -1, so DoHitTest answers no region and a press starts
  // nothing.
  if (range == 0 || view == 0) return 0;
  int u = 8;
  if (b->Proportional())
    u = std::max(8, Round(static_cast<double>(view) / static_cast<double>(range) * T / 2.0));
  b->trackLength = T - 2.0 * u;
  b->thumbOrigin = b->Vertical() ? u + 17 : u + 15;
  // A position at or below the minimum gives f 0. Anything past the maximum is held back by the hi
  // limit below.
  const double f = b->position > b->minimum
                       ? static_cast<double>(static_cast<std::int64_t>(b->position) - b->minimum) /
                             static_cast<double>(range)
                       : 0.0;
  int B = 0, lo = 0, hi = 0;
  if (!b->Vertical()) {
    B = Round(u + 15 + f * b->trackLength);
    lo = 15 + u;
    hi = (L - 18) - u;
  } else {
    B = Round(L - (u + 17) - f * b->trackLength);
    lo = 16 + u;
    hi = (L - 17) - u;
  }
  // Kept between the two ends; a thumb wider than the track sits at its start.
  if (B > hi) B = hi;
  if (B < lo) B = lo;
  b->thumbStart = B - u;
  b->thumbEnd = B + u;
  Rgb hilite = 0, shade = 0;
  GetHiliteAndShade(b->colour, &hilite, &shade);
  AddBox(*b, B - u, B + u, b->colour, hilite, shade, b->thumbPlots.data());
  return 0;
}

int DoHitTest(const ScrollBarRecord& b, double coordinate) {
  // Without a thumb, every press is answered with no region.
  if (b.thumbStart < 0 || b.thumbEnd < 0) return kRegionNone;
  const int p = static_cast<int>(std::trunc(coordinate + 0.5));
  const int L = b.Length();
  if (!b.Vertical()) {
    if (p < 15) return kRegionBackButton;
    if (p > L - 18) return kRegionForwardButton;
    if (p >= b.thumbStart && p <= b.thumbEnd) return kRegionThumb;
    return p < b.thumbStart ? kRegionPageBack : kRegionPageForward;
  }
  if (p > L - 17) return kRegionBackButton;
  if (p < 16) return kRegionForwardButton;
  if (p >= b.thumbStart && p <= b.thumbEnd) return kRegionThumb;
  // y grows upwards: beyond the thumb's top end is back towards the minimum.
  return p > b.thumbEnd ? kRegionPageBack : kRegionPageForward;
}

int ScrollBar_SetAttribute(int panel, int control, int attribute, int value) {
  ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b) return kScrollBadAttribute;
  switch (attribute) {
    case kScrollPosition: {
      // Unsigned comparison, so a negative value counts as above the maximum.
      b->position = value;  // stored even when outside the range
      const bool outside = ULess(value, b->minimum) || ULess(b->maximum, value);
      DrawScrollBarThumb(panel, control);
      return outside ? kScrollBadValue : 0;
    }
    case kScrollViewSize:
      b->viewSize = value;
      DrawScrollBarThumb(panel, control);
      return 0;
    case kScrollMinimum:
      // The minimum must stay below the maximum in unsigned order, and so must the maximum check
      // that follows.
      if (!ULess(value, b->maximum)) return kScrollBadValue;
      b->minimum = value;
      DrawScrollBarThumb(panel, control);
      return 0;
    case kScrollMaximum:
      if (!ULess(b->minimum, value)) return kScrollBadValue;
      b->maximum = value;
      DrawScrollBarThumb(panel, control);
      return 0;
    case kScrollColour:
      if (value < 0 || value > 0xFFFFFF) return kScrollBadValue;
      b->colour = static_cast<Rgb>(value);
      return DrawScrollBar(panel, control) == 0 ? 0 : kScrollBadValue;
    case kScrollWidth:
      // Length along the bar must be at least 64 and thickness at least 16, with 32767 at most
      // either way.
      if (value > 32767 || value < (b->Vertical() ? 16 : 64)) return kScrollBadValue;
      b->width = value;
      DrawScrollBar(panel, control);
      return 0;
    case kScrollHeight:
      if (value > 32767 || value < (b->Vertical() ? 64 : 16)) return kScrollBadValue;
      b->height = value;
      DrawScrollBar(panel, control);
      return 0;
    case kScrollVertical: {
      const bool vertical = value != 0;
      if (vertical != b->Vertical()) {
        // Width and height swap, so the bar keeps its length in the new direction.
        std::swap(b->width, b->height);
        b->flags ^= 1u;
      }
      DrawScrollBar(panel, control);
      return 0;
    }
    case kScrollProportional:
      b->flags = value != 0 ? (b->flags | 2u) : (b->flags & ~2u);
      DrawScrollBarThumb(panel, control);
      return 0;
    default:
      return kScrollBadAttribute;
  }
}

int ScrollBar_GetAttribute(int panel, int control, int attribute, int* value) {
  const ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b || !value) return kScrollBadAttribute;
  switch (attribute) {
    case kScrollPosition: *value = b->position; return 0;
    case kScrollViewSize: *value = b->viewSize; return 0;
    case kScrollMinimum: *value = b->minimum; return 0;
    case kScrollMaximum: *value = b->maximum; return 0;
    case kScrollColour: *value = static_cast<int>(b->colour); return 0;
    case kScrollWidth: *value = b->width; return 0;
    case kScrollHeight: *value = b->height; return 0;
    case kScrollVertical: *value = b->Vertical() ? 1 : 0; return 0;
    case kScrollProportional: *value = b->Proportional() ? 1 : 0; return 0;
    default: return kScrollBadAttribute;
  }
}

// Answers 1 when the bar handled the event and 0 to pass it on, as for Escape, Tab, Enter or an
// unknown bar.
int GraphCallback(int panel, int control, const SurfaceEvent& e) {
  ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b) return 0;
  switch (e.kind) {
    case SurfaceEventKind::MouseDown: {
      b->mouse = e.coordinate;
      if (b->state != kRegionNone) return 1;  // already pressed
      b->pressTime = NowMs();
      const int p = static_cast<int>(std::trunc(e.coordinate + 0.5));
      b->state = DoHitTest(*b, e.coordinate);
      // Taken on every press, but only a thumb drag reads it: the distance from the press to the
      // thumb's centre.
      b->grabOffset = b->thumbStart + (b->thumbEnd - b->thumbStart) / 2 - p;
      const int state = b->state;
      const int serial = ++b->pressSerial;
      // A redraw shows the pressed button. One step is taken at once, and the repeat chain follows
      // for buttons and page regions.
      if (state == kRegionBackButton || state == kRegionForwardButton) DrawScrollBar(panel, control);
      UpdateScrollBarPosition(panel, control);
      if (state >= kRegionBackButton && state <= kRegionPageForward) PostRepeat(panel, control, serial);
      return 1;
    }
    case SurfaceEventKind::MouseMove:
      b->mouse = e.coordinate;
      if (b->state == kRegionThumb) UpdateScrollBarPosition(panel, control);
      return 1;
    case SurfaceEventKind::Commit: {
      // A press where no thumb was drawn started nothing, so nothing ends.
      if (b->state == kRegionNone) return 1;
      b->state = kRegionNone;
      // Bumping the serial stops any pending repeat. The redraw raises the button, and the final
      // position is then reported.
      ++b->pressSerial;
      DrawScrollBar(panel, control);
      ReportEnd(panel, control);
      return 1;
    }
    case SurfaceEventKind::Key: {
      const int before = b->position;
      switch (e.key) {
        case ScrollKey::Escape:
        case ScrollKey::Tab:
        case ScrollKey::ShiftTab:
        case ScrollKey::Enter:
          return 0;
        case ScrollKey::Left: MoveScrollBar(panel, control, RegionStep(*b, 0).first, kScrollSmallBack); break;
        case ScrollKey::Right: MoveScrollBar(panel, control, RegionStep(*b, 1).first, kScrollSmallForward); break;
        case ScrollKey::PageUp: MoveScrollBar(panel, control, RegionStep(*b, 2).first, kScrollPageBack); break;
        case ScrollKey::PageDown: MoveScrollBar(panel, control, RegionStep(*b, 3).first, kScrollPageForward); break;
        case ScrollKey::Home: MoveScrollBar(panel, control, b->minimum, kScrollAbsolute); break;
        case ScrollKey::End: MoveScrollBar(panel, control, b->maximum, kScrollAbsolute); break;
        case ScrollKey::Other: return 1;
      }
      b = GetScrollBarPtr(panel, control);
      // The end is reported only when the key actually moved the bar, which may have been
      // discarded meanwhile.
      if (b && b->position != before) ReportEnd(panel, control);
      return 1;
    }
  }
  return 0;
}

// Each run posts the next one until release or discard. Steps happen only once the press is older
// than kRepeatDelayMs.
void ScrollBarDeferredCall(int panel, int control) {
  ScrollBarRecord* b = GetScrollBarPtr(panel, control);
  if (!b || b->state == kRegionNone) return;  // released: the chain stops
  const int serial = b->pressSerial;
  if (NowMs() - b->pressTime > kRepeatDelayMs) UpdateScrollBarPosition(panel, control);
  if (GetScrollBarPtr(panel, control)) PostRepeat(panel, control, serial);
}

}  // namespace controls
