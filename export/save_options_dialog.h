// The save-options dialog on Qt: spikes, bursts, ask before saving, and the
// save directory with its change button.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Makes ShowSaveOptsDlg open the dialog (modal). Called once at start-up.
void InstallSaveOptsDialog();

namespace export_gui {

class SaveOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SaveOptionsDialog(QWidget* parent = nullptr);
  QCheckBox* Spikes() const { return spikes_; }
  QCheckBox* Bursts() const { return bursts_; }
  QCheckBox* Ask() const { return ask_; }
  QLineEdit* Directory() const { return dir_; }
  QPushButton* DirectoryButton() const { return dirButton_; }
  QPushButton* OkButton() const { return ok_; }

  void reject() override;

 private:
  QCheckBox* spikes_ = nullptr;
  QCheckBox* bursts_ = nullptr;
  QCheckBox* ask_ = nullptr;
  QLineEdit* dir_ = nullptr;
  QPushButton* dirButton_ = nullptr;
  QPushButton* ok_ = nullptr;
  bool confirmed_ = false;
};

}  // namespace export_gui
