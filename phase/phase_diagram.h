// The phase diagram: two cycles side by side, one bar row per results record,
// drawn into a graph model that the results panel paints and tests inspect.
#pragma once

#include <string>

#include "display/graph_model.h"

namespace phase_diagram {
// The platform's "no colour": a frame without fill, text without background.
inline constexpr graph::Rgb kTransparent = 0x1000000;
inline constexpr graph::Rgb kBarFill = graph::MakeRgb(128, 128, 128);
}  // namespace phase_diagram

// Empties the diagram (a new results panel).
void ClearPhaseDiagram();
// Frame, scale, header; copies the recording's comment and sets the time-range text.
void DrawPhaseAxes();
// One record's row (record 0, the reference, at the top).
void DrawPhaseBar(int record);

const graph::GraphModel& GetPhaseDiagram();
// "%.3f - %.3f sec" with X1 and X2, as the time-range field shows it.
std::string GetPhaseTimeRange();
// The comment copied when the axes were drawn; shown in the header and reported.
std::string GetFinalComment();
// The recording's file name without its directory.
std::string GetDataFileName();
