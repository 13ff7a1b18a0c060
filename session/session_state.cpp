/*
 * InitStatus looks the program directory up again where ResetStatus clears it; both empty the
 * loaded data and save mode.
 */
#include "session/session_state.h"

#include "channels/loaded.h"
#include "export/log_file.h"
#include "export/save_mode.h"
#include "platform/program.h"
#include "platform/status_line.h"

void ResetStatus() {
  ResetProgramDir();
  ResetLoaded();
  ResetSaveMode();
  ResetLogFile();
}

void InitStatus() {
  SetProgramDir();
  ResetLoaded();
  ResetSaveMode();
  CloseStatusLine();  // until the main panel is built again
}
