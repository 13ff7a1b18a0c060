/*
 * Keeps the save mode, the ask flag and the pending-save flag in one static. Fresh values are mode
 * 1, ask on and nothing pending.
 */
#include "export/save_mode.h"

namespace {

struct SaveMode {
  int mode = 1;
  int ask = 1;
  int execute = 0;
};

SaveMode& State() {
  static SaveMode state;
  return state;
}

}  // namespace

void ResetSaveMode() { State() = SaveMode{}; }
int GetSaveMode() { return State().mode; }
void SetSaveMode(int mode) { State().mode = mode; }
int GetSaveAsk() { return State().ask; }
void SetSaveAsk(int ask) { State().ask = ask; }
int GetSaveExecute() { return State().execute; }
void SetSaveExecute(int pending) { State().execute = pending; }
