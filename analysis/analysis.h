// The analysis module: the analysis range (X1..X2), spike detection on raw
// channels, burst detection on spike channels, and the spike and burst filters.
#pragma once

#include <cstdint>
#include <vector>

// Module state. FindSpikes and FindBursts refuse to run before this.
void InitAnalysisModule();
// Back to the state before start-up, as in a fresh process (tests).
void ResetAnalysisModule();

// Analysis range in seconds; stored as given (nothing keeps X1 below X2).
double GetX1();
double GetX2();
void SetX1(double seconds);
void SetX2(double seconds);
// Whether X1 lies below X2. Otherwise a "Notice" tells the user and the result
// is false: every command that works on the range asks this before using it.
bool CheckAnalysisRange();

// The analysis range in samples as the last FindSpikes/FindBursts computed it
// (start inclusive, end exclusive; not cut to any channel's length).
int GetAnalysisStart();
int GetAnalysisEnd();
// The current analysis parameters (numbers 0 to 5 of the channel table), as
// the last detection run left them; -1 for any other number.
int GetCurAnalysisParam(int number);

// Spike detection: one spike channel per stored region of the raw channel,
// then the inter-channel filtering of its children. 1 done, -1 refused.
int FindSpikes(int ch);

// Burst detection for every spike child of the raw channel. 1 done, -1 refused.
int FindBursts(int ch);

// Removes the target's spikes between m - w and m + w samples after each spike
// of the filter channel; the number removed, 0 when refused.
int InterChannelFilter(int filterSlot, int targetSlot);
// Removes the target's spikes from PercentageOff percent into each burst of
// refSlot up to the start of the next burst of nextSlot; redoes the bursts of
// the target's parent. False when refused (the user was told); after true the
// caller redraws.
bool DeleteBurst(int refSlot, int nextSlot, int targetSlot);
// Removes the target's spikes in a window over each burst of refSlot: from
// startPercent into the burst to endPercent of that span beyond its end;
// redoes the bursts of the target's parent. The number removed, 0 when
// refused; *redone (when given) says whether it ran, and then the caller
// redraws.
int FilterBursts(int refSlot, int targetSlot, int startPercent, int endPercent,
                 bool* redone = nullptr);
// Compacts the spike list, dropping entries marked -1; the number dropped.
int RemoveDeletedSpks(int slot);
// Inserts one spike time in order (after any equal one), making or growing the
// spike array as needed; 1 done, -1 out of memory.
int AddNewSpike(int slot, int time);

// The working signal of the last lvn channel searched, right after its
// region-1 spikes were subtracted, covering samples
// [GetSubLvnStart(), GetSubLvnEnd()).
const std::vector<int16_t>& GetSubLvn();
int GetSubLvnStart();
int GetSubLvnEnd();
