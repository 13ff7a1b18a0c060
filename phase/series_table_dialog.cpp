/*
 * Builds the modal series-table dialog and turns its fields into a SeriesRunChoice for
 * RunSeriesTable. The file count comes from the auto-file list, is recounted after Choose Files,
 * and Make Table is enabled only while that count is above zero. The reference list is filled from
 * the channels of the recording on screen but stays editable. MakeTable checks the choice, asks
 * once about all output files that already exist, runs the series under a wait cursor, lets the
 * opener show the last recording and reports what was written. replaceAnswered_ carries a table
 * file already confirmed in ChooseTable's save dialog over to MakeTable, so it is not asked about
 * twice.
 */
#include "phase/series_table_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "channels/loaded.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "phase/series_run.h"
#include "settings/settings.h"

namespace phase_gui {

namespace {

// With autoDefault off, a focused button does not become the dialog's default button; the object
// name is what findChild looks it up by.
QPushButton* Button(const char* text, const char* name) {
  auto* b = new QPushButton(text);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// "a, b and c".
std::string NamesList(const std::vector<std::string>& names) {
  // Separators are chosen by position: {"a", "b", "c"} gives "" before a, ", " before b and " and
  // " before the last name; a single name stands alone and an empty list gives "".
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

}  // namespace

SeriesTableDialog::SeriesTableDialog(QWidget* parent, RecordingOpener opener)
    : QDialog(parent), opener_(std::move(opener)) {
  setObjectName("seriesTableDialog");
  setWindowTitle("Series Table");
  fileCount_ = new QLabel;
  fileCount_->setObjectName("seriesFileCount");
  reference_ = new QComboBox;
  reference_->setObjectName("seriesReference");
  // Editable so that a channel missing from the list can be typed; MakeTable reads currentText,
  // not the selected index.
  reference_->setEditable(true);
  suspicious_ = new QComboBox;
  suspicious_->setObjectName("seriesSuspicious");
  // The order of these items must match kAnswers in MakeTable, which maps the selected index onto
  // a SuspiciousAnswer.
  suspicious_->addItems({"Ask", "Skip cycle", "Continue", "Cancel the recording"});
  conditions_ = new QLineEdit;
  conditions_->setObjectName("seriesConditions");
  conditions_->setPlaceholderText("none");
  table_ = new QLineEdit;
  table_->setObjectName("seriesTable");
  table_->setText(QString::fromStdString(paths::Join(GetIniSavePath(), "series.csv")));

  auto* choose = Button("Choose Files...", "seriesChooseButton");
  auto* browseConditions = Button("Browse...", "seriesConditionsButton");
  auto* browseTable = Button("Browse...", "seriesTableButton");
  make_ = Button("Make Table", "seriesMakeButton");
  auto* close = Button("Close", "seriesCloseButton");

  auto* files = new QHBoxLayout;
  files->addWidget(fileCount_, 1);
  files->addWidget(choose);
  auto* conditionsRow = new QHBoxLayout;
  conditionsRow->addWidget(conditions_, 1);
  conditionsRow->addWidget(browseConditions);
  auto* tableRow = new QHBoxLayout;
  tableRow->addWidget(table_, 1);
  tableRow->addWidget(browseTable);
  auto* form = new QFormLayout;
  form->addRow("Recordings", files);
  form->addRow("Reference channel", reference_);
  form->addRow("Suspicious cycles", suspicious_);
  form->addRow("Conditions file", conditionsRow);
  form->addRow("Table file", tableRow);
  auto* note = new QLabel(
      "Each recording is loaded, extracted with its stored settings and analysed against "
      "the reference; its statistics and results files go to the save directory. The "
      "table, its .summary.csv, .json, .phase-stats.csv, .across.csv and (with a "
      "temperature column in the conditions) .q10.csv are written once all are done.");
  note->setWordWrap(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(make_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addLayout(buttons);
  setMinimumWidth(560);

  // Choose Files changes the shared auto-file list; Refresh then recounts it and updates the Make
  // Table button.
  connect(choose, &QPushButton::clicked, this, [this] {
    SelectAutoFiles();
    Refresh();
  });
  connect(browseConditions, &QPushButton::clicked, this, &SeriesTableDialog::ChooseConditions);
  connect(browseTable, &QPushButton::clicked, this, &SeriesTableDialog::ChooseTable);
  connect(make_, &QPushButton::clicked, this, [this] { MakeTable(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // The spike channels of the recording on screen, the reference graph's first.
  const int refGraph = GetReferenceGraph();
  // The reference graph's channel is taken only in the ext-all display mode with a reference
  // graph; otherwise refChannel is -1 and the list starts with the spike channels.
  const int refChannel = GetDisplayExtAllMode() && refGraph >= 0 ? GetGraphChan(refGraph) : -1;
  if (refChannel >= 0 && GetChanUsage(refChannel) == 2)
    reference_->addItem(QString::fromStdString(GetChanName(refChannel)));
  for (int i = 0; i < GetNumSpkChannels(); ++i) {
    const QString name = QString::fromStdString(GetChanName(GetSpkChannel(i)));
    // findText skips a spike channel already added as the reference graph's channel, so no name
    // appears twice.
    if (reference_->findText(name) < 0) reference_->addItem(name);
  }
  // Sets the initial count text and button state before the dialog is shown.
  Refresh();
}

void SeriesTableDialog::Refresh() {
  const int n = GetNumAutoFiles();
  fileCount_->setText(n > 0 ? QString::asprintf("%d files selected", n)
                            : QString("no files selected"));
  make_->setEnabled(n > 0);
}

void SeriesTableDialog::ChooseConditions() {
  rt::FileSelectRequest request;
  request.directory = GetIniLoadPath();
  request.defaultName = "*.csv";
  request.title = "Select Conditions File";
  std::string path;
  // Only an existing file is accepted; a cancelled or other result leaves the field unchanged.
  if (FileSelectPopup(request, path) == rt::kExistingFileSelected)
    conditions_->setText(QString::fromStdString(path));
}

void SeriesTableDialog::ChooseTable() {
  rt::FileSelectRequest request;
  request.directory = GetIniSavePath();
  request.defaultName = "series.csv";
  request.fileTypes = "*.csv";
  request.title = "Save Series Table";
  request.saveButton = true;
  std::string path;
  const int result = FileSelectPopup(request, path);
  // Cancelling keeps both the field and any earlier replaceAnswered_.
  if (result == rt::kNoFileSelected) return;
  table_->setText(QString::fromStdString(path));
  // Remembered only when the save dialog returned an existing file; choosing a new name clears it,
  // so MakeTable asks about any file of that name found later.
  replaceAnswered_ = result == rt::kExistingFileSelected ? path : std::string();
}

int SeriesTableDialog::MakeTable() {
  SeriesRunChoice choice;
  choice.reference = reference_->currentText().trimmed().toStdString();
  static const SuspiciousAnswer kAnswers[] = {SuspiciousAnswer::Ask, SuspiciousAnswer::Skip,
                                              SuspiciousAnswer::Continue,
                                              SuspiciousAnswer::Cancel};
  // std::max maps index -1 (no current item) to the first answer, Ask.
  choice.answer = kAnswers[std::max(0, suspicious_->currentIndex())];
  choice.tablePath = table_->text().trimmed().toStdString();
  choice.conditionsPath = conditions_->text().trimmed().toStdString();
  choice.open = opener_.open;
  // Both checks return -1 before any file is examined or any recording is loaded.
  if (choice.reference.empty()) {
    MessagePopup("Notice", "Name the reference channel of the series.");
    return -1;
  }
  if (choice.tablePath.empty()) {
    MessagePopup("Notice", "Name the table file.");
    return -1;
  }
  // Before any recording is analysed: the table, the summary and the JSON
  // beside it replace files of those names only when the user says so.
  std::vector<std::string> existing;
  const series::SeriesFiles files = series::SeriesFileNames(choice.tablePath);
  for (const std::string& f :
       {files.table, files.summary, files.json, files.phaseStats, files.across, files.q10}) {
    std::error_code ec;
    // The error_code overload of exists does not throw, and a path that cannot be checked counts
    // as absent; the table file confirmed through Browse is left out of the question.
    if (f != replaceAnswered_ && std::filesystem::exists(f, ec)) existing.push_back(paths::FileName(f));
  }
  if (!existing.empty()) {
    const std::string names = NamesList(existing);
    const std::string text = existing.size() == 1
                                 ? names + " already exists.\nDo you want to replace it?"
                                 : names + " already exist.\nDo you want to replace them?";
    // Any answer other than 1 returns 0 without running the series, and replaceAnswered_ is kept
    // for the next attempt.
    if (ConfirmLoss("Save Series Table", text) != 1) return 0;
  }
  SeriesRunOutcome outcome;
  SetWaitCursor(true);
  // RunSeriesTable loads and analyses every recording and fills outcome; a result other than 1 is
  // handed back to the caller unchanged after the opener has run.
  const int result = RunSeriesTable(choice, outcome);
  SetWaitCursor(false);
  replaceAnswered_.clear();  // the next run replaces what this one wrote: asked again
  // The window shows the last recording of the run, or nothing when none loaded.
  if (opener_.showLast) opener_.showLast();
  if (result != 1) return result;
  // The table with its path, the files beside it by name.
  std::vector<std::string> names;
  for (const std::string& f : outcome.written)
    names.push_back(names.empty() ? f : paths::FileName(f));
  std::string text = "Written: " + NamesList(names) +
                     paths::Format(".\n%d recordings analysed, %d cancelled, %d failed.",
                                   outcome.analysed, outcome.cancelled, outcome.failed);
  for (const std::string& w : outcome.warnings) text += "\n" + w;
  MessagePopup("Series Table", text);
  return 1;
}

}  // namespace phase_gui

void ShowSeriesTable(QWidget* parent, RecordingOpener opener) {
  // The dialog lives on the stack; exec blocks until it is closed, and MakeTable reports its
  // results in popups while it is open.
  phase_gui::SeriesTableDialog dialog(parent, std::move(opener));
  dialog.exec();
}
