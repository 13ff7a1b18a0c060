#include "app/startup.h"

#include "analysis/analysis.h"
#include "app/app_state.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "phase/phase.h"
#include "settings/settings.h"

void InitModules() {
  InitStatus();
  InitIniFile();           // before the file module: it starts from the settings' directory
  InitFileModule();
  InitFinalModule();
  InitAnalysisModule();
  InitializeChannels();
  // InitializeSpkFiles(1);  // spike-file import: wired when files/ has it
  DisplayInit();           // last: builds the main panel and with it the status line
}
