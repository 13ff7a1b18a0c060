// The series-table dialog of the Tools menu: the recordings of the auto-file
// list, the reference, the answer to suspicious cycles, a conditions file and
// the table's name; "Make Table" runs the series and writes the files.
#pragma once

#include <QDialog>
#include <string>

#include "files/formats.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace phase_gui {

class SeriesTableDialog : public QDialog {
 public:
  // opener: how each recording is opened and the last one shown (the
  // session's open); empty: the reader alone, nothing shown after.
  explicit SeriesTableDialog(QWidget* parent = nullptr, RecordingOpener opener = {});
  // Runs the series with the dialog's choices: 1 written, 0 not replacing
  // files that exist, -1 not.
  int MakeTable();

  QComboBox* Reference() const { return reference_; }
  QComboBox* Suspicious() const { return suspicious_; }
  QLineEdit* ConditionsFile() const { return conditions_; }
  QLineEdit* TableFile() const { return table_; }

 private:
  void Refresh();
  void ChooseConditions();
  void ChooseTable();

  QLabel* fileCount_ = nullptr;
  QComboBox* reference_ = nullptr;
  QComboBox* suspicious_ = nullptr;
  QLineEdit* conditions_ = nullptr;
  QLineEdit* table_ = nullptr;
  QPushButton* make_ = nullptr;
  RecordingOpener opener_;
  std::string replaceAnswered_;  // a table file whose replacement its Browse asked about
};

}  // namespace phase_gui

// Shows the dialog modal over parent.
void ShowSeriesTable(QWidget* parent = nullptr, RecordingOpener opener = {});
