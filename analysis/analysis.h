// The analysis module: the analysis range (X1..X2), spike detection on raw
// channels, burst detection on spike channels, and the spike and burst filters.
#pragma once

#include <cstdint>
#include <vector>

// Module state
void InitAnalysisModule();

// Analysis range in seconds.
double GetX1();
double GetX2();
void SetX1(double seconds);
void SetX2(double seconds);

// The analysis range in samples as the last FindSpikes/FindBursts computed it
// (start inclusive, end exclusive).
int GetAnalysisStart();
int GetAnalysisEnd();
// The current analysis parameters (numbers 0 to 5 of the channel table);
// -1 for any other number.
int GetCurAnalysisParam(int number);

// Spike detection: one spike channel per stored region of the raw channel.
// 1 done, -1 refused.
int FindSpikes(int ch);

// Burst detection for every spike child of the raw channel. 1 done, -1 refused.
int FindBursts(int ch);

// Filters. Results as documented in analysis.cpp.
int InterChannelFilter(int filterSlot, int targetSlot);
void DeleteBurst(int refSlot, int nextSlot, int targetSlot);
int FilterBursts(int refSlot, int targetSlot, int startValue, int endValue);
int RemoveDeletedSpks(int slot);
// Inserts one spike time in order; 1 done, -1 out of memory.
int AddNewSpike(int slot, int time);

// The working copy of the last lvn channel after its region-1 spikes were
// subtracted, covering samples [GetSubLvnStart(), GetSubLvnEnd()).
const std::vector<int16_t>& GetSubLvn();
int GetSubLvnStart();
int GetSubLvnEnd();
