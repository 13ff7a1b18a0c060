/*
 * Carries out the save command and the save-options dialog's callbacks with no Qt; the dialog is
 * reached only through the installed presenter. SaveCommand either marks a save pending and opens
 * the dialog, or saves at once. The dialog's OK calls saveoptCB, which saves only while that flag
 * is 1 and clears it afterwards. Every save goes through Saved.
 */
#include "export/save_options.h"

#include "analysis/edit_history.h"
#include "export/save_mode.h"
#include "export/spike_files.h"
#include "files/abf_file.h"
#include "settings/settings.h"

namespace {

std::function<void()>& Presenter() {
  static std::function<void()> presenter;
  return presenter;
}

std::function<void()>& SavedHandler() {
  static std::function<void()> handler;
  return handler;
}

// Only a result of 1 marks the history clean and calls the handler; 0 or -1 leave the edits
// unsaved.
int Saved(int result) {
  if (result != 1) return result;
  // The files now hold the table: nothing unsaved until the next step.
  history::MarkClean();
  if (SavedHandler()) SavedHandler()();
  return result;
}

}  // namespace

SaveOptsValues SaveOptsInitial() {
  SaveOptsValues v;
  const int mode = GetSaveMode();
  v.spikes = mode == 0 || mode == 1;
  v.bursts = mode == 1 || mode == 2;
  v.ask = GetSaveAsk() != 0;
  v.saveDir = GetIniSavePath();
  return v;
}

int SaveModeOf(bool spikes, bool bursts) {
  if (spikes) return bursts ? 1 : 0;
  return bursts ? 2 : -1;
}

// Returns whatever the settings hold after ChangeSaveDir, not a value of its own.
std::string SaveDir() {
  ChangeSaveDir();
  return GetIniSavePath();
}

int saveoptCB(const SaveOptsValues& values, const std::function<void()>& discard) {
  const int mode = SaveModeOf(values.spikes, values.bursts);
  SetSaveMode(mode);
  SetSaveAsk(values.ask ? 1 : 0);
  // Discard runs before saving, so the dialog is gone while the files are written.
  if (discard) discard();
  if (GetSaveExecute() != 1) return 0;
  // Neither box means nothing to write, as the command itself treats mode -1.
  const int result = mode == -1 ? 0 : Saved(SaveSpikes(-1, mode));
  // The flag is cleared even when mode -1 wrote nothing or the save failed.
  SetSaveExecute(0);
  return result;
}

void SaveOptsCancelled() { SetSaveExecute(0); }

void ShowSaveOptsDlg() {
  if (Presenter()) Presenter()();
}

void SetSaveOptsPresenter(std::function<void()> presenter) { Presenter() = std::move(presenter); }

int SaveCommand() {
  if (GetSaveAsk() != 0) {
    SetSaveExecute(1);
    ShowSaveOptsDlg();
    return 0;
  }
  const int mode = GetSaveMode();
  const int result = mode == -1 ? 0 : Saved(SaveSpikes(-1, mode));
  SetSaveExecute(0);
  return result;
}

int SaveNow() {
  const int mode = GetSaveMode();
  return Saved(SaveSpikes(-1, mode == -1 ? 1 : mode));
}

void SetSpikesSavedHandler(std::function<void()> handler) { SavedHandler() = std::move(handler); }
