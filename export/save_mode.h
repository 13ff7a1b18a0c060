// How the export tools save: the save mode, whether to ask first, and a save
// the user asked for that is still to run.
#pragma once

int GetSaveMode();
void SetSaveMode(int mode);
int GetSaveAsk();
void SetSaveAsk(int ask);
int GetSaveExecute();
void SetSaveExecute(int pending);

// The values of a fresh start.
void ResetSaveMode();
