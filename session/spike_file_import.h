// The spike-file import as the user runs it: the selection popup, the
// attributes panel on each file (read again, take this file, take all), and
// what follows once the last file is taken: the display, the per-file
// settings, the spike channels' parameters and the all-extractions view.
// The reading itself is files/spike_import.h.
//
// A failed import leaves the previous recording untouched: every file is
// read before it is released, so only running out of memory while the
// channels are made leaves nothing loaded (and the display reset).
#pragma once

#include <functional>
#include <string>
#include <vector>

// Asks for spike files and starts the attributes panel on the first: 1
// started, 0 cancelled or failed.
int SelectSpikeFiles();

// Fills the attributes panel for a file; panel -1 shows a new one.
void ShowTextFileAttr(int file, int panel);

// The attributes panel's buttons.
enum class SpikeAttrButton { ReadAgain, TakeThisFile, TakeAll };
// The panel's callback for a pressed button, with the values now in the
// panel (SetSpikeAttrPanelValues). 1 when the import goes on or ended well,
// 0 when it stopped at a failure.
int fileattrCB(SpikeAttrButton button);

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
// Back to the state before start-up, as in a fresh process (tests).
void ResetSpikeFileImport();

// The batch command's import: the files as if chosen in the selection popup,
// then take-all with one column. 1 all taken, 0 or -1 failed.
int ImportSpikeFiles(const std::vector<std::string>& paths);

// Hands the export the spike-file reader's records, so that data loaded from
// spike files is written back under its source names (start-up and each
// import).
void RegisterSpikeFileSource();
