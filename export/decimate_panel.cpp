// The decimation panel: the step as samples and as seconds, kept in step with
// each other, the channel, the use-range toggle and the buttons.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "display/display.h"
#include "export/decimate.h"
#include "export/export_panels.h"
#include "files/abf_file.h"
#include "settings/settings.h"

namespace export_gui {

DecimatePanel::DecimatePanel(QWidget* parent) : QDialog(parent) {
  setObjectName("decimatePanel");
  setWindowTitle("Decimate");
  samples_ = new QSpinBox;
  samples_->setObjectName("decimateSamples");
  // A value of 0 is allowed in the widget, but CheckDecimateChoice raises it to 1 before any
  // decimation.
  samples_->setRange(0, INT_MAX);
  interval_ = new QDoubleSpinBox;
  interval_->setObjectName("decimateInterval");
  interval_->setDecimals(6);
  interval_->setRange(0.0, 1.0e6);
  channel_ = new QSpinBox;
  channel_->setObjectName("decimateChannel");
  // The channel range is fixed here. CheckDecimateChoice refuses a channel that the loaded file
  // does not have.
  channel_->setRange(0, 35);
  useRange_ = new QCheckBox("Use X1 - X2");
  useRange_->setObjectName("decimateUseRange");
  range_ = new QLabel;
  range_->setObjectName("decimateRange");
  saveDir_ = new QLabel;
  saveDir_->setObjectName("decimateSaveDir");
  fileCount_ = new QLabel;
  fileCount_->setObjectName("decimateFileCount");
  decimate_ = new QPushButton("Decimate");
  decimate_->setObjectName("decimateButton");
  decimateAll_ = new QPushButton("Decimate All");
  decimateAll_->setObjectName("decimateAllButton");
  auto* choose = new QPushButton("Choose Files...");
  choose->setObjectName("decimateChooseButton");
  auto* close = new QPushButton("Close");
  close->setObjectName("decimateCloseButton");

  auto* form = new QFormLayout;
  form->addRow("Samples per interval", samples_);
  form->addRow("Interval (sec)", interval_);
  form->addRow("Channel", channel_);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(useRange_);
  rangeRow->addWidget(range_);
  form->addRow(rangeRow);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {decimate_, decimateAll_, choose, close}) {
    // With auto-default off, Enter in a spin box does not press Decimate or any other button of
    // the dialog.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(saveDir_);
  layout->addWidget(fileCount_);
  layout->addLayout(buttons);

  // Each field's handler sets the other field with that field's signals blocked, so the two never
  // update each other in a loop.
  connect(interval_, &QDoubleSpinBox::valueChanged, this, &DecimatePanel::IntervalChanged);
  connect(samples_, &QSpinBox::valueChanged, this, &DecimatePanel::SamplesChanged);
  connect(decimate_, &QPushButton::clicked, this, [this] { Decimate(0); });
  connect(decimateAll_, &QPushButton::clicked, this, [this] { Decimate(1); });
  // Close only hides the panel, so GetDecimatePanel can reuse it.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  connect(choose, &QPushButton::clicked, this, [this] {
    // The panel is refreshed only when files were chosen, and its "Decimate All" button and file
    // count then follow the new list.
    if (SelectAutoFiles() == 1) {
      // The same main-panel controls as after a load.
      EnableLoadedControls(GetMainPanel());
      InitDecimatePanel();
    }
  });
}

void DecimatePanel::InitDecimatePanel() {
  const float t = DecimateSecondsPerSample();
  const double interval = static_cast<double>(GetIniDecimateInt());
  // Without these blockers, setting the fields would run the coupling handlers and overwrite the
  // stored interval with one recomputed from samples.
  QSignalBlocker b1(samples_), b2(interval_);
  range_->setText(QString::asprintf("(%.2f - %.2f)", GetX1(), GetX2()));
  saveDir_->setText(QString::fromStdString(GetIniSavePath()));
  channel_->setValue(GetIniDecimateChan());
  interval_->setValue(interval);
  // With no time per sample, the field shows 1 rather than a value derived from nothing.
  samples_->setValue(t > 0.0f ? SamplesForInterval(interval) : 1);
  const bool loaded = DataLoaded() == 1;
  decimate_->setEnabled(loaded);
  decimateAll_->setEnabled(loaded && GetNumAutoFiles() > 0);
  fileCount_->setText(loaded && GetNumAutoFiles() > 0
                          ? QString::asprintf("%d files selected", GetNumAutoFiles())
                          : QString());
}

void DecimatePanel::IntervalChanged(double interval) {
  // Without loaded data there is no time per sample to convert with, so the fields are left
  // independent.
  if (DataLoaded() != 1) return;
  // Without this blocker, SamplesChanged would replace the typed interval with its rounded value.
  // For example, t = 0.001 s and 0.0025 s give 3 samples, and the interval would then jump to
  // 0.003 s.
  QSignalBlocker block(samples_);
  samples_->setValue(SamplesForInterval(interval));
}

void DecimatePanel::SamplesChanged(int samples) {
  if (DataLoaded() != 1) return;
  QSignalBlocker block(interval_);
  // The interval shown is exactly samples times the float seconds per sample.
  interval_->setValue(IntervalForSamples(samples));
}

int DecimatePanel::Decimate(int allFiles) {
  DecimateChoice choice;
  choice.samplesPerInterval = samples_->value();
  choice.interval = interval_->value();
  choice.channel = channel_->value();
  choice.useRange = useRange_->isChecked() ? 1 : 0;
  // A copy of the asked values, used to find which fields the check changed.
  const DecimateChoice asked = choice;
  int result = doDecimate(choice, allFiles, opener_.open);
  // A refused field shows the value the check gave it.
  if (choice.channel != asked.channel) channel_->setValue(choice.channel);
  // The check resets the interval to 1.0 only when the step is longer than the recording. When
  // data is loaded, the samples field then follows through IntervalChanged.
  if (choice.interval != asked.interval) {
    QSignalBlocker block(samples_);
    interval_->setValue(choice.interval);
  }
  // After a successful batch, the opener may show the last recording opened, if it provides a way
  // to do so.
  if (allFiles && result == 1 && opener_.showLast) opener_.showLast();
  return result;
}

DecimatePanel* GetDecimatePanel(QWidget* parent) {
  // QPointer becomes null if the panel is deleted, so a new one is built on the next call. A
  // reused panel keeps the parent from its first call.
  static QPointer<DecimatePanel> panel;
  if (!panel) panel = new DecimatePanel(parent);
  return panel;
}

}  // namespace export_gui

void ShowDecimate(QWidget* parent, RecordingOpener opener) {
  export_gui::DecimatePanel* panel = export_gui::GetDecimatePanel(parent);
  panel->SetOpener(std::move(opener));
  // The fields are refreshed from the settings and the loaded recording each time, before the
  // modal exec.
  panel->InitDecimatePanel();
  panel->exec();
}
