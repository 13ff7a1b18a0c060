/*
 * Shows the spike-file import's panel record as a Qt dialog. Present is the presenter the import
 * calls: it hides the dialog when the record says not shown, otherwise makes one dialog on first
 * need, refills it from the record and opens it. A button press writes the two spin boxes back to
 * the record, then hands its button to fileattrCB, which shows, refills or closes the panel again
 * through Present.
 */
#include "session/spike_attr_panel.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "session/spike_file_import.h"

namespace files_gui {
namespace {

// A guarded pointer goes null when Qt deletes the dialog, for instance with its parent, so Present
// then builds a new one.
QPointer<SpikeAttrDialog>& Current() {
  static QPointer<SpikeAttrDialog> dialog;
  return dialog;
}

// Read-only fields carry object names so that Field can find them later.
QLineEdit* ReadOnlyField(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

void Present() {
  const SpikeAttrPanel& p = GetSpikeAttrPanel();
  QPointer<SpikeAttrDialog>& d = Current();
  if (!p.shown) {
    // Hidden, not deleted: the same dialog is reused for the next file.
    if (d) d->hide();
    return;
  }
  if (!d) {
    // Parented to the modal dialog when one is up, else the active window; with neither, the
    // dialog is top-level.
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                        : QApplication::activeWindow();
    d = new SpikeAttrDialog(parent);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  d->Refresh();
  // open() makes it modal without a nested event loop; a dialog already visible is only refilled.
  if (!d->isVisible()) d->open();
}

}  // namespace

SpikeAttrDialog::SpikeAttrDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("SpikeAttrPanel");
  setModal(true);
  // With the empty reject(), closing and Escape have no effect.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* form = new QFormLayout;
  headerLines_ = new QSpinBox;
  headerLines_->setObjectName("headerLines");
  headerLines_->setRange(0, 1000000);
  columns_ = new QSpinBox;
  columns_->setObjectName("columns");
  // At least one column, the same floor SetSpikeAttrPanelValues keeps.
  columns_->setRange(1, 1000);
  largest_ = ReadOnlyField("largest");
  smallest_ = ReadOnlyField("smallest");
  spikes_ = ReadOnlyField("spikes");
  fileNumber_ = ReadOnlyField("fileNumber");
  form->addRow("Header lines", headerLines_);
  form->addRow("Columns", columns_);
  form->addRow("Largest time (s)", largest_);
  form->addRow("Smallest time (s)", smallest_);
  form->addRow("Spikes", spikes_);
  form->addRow("File", fileNumber_);
  header_ = new QPlainTextEdit;
  header_->setObjectName("header");
  header_->setReadOnly(true);
  header_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* row = new QHBoxLayout;
  const char* labels[3] = {"Read Again", "Take This File", "Take All"};
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = new QPushButton(labels[i]);
    // So that no button becomes the default pressed by Enter.
    buttons_[i]->setAutoDefault(false);
    row->addWidget(buttons_[i]);
    // Each lambda holds its own index, which Press maps to a button.
    connect(buttons_[i], &QPushButton::clicked, this, [this, i] { Press(i); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(header_, 1);
  layout->addLayout(row);
  resize(520, 420);
}

void SpikeAttrDialog::Refresh() {
  const SpikeAttrPanel& p = GetSpikeAttrPanel();
  setWindowTitle(QString::fromStdString(p.title));
  headerLines_->setValue(p.headerLines);
  columns_->setValue(p.columns);
  // Fixed notation with six decimals: 1.5 shows as 1.500000.
  largest_->setText(QString::number(p.largest, 'f', 6));
  smallest_->setText(QString::number(p.smallest, 'f', 6));
  spikes_->setText(QString::number(p.spikeCount));
  fileNumber_->setText(QString::number(p.fileNumber));
  header_->setPlainText(QString::fromStdString(p.headerText));
}

void SpikeAttrDialog::Press(int button) {
  // The record gets the user's values before the callback reads them.
  SetSpikeAttrPanelValues(headerLines_->value(), columns_->value());
  static const SpikeAttrButton kButtons[3] = {SpikeAttrButton::ReadAgain, SpikeAttrButton::TakeThisFile,
                                              SpikeAttrButton::TakeAll};
  fileattrCB(kButtons[button]);
}

QString SpikeAttrDialog::HeaderText() const { return header_->toPlainText(); }

QString SpikeAttrDialog::Field(const char* name) const {
  // An unknown name gives an empty string.
  auto* e = findChild<QLineEdit*>(name);
  return e ? e->text() : QString();
}

// Null when no dialog was ever made or it has been deleted.
SpikeAttrDialog* CurrentSpikeAttrDialog() { return Current().data(); }

}  // namespace files_gui

void InstallSpikeAttrPanel() { SetSpikeAttrPanelPresenter(files_gui::Present); }
