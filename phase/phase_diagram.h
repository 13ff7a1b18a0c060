// The phase diagram: two cycles side by side, one bar row per results record,
// drawn into a graph model that the results panel paints and tests inspect.
#pragma once

#include <string>

#include "display/graph_model.h"
#include "phase/phase_compute.h"

namespace phase_diagram {
// The platform's "no colour": a frame without fill, text without background.
inline constexpr graph::Rgb kTransparent = 0x1000000;
inline constexpr graph::Rgb kBarFill = graph::MakeRgb(128, 128, 128);
}  // namespace phase_diagram

// Empties the diagram (a new results panel).
void ClearPhaseDiagram();
// The whole diagram of an analysis's result: the axes, then a row per record.
void DrawPhaseDiagram(const PhaseAnalysis& analysis);
// Frame, scale, and the header with the recording's file name and comment.
void DrawPhaseAxes(const PhaseAnalysis& analysis);
// One record's row (record 0, the reference, at the top).
void DrawPhaseBar(const PhaseResult& result, int record);

const graph::GraphModel& GetPhaseDiagram();
