/*
 * Builds the save-options dialog in code from SaveOptsInitial and installs the presenter that
 * opens it. OK gathers the check boxes and the shown directory, marks the dialog confirmed, and
 * passes all of it to saveoptCB, which accepts the dialog before saving. Every other way out, such
 * as Cancel, Escape or the close box, goes through the overridden reject. That reject drops a
 * pending save only when OK was not pressed.
 */
#include "export/save_options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "export/save_options.h"

namespace export_gui {

SaveOptionsDialog::SaveOptionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("saveOptionsDialog");
  setProperty("helpPage", "dialogs.html#save");
  setWindowTitle("Save Options");
  const SaveOptsValues v = SaveOptsInitial();
  auto* layout = new QVBoxLayout(this);
  spikes_ = new QCheckBox("Save spike files (.spk.txt)", this);
  bursts_ = new QCheckBox("Save burst files (.bst)", this);
  ask_ = new QCheckBox("Ask before saving", this);
  spikes_->setChecked(v.spikes);
  bursts_->setChecked(v.bursts);
  ask_->setChecked(v.ask);
  layout->addWidget(spikes_);
  layout->addWidget(bursts_);
  layout->addWidget(ask_);
  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(new QLabel("Save directory", this));
  // The directory is read-only; only Change... alters it, through SaveDir.
  dir_ = new QLineEdit(QString::fromStdString(v.saveDir), this);
  dir_->setReadOnly(true);
  dir_->setMinimumWidth(320);
  dirRow->addWidget(dir_, 1);
  dirButton_ = new QPushButton("Change...", this);
  dirButton_->setAutoDefault(false);
  dirRow->addWidget(dirButton_);
  layout->addLayout(dirRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = new QPushButton("OK", this);
  ok_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setAutoDefault(false);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(dirButton_, &QPushButton::clicked, this,
          [this] { dir_->setText(QString::fromStdString(SaveDir())); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    SaveOptsValues values;
    values.spikes = spikes_->isChecked();
    values.bursts = bursts_->isChecked();
    values.ask = ask_->isChecked();
    values.saveDir = dir_->text().toStdString();
    // This is set before saveoptCB, so a reject that reaches this dialog after OK no longer drops
    // the save.
    confirmed_ = true;
    // The dialog goes before the files are written, as its OK discards it first.
    saveoptCB(values, [this] { accept(); });
  });
  connect(cancel, &QPushButton::clicked, this, &SaveOptionsDialog::reject);
}

void SaveOptionsDialog::reject() {
  if (!confirmed_) SaveOptsCancelled();
  QDialog::reject();
}

}  // namespace export_gui

void InstallSaveOptsDialog() {
  // Each call makes a new dialog on the stack, and exec blocks until it closes.
  SetSaveOptsPresenter([] {
    // An open modal dialog is preferred as parent, so the options stay above it.
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                        : QApplication::activeWindow();
    export_gui::SaveOptionsDialog dialog(parent);
    dialog.exec();
  });
}
