// Module start-up in the one order that works: the status line exists only
// once the display is built, and the file module takes its load directory from
// the settings.
#pragma once

// The screen the program starts on. Below 1024 x 740 the user is asked
// whether to go on; a yes shows the main window within the screen, its panel
// laid out to fit the window.
struct ScreenCheck {
  bool proceed = true;  // false: the user chose to end the program
  bool small = false;   // the user accepted a screen below 1024 x 740
  int width = 0;
  int height = 0;
};

// Reads the screen size and asks the "Notice" question when it is too small.
ScreenCheck CheckScreenSize();

// InitStatus, InitIniFile, InitFileModule, InitFinalModule, InitAnalysisModule,
// InitializeChannels, InitializeSpkFiles(1), DisplayInit.
void InitModules();

// DisplaySmall with the screen's width and height after a yes to the screen
// question, else DisplayNormal.
void ShowMainPanel(const ScreenCheck& screen);
