/*
 * Builds the filter dialog, which lists every spike channel in both a filter list and a target
 * list. Filter runs FilterBursts on the chosen pair with the start and end percentages, shows how
 * many spikes were removed and redraws the target's graph, or every graph when FilterBursts
 * reports a redo. Adjust runs AdjustBursts. Close and closing the window both discard the dialog,
 * so each ShowFilterDlg builds and fills a new one.
 */
#include "extract/filter_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>
#include <string>

#include "analysis/analysis.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/dialog_keys_qt.h"
#include "display/display.h"
#include "extract/extraction.h"

namespace {

using gui::KeyedDialog;

class FilterDialog : public KeyedDialog {
 public:
  explicit FilterDialog(QWidget* parent) : KeyedDialog(parent) {
    setObjectName("filterDlg");
    setWindowTitle("Filter Channels");
    filter_ = List("filterChannel");
    target_ = List("targetChannel");
    start_ = Spin("startPercent");
    end_ = Spin("endPercent");
    result_ = new QLabel(this);
    result_->setObjectName("result");
    result_->setFrameShape(QFrame::Panel);
    result_->setFrameShadow(QFrame::Sunken);
    result_->setMinimumWidth(60);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel("Filter channel", this), 0, 0);
    g->addWidget(new QLabel("Target channel", this), 0, 1);
    g->addWidget(filter_, 1, 0);
    g->addWidget(target_, 1, 1);
    g->addWidget(new QLabel("Start (% into each burst)", this), 2, 0);
    g->addWidget(start_, 2, 1);
    g->addWidget(new QLabel("End (% of the span after each burst)", this), 3, 0);
    g->addWidget(end_, 3, 1);
    g->addWidget(new QLabel("Spikes removed", this), 4, 0);
    g->addWidget(result_, 4, 1);

    auto* close = MakeButton("Close", this);
    close->setObjectName("close");
    auto* adjust = MakeButton("Adjust", this);
    adjust->setObjectName("adjust");
    auto* run = MakeButton("Filter", this);
    run->setObjectName("filter");
    auto* row = new QHBoxLayout;
    row->addWidget(adjust);
    row->addStretch();
    row->addWidget(run);
    row->addWidget(close);
    auto* box = new QVBoxLayout(this);
    box->addLayout(g);
    box->addLayout(row);

    connect(close, &QPushButton::clicked, this, [this] { Discard(); });
    connect(adjust, &QPushButton::clicked, this, [] { AdjustBursts(); });
    connect(run, &QPushButton::clicked, this, [this] { Filter(); });
    // Closing the window discards it too, so a later opening never lists a
    // channel twice.
    onCancel = [this] { Discard(); };
  }

  void Fill() {
    // Each list item carries its channel number in UserRole, so a choice maps back to the channel
    // even when two names match.
    for (int i = 0; i < GetNumSpkChannels(); ++i) {
      const int ch = GetSpkChannel(i);
      for (QListWidget* l : {filter_, target_}) {
        auto* item = new QListWidgetItem(QString::fromStdString(ListName(ch)), l);
        item->setData(Qt::UserRole, ch);
      }
    }
    // The first two channels start chosen; ShowFilterDlg guarantees there are at least two.
    filter_->setCurrentRow(0);
    target_->setCurrentRow(1);
  }

 private:
  QListWidget* List(const char* name) {
    auto* l = new QListWidget(this);
    l->setObjectName(name);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setMinimumHeight(120);
    return l;
  }
  QSpinBox* Spin(const char* name) {
    auto* s = new QSpinBox(this);
    s->setObjectName(name);
    s->setRange(0, 100);
    s->setSuffix(" %");
    return s;
  }
  // A channel's name; an unnamed one, as a new set-up leaves them, is told
  // apart by its parent and region.
  static std::string ListName(int ch) {
    // A named channel, or one without a parent, is shown by its own name. Otherwise its region
    // comes from the parent's child list, and stays -1, with no region text, if it is not found
    // there. For example, an unnamed region 3 child of unnamed channel 2 reads "(unnamed) Ch2
    // region 3".
    const std::string name = GetChanName(ch);
    const int parent = GetParent(ch);
    if (!name.empty() || parent < 0) return name;
    int region = -1;
    for (int k = 0; k < GetNumChildren(parent); ++k)
      if (GetChild(parent, k) == ch) region = GetRegion(parent, k);
    std::string parentName = GetChanName(parent);
    if (parentName.empty()) parentName = "Ch" + std::to_string(parent);
    return region > 0 ? "(unnamed) " + parentName + " region " + std::to_string(region)
                      : "(unnamed) " + parentName;
  }
  // -1 when the list has no current item.
  static int Chosen(const QListWidget* l) {
    const QListWidgetItem* item = l->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
  }

  void Filter() {
    const int f = Chosen(filter_);
    const int t = Chosen(target_);
    // This also refuses the case where neither list has a current item, since both are -1.
    if (f == t) {
      MessagePopup("Oops!", "You can't have a channel filter itself!");
      return;
    }
    bool redone = false;
    // FilterBursts sets redone when every graph needs drawing, not only the target's.
    const int removed = FilterBursts(f, t, start_->value(), end_->value(), &redone);
    if (redone) DrawAllGraphs();
    result_->setText(QString::asprintf("%d", removed));
    // The target's graph is forced to redraw so the removed spikes disappear from it.
    const int index = GetDisplayIndexFromChan(t);
    ForceRedraw(index);
    DrawOneGraph(index, 0);
  }

  // deleteLater defers the deletion to the event loop; once the widget is gone, the QPointer in
  // Dlg reads null.
  void Discard() {
    hide();
    deleteLater();
  }

  QListWidget* filter_ = nullptr;
  QListWidget* target_ = nullptr;
  QSpinBox* start_ = nullptr;
  QSpinBox* end_ = nullptr;
  QLabel* result_ = nullptr;
};

QPointer<FilterDialog>& Dlg() {
  static QPointer<FilterDialog> d;
  return d;
}

}  // namespace

void ShowFilterDlg(QWidget* parent) {
  if (GetNumSpkChannels() < 2) {
    MessagePopup("Oops!", "You must have at least 2 spike channels to do filtering!");
    return;
  }
  // A dialog already on screen is left as it is, with no second copy.
  if (Dlg() && Dlg()->isVisible()) return;
  // A discarded dialog may still wait for its deletion: a fresh one now.
  delete Dlg().data();
  Dlg() = new FilterDialog(parent ? parent : gui::MainPanelWidget());
  Dlg()->Fill();
  Dlg()->ShowModal();
}

// Null after a discarded dialog has been deleted, or before the first one is built.
QDialog* GetFilterDlg() { return Dlg().data(); }
