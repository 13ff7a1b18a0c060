/*
 * Builds the extraction dialog and keeps a single instance of it, created by the first ShowExtDlg
 * and filled again on every call. Fill copies a FillExtDlg snapshot of the active graph's channel
 * into the controls. While it runs, filling_ holds back the detection preview, and one preview is
 * drawn at the end. After that, edits to the region order numbers, MinISI, IdealSpikeWidth, Ahead,
 * Behind and the two special boxes redraw the preview marks for channel_. OK hands Values() to
 * ExtDlgConfirm, and any hide, whether from OK or Cancel, clears the preview settings.
 */
#include "extract/extraction_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

#include "analysis/param_limits.h"
#include "channels/channels.h"
#include "display/detection_preview.h"
#include "display/dialog_keys_qt.h"
#include "extract/extraction.h"
#include "extract/extraction_fill.h"

namespace {

using gui::KeyedDialog;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Style sheet that fills a region's marker label with colour c, split into its red, green and blue
// parts, inside a gray border.
QString Swatch(graph::Rgb c) {
  return QString("background-color: rgb(%1,%2,%3); border: 1px solid gray;")
      .arg(graph::RedOf(c))
      .arg(graph::GreenOf(c))
      .arg(graph::BlueOf(c));
}

class ExtractionDialog : public KeyedDialog {
 public:
  explicit ExtractionDialog(QWidget* parent) : KeyedDialog(parent) {
    setObjectName("extDlg");
    auto* box = new QVBoxLayout(this);

    auto* thresholds = new QGroupBox("Thresholds", this);
    auto* tg = new QGridLayout(thresholds);
    // Fill replaces each "(not set)" with the cursor's position, but only for thresholds that have
    // a cursor.
    for (int i = 0; i < 3; ++i) {
      tg->addWidget(new QLabel(QString("Threshold %1").arg(i + 1), thresholds), i, 0);
      threshText_[i] = new QLabel("(not set)", thresholds);
      threshText_[i]->setObjectName(QString("thresh%1").arg(i + 1));
      tg->addWidget(threshText_[i], i, 1);
    }
    box->addWidget(thresholds);

    static const char* const kRegionText[4] = {
        "Region 1: above threshold 1", "Region 2: between thresholds 1 and 2",
        "Region 3: between thresholds 2 and 3", "Region 4: below the last threshold"};
    auto* regions = new QGroupBox("Regions to extract (order of the spike channels, 0 = none)", this);
    auto* rg = new QGridLayout(regions);
    for (int r = 0; r < 4; ++r) {
      marker_[r] = new QLabel(regions);
      marker_[r]->setObjectName(QString("marker%1").arg(r + 1));
      marker_[r]->setFixedSize(14, 14);
      regionLabel_[r] = new QLabel(kRegionText[r], regions);
      region_[r] = new QSpinBox(regions);
      region_[r]->setObjectName(QString("region%1").arg(r + 1));
      // 0 leaves the region out; k makes it the k-th spike child, so four regions need at most
      // order number 4.
      region_[r]->setRange(0, 4);
      rg->addWidget(marker_[r], r, 0);
      rg->addWidget(regionLabel_[r], r, 1);
      rg->addWidget(region_[r], r, 2);
    }
    box->addWidget(regions);

    auto* params = new QGroupBox("Parameters", this);
    auto* pg = new QGridLayout(params);
    static const char* const kNames[6] = {"maxISI", "minBD", "minSpikes", "minISI",
                                          "idealSpikeWidth", "maxSpikes"};
    static const char* const kLabels[6] = {"MaxISI (ms)", "MinBD (ms)", "MinSpikes",
                                           "MinISI (ms)", "IdealSpikeWidth (ms)", "MaxSpikes"};
    for (int i = 0; i < 6; ++i) {
      // kNames, kLabels and kAnalysisParamLimits share one index, which is the analysis parameter
      // number 0 to 5.
      param_[i] = Spin(kNames[i], static_cast<int>(kAnalysisParamLimits[static_cast<size_t>(i)].lowest),
                       static_cast<int>(kAnalysisParamLimits[static_cast<size_t>(i)].highest), params);
      // Two columns of three: parameter i goes to row i % 3, with its label at column (i / 3) * 2
      // and its box just right of it. For example, i = 4 gives row 1, label at column 2 and box at
      // column 3.
      pg->addWidget(new QLabel(kLabels[i], params), i % 3, (i / 3) * 2);
      pg->addWidget(param_[i], i % 3, (i / 3) * 2 + 1);
    }
    // Fields that filling leaves as they were.
    minSpikes1_ = Spin("minSpikes1", 0, 60000, params);
    minSpikes2_ = Spin("minSpikes2", 0, 60000, params);
    percentageOff_ = Spin("percentageOff", 0, 100, params);
    // These fields sit in rows 3 and 4, below the six parameters.
    pg->addWidget(new QLabel("MinSpikes region 2", params), 3, 0);
    pg->addWidget(minSpikes1_, 3, 1);
    pg->addWidget(new QLabel("MinSpikes region 3", params), 3, 2);
    pg->addWidget(minSpikes2_, 3, 3);
    pg->addWidget(new QLabel("PercentageOff (%)", params), 4, 0);
    pg->addWidget(percentageOff_, 4, 1);
    box->addWidget(params);

    auto* special = new QGroupBox("Special", this);
    auto* sg = new QGridLayout(special);
    special1_ = new QCheckBox("IC", special);
    special1_->setObjectName("special1");
    special2_ = new QCheckBox("VD", special);
    special2_->setObjectName("special2");
    ahead_ = Spin("ahead", 0, 60000, special);
    behind_ = Spin("behind", 0, 60000, special);
    sg->addWidget(special1_, 0, 0);
    sg->addWidget(special2_, 0, 1);
    sg->addWidget(new QLabel("Ahead", special), 1, 0);
    sg->addWidget(ahead_, 1, 1);
    sg->addWidget(new QLabel("Behind", special), 1, 2);
    sg->addWidget(behind_, 1, 3);
    box->addWidget(special);

    adjust_ = new QCheckBox("Adjust bursts after extracting", this);
    adjust_->setObjectName("adjustBursts");
    box->addWidget(adjust_);

    auto* row = new QHBoxLayout;
    auto* ok = MakeButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = MakeButton("Cancel", this);
    cancel->setObjectName("cancel");
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    box->addLayout(row);

    // lpgCallback: a committed second special field.
    connect(special2_, &QCheckBox::clicked, this, [this] {
      // The rule reads the label this box has now, which Fill sets by nerve name. clicked fires
      // only for a user click, not for setChecked during Fill.
      const bool on = LpgEnablesAheadBehind(special2_->text().toStdString(), special2_->isChecked() ? 1 : 0);
      ahead_->setEnabled(on);
      behind_->setEnabled(on);
    });
    // Every value that changes what extraction finds shows on the trace.
    for (QSpinBox* box : {region_[0], region_[1], region_[2], region_[3], param_[3], param_[4],
                          ahead_, behind_})
      connect(box, &QSpinBox::valueChanged, this, [this] { Preview(); });
    // toggled also fires for setChecked in Fill; filling_ makes Preview return early then.
    for (QCheckBox* box : {special1_, special2_})
      connect(box, &QCheckBox::toggled, this, [this] { Preview(); });
    // When ExtDlgConfirm refuses, it never calls the hide callback, so the dialog stays open for
    // the user to correct. Its return value is not used here.
    connect(ok, &QPushButton::clicked, this, [this] { ExtDlgConfirm(Values(), [this] { hide(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { hide(); });
  }

  void Fill() {
    const ExtDlgFill f = FillExtDlg();
    // A spike channel's values live on its parent raw channel, so the preview uses the parent,
    // just as ReadExtDlg stores into the parent.
    channel_ = GetParent(f.channel) != -1 ? GetParent(f.channel) : f.channel;
    // Every setValue and setChecked below would otherwise preview a half-filled mix of old and new
    // values.
    filling_ = true;
    setWindowTitle(Q(f.title));
    for (int i = 0; i < 3; ++i) {
      threshText_[i]->setText(Q(f.thresholdText[static_cast<size_t>(i)]));
      threshText_[i]->setEnabled(f.thresholdEnabled[static_cast<size_t>(i)]);
    }
    for (int r = 0; r < 4; ++r) {
      const auto k = static_cast<size_t>(r);
      region_[r]->setValue(f.regionOrder[k]);
      // A region whose threshold has no cursor is greyed out together with its label and marker.
      region_[r]->setEnabled(f.regionEnabled[k]);
      regionLabel_[r]->setEnabled(f.regionEnabled[k]);
      marker_[r]->setEnabled(f.regionEnabled[k]);
      marker_[r]->setStyleSheet(Swatch(f.regionMarker[k]));
    }
    for (int i = 0; i < 6; ++i) param_[i]->setValue(f.params[static_cast<size_t>(i)]);
    // Analysis parameters 6 and 7 are on/off values: any nonzero value checks the box.
    special1_->setChecked(f.params[6] != 0);
    special2_->setChecked(f.params[7] != 0);
    ahead_->setValue(f.params[8]);
    behind_->setValue(f.params[9]);
    // An empty label leaves the text from an earlier fill, so another nerve's channel keeps
    // whatever label was last set.
    if (!f.specialLabel[0].empty()) special1_->setText(Q(f.specialLabel[0]));
    if (!f.specialLabel[1].empty()) special2_->setText(Q(f.specialLabel[1]));
    special1_->setEnabled(f.specialEnabled[0]);
    special2_->setEnabled(f.specialEnabled[1]);
    // A pyn channel leaves Ahead and Behind as they were.
    if (f.specialEnabled[0] == f.specialEnabled[2]) {
      ahead_->setEnabled(f.specialEnabled[2]);
      behind_->setEnabled(f.specialEnabled[3]);
    }
    param_[0]->setFocus();
    filling_ = false;
    // This is the one preview drawn from the freshly filled values.
    Preview();
  }

 protected:
  // Called for every hide, including the one that ExtDlgConfirm requests through its callback.
  void hideEvent(QHideEvent* event) override {
    // Confirmed or cancelled: the stored settings are what the marks show again.
    ClearDetectionPreviewSettings();
    KeyedDialog::hideEvent(event);
  }

 private:
  QSpinBox* Spin(const char* name, int lo, int hi, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    return s;
  }

  // The marks follow the values as they are now, before they are stored.
  void Preview() {
    // Nothing is previewed while Fill runs or before the first Fill has set a channel.
    if (filling_ || channel_ < 0) return;
    const ExtDlgValues v = Values();
    int count = 0;
    // Only the first count entries of the result are regions in use, taken in order-number order.
    const std::array<int, 4> ordered = OrderedRegions(v.regionOrder, count);
    const std::vector<int> regions(ordered.begin(), ordered.begin() + count);
    // The ten values go in analysis-parameter order 0 to 9, the same order ReadExtDlg stores.
    SetDetectionPreviewSettings(channel_, regions,
                                {v.maxISI, v.minBD, v.minSpikes, v.minISI, v.idealSpikeWidth,
                                 v.maxSpikes, v.special[0], v.special[1], v.special[2],
                                 v.special[3]});
  }

  // Reads the controls as they are now; the checkboxes become 0 or 1.
  ExtDlgValues Values() const {
    ExtDlgValues v;
    for (int r = 0; r < 4; ++r) v.regionOrder[static_cast<size_t>(r)] = region_[r]->value();
    v.maxISI = param_[0]->value();
    v.minBD = param_[1]->value();
    v.minSpikes = param_[2]->value();
    v.minISI = param_[3]->value();
    v.idealSpikeWidth = param_[4]->value();
    v.maxSpikes = param_[5]->value();
    v.special = {special1_->isChecked() ? 1 : 0, special2_->isChecked() ? 1 : 0, ahead_->value(),
                 behind_->value()};
    v.minSpikes1 = minSpikes1_->value();
    v.minSpikes2 = minSpikes2_->value();
    v.percentageOff = percentageOff_->value();
    v.adjustBursts = adjust_->isChecked();
    return v;
  }

  QLabel* threshText_[3] = {};
  QLabel* marker_[4] = {};
  QLabel* regionLabel_[4] = {};
  QSpinBox* region_[4] = {};
  QSpinBox* param_[6] = {};
  QSpinBox* minSpikes1_ = nullptr;
  QSpinBox* minSpikes2_ = nullptr;
  QSpinBox* percentageOff_ = nullptr;
  QCheckBox* special1_ = nullptr;
  QCheckBox* special2_ = nullptr;
  QSpinBox* ahead_ = nullptr;
  QSpinBox* behind_ = nullptr;
  QCheckBox* adjust_ = nullptr;
  // The raw channel being previewed; -1 until Fill has run.
  int channel_ = -1;
  bool filling_ = false;
};

// The QPointer becomes null once the widget is deleted, so ShowExtDlg then builds a new one.
QPointer<ExtractionDialog>& Dlg() {
  static QPointer<ExtractionDialog> d;
  return d;
}

}  // namespace

void ShowExtDlg(QWidget* parent) {
  // parent is used only when the dialog is created; later calls keep the first parent.
  if (!Dlg()) Dlg() = new ExtractionDialog(parent ? parent : gui::MainPanelWidget());
  Dlg()->Fill();
  Dlg()->ShowModal();
}

// Null before the first ShowExtDlg.
QDialog* GetExtDlg() { return Dlg().data(); }
