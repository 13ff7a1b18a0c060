// Module start-up in the one order that works: the status line exists only
// once the display is built, and the file module takes its load directory from
// the settings.
#pragma once

// InitStatus, InitIniFile, InitFileModule, InitFinalModule, InitAnalysisModule,
// InitializeChannels, InitializeSpkFiles(1), DisplayInit.
void InitModules();
