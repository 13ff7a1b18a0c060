/*
 * Calls each module's own reset in turn, beginning with the session state (program directory,
 * loaded data, save mode, log file) through ResetStatus, then settings, files, analysis,
 * extraction, channels, spike import, display, editing, undo history and journal.
 */
#include "session/reset_modules.h"

#include <string>

#include "analysis/analysis.h"
#include "analysis/edit_history.h"
#include "analysis/extraction_params.h"
#include "channels/channels.h"
#include "display/detection_preview.h"
#include "display/display.h"
#include "export/save_options.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/recording_header.h"
#include "files/spike_import.h"
#include "phase/phase.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/editing.h"
#include "session/journal.h"
#include "session/session_state.h"
#include "session/spike_file_import.h"
#include "settings/settings.h"

void ResetAllModules() {
  ResetStatus();
  // The project directory has no reset call of its own in this list, so it is set to empty here.
  rt::SetProjectDir(std::string());
  ResetIniFileModule();
  ResetFileModule();
  ResetRecordingHeader();
  ResetFinalModule();
  ResetAnalysisModule();
  ResetExtractionParams();
  // Set after ResetExtractionParams, so this true value is the one that stays.
  SetExtractionWritesIniFile(true);
  ResetChannelTable();
  ResetSpikeImportModule();
  ResetSpikeFileImport();
  ResetDetectionPreview();
  ResetDisplayModule();
  ResetEditing();
  history::ResetHistory();
  journal::ResetJournal();
  // No spikes-saved handler is left over from an earlier run.
  SetSpikesSavedHandler(nullptr);
}
