// The start of a session: every module's state as a fresh program has it.
#pragma once

// The program directory found, nothing loaded, the save mode of a fresh
// start, the status line closed until the main panel is built again.
void InitStatus();
// Back to the state before start-up, as in a fresh process (tests).
void ResetStatus();
