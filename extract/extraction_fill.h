// What the extraction dialog shows when it is filled for the active graph's
// channel: threshold labels, which region selectors are enabled and their
// order numbers, the region markers, the special fields by nerve name and the
// analysis parameters.
#pragma once

#include <array>
#include <string>

#include "display/graph_model.h"

struct ExtDlgFill {
  int channel = -1;
  std::string title;
  std::array<std::string, 3> thresholdText{"(not set)", "(not set)", "(not set)"};
  std::array<bool, 3> thresholdEnabled{false, false, false};
  std::array<bool, 4> regionEnabled{false, false, false, false};
  std::array<int, 4> regionOrder{0, 0, 0, 0};
  // Markers of regions 1 to 4; region 4's takes the colour of the last threshold.
  std::array<graph::Rgb, 4> regionMarker{graph::kRed, graph::kThresholdYellow, graph::kBlue,
                                         graph::kRed};
  // Special fields (analysis parameters 6 to 9).
  std::array<bool, 4> specialEnabled{false, false, false, false};
  // Labels of the first two; empty keeps the label the field had.
  std::array<std::string, 2> specialLabel;
  std::array<int, 10> params{};
};

// The fill for the active graph.
ExtDlgFill FillExtDlg();

// lpgCallback's rule: Ahead and Behind are enabled when the second special
// field is labelled "LPG..." and holds 1.
bool LpgEnablesAheadBehind(const std::string& secondLabel, int secondValue);
