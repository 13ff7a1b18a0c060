// The three views of the loaded data (raw, single-channel extraction, all
// extractions), the set-up after a load, and manual editing mode.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "channels/channels.h"
#include "channels/trace_summary.h"
#include "display/display.h"
#include "display/display_internal.h"
#include "files/abf_file.h"

using namespace display_internal;

namespace {

constexpr const char* kTitlePrefix = "Tarvenholt-sss - ";
constexpr const char* kRawSuffix = " - Raw Data";
constexpr const char* kSingleSuffix = " - Single Channel Extraction";
constexpr const char* kAllSuffix = " - All Extractions";

void SetSuffix(const char* suffix) {
  SetTitle(ReplaceTitleSuffix(DS().panel.title, suffix));
}

void SetInfo(ControlRole label, ControlRole field, const std::string& text) {
  SetDimmed(label, false);
  if (PanelControl* c = ControlOf(field)) c->text = text;
  Touch();
}

void SetNumericLimits(ControlRole role, double min, double max, double value) {
  if (PanelControl* c = ControlOf(role)) {
    c->min = min;
    c->max = max;
    c->value = value;
  }
  Touch();
}

// Spike-file data has no recording to measure: its duration runs to the
// latest spike of any spike channel, on the import's sample grid.
float SpikeDataDuration() {
  std::int32_t latest = 0;
  for (int i = 0; i < GetNumSpkChannels(); ++i) {
    int ch = GetSpkChannel(i);
    const std::int32_t* spikes = GetChanSpkPtr(ch);
    int n = GetChanNumSpikes(ch);
    for (int k = 0; spikes && k < n; ++k) latest = std::max(latest, spikes[k]);
  }
  return static_cast<float>(latest) * GetTimePerSample() / 1000;
}

// Extraction graphs beyond the ones a view binds show nothing, so no click
// or edit can reach a channel an earlier view left in them.
void UnbindExtGraphsFrom(int first) {
  for (int i = std::max(first, 0); i < kExtGraphs; ++i)
    DS().extGraph[static_cast<size_t>(i)].channel = -1;
}

}  // namespace

void DisplayNewFile() {
  DisplayState& s = DS();
  float d = DataLoaded() > 2 ? SpikeDataDuration()
                             : static_cast<float>(GetSamplesPerChan()) * GetTimePerSample() / 1000;

  SetInfo(ControlRole::DurationLabel, ControlRole::DurationInfo, paths::Format("%1.2f s", d));
  SetInfo(ControlRole::IntervalLabel, ControlRole::IntervalInfo,
          paths::Format("%1.2f ms", GetTimePerSample()));
  SetInfo(ControlRole::DateLabel, ControlRole::DateInfo, paths::Format("%d", GetStartDate()));
  SetInfo(ControlRole::TimeLabel, ControlRole::TimeInfo,
          paths::Format("%d.%d", GetStartTime(), GetStartMsec()));
  SetInfo(ControlRole::CommentLabel, ControlRole::CommentInfo, GetComment());

  SetTitle(kTitlePrefix + GetCurLoadName() + kRawSuffix);

  SetDimmed(ControlRole::XRange, false);
  SetTimeBarDimmed(false);
  SetDimmed(ControlRole::X1, false);
  SetDimmed(ControlRole::X2, false);

  SetMenu(-1, -1, -1);
  SetMenu(25, 0, 0);
  SetMenu(25, 0, 2);

  if (s.mode == 1) DumpExtMode();
  ResetRawGraphs();
  SetDisplayMode(0);

  int raw = std::min(GetNumRawChannels(), kRawGraphs);
  int panel = GetMainPanel();
  for (int k = 0; k < raw; ++k) {
    GraphRecord& r = s.rawGraph[static_cast<size_t>(k)];
    Attach2Graph(r, k);
    while (GetCursorCount(panel, r.graph) > 0) RemoveCursor(panel, r.graph);
    SetChanThreshLock(k, 0);
  }
  SizeGraphs();

  // A recording shorter than the window fills it, rather than a tenth of it
  // (rounded up to the window field's tenths of a second).
  const float chosen = IsFirstData() ? 10.0f : s.chosenXRange;
  float range = chosen;
  if (d > 0.0f && d < chosen) {
    range = std::max(0.1f, std::ceil(d * 10.0f) / 10.0f);
    // Whole: the window's samples, in the 32-bit interval, reach the last one.
    const float sps = SecondsPerSample();
    for (int step = 0; step < 10 && range < chosen && sps > 0.0f &&
                       static_cast<int64_t>(range / sps) < GetSamplesPerChan();
         ++step)
      range += 0.1f;
  }
  SetXRange(std::min(range, chosen));

  SetX1(0.0);
  SetNumericLimits(ControlRole::X1, 0.0, d, 0.0);
  SetX2(d);
  SetNumericLimits(ControlRole::X2, 0.0, d, d);

  SetXPos(0);

  // The first view shows each trace within its graph: a channel whose first
  // window reaches beyond the default range gets the gain (in the gain
  // arrows' tenths) that holds it. A channel of the settings file takes its
  // own gain after this.
  const int view = GetXEnd() - GetXPos();
  for (int k = 0; k < raw; ++k) {
    double y = 1995;
    const std::vector<ColumnMinMax> first = QueryTraceColumns(k, 0, view, 1);
    if (!first.empty()) {
      const double reach = std::max(std::abs(static_cast<double>(first[0].min)),
                                    std::abs(static_cast<double>(first[0].max)));
      if (reach > y) {
        const double gain = std::floor((5.3 - std::log10(reach * 1.05)) * 10.0) / 10.0;
        y = std::pow(10.0, 5.3 - gain);
        SetChanGain(k, gain);
      }
    }
    SetY(k, y);
    SetGraphYScale(k);
  }

  if (DataLoaded() > 2) return;  // the import goes on to the all-extractions view

  SetMenu(32, 4, 0);
  SetMenu(32, 5, 0);
  SetMenu(32, 6, 0);
  ShowAllGraphs(1);
  DrawAllGraphs();
  SetActiveRawGraph(-1);
}

