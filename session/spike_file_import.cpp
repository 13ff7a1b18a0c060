#include "session/spike_file_import.h"

#include <algorithm>

#include "channels/channels.h"
#include "channels/loaded.h"
#include "display/display.h"
#include "export/spike_files.h"
#include "files/abf_file.h"
#include "files/spike_import.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "settings/settings.h"

namespace {

struct ImportSession {
  SpikeAttrPanel panel;
  std::function<void()> presenter;
};

ImportSession& S() {
  static ImportSession session;
  return session;
}

bool ValidFile(int i) { return i >= 0 && i < GetNumSpkFiles(); }

void Present() {
  if (S().presenter) S().presenter();
}

void ClosePanel() {
  S().panel.shown = false;
  Present();
}

// The panel's two numbers into the record of file i.
void StorePanelValues(int i) { SetSpkFileLayout(i, S().panel.headerLines, S().panel.columns); }

// The files as chosen, then the first one read and shown.
int StartImport(std::vector<std::string> chosen) {
  BeginSpikeFiles(std::move(chosen));
  S().panel = SpikeAttrPanel{};
  RegisterSpikeFileSource();
  if (GetSpkFileInfo(0) != 1) return 0;
  ShowTextFileAttr(0, -1);
  return 1;
}

// Every file is read: now the previous recording goes and the channels are
// made, then what follows an open.
int TakeOver() {
  for (int j = 0; j < GetNumSpkFiles(); ++j) {
    if (SpikeFileToChannel(j) != 1) {
      // The previous recording is gone: the graphs must not show it.
      FullDisplayReset();
      return 0;
    }
  }
  DisplayNewFile();
  SetIniValues();
  for (int j = 0; j < GetNumSpkFiles(); ++j) CopyChanAnalysisParams(j, GetChild(j, 0));
  EnterExtAllMode();
  return 1;
}

}  // namespace

void RegisterSpikeFileSource() { SetSpikeFileSource({GetSpkFileName, GetSpkFileHeader}); }

void ResetSpikeFileImport() { S() = ImportSession{}; }

int SelectSpikeFiles() {
  rt::FileSelectRequest request;
  request.directory = GetCurLoadPath();
  request.defaultName = "*.spk.txt";
  request.fileTypes = "*.spk;*.txt";
  request.title = "Select Spike Files (up to 16)";
  request.saveButton = false;
  request.allowMakeDir = false;
  std::vector<std::string> chosen;
  if (MultiFileSelectPopup(request, chosen) <= 0 || chosen.empty()) return 0;
  return StartImport(std::move(chosen));
}

int ImportSpikeFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return 0;
  if (StartImport(paths) != 1) return -1;
  SetSpikeAttrPanelValues(S().panel.headerLines, 1);
  return fileattrCB(SpikeAttrButton::TakeAll) == 1 ? 1 : -1;
}

void ShowTextFileAttr(int i, int /*panel*/) {
  if (!ValidFile(i)) return;
  SpikeAttrPanel& p = S().panel;
  p.shown = true;
  p.title = paths::Format("Attributes for File %d (%s)", i + 1, GetSpkFilePath(i).c_str());
  p.headerLines = GetSpkFileHeaderLines(i);
  p.columns = GetSpkFileColumns(i);
  p.largest = GetSpkFileTime(i, 1);
  p.smallest = GetSpkFileTime(i, 0);
  p.spikeCount = GetSpkFileSpikeCount(i);
  p.headerText = GetSpkFileReadHeader(i);
  p.fileNumber = i + 1;
  Present();
}

int fileattrCB(SpikeAttrButton button) {
  const int i = S().panel.fileNumber - 1;
  if (!ValidFile(i)) return 0;
  const int last = GetNumSpkFiles() - 1;
  SetCurrentSpkFile(i);
  switch (button) {
    case SpikeAttrButton::ReadAgain:
      StorePanelValues(i);
      if (GetSpkFileInfo(i) != 1) {
        // Nothing is taken over before the last file: the loaded recording
        // is still whole and stays, shown as it was.
        ClosePanel();
        return 0;
      }
      ShowTextFileAttr(i, 0);
      return 1;
    case SpikeAttrButton::TakeThisFile:
      StorePanelValues(i);
      if (i == last) {
        ClosePanel();
        return TakeOver();
      }
      if (GetSpkFileInfo(i + 1) != 1) {
        ClosePanel();
        return 0;
      }
      ProcessDrawEvents();
      ShowTextFileAttr(i + 1, 0);
      return 1;
    case SpikeAttrButton::TakeAll: {
      StorePanelValues(i);
      ClosePanel();
      const int headerLines = GetSpkFileHeaderLines(i);
      const int columns = GetSpkFileColumns(i);
      for (int j = i + 1; j <= last; ++j) {
        SetCurrentSpkFile(j);
        ProcessDrawEvents();
        SetSpkFileLayout(j, headerLines, columns);
        if (GetSpkFileInfo(j) != 1) return 0;
      }
      return TakeOver();
    }
  }
  return 0;
}

const SpikeAttrPanel& GetSpikeAttrPanel() { return S().panel; }

void SetSpikeAttrPanelValues(int headerLines, int columns) {
  S().panel.headerLines = headerLines;
  // A column count below one would read no time at all.
  S().panel.columns = std::max(columns, 1);
}

void SetSpikeAttrPanelPresenter(std::function<void()> presenter) {
  S().presenter = std::move(presenter);
}
