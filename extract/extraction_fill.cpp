/*
 * Reads the active graph's channel into an ExtDlgFill: its ten analysis parameters, its name for
 * the title, and up to three threshold cursors on the main panel. The cursor count decides which
 * regions are enabled and region 4's marker colour. The name's prefix selects the special fields.
 */
#include "extract/extraction_fill.h"

#include <algorithm>

#include "platform/paths.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"

ExtDlgFill FillExtDlg() {
  ExtDlgFill f;
  const int graph = GetActiveGraph();
  const int ch = GetGraphChan(graph);
  f.channel = ch;
  for (int p = 0; p < 10; ++p) f.params[static_cast<size_t>(p)] = GetChanAnalysisParam(ch, p);
  const std::string name = GetChanName(ch);
  f.title = paths::Format("Extraction Parameters for the '%s' channel", name.c_str());

  const int panel = GetMainPanel();
  const int control = GetGraph(graph);
  const int cursors = GetCursorCount(panel, control);
  for (int i = 1; i <= std::min(cursors, 3); ++i) {
    // Cursor positions are in bits; multiplying by volts per bit gives the value shown, rounded to
    // whole mV.
    const double mv = GetCursorPos(panel, control, i) * GetVoltsPerBit();
    f.thresholdText[static_cast<size_t>(i - 1)] = paths::Format("is at %.0f mV", mv);
    f.thresholdEnabled[static_cast<size_t>(i - 1)] = true;
  }

  // Region 4's marker follows the last threshold: red with one cursor, yellow with two, blue with
  // three.
  f.regionEnabled[0] = f.regionEnabled[3] = true;
  f.regionMarker[3] = graph::kRed;
  if (cursors > 1) {
    f.regionEnabled[1] = true;
    f.regionMarker[3] = graph::kThresholdYellow;
  }
  if (cursors > 2) {
    f.regionEnabled[2] = true;
    f.regionMarker[3] = graph::kBlue;
  }

  const std::string head = name.substr(0, 3);
  if (head == "mvn" || head == "MVN") {
    f.specialEnabled = {true, true, true, true};
    f.specialLabel = {"IC", "VD"};
  } else if (head == "pyn" || head == "PYN") {
    // Ahead and Behind stay as they were until the LPG field is committed.
    f.specialEnabled = {true, true, false, false};
    f.specialLabel = {"PY", "LPG"};
  }

  // Only as many children as there are cursors are read. Child k in region r makes order number k
  // + 1. For example, children in regions {4, 1} give regionOrder[3] = 1 and regionOrder[0] = 2.
  const int shown = std::min(GetNumRegions(ch), cursors);
  for (int k = 0; k < shown; ++k) {
    const int region = GetRegion(ch, k);
    if (region >= 1 && region <= 4) f.regionOrder[static_cast<size_t>(region - 1)] = k + 1;
  }
  return f;
}

bool LpgEnablesAheadBehind(const std::string& secondLabel, int secondValue) {
  // An rfind at position 0 tests for a prefix.
  return secondLabel.rfind("LPG", 0) == 0 && secondValue == 1;
}
