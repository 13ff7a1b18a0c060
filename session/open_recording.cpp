/*
 * Every open goes through OpenRecording: the reader loads the file, and on success the kind,
 * display, per-file settings and the journal's recovery offer follow in that order. The open
 * command first asks about unsaved corrections, and the batch opener binds a format and whether
 * each file is shown.
 */
#include "session/open_recording.h"

#include "channels/channels.h"
#include "channels/loaded.h"
#include "analysis/edit_history.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "session/journal.h"
#include "session/leaving.h"
#include "settings/settings.h"

int OpenRecording(const std::string& path, const OpenRecordingOptions& options,
                  const RecordingFormat** used) {
  const RecordingFormat* format = nullptr;
  const int result = LoadRecordingFile(path, GetMainPanel(), &format, options.format);
  if (used) *used = format;
  // The steps recorded belong to the recording that went.
  if (result != 0) {
    history::Clear();
    journal::CloseJournal();
  }
  if (result == 1) {
    // A session that starts with a file of a stepping format steps through its folder.
    if (format->stepButtons) EnableLoadedControls(GetMainPanel());
    if (options.show) {
      ShowLoadedRecording(format->dataKind);
      journal::OfferRecovery();
    }
  } else if (result == -1) {
    // The failed load freed the channels the graphs showed.
    FullDisplayReset();
  }
  return result;
}

int OpenRecordingCommand(const RecordingFormat& format) {
  if (!OfferSaveBeforeLeaving()) return 0;
  std::string path;
  const int chosen = format.choose(path);
  // The popup's 1 goes on to open; its 0 (cancelled) stays 0, and any other value is reported as
  // -1.
  if (chosen != 1) return chosen == 0 ? 0 : -1;
  return OpenRecording(path, {&format, true});
}

void ShowLoadedRecording(int kind) {
  DataLoadSuccess(kind);
  DisplayNewFile();
  SetIniValues();
}

void ShowLastRecording() {
  if (GetNumRawChannels() > 0)
    ShowLoadedRecording(1);
  else
    FullDisplayReset();
}

RecordingOpener BatchOpener(const RecordingFormat* format, bool showEach) {
  RecordingOpener opener;
  opener.open = [format, showEach](const std::string& path) {
    return OpenRecording(path, {format, showEach});
  };
  opener.showLast = ShowLastRecording;
  return opener;
}
