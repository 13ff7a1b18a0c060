// The extraction settings that spike detection and the burst filters read:
// the fewest spikes in a burst for the children of regions 1, 2 and 3, and the
// burst-adjustment percentage. All start at 0; only the extraction dialog (or
// the batch command acting as it) sets them.
#pragma once

int GetMinSpikes();
void SetMinSpikes(int n);
int GetMinSpikes1();
void SetMinSpikes1(int n);
int GetMinSpikes2();
void SetMinSpikes2(int n);
int GetPercentageOff();
void SetPercentageOff(int percent);
// Back to the state before start-up, as in a fresh process (tests).
void ResetExtractionParams();
