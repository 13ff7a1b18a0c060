// The ranges the option and extraction dialogs allow for the analysis
// parameters and the burst factors.
#pragma once

#include <array>

struct FieldLimits {
  double lowest;
  double highest;
};
inline constexpr FieldLimits kDoubleThreshLimits{0.1, 100.0};
inline constexpr FieldLimits kMissingThreshLimits{0.1, 1000.0};
// Analysis parameters 0 to 5: MaxISI, MinBD, MinSpikes, MinISI,
// IdealSpikeWidth, MaxSpikes (the extraction dialog uses the same).
inline constexpr std::array<FieldLimits, 6> kAnalysisParamLimits{{
    {50, 60000}, {2, 60000}, {1, 60000}, {4, 999}, {2, 999}, {1, 10000}}};
