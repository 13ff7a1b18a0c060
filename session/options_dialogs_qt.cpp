/*
 * Builds the Qt panels for the analysis-options, extraction-options, about and graph-options
 * dialogs; each panel copies values between its controls and the logic functions, which do the
 * storing. The first three are built once, kept behind static guarded pointers, refilled on each
 * show and only hidden when closed. The graph-options panel is built anew on each call and deleted
 * when it closes. Each Show function fills the panel before ShowModal, so the Open call that
 * records the mode comes before any OK. The preview frame draws the shared preview graph model and
 * labels its axes.
 */
#include "session/options_dialogs_qt.h"

#include <algorithm>

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "display/dialog_keys_qt.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "session/options_dialogs.h"

namespace {

using gui::KeyedDialog;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Falls back to the main panel, so each dialog has a parent even when called with null.
QWidget* ParentOr(QWidget* parent) { return parent ? parent : gui::MainPanelWidget(); }

// The buttons are named "ok" and "cancel" so they can be looked up by object name.
QHBoxLayout* OkCancelRow(QDialog* d, QPushButton*& ok, QPushButton*& cancel) {
  ok = KeyedDialog::MakeButton("OK", d);
  ok->setObjectName("ok");
  cancel = KeyedDialog::MakeButton("Cancel", d);
  cancel->setObjectName("cancel");
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// Wide enough for the title bar to show the whole title (window managers cut
// it to the dialog's width), with room for the frame's buttons.
void FitTitle(QWidget* dialog) {
  const int title = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
  // The width never shrinks below an earlier minimum. For example, a title 300 pixels wide asks
  // for at least 440.
  dialog->setMinimumWidth(std::max(dialog->minimumWidth(), title + 140));
}

// ---- analysis options -------------------------------------------------------------

class AnylOptDialog : public KeyedDialog {
 public:
  explicit AnylOptDialog(QWidget* parent) : KeyedDialog(parent) {
    setObjectName("anylOptDlg");
    setProperty("helpPage", "dialogs.html#anyl");
    auto* form = new QFormLayout;
    doubleThresh_ = Field("doubleThresh", kDoubleThreshLimits);
    missingThresh_ = Field("missingThresh", kMissingThreshLimits);
    form->addRow("DoubleThresh", doubleThresh_);
    form->addRow("MissingThresh", missingThresh_);
    QPushButton *ok = nullptr, *cancel = nullptr;
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(OkCancelRow(this, ok, cancel));
    // Clamping and storing are left to AnylOptDlgOk, which also hides the dialog through the
    // callback.
    connect(ok, &QPushButton::clicked, this, [this] {
      AnylOptDlgOk(doubleThresh_->value(), missingThresh_->value(), [this] { hide(); });
    });
    connect(cancel, &QPushButton::clicked, this, [this] { hide(); });
  }
  // Called before every show, so the title and values follow the current mode and channel rather
  // than those of the last opening.
  void Fill(int mode, int which) {
    const AnylOptFill f = AnylOptDlgOpen(mode, which);
    setWindowTitle(Q(f.title));
    FitTitle(this);
    doubleThresh_->setValue(f.doubleThresh);
    missingThresh_->setValue(f.missingThresh);
    doubleThresh_->setFocus();
  }

 private:
  // Three decimals and the shared limits, so the spin box already keeps values within what
  // AnylOptDlgOk clamps to.
  QDoubleSpinBox* Field(const char* name, FieldLimits l) {
    auto* f = new QDoubleSpinBox(this);
    f->setObjectName(name);
    f->setDecimals(3);
    f->setRange(l.lowest, l.highest);
    f->setSingleStep(0.1);
    return f;
  }
  QDoubleSpinBox* doubleThresh_ = nullptr;
  QDoubleSpinBox* missingThresh_ = nullptr;
};

// A guarded pointer: it turns null if Qt deletes the dialog, and the next show then builds a new
// one.
QPointer<AnylOptDialog>& AnylDlg() {
  static QPointer<AnylOptDialog> d;
  return d;
}

// ---- extraction options -----------------------------------------------------------

class ExtOptDialog : public KeyedDialog {
 public:
  explicit ExtOptDialog(QWidget* parent) : KeyedDialog(parent) {
    setObjectName("extOptDlg");
    setProperty("helpPage", "dialogs.html#extopts");
    static const char* const kNames[6] = {"maxISI", "minBD", "minSpikes", "minISI",
                                          "idealSpikeWidth", "maxSpikes"};
    static const char* const kLabels[6] = {"MaxISI (ms)", "MinBD (ms)", "MinSpikes",
                                           "MinISI (ms)", "IdealSpikeWidth (ms)", "MaxSpikes"};
    auto* form = new QFormLayout;
    // Field i is analysis parameter i, the same order that ExtOptDlgOpen fills and ExtOptDlgOk
    // stores.
    for (size_t i = 0; i < 6; ++i) {
      auto* f = new QSpinBox(this);
      f->setObjectName(kNames[i]);
      f->setRange(static_cast<int>(kAnalysisParamLimits[i].lowest),
                  static_cast<int>(kAnalysisParamLimits[i].highest));
      fields_[i] = f;
      form->addRow(kLabels[i], f);
    }
    QPushButton *ok = nullptr, *cancel = nullptr;
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(OkCancelRow(this, ok, cancel));
    connect(ok, &QPushButton::clicked, this, [this] {
      std::array<int, 6> p{};
      for (size_t i = 0; i < 6; ++i) p[i] = fields_[i]->value();
      ExtOptDlgOk(p, [this] { hide(); });
    });
    connect(cancel, &QPushButton::clicked, this, [this] { hide(); });
  }
  void Fill(int mode, int which) {
    const ExtOptFill f = ExtOptDlgOpen(mode, which);
    setWindowTitle(Q(f.title));
    FitTitle(this);
    for (size_t i = 0; i < 6; ++i) fields_[i]->setValue(f.params[i]);
    fields_[0]->setFocus();
  }

 private:
  std::array<QSpinBox*, 6> fields_{};
};

QPointer<ExtOptDialog>& ExtDlg() {
  static QPointer<ExtOptDialog> d;
  return d;
}

// ---- about ------------------------------------------------------------------------

class AboutDialog : public KeyedDialog {
 public:
  explicit AboutDialog(QWidget* parent) : KeyedDialog(parent) {
    setObjectName("aboutDlg");
    setWindowTitle("About");
    auto* text = new QLabel(Q(AboutText()), this);
    text->setObjectName("text");
    ok_ = MakeButton("OK", this);
    ok_->setObjectName("ok");
    // The filter lets a key press on the button reach eventFilter before the button handles it.
    ok_->installEventFilter(this);
    auto* box = new QVBoxLayout(this);
    box->addWidget(text);
    box->addWidget(ok_, 0, Qt::AlignHCenter);
    connect(ok_, &QPushButton::clicked, this, [this] { hide(); });
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Any key on the button closes the dialog.
    if (o == ok_ && e->type() == QEvent::KeyPress) {
      hide();
      // Returning true consumes the key, so it does not also reach the button.
      return true;
    }
    return KeyedDialog::eventFilter(o, e);
  }

 private:
  QPushButton* ok_ = nullptr;
};

QPointer<AboutDialog>& AboutDlg() {
  static QPointer<AboutDialog> d;
  return d;
}

// ---- graph options ----------------------------------------------------------------

// The preview graph with its axes labelled in seconds and millivolts.
class PreviewFrame : public QWidget {
 public:
  // The graph sits at kLeft, kTop to leave room for the y labels on the left and the x labels
  // below, and the frame is fixed at 470 by 196.
  PreviewFrame(QWidget* parent, double xFactor, double yFactor)
      : QWidget(parent), xFactor_(xFactor), yFactor_(yFactor) {
    graph_ = new gui::GraphWidget(this);
    graph_->setObjectName("preview");
    graph_->SetModel(&GetPreviewGraphModel());
    graph_->setGeometry(kLeft, kTop, 400, 160);
    setFixedSize(kLeft + 400 + 12, kTop + 160 + 22);
    // Each change of the model repaints the frame, so the tick labels follow the axes.
    connect(graph_, &gui::GraphWidget::modelChanged, this, [this](int) { update(); });
  }
  // The preview model is shared and not owned here, so the widget is detached from it before the
  // frame goes.
  ~PreviewFrame() override { graph_->SetModel(nullptr); }
  gui::GraphWidget* Graph() const { return graph_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const graph::GraphModel& m = GetPreviewGraphModel();
    QFont f = font();
    f.setPointSizeF(7.5);
    p.setFont(f);
    p.setPen(isEnabled() ? Qt::black : Qt::gray);
    const QRect g = graph_->geometry();
    const auto& x = m.XAxis();
    const auto& y = m.YAxis();
    if (x.max > x.min) {
      // Ticks are chosen in seconds (samples times xFactor) and mapped back to samples to be
      // placed. For example, with xFactor 0.0001, samples 0 to 20000 span 0 to 2 s.
      for (double s : graph::TickPositions(x.min * xFactor_, x.max * xFactor_, 5)) {
        const int px = g.left() + static_cast<int>(graph::PixelOfX(s / xFactor_, x.min, x.max, g.width()));
        p.drawLine(px, g.bottom() + 1, px, g.bottom() + 4);
        p.drawText(px - 30, g.bottom() + 5, 60, 14, Qt::AlignHCenter, QString::number(s, 'g', 5) + " s");
      }
    }
    // A spike raster has no millivolts to read.
    if (y.max > y.min && yFactor_ > 0) {
      // Each tick value in millivolts is divided by yFactor to give the sample value that PixelOfY
      // places.
      for (double v : graph::TickPositions(y.min * yFactor_, y.max * yFactor_, 5)) {
        const int py = g.top() + static_cast<int>(graph::PixelOfY(v / yFactor_, y.min, y.max, g.height()));
        p.drawLine(g.left() - 4, py, g.left() - 1, py);
        p.drawText(0, py - 7, kLeft - 6, 14, Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v, 'g', 4));
      }
      // The unit is written once, in the top-left margin, instead of on each tick.
      p.drawText(0, 0, kLeft - 6, kTop, Qt::AlignRight | Qt::AlignVCenter, "mV");
    }
  }

 private:
  static constexpr int kLeft = 58;
  static constexpr int kTop = 14;
  gui::GraphWidget* graph_ = nullptr;
  double xFactor_;
  double yFactor_;
};

class GraphOptDialog : public KeyedDialog {
 public:
  GraphOptDialog(QWidget* parent, int graphIndex) : KeyedDialog(parent) {
    setObjectName("graphOptDlg");
    // The panel is deleted explicitly through Discard, not by Qt on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle("Graph Options");
    setProperty("helpPage", "dialogs.html#graph");
    const GraphOptFill f = GraphOptOpen(graphIndex);

    channel_ = new QSpinBox(this);
    channel_->setObjectName("channel");
    // The channel is shown but disabled, so OK and the name edit act on the channel the dialog
    // opened with.
    channel_->setRange(0, 35);
    channel_->setValue(f.channel);
    channel_->setEnabled(false);
    name_ = new QLineEdit(Q(f.name), this);
    name_->setObjectName("name");
    name_->setMaxLength(9);
    file_ = new QLineEdit(Q(f.file), this);
    file_->setObjectName("file");
    file_->setReadOnly(true);
    gain_ = new QDoubleSpinBox(this);
    gain_->setObjectName("gain");
    gain_->setDecimals(2);
    gain_->setRange(-10.0, 20.0);
    gain_->setSingleStep(0.1);
    // Without keyboard tracking, the preview is redrawn when typing is committed, not on every
    // keystroke.
    gain_->setKeyboardTracking(false);
    gain_->setValue(f.gain);
    offset_ = new QDoubleSpinBox(this);
    offset_->setObjectName("offset");
    offset_->setDecimals(3);
    offset_->setRange(-1.0e6, 1.0e6);
    offset_->setKeyboardTracking(false);
    offset_->setValue(f.offsetMv);
    // A yFactor of 0 tells the frame to leave out the millivolt ticks for a spike channel.
    preview_ = new PreviewFrame(this, f.xFactor, f.spikeChannel ? 0.0 : f.yFactor);

    auto* form = new QFormLayout;
    form->addRow("Channel", channel_);
    form->addRow("Name", name_);
    form->addRow("File", file_);
    form->addRow("Gain", gain_);
    form->addRow("Offset (mV)", offset_);
    QPushButton *ok = nullptr, *cancel = nullptr;
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(preview_);
    box->addLayout(OkCancelRow(this, ok, cancel));

    // A spike channel's gain and offset cannot be edited and its preview is greyed out;
    // GraphOptExit ignores them as well.
    if (f.spikeChannel) {
      preview_->setEnabled(false);
      gain_->setEnabled(false);
      offset_->setEnabled(false);
    }
    auto replot = [this] {
      GraphOptGain(gain_->value(), offset_->value());
      PlotGraphOpt();
    };
    // Each committed gain or offset rescales and redraws the preview without changing the channel
    // before OK.
    connect(gain_, &QDoubleSpinBox::valueChanged, this, replot);
    connect(offset_, &QDoubleSpinBox::valueChanged, this, replot);
    connect(name_, &QLineEdit::editingFinished, this, [this] {
      // editingFinished also fires on focus loss without a change. The modified flag limits
      // renaming to real edits, and it is reset so that one edit renames once.
      if (!name_->isModified()) return;
      name_->setModified(false);
      GraphOptName(channel_->value(), name_->text().toStdString());
    });
    connect(ok, &QPushButton::clicked, this, [this] {
      GraphOptExit(channel_->value(), name_->text().toStdString(), gain_->value(), offset_->value());
      // OK stores and then closes the panel. Cancel and the onCancel hook close it without
      // storing, though a name already committed stays.
      Discard();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { Discard(); });
    onCancel = [this] { Discard(); };
    name_->setFocus();
  }

 private:
  void Discard() {
    hide();
    // deleteLater rather than delete, since Discard runs inside the panel's own slots.
    deleteLater();
  }
  QSpinBox* channel_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* file_ = nullptr;
  QDoubleSpinBox* gain_ = nullptr;
  QDoubleSpinBox* offset_ = nullptr;
  PreviewFrame* preview_ = nullptr;
};

QPointer<GraphOptDialog>& GraphDlg() {
  static QPointer<GraphOptDialog> d;
  return d;
}

}  // namespace

void ShowAnylOptDlg(int mode, int which, QWidget* parent) {
  // Built on first use or after Qt deleted it; later shows reuse the same panel.
  if (!AnylDlg()) AnylDlg() = new AnylOptDialog(ParentOr(parent));
  AnylDlg()->Fill(mode, which);
  AnylDlg()->ShowModal();
}

void ShowExtOptDlg(int mode, int which, QWidget* parent) {
  if (!ExtDlg()) ExtDlg() = new ExtOptDialog(ParentOr(parent));
  ExtDlg()->Fill(mode, which);
  ExtDlg()->ShowModal();
}

void ShowAboutDlg(QWidget* parent) {
  if (!AboutDlg()) AboutDlg() = new AboutDialog(ParentOr(parent));
  AboutDlg()->ShowModal();
  AboutDlg()->findChild<QPushButton*>("ok")->setFocus();
}

void doGraphOpt(int graphIndex, QWidget* parent) {
  // A graph that shows no channel has nothing to set.
  if (GetGraphChan(graphIndex) < 0) return;
  // A fresh panel each time.
  if (GraphDlg()) delete GraphDlg().data();
  GraphDlg() = new GraphOptDialog(ParentOr(parent), graphIndex);
  GraphDlg()->ShowModal();
}

// Null when the dialog has not been built yet or was deleted.
QDialog* GetAnylOptDlg() { return AnylDlg().data(); }
QDialog* GetExtOptDlg() { return ExtDlg().data(); }
QDialog* GetAboutDlg() { return AboutDlg().data(); }
QDialog* GetGraphOptDlg() { return GraphDlg().data(); }
