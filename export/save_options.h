// What the save command writes and whether it asks first: the save-options
// dialog's values and callbacks, and the save command itself. The dialog's
// widgets live in save_options_dialog.cpp; this side has no Qt.
#pragma once

#include <functional>
#include <string>

// The dialog's controls.
struct SaveOptsValues {
  bool spikes = true;
  bool bursts = true;
  bool ask = true;
  std::string saveDir;
};

// The controls as the dialog opens: spikes on for save mode 0 or 1, bursts for
// 1 or 2, ask from the save-ask flag, the save directory from the settings.
SaveOptsValues SaveOptsInitial();
// The save mode of the two check boxes: spikes alone 0, both 1, bursts alone
// 2, neither -1.
int SaveModeOf(bool spikes, bool bursts);

// The save-directory button: lets the user choose SaveDir and gives the
// directory the dialog shows afterwards.
std::string SaveDir();
// OK: stores the save mode and the save-ask flag and, when a save is pending,
// saves every spike channel with that mode. discard closes the dialog (may
// be empty). SaveSpikes's result when it saved, else 0.
int saveoptCB(const SaveOptsValues& values, const std::function<void()>& discard);
// The dialog closed without OK: a pending save is dropped, so that a later
// OK from the options menu does not write files nobody asked for then.
void SaveOptsCancelled();

// Opens the save-options dialog through the presenter the program installs
// (modal). Without one (batch command, logic tests) nothing opens.
void ShowSaveOptsDlg();
void SetSaveOptsPresenter(std::function<void()> presenter);

// The save command: with the save-ask flag set, marks a save pending and opens
// the dialog, whose OK saves; otherwise saves at once unless the save mode is
// -1. SaveSpikes's result when it saved now, else 0.
int SaveCommand();
// Saves at once, without the dialog, the files the save mode names (both
// when it names none): the save asked for before a recording goes. 1 saved.
int SaveNow();

// Told after the save command (directly or through the dialog's OK) wrote
// every file (the journal of hand corrections then goes).
void SetSpikesSavedHandler(std::function<void()> handler);
