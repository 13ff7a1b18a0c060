// The live detection preview: on each graph of the raw view and of the
// single-channel extraction view that shows a raw channel with threshold
// cursors, the spikes that extraction would find in the visible window with
// the settings as they are now (the cursors, the channel's stored settings or
// those the extraction dialog holds) are marked in their regions' colours.
// Nothing is stored in the channel table.
//
// Narrow windows are computed at once; wider ones on one worker thread, where
// a newer request for a graph replaces an older one and a result that a newer
// request overtook is dropped. Results reach the graphs through
// DeliverDetectionPreviews, which the window calls on its own thread when the
// notifier tells it that results are there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "channels/channels.h"
#include "display/graph_model.h"

// The colour of a region's preview marks: its spike colour, but region 2's
// darker yellow (its threshold line's), which stays readable on white.
graph::Rgb PreviewMarkColor(int region);

// On by default. Off clears every mark and computes nothing.
void SetDetectionPreviewEnabled(bool on);
bool GetDetectionPreviewEnabled();

// The extraction dialog's regions (in child order) and analysis parameters for
// raw channel ch, used instead of the stored ones until cleared.
void SetDetectionPreviewSettings(int ch, const std::vector<int>& regions,
                                 const std::array<int, kNumAnalysisParams>& params);
void ClearDetectionPreviewSettings();

// Computes (or requests) the marks of one graph control; of every graph of
// the current view.
void UpdateDetectionPreview(int graphControl);
void UpdateAllDetectionPreviews();

// Puts the worker's results that are still wanted on their graphs; how many.
int DeliverDetectionPreviews();
// Called on the worker's thread when a result is ready (the window posts a
// call of DeliverDetectionPreviews to its own thread). Set before the first
// wide request; setting it again ends the worker.
void SetDetectionPreviewNotifier(std::function<void()> notifier);

// Windows of up to this many samples are computed at once.
void SetDetectionPreviewInlineLimit(int64_t samples);
inline constexpr int64_t kDefaultPreviewInlineLimit = 200000;

// Tests and benchmarks: waits until the worker is idle; requests it ran,
// replaced while pending and dropped after they were overtaken.
void WaitDetectionPreviewIdle();
struct DetectionPreviewCounts {
  uint64_t inlineRuns = 0;
  uint64_t workerRequests = 0;
  uint64_t replaced = 0;
  uint64_t dropped = 0;
};
DetectionPreviewCounts GetDetectionPreviewCounts();

// Ends the worker and forgets everything (tests, end of the program).
void ResetDetectionPreview();
