#include "display/detection_preview.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "analysis/spike_preview.h"
#include "channels/loaded.h"
#include "display/display.h"
#include "display/display_internal.h"

using namespace display_internal;

namespace {

struct Requested {
  uint64_t generation = 0;
  int channel = -1;
  std::vector<int> regions;
};

struct PreviewState {
  bool enabled = true;
  bool hasOverride = false;
  int overrideChannel = -1;
  SpikeSettings override;
  std::function<void()> notifier;
  int64_t inlineLimit = kDefaultPreviewInlineLimit;
  std::unique_ptr<PreviewWorker> worker;
  std::map<int, Requested> requested;  // by graph control
  DetectionPreviewCounts counts;
};

PreviewState& PS() {
  static PreviewState s;
  return s;
}

PreviewWorker& Worker() {
  PreviewState& s = PS();
  if (!s.worker) s.worker = std::make_unique<PreviewWorker>(s.notifier);
  return *s.worker;
}

// Forgets what is pending for a graph: a result already on its way is dropped.
void Supersede(int control) {
  PreviewState& s = PS();
  s.requested.erase(control);
  if (s.worker) s.worker->Supersede(control);
}

void ClearAllMarks() {
  for (const PanelControl& c : GetPanelControls())
    if (c.role == ControlRole::Graph) {
      Supersede(c.id);
      if (graph::GraphModel* m = GetGraphModel(c.id)) m->ClearMarks();
    }
}

}  // namespace

graph::Rgb PreviewMarkColor(int region) {
  // Region 2's yellow all but vanishes on the white graph (contrast 1.07).
  return region == 2 ? graph::kThresholdYellow : SpikeRegionColor(region);
}

namespace {

void SetMarks(graph::GraphModel& m, const std::vector<int>& regions,
              const std::vector<std::vector<int32_t>>& spikes) {
  std::vector<graph::MarkSet> marks;
  for (size_t k = 0; k < regions.size() && k < spikes.size(); ++k) {
    graph::MarkSet set;
    set.color = PreviewMarkColor(regions[k]);
    set.x.assign(spikes[k].begin(), spikes[k].end());
    marks.push_back(std::move(set));
  }
  m.SetMarks(std::move(marks));
}

// The settings a search of graph m's channel would run with now: the
// extraction dialog's or the stored regions and parameters, and the stored
// thresholds with the cursors' heights (truncated) in place of the first
// ones, as storing the dialog would leave them.
SpikeSettings CurrentSettings(int ch, const graph::GraphModel& m) {
  const PreviewState& s = PS();
  SpikeSettings settings = StoredSpikeSettings(ch);
  if (s.hasOverride && s.overrideChannel == ch) {
    settings.regions = s.override.regions;
    settings.params = s.override.params;
  }
  const int cursors = std::min(m.CursorCount(), 3);
  for (int i = 0; i < cursors; ++i)
    settings.thresholds[static_cast<size_t>(i)] = static_cast<int>(std::trunc(m.GetCursor(i + 1).y));
  settings.numThresh = cursors;
  // A channel never set up shows the region of each threshold, as a first
  // extraction would usually ask for.
  if (settings.regions.empty() && !(s.hasOverride && s.overrideChannel == ch))
    for (int r = 1; r <= cursors; ++r) settings.regions.push_back(r);
  return settings;
}

// The graphs of the current view that show channel ch.
void UpdateChannel(int ch) {
  for (int i = 0; i < GetGraphCount(); ++i)
    if (GetGraphChan(i) == ch)
      if (int control = GetGraph(i)) UpdateDetectionPreview(control);
}

}  // namespace

void SetDetectionPreviewEnabled(bool on) {
  PS().enabled = on;
  if (on)
    UpdateAllDetectionPreviews();
  else
    ClearAllMarks();
}

bool GetDetectionPreviewEnabled() { return PS().enabled; }

void SetDetectionPreviewSettings(int ch, const std::vector<int>& regions,
                                 const std::array<int, kNumAnalysisParams>& params) {
  PreviewState& s = PS();
  s.hasOverride = true;
  s.overrideChannel = ch;
  s.override.regions = regions;
  s.override.params = params;
  UpdateChannel(ch);
}

void ClearDetectionPreviewSettings() {
  PreviewState& s = PS();
  if (!s.hasOverride) return;
  const int ch = s.overrideChannel;
  s.hasOverride = false;
  s.overrideChannel = -1;
  s.override = SpikeSettings{};
  UpdateChannel(ch);
}

void UpdateDetectionPreview(int control) {
  PreviewState& s = PS();
  graph::GraphModel* m = GetGraphModel(control);
  const int index = GetIndex(1, control);
  if (!m || index < 0) return;  // not a graph of the current view
  const DisplayState& d = DS();
  const int ch = GetGraphChan(index);
  const bool shown = s.enabled && !LoadInProgress() && !(d.mode == 1 && d.allExt == 1) &&
                     m->Attrs().visible && ch >= 0 && GetChanDataType(ch) == 0 &&
                     m->CursorCount() > 0 && GetChanRawDataPtr(ch) != nullptr;
  if (!shown) {
    Supersede(control);
    m->ClearMarks();
    return;
  }
  const SpikeSettings settings = CurrentSettings(ch, *m);
  PreviewJob job(ch, settings, d.xPos, d.xEnd);
  if (job.Samples() <= s.inlineLimit) {
    Supersede(control);
    ++s.counts.inlineRuns;
    SetMarks(*m, settings.regions, job.Run());
    return;
  }
  ++s.counts.workerRequests;
  const uint64_t generation = Worker().Submit(control, std::move(job));
  s.requested[control] = Requested{generation, ch, settings.regions};
}

void UpdateAllDetectionPreviews() {
  for (int i = 0; i < GetGraphCount(); ++i)
    if (int control = GetGraph(i)) UpdateDetectionPreview(control);
}

int DeliverDetectionPreviews() {
  PreviewState& s = PS();
  // A load is replacing the samples: what was computed from the old ones is
  // overtaken by the requests of the redraw that ends the load.
  if (!s.worker || LoadInProgress()) return 0;
  int delivered = 0;
  for (PreviewWorker::Result& r : s.worker->TakeResults()) {
    auto it = s.requested.find(r.key);
    if (it == s.requested.end() || it->second.generation != r.generation) continue;
    const Requested req = std::move(it->second);
    s.requested.erase(it);
    graph::GraphModel* m = GetGraphModel(r.key);
    const int index = GetIndex(1, r.key);
    // The graph may show another channel by now, or the preview was turned off.
    if (!m || index < 0 || GetGraphChan(index) != req.channel || !s.enabled) continue;
    SetMarks(*m, req.regions, r.spikes);
    ++delivered;
  }
  return delivered;
}

void SetDetectionPreviewNotifier(std::function<void()> notifier) {
  PreviewState& s = PS();
  s.worker.reset();
  s.requested.clear();
  s.notifier = std::move(notifier);
}

void SetDetectionPreviewInlineLimit(int64_t samples) { PS().inlineLimit = samples; }

void WaitDetectionPreviewIdle() {
  if (PS().worker) PS().worker->WaitIdle();
}

DetectionPreviewCounts GetDetectionPreviewCounts() {
  DetectionPreviewCounts c = PS().counts;
  if (PS().worker) {
    c.replaced = PS().worker->Replaced();
    c.dropped = PS().worker->Dropped();
  }
  return c;
}

void ResetDetectionPreview() {
  PreviewState& s = PS();
  s.worker.reset();
  s = PreviewState{};
}
