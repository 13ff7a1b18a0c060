// The analysis module: the analysis range (X1..X2), spike detection on raw
// channels, burst detection on spike channels, and the spike and burst filters.
#pragma once

// Module state
void InitAnalysisModule();

// Analysis range in seconds.
double GetX1();
double GetX2();
void SetX1(double seconds);
void SetX2(double seconds);
