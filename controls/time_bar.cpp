#include "controls/time_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "controls/control_host.h"

namespace controls {
namespace {

constexpr int kHeight = 25;
constexpr int kMargin = 25;  // the first tick lines up with the graphs' left edge

std::map<std::pair<int, int>, std::unique_ptr<TimeBarRecord>>& Bars() {
  static std::map<std::pair<int, int>, std::unique_ptr<TimeBarRecord>> bars;
  return bars;
}

}  // namespace

std::string TimeBarLabel(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "  %.*f  ", decimals, value);
  std::string s(text);
  if (s.size() > 10) s.resize(10);
  return s;
}

// 5 pixels a character, centred on the tick: -21 for 8 characters.
int TimeBarLabelShiftOf(const std::string& label) { return 19 - 5 * static_cast<int>(label.size()); }

int TimeBarDecimals(double from, double to, int span) {
  if (span <= 0 || !(to > from)) return 2;
  // A label finer than a pixel claims more than the ruler can show.
  const double perPixel = (to - from) / span;
  return static_cast<int>(std::clamp(std::ceil(-std::log10(perPixel)), 0.0, 2.0));
}

TimeBarRecord* GetTimeBarPtr(int panel, int control) {
  auto it = Bars().find({panel, control});
  return it == Bars().end() ? nullptr : it->second.get();
}

namespace {

// The ticks for the record's width, on an empty surface. A tick stands at the
// first whole pixel m at or after each tenth (major) and fiftieth (minor) of
// the span S: where fmod(m, S / 10) < 1, else fmod(m, S / 50) < 1. Counted in
// whole numbers, so every width gets its eleven major ticks (in floating
// point the last one can fall just short of the span).
void DrawTicks(TimeBarRecord& r) {
  graph::GraphModel& s = r.surface;
  s.SetXAxis(0, r.width);
  s.SetYAxis(0, kHeight);
  const int span = r.width - 50;
  if (span < 0) return;
  enum : char { kNone, kMinor, kMajor };
  std::vector<char> tick(static_cast<size_t>(span) + 1, kNone);
  for (int j = 0; j <= 50; ++j) tick[static_cast<size_t>((j * span + 49) / 50)] = kMinor;
  for (int i = 0; i <= 10; ++i) tick[static_cast<size_t>((i * span + 9) / 10)] = kMajor;
  int next = 0;
  for (int m = 0; m <= span; ++m) {
    if (tick[static_cast<size_t>(m)] == kMajor) {
      s.AddLine(m + kMargin, 0, m + kMargin, 6, graph::kBlack);
      if (next < 11) r.labelX[static_cast<size_t>(next++)] = m + kMargin;
    } else if (tick[static_cast<size_t>(m)] == kMinor) {
      s.AddLine(m + kMargin, 0, m + kMargin, 2, graph::kBlack);
    }
  }
}

}  // namespace

int Timebar_Create(int panel, int top, int left, int width) {
  const int control = NewCustomControl(panel, ControlRequest{top, left, width, kHeight, "", "time bar"});
  if (control <= 0) return -1;
  auto r = std::make_unique<TimeBarRecord>();
  r->panel = panel;
  r->control = control;
  r->width = width;
  graph::GraphModel& s = r->surface;
  s.SetGeometry(top, left, width, kHeight);
  s.SetVisible(true);
  s.SetDimmed(true);
  DrawTicks(*r);
  Bars()[{panel, control}] = std::move(r);
  return control;
}

void TimeBar_SetWidth(int panel, int control, int width) {
  TimeBarRecord* r = GetTimeBarPtr(panel, control);
  // Eleven major ticks need a span of at least 10 pixels.
  if (!r || width == r->width || width < 60) return;
  r->width = width;
  graph::GraphModel& s = r->surface;
  s.DeleteAllPlots();
  r->labels.fill(0);
  r->labelX.fill(0);
  const graph::Attributes a = s.Attrs();
  s.SetGeometry(a.top, a.left, width, kHeight);
  DrawTicks(*r);
  if (r->labelled) TimeBar_SetRange(panel, control, r->from, r->to);
}

void TimeBar_SetRange(int panel, int control, float from, float to) {
  TimeBarRecord* r = GetTimeBarPtr(panel, control);
  if (!r) return;
  r->from = from;
  r->to = to;
  r->labelled = true;
  const int decimals = TimeBarDecimals(from, to, r->width - 2 * kMargin);
  for (size_t i = 0; i < 11; ++i) {
    if (r->labels[i] > 0) r->surface.DeletePlot(r->labels[i]);
    const double v = from + (static_cast<double>(to) - from) * static_cast<double>(i) / 10;
    const std::string label = TimeBarLabel(v, decimals);
    r->labels[i] = r->surface.AddText(r->labelX[i] + TimeBarLabelShiftOf(label), 7, label,
                                      graph::kBlack, graph::kLightGrey, "NIDialogMetaFont");
  }
}

void TimeBar_ForceRedraw(int panel, int control) {
  TimeBarRecord* r = GetTimeBarPtr(panel, control);
  if (!r) return;
  graph::GraphModel& s = r->surface;
  const graph::Axis x = s.XAxis(), y = s.YAxis();
  s.SetXAxis(x.min, x.max + 1, x.scaling);
  s.SetYAxis(y.min, y.max + 1, y.scaling);
  s.SetXAxis(x.min, x.max, x.scaling);
  s.SetYAxis(y.min, y.max, y.scaling);
}

void TimeBar_Discard(int panel, int control) {
  if (Bars().erase({panel, control}) > 0) DiscardCustomControl(panel, control);
}

}  // namespace controls
