/*
 * Builds the series table over the auto-file list. For each recording, RunSeriesTable loads,
 * extracts and phase-analyses it through AnalyseOne, filling one RecordingResult; it then counts
 * the statuses and hands every result to series::WriteSeries. While the loop runs, RunScope
 * installs a NotingRuntime and clears the results-panel presenter, and both are put back when the
 * scope ends. The noting layer copies each message box's title and text into the current
 * recording's messages through a pointer that the loop repoints for each recording.
 */
#include "phase/series_run.h"

#include <memory>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/formats.h"
#include "phase/phase_batch.h"
#include "phase/series_stats.h"
#include "settings/settings.h"

namespace {

// The installed run-time layer, with every message box also noted: the JSON
// names what each recording's run said.
class NotingRuntime : public rt::Runtime {
 public:
  // notes is a reference to the caller's pointer, not a copy. Repointing that pointer redirects
  // the notes without rebuilding the layer, and null stops noting.
  NotingRuntime(rt::Runtime& inner, std::vector<std::string>*& notes)
      : inner_(inner), notes_(notes) {}
  void MessagePopup(const std::string& title, const std::string& text) override {
    Note(title, text);
    inner_.MessagePopup(title, text);
  }
  // Confirm and generic popups are noted like plain messages. Prompts, file choosers and directory
  // choosers pass through without a note.
  int ConfirmPopup(const std::string& title, const std::string& text) override {
    Note(title, text);
    return inner_.ConfirmPopup(title, text);
  }
  int GenericMessagePopup(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, int enterButton,
                          int escapeButton) override {
    Note(title, text);
    return inner_.GenericMessagePopup(title, text, buttons, enterButton, escapeButton);
  }
  int PromptPopup(const std::string& title, const std::string& text, std::string& answer,
                  int maxLength) override {
    return inner_.PromptPopup(title, text, answer, maxLength);
  }
  int FileSelectPopup(const rt::FileSelectRequest& request, std::string& path) override {
    return inner_.FileSelectPopup(request, path);
  }
  int MultiFileSelectPopup(const rt::FileSelectRequest& request,
                           std::vector<std::string>& paths) override {
    return inner_.MultiFileSelectPopup(request, paths);
  }
  int DirSelectPopup(const std::string& directory, const std::string& title, bool allowMakeDir,
                     std::string& path) override {
    return inner_.DirSelectPopup(directory, title, allowMakeDir, path);
  }
  void ShowStatus(const rt::StatusLine& status) override { inner_.ShowStatus(status); }
  void SetWaitCursor(bool on) override { inner_.SetWaitCursor(on); }
  void ProcessDrawEvents() override { inner_.ProcessDrawEvents(); }
  void ProcessSystemEvents() override { inner_.ProcessSystemEvents(); }
  void PostDeferredCall(std::function<void()> call) override {
    inner_.PostDeferredCall(std::move(call));
  }
  void SetSleepPolicy(int level) override { inner_.SetSleepPolicy(level); }
  void GetScreenSize(int& height, int& width) override { inner_.GetScreenSize(height, width); }
  void Delay(double seconds) override { inner_.Delay(seconds); }
  int PrintPanel(int panel, const rt::PrintSetup& setup) override {
    return inner_.PrintPanel(panel, setup);
  }
  bool HasPrinter() override { return inner_.HasPrinter(); }
  int SystemHelp(const std::string& file) override { return inner_.SystemHelp(file); }

