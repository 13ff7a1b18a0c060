#include "controls/time_bar.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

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

std::string TimeBarLabel(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "  %.2f  ", value);
  std::string s(text);
  if (s.size() > 10) s.resize(10);
  return s;
}

int TimeBarLabelShift(double value) {
  if (value < 10) return -21;
  if (value < 100) return -26;
  return -31;
}

TimeBarRecord* GetTimeBarPtr(int panel, int control) {
  auto it = Bars().find({panel, control});
  return it == Bars().end() ? nullptr : it->second.get();
}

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
  s.SetXAxis(0, width);
  s.SetYAxis(0, kHeight);
  const float span = static_cast<float>(width - 50);
  const float major = span / 10, minor = span / 50;
  int next = 0;
  for (int m = 0; static_cast<float>(m) <= span; ++m) {
    // fmod of C: both sides as double.
    const double dm = m;
    if (std::fmod(dm, static_cast<double>(major)) < 1) {
      s.AddLine(m + kMargin, 0, m + kMargin, 6, graph::kBlack);
      if (next < 11) r->labelX[static_cast<size_t>(next++)] = m + kMargin;
    } else if (std::fmod(dm, static_cast<double>(minor)) < 1) {
      s.AddLine(m + kMargin, 0, m + kMargin, 2, graph::kBlack);
    }
  }
  Bars()[{panel, control}] = std::move(r);
  return control;
}

void TimeBar_SetRange(int panel, int control, float from, float to) {
  TimeBarRecord* r = GetTimeBarPtr(panel, control);
  if (!r) return;
  const float step = (to - from) / 10;
  float v = from;
  for (size_t i = 0; i < 11; ++i) {
    if (r->labels[i] > 0) r->surface.DeletePlot(r->labels[i]);
    r->labels[i] = r->surface.AddText(r->labelX[i] + TimeBarLabelShift(v), 7, TimeBarLabel(v),
                                      graph::kBlack, graph::kLightGrey, "NIDialogMetaFont");
    v += step;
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
