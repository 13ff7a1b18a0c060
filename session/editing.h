// Hand corrections of spike channels: a right click adds a spike, two left
// clicks delete the spikes between them. Bursts are found again and the graph
// redrawn after each edit. Undo and Redo go through the recording's undo
// stack (analysis/edit_history.h), which holds every command that changed
// spikes or bursts, these edits among them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// x is the click's horizontal position in panel pixels (the plot area of every
// graph begins kGraphLeft pixels from the panel's left edge).
void AddSpike(int ch, int x);
void DeleteSpike(int graphIndex, int x);
// Take back the last step / make the last one taken back again, and redraw:
// 1 done, 0 nothing to do, -1 the stack no longer matched (the user was told).
int UndoAction();
int RedoAction();
// The Edit menu's texts: "Undo Delete Spikes", or "Undo" when there is none.
std::string UndoMenuText();
std::string RedoMenuText();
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
