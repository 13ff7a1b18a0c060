// Spike-file import: up to 16 files of spike times, each made a raw channel
// without signal and a spike channel on a 10 kHz grid. An attributes panel
// shows each file as read and takes it over.
#pragma once

#include <functional>
#include <string>

inline constexpr int kMaxSpikeFiles = 16;
inline constexpr double kSpikeGridHz = 10000.0;

// Resets the count, the current file, the time range and all records; first
// is 1 at start-up. Also registers the records with the spike-file export.
void InitializeSpkFiles(int first);
// Back to the state before start-up, as in a fresh process (tests).
void ResetSpikeImportModule();
// Asks for spike files and starts the attributes panel on the first: 1
// started, 0 cancelled or failed.
int SelectSpikeFiles();
// Reads one file into its record and the times: 1 or 0.
int GetSpkFileInfo(int file);
// Turns one file into a raw channel and a spike channel: 1 or 0.
int SpikeFileToChannel(int file);
// Fills the attributes panel for a file; panel -1 shows a new one.
void ShowTextFileAttr(int file, int panel);

// The attributes panel's buttons.
enum class SpikeAttrButton { ReadAgain, TakeThisFile, TakeAll };
// The panel's callback for a pressed button, with the values now in the
// panel (SetSpikeAttrPanelValues). 1 when the import goes on or ended well,
// 0 when it stopped at a failure.
int fileattrCB(SpikeAttrButton button);

// 0 the smallest, else the largest time in seconds; file -1: over all files.
double GetSpkFileTime(int file, int which);
// Path and header text of the file the loaded raw channel `file` was made
// from ("" before it was taken over).
std::string GetSpkFileName(int file);
std::string GetSpkFileHeader(int file);
int GetNumSpkFiles();
int GetCurrentSpkFile();
int GetSpkFileHeaderLines(int file);
int GetSpkFileSpikeCount(int file);
int GetSpkFileColumns(int file);

// What the attributes panel shows; the Qt panel mirrors it.
struct SpikeAttrPanel {
  bool shown = false;
  std::string title;
  int headerLines = 0;
  int columns = 1;
  double largest = 0.0;
  double smallest = 0.0;
  int spikeCount = 0;
  std::string headerText;
  int fileNumber = 0;  // 1-based
};
const SpikeAttrPanel& GetSpikeAttrPanel();
// The header line count and column count as the user set them on the panel.
void SetSpikeAttrPanelValues(int headerLines, int columns);
// Called whenever the panel is shown, refilled or closed. The program installs
// the Qt panel; without one (batch, tests) the panel is only this record.
void SetSpikeAttrPanelPresenter(std::function<void()> presenter);

// The batch command's import: the files as if chosen in the selection popup,
// then take-all with one column. 1 all taken, 0 or -1 failed.
int ImportSpikeFiles(const std::vector<std::string>& paths);
