// The attributes panel of the spike-file import: what was read from one file,
// its header line and column counts, and the read-again, take-this-file and
// take-all buttons.
#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// Makes the import show this panel (modal, not blocking the caller). Called
// once at start-up by the program; the batch command never calls it.
void InstallSpikeAttrPanel();

namespace files_gui {

class SpikeAttrDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SpikeAttrDialog(QWidget* parent = nullptr);
  // Mirrors the import's panel record.
  void Refresh();
  void Press(int button);  // 0 read again, 1 take this file, 2 take all

  QSpinBox* headerLines() const { return headerLines_; }
  QSpinBox* columns() const { return columns_; }
  QPushButton* button(int i) const { return buttons_[i]; }
  QString HeaderText() const;
  QString Field(const char* name) const;

 protected:
  // Only the three buttons end the panel, as a popup without a close box.
  void reject() override {}

 private:
  QSpinBox* headerLines_ = nullptr;
  QSpinBox* columns_ = nullptr;
  QLineEdit* largest_ = nullptr;
  QLineEdit* smallest_ = nullptr;
  QLineEdit* spikes_ = nullptr;
  QLineEdit* fileNumber_ = nullptr;
  QPlainTextEdit* header_ = nullptr;
  QPushButton* buttons_[3] = {};
};

// The panel now shown, or null.
SpikeAttrDialog* CurrentSpikeAttrDialog();

}  // namespace files_gui
