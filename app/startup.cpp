#include "app/startup.h"

#include "analysis/analysis.h"
#include "session/editing.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "session/spike_file_import.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "files/spike_import.h"
#include "phase/phase.h"
#include "settings/settings.h"

ScreenCheck CheckScreenSize() {
  ScreenCheck screen;
  GetScreenSize(screen.height, screen.width);
  if (screen.height >= 740 && screen.width >= 1024) return screen;
  screen.proceed =
      ConfirmPopup("Notice",
                   paths::Format("This application works best with a display resolution of at "
                                 "least 1024x740.\nCurrent resolution is %dx%d.  Continue?\n",
                                 screen.width, screen.height)) != 0;
  screen.small = screen.proceed;
  return screen;
}

void InitModules() {
  InitStatus();
  InitIniFile();           // before the file module: it starts from the settings' directory
  InitFileModule();
  InitFinalModule();
  InitAnalysisModule();
  InitializeChannels();
  InitializeSpkFiles(1);
  RegisterSpikeFileSource();
  DisplayInit();           // last: builds the main panel and with it the status line
  ResetEditing();
  // Leaving or entering an editing context forgets the last edit.
  SetEditActionResetHandler([] { SetActionFlag(-1); });
}

void ShowMainPanel(const ScreenCheck& screen) {
  if (screen.small)
    DisplaySmall(screen.width, screen.height);
  else
    DisplayNormal();
}