void EnterExtMode(int copyFlag) {
  DisplayState& s = DS();
  if (s.mode == 1) return;
  int a = std::clamp(s.activeGraph[0], 0, kRawGraphs - 1);
  GraphRecord& raw = s.rawGraph[static_cast<size_t>(a)];
  int n = std::min(GetNumChildren(raw.channel), kExtGraphs - 1);

  for (int i = 0; i <= n; ++i) ResetEGraph(s.extGraph[static_cast<size_t>(i)]);
  CopyGraph(s.extGraph[0], raw, copyFlag);
  for (int i = 1; i <= n; ++i) Attach2EGraph(s.extGraph[static_cast<size_t>(i)], a, i - 1);
  UnbindExtGraphsFrom(n + 1);

  SetDimmed(ControlRole::ThreshCount, true);
  SetDimmed(ControlRole::ThreshLock, true);
  SetValue(ControlRole::ThreshLock, 1);
  SetDimmed(ControlRole::EditToggle, false);
  SetDimmed(ControlRole::UndoButton, false);
  ResetEditAction();

  SetMenu(2, 0, 0);
  SetMenu(25, 0, 0);
  SetMenu(25, 1, 0);
  SetMenu(25, 1, 2);
  SetMenu(25, 2, 0);

  SetSuffix(kSingleSuffix);

  ShowAllGraphs(0);
  SetDisplayMode(1);
  SizeGraphs();
  ShowAllGraphs(1);
  DrawAllGraphs();
  SetActiveExtGraph(-1);
}

void EnterExtAllMode() {
  DisplayState& s = DS();
  int spk = std::min(GetNumSpkChannels(), kExtGraphs);
  for (int i = 0; i < spk; ++i) ResetEGraph(s.extGraph[static_cast<size_t>(i)]);
  int j = 0;
  for (int idx = 0; idx < GetNumRawChannels(); ++idx) {
    int r = GetRawChannel(idx);
    for (int k = 0; k < GetNumChildren(r) && j < kExtGraphs; ++k, ++j)
      Attach2EGraph(s.extGraph[static_cast<size_t>(j)], r, k);
  }
  UnbindExtGraphsFrom(j);

  SetDimmed(ControlRole::ThreshCount, true);
  SetThreshCountValue(0);
  SetDimmed(ControlRole::ThreshLock, true);
  SetValue(ControlRole::ThreshLock, 0);

  bool fromSpikeFiles = DataLoaded() > 2;
  SetMenu(2, 0, 0);
  SetMenu(25, 2, 0);
  SetMenu(25, 2, 2);
  SetMenu(25, 0, fromSpikeFiles ? 1 : 0);  // no raw data to return to
  SetMenu(25, 1, 1);
  for (int item = 0; item <= 3; ++item) SetMenu(32, item, 0);

  SetDimmed(ControlRole::EditToggle, false);
  SetDimmed(ControlRole::UndoButton, false);
  ResetEditAction();

  SetSuffix(kAllSuffix);

  if (!fromSpikeFiles) SetReferenceGraph(-1);

  ShowAllGraphs(0);
  SetDisplayMode(1);
  SetDisplayExtAllMode(1);
  SizeGraphs();
  ShowAllGraphs(1);
  DrawAllGraphs();
  SetActiveExtGraph(-1);
}

void LeaveExtMode() {
  DisplayState& s = DS();
  if (s.mode != 1) return;
  SetSuffix(kRawSuffix);
  SetEditMode(0);
  SetDimmed(ControlRole::EditToggle, true);
  SetDimmed(ControlRole::UndoButton, true);
  SetStatusMsg("Idle", 0, 0, 0, nullptr);

  SetMenu(25, 0, 2);
  if (GetNumSpkChannels() == 0) {
    SetMenu(25, 1, 1);
    SetMenu(25, 2, 1);
    SetMenu(32, 2, 1);
  }

  SetDisplayExtAllMode(0);
  SetZoomState(0);
  ShowAllGraphs(0);

  SetDisplayMode(0);
  SetActiveRawGraph(s.activeGraph[0]);
  SetGraphXScales();
  ShowAllGraphs(1);
  DrawAllGraphs();
}

void DumpExtMode() {
  DisplayState& s = DS();
  if (s.mode != 1) return;
  SetEditMode(0);
  SetMenu(25, 0, 2);
  if (PanelControl* c = ControlOf(ControlRole::EditToggle)) c->height = 23;
  SetDimmed(ControlRole::EditToggle, true);
  SetDimmed(ControlRole::UndoButton, true);
  SetDisplayExtAllMode(0);
  SetZoomState(0);
  ShowAllGraphs(0);
}

void SetEditMode(int on) {
  DisplayState& s = DS();
  if (PanelControl* c = ControlOf(ControlRole::EditToggle)) {
    c->labelColor = on == 1 ? graph::kRed : graph::kBlack;
    c->value = on == 1 ? 1 : 0;
  }
  s.panel.editCursor = on == 1;
  s.editMode = on;
  s.editRange = {-1, -1};
  Touch();
}

void SetEditRange(int k, int sample) {
  if (k < 0 || k > 1) return;
  DS().editRange[static_cast<size_t>(k)] = sample;
}

void SetZoomState(int z) {
  DisplayState& s = DS();
  s.zoomState[static_cast<size_t>(s.mode)] = z;
  Touch();
}
