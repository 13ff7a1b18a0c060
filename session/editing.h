// Hand corrections of spike channels: a right click adds a spike, two left
// clicks delete the spikes between them, and one level of undo takes the last
// of these back. Bursts are found again and the graph redrawn after each edit.
#pragma once

#include <cstdint>
#include <vector>

// x is the click's horizontal position in panel pixels (the plot area of every
// graph begins kGraphLeft pixels from the panel's left edge).
void AddSpike(int ch, int x);
void DeleteSpike(int graphIndex, int x);
void UndoAction();
void SetIndex(int graphIndex);
void SetActionFlag(int value);

// The sample a click at panel pixel x lands on, for a plot area that starts at
// plotLeft and is plotWidth pixels wide, in the visible window.
int ClickToSample(int x, int plotLeft, int plotWidth);

// State, for the window and tests.
int GetActionFlag();
int GetEditedGraph();
int GetAddedSpike();
const std::vector<std::int32_t>& GetDeletedSpikes();

// Back to the state at start.
void ResetEditing();
