// The extraction workflow: storing what the extraction dialog holds into a raw
// channel, extracting one channel or every set-up channel, re-running burst
// detection alone, and the burst adjustment across nerves.
#pragma once

#include <array>
#include <functional>

// What the extraction dialog's controls hold when it is confirmed.
struct ExtDlgValues {
  // Order numbers of regions 1 to 4: 0 not extracted, k the k-th child.
  std::array<int, 4> regionOrder{0, 0, 0, 0};
  int maxISI = 300;           // analysis parameter 0
  int minBD = 2;              // 1
  int minSpikes = 2;          // 2, and MinSpikes (region 1's children)
  int minISI = 8;             // 3
  int idealSpikeWidth = 4;    // 4
  int maxSpikes = 500;        // 5
  // Analysis parameters 6 to 9: ICChecked, VDChecked (labelled PY and LPG on a
  // pyn channel), Ahead, Behind.
  std::array<int, 4> special{0, 0, 30, 25};
  int minSpikes1 = 0;         // MinSpikes_1 (region 2's children)
  int minSpikes2 = 0;         // MinSpikes_2 (region 3's children)
  int percentageOff = 0;      // PercentageOff of the burst adjustment
  bool adjustBursts = false;  // run AdjustBursts after the extraction
};

// The run over the dialog's values when it is confirmed: refuses with a
// "Notice" (-1, nothing stored, the dialog stays open) unless some region has
// order number 1; otherwise stores the values (ReadExtDlg), rewrites the
// settings file, calls hideDialog (may be empty), extracts the active raw
// channel, adjusts bursts when asked and enters the single-channel extraction
// view. 1 when done.
int ExtDlgConfirm(const ExtDlgValues& values, const std::function<void()>& hideDialog);

// Whether some region selector holds 1.
bool ExtDlgHasFirstRegion(const ExtDlgValues& values);

// Stores the values into the raw channel of the active graph (a spike channel's
// parent): thresholds from the graph's cursors truncated toward zero, regions
// in order-number order, analysis parameters, MinSpikes, MinSpikes_1,
// MinSpikes_2 and PercentageOff.
void ReadExtDlg(const ExtDlgValues& values);

// The regions of four order numbers in the order their children are made.
std::array<int, 4> OrderedRegions(const std::array<int, 4>& regionOrder, int& count);

// Frees the channel's spike children, finds its spikes and then its bursts.
// FindSpikes's result: 1 done, -1 refused.
int ExtractChannel(int ch);

// Extracts every raw graph's channel that carries threshold cursors, after
// checking them all: 1 done, -1 refused ("Notice" box, nothing extracted), 0
// when the user kept the hand corrections or filter results that a new
// extraction would replace. With spike-file data only the bursts are found
// again.
int ExtractAll();

// Burst detection alone for the raw channel of the active graph.
void DoExtraction2();

// Clears every other spike channel's spikes between the pd bursts and the next
// lv burst (pd, py, lv, mv1, mv2 found by nerve name).
void AdjustBursts();

// Whether the steps that store extraction settings rewrite the settings file
// (WriteIniFile(0) and ReloadIniFile). On by default; the batch command, which
// never rewrites the settings file, turns it off.
void SetExtractionWritesIniFile(bool on);
bool GetExtractionWritesIniFile();