 private:
  void Note(const std::string& title, const std::string& text) {
    if (!notes_) return;
    std::string line = title + ": ";
    // Line breaks become spaces so each note stays on one line: title "Error" with text "a\nb"
    // gives "Error: a b".
    for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
    notes_->push_back(line);
  }
  rt::Runtime& inner_;
  // Because this is a reference to a pointer, the layer must not outlive the pointer variable it
  // was given. Here that is the local in RunSeriesTable, declared in the same block as the
  // RunScope.
  std::vector<std::string>*& notes_;
};

// Puts the previous layer and the results panel's presenter back.
class RunScope {
 public:
  // rt::Install(nullptr) hands back the installed layer. previous_ owns that layer and keeps it
  // alive while the new layer forwards to it by reference.
  explicit RunScope(std::vector<std::string>*& notes) : presenter_(GetFinalPanelPresenter()) {
    // One results panel per recording would stop the run at each.
    SetFinalPanelPresenter(nullptr);
    previous_ = rt::Install(nullptr);
    rt::Install(std::make_unique<NotingRuntime>(*previous_, notes));
  }
  // Teardown runs in reverse order of setup: first the wrapped layer is reinstalled, then the
  // presenter is restored.
  ~RunScope() {
    rt::Install(std::move(previous_));
    SetFinalPanelPresenter(presenter_);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  std::function<void()> presenter_;
  std::unique_ptr<rt::Runtime> previous_;
};

// The first note of the recording's run is appended to the reason, as in "extraction failed:
// Error: ...".
void Failed(series::RecordingResult& r, series::Status status, const std::string& what) {
  r.status = status;
  r.message = r.messages.empty() ? what : what + ": " + r.messages.front();
}

void AnalyseOne(const std::string& path, const SeriesRunChoice& choice,
                series::RecordingResult& r) {
  // Both choice.open and LoadRecordingFile report success as 1. Any other value counts as a load
  // failure.
  const int loaded = choice.open ? choice.open(path) : LoadRecordingFile(path, 0);
  if (loaded != 1) {
    Failed(r, series::Status::Failed, "recording could not be loaded");
    series::CaptureHeaderStart(r);
    return;
  }
  series::CaptureRecording(r);
  // EnterExtAllMode is called whether or not the extraction succeeded.
  const int extracted = ExtractAll();
  EnterExtAllMode();
  if (extracted != 1) {
    Failed(r, series::Status::Failed, "extraction failed");
    return;
  }
  PhaseBatchFiles written;
  // Questions from the analysis go to the callback, which stores them flattened onto one line as
  // "Analysis Error: ..." in r.messages. A result of 1 means analysed, 0 means cancelled and
  // anything else means failed.
  const int result = BatchPhaseAnalysis(choice.reference, choice.answer, written,
                                        [&r](const std::string& question) {
                                          std::string line = "Analysis Error: ";
                                          for (char c : question)
                                            line += (c == '\r' || c == '\n') ? ' ' : c;
                                          r.messages.push_back(line);
                                        });
  if (result == 1) {
    series::CaptureAnalysis(r);
  } else if (result == 0) {
    Failed(r, series::Status::Cancelled, "phase analysis cancelled at a suspicious cycle");
  } else {
    Failed(r, series::Status::Failed, "phase analysis failed");
  }
}

}  // namespace

int RunSeriesTable(const SeriesRunChoice& choice, SeriesRunOutcome& outcome) {
  // The outcome is reset so the counts start from zero even when the caller reuses it.
  outcome = SeriesRunOutcome{};
  const int count = GetNumAutoFiles();
  // With no recordings chosen, nothing is written and -1 is returned after the notice.
  if (count == 0) {
    MessagePopup("Notice", "Choose the recordings of the series first.");
    return -1;
  }
  series::Conditions conditions;
  // The conditions file is read before any recording is touched, so a bad file stops the run
  // before any work is done.
  if (!choice.conditionsPath.empty()) {
    std::string why;
    if (!series::ReadConditions(choice.conditionsPath, conditions, why)) {
      MessagePopup("Error", why);
      return -1;
    }
  }
  // There is one result per auto file, indexed like the list.
  std::vector<series::RecordingResult> results(static_cast<size_t>(count));
  {
    std::vector<std::string>* notes = nullptr;
    RunScope scope(notes);
    SetStatusMsg("Series table", 1, count, 0, nullptr);
    for (int i = 0; i < count; ++i) {
      SetIndexAutoFiles(i);
      series::RecordingResult& r = results[static_cast<size_t>(i)];
      r.path = GetAutoFilename(i);
      r.name = paths::FileName(r.path);
      SetStatusMsg(paths::Format("Series table: %s", r.name.c_str()), 1, 0, i, nullptr);
      // notes points at this recording's messages only while AnalyseOne runs. Popups between
      // recordings are therefore not noted.
      notes = &r.messages;
      AnalyseOne(r.path, choice, r);
      notes = nullptr;
      // Events are processed between recordings.
      ProcessSystemEvents();
    }
    SetStatusMsg("Idle", 0, 0, 0, nullptr);
  }
  // Any status other than analysed or cancelled counts as failed.
  for (const series::RecordingResult& r : results) {
    if (r.status == series::Status::Analysed) ++outcome.analysed;
    else if (r.status == series::Status::Cancelled) ++outcome.cancelled;
    else ++outcome.failed;
  }
  // The RunScope block has ended by now, so the error popups below go through the restored layer
  // and are not noted.
  series::RunInfo run;
  run.program = "tarvenholt";
  run.settingsPath = GetIniFile();
  outcome.files = series::SeriesFileNames(choice.tablePath);
  std::string failed;
  // given is null when no conditions file was chosen. Both the list of written files and
  // WriteSeries then leave the conditions out.
  const series::Conditions* given = choice.conditionsPath.empty() ? nullptr : &conditions;
  outcome.written = series::SeriesFilesWritten(outcome.files, given);
  // failed receives the path that could not be written, which is then named in the message.
  if (!series::WriteSeries(outcome.files, results, given, run, outcome.warnings, failed)) {
    MessagePopup("Error", paths::Format("Can't write %s", failed.c_str()));
    return -1;
  }
  return 1;
}
