/*
 * Builds and drives the Qt main window over the display's panel model. The constructor makes one
 * widget per panel control, then hooks the status and display observers and an application event
 * filter; the destructor removes them before the widgets go. Refresh pulls the panel state into
 * the title, controls and menus, and ScheduleRefresh folds display notifications into one queued
 * Refresh. Row widgets remember their built geometry, so PlaceRows can shift, right-align or
 * stretch them when FitPanel changes the layout on resize.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <cmath>
#include <functional>

#include "analysis/edit_history.h"
#include "analysis/analysis.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "app/runtime_qt.h"
#include "channels/channels.h"
#include "controls/scroll_bar.h"
#include "controls/scroll_bar_widget.h"
#include "controls/surface_widget.h"
#include "controls/time_bar.h"
#include "display/detection_preview.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "app/main_window_internal.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "phase/concatenate.h"
#include "phase/phase.h"
#include "settings/settings.h"

namespace gui {
namespace {

// The step of the y-gain arrows: a tenth of a decade of y range per click.
constexpr double kGainStep = 0.1;

// The y-gain control: a narrow numeric showing only its two arrows, as on the
// panel (the gain itself shows as the graph's scale).
class GainArrows : public QWidget {
 public:
  // Called with the new gain on each click. The widget never changes value itself: RefreshControls
  // writes it back from the panel.
  std::function<void(double)> onCommit;
  double value = 2.0;

  explicit GainArrows(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), isEnabled() ? QColor(212, 208, 200) : QColor(230, 230, 230));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawLine(0, height() / 2, width() - 1, height() / 2);
    p.setBrush(isEnabled() ? Qt::black : Qt::gray);
    p.setPen(Qt::NoPen);
    // Each arrow is a small triangle 3 pixels off the middle line, pointing away from it, so each
    // half shows its direction.
    const double cx = width() / 2.0, h = height() / 2.0;
    const QPointF up[3] = {{cx - 3, h - 3}, {cx + 3, h - 3}, {cx, h - 7}};
    const QPointF down[3] = {{cx - 3, h + 3}, {cx + 3, h + 3}, {cx, h + 7}};
    p.drawPolygon(up, 3);
    p.drawPolygon(down, 3);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // Upper arrow: more gain, a narrower y range.
    double next = value + (e->position().y() < height() / 2.0 ? kGainStep : -kGainStep);
    // Rounding to one decimal stops repeated 0.1 steps from drifting: 2.0 plus two steps gives
    // 2.2, not 2.2000000000000002.
    next = std::round(next * 10.0) / 10.0;
    if (onCommit) onCommit(next);
  }
};

QLabel* Caption(QWidget* parent, const QString& text, const QRect& r) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(r);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

void SetSpinLimits(QDoubleSpinBox* box, const PanelControl& c) {
  // A control without a usable range (max not above min, e.g. both 0) gets 0 to 1e6. Otherwise
  // setValue would be forced to that single value.
  if (c.max > c.min)
    box->setRange(c.min, c.max);
  else
    box->setRange(0.0, 1.0e6);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("mainPanel");
  area_ = new QScrollArea(this);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setWidgetResizable(false);
  panel_ = new QWidget;
  panel_->setObjectName("panel");
  // Starts at the layout's size; PlaceRows sets it again whenever the layout changes.
  panel_->setFixedSize(GetPanelLayout().width, GetPanelLayout().height);
  area_->setWidget(panel_);
  setCentralWidget(area_);
  BuildPanel();
  BuildMenus();
  ShowStatus(GetStatusLine());
  // The current status is shown first so the line is not blank until the next change. The observer
  // handle is kept so the destructor can remove it.
  statusObserver_ = AddStatusObserver([this](const rt::StatusLine& st) { ShowStatus(st); });
  // Display changes only schedule a refresh, so many in one pass yield one Refresh.
  SetDisplayObserver([this] { ScheduleRefresh(); });
  // The print command prints the panel's image.
  if (auto* qt = dynamic_cast<rt::QtRuntime*>(&rt::Current())) qt->RegisterPanel(GetMainPanel(), panel_);
  // Input posted or sent straight to the window's controls passes the
  // run-time's event pumping; a filter keeps it out of loads. It also gives
  // F1 in the program's dialogs, modal or not.
  qApp->installEventFilter(this);
  // Brings the widgets to the model's state. Showing the window waits for the panel state's
  // visible flag.
  Refresh();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // Observers are cleared before the widgets they would call are destroyed.
  SetDisplayObserver(nullptr);
  // The preview's worker ends before the window its results would go to.
  ResetDetectionPreview();
  history::SetObserver(nullptr);
  RemoveStatusObserver(statusObserver_);
  if (auto* qt = dynamic_cast<rt::QtRuntime*>(&rt::Current())) qt->RegisterPanel(GetMainPanel(), nullptr);
  // The models outlive the window: take the widgets off them first.
  for (auto& [id, w] : graphs_) w->SetModel(nullptr);
}

void MainWindow::BuildPanel() {
  // Controls whose place binds (the stack, its buttons and gains, the two
  // bars) follow the display's geometry; the rest is laid out here.
  int lastGraph = 0;
  for (const PanelControl& c : GetPanelControls()) {
    // Only roles placed by the control's own rectangle use r; the row controls below use fixed
    // coordinates.
    const QRect r(c.left, c.top, c.width, c.height);
    switch (c.role) {
      case ControlRole::Graph: {
        auto* g = new GraphWidget(panel_);
        g->setObjectName(QString("graph%1").arg(c.id));
        g->SetModel(GetGraphModel(c.id));
        const int id = c.id;
        g->onEvent = [this, id](const GraphEvent& e) { return GraphCallback(id, e); };
        connect(g, &GraphWidget::modelChanged, this, [this, id](int change) {
          // Attribute changes can move or hide the graph, so the controls are refreshed. Every
          // change also reaches GraphModelChanged.
          if (change == static_cast<int>(graph::Change::Attributes)) ScheduleRefresh();
          GraphModelChanged(id, change);
        });
        graphs_[c.id] = g;
        lastGraph = c.id;
        break;
      }
      case ControlRole::NameButton: {
        auto* b = new QPushButton(panel_);
        b->setGeometry(r);
        b->setFocusPolicy(Qt::NoFocus);
        const int id = c.id;
        connect(b, &QPushButton::clicked, this, [this, id] { GraphButtonCallback(id); });
        // A button listed before any graph maps to lastGraph's starting 0.
        buttons_[c.id] = b;
        // Each graph's name button is made right after the graph.
        buttonGraph_[c.id] = lastGraph;
        break;
      }
      case ControlRole::YGain: {
        auto* g = new GainArrows(panel_);
        g->setGeometry(r);
        const int id = c.id;
        g->onCommit = [this, id](double v) { YGainCallback(id, v); };
        yGains_[c.id] = g;
        break;
      }
      case ControlRole::ScrollBar:
        // The bar's own control: it reports to the display's callback.
        scroll_ = new ScrollBarWidget(GetMainPanel(), c.id, panel_);
        scroll_->setGeometry(r);
        roleWidgets_[c.id] = scroll_;
        break;
      case ControlRole::TimeBar: {
        auto* bar = new SurfaceWidget(panel_);
        bar->setObjectName("timeBar");
        if (controls::TimeBarRecord* t = controls::GetTimeBarPtr(GetMainPanel(), c.id))
          bar->SetSurface(&t->surface, SurfaceOrigin{0, c.height - 1}, graph::kLightGrey);
        bar->setGeometry(r);
        timeBar_ = bar;
        roleWidgets_[c.id] = bar;
        break;
      }
      case ControlRole::XRange:
        // The caption shares the control's id, so RefreshControls dims it together with its box.
        captions_[c.id] = Caption(panel_, "Window (s)", QRect(24, 515, 66, 18));
        xRange_ = new QDoubleSpinBox(panel_);
        xRange_->setDecimals(1);
        xRange_->setSingleStep(1.0);
        xRange_->setGeometry(94, 513, 70, 22);
        // Without keyboard tracking, valueChanged fires on Enter or focus loss, not on each
        // keystroke, so a half-typed number never reaches the callback.
        xRange_->setKeyboardTracking(false);
        connect(xRange_, &QDoubleSpinBox::valueChanged, this, [this](double v) { XRangeCallback(v); });
        roleWidgets_[c.id] = xRange_;
        break;
      case ControlRole::ThreshCount:
        captions_[c.id] = Caption(panel_, "Thresholds", QRect(170, 515, 64, 18));
        threshCount_ = new QSpinBox(panel_);
        threshCount_->setGeometry(238, 513, 44, 22);
        threshCount_->setKeyboardTracking(false);
        connect(threshCount_, &QSpinBox::valueChanged, this, [this](int v) { ThreshCountCallback(v); });
        roleWidgets_[c.id] = threshCount_;
        break;
      case ControlRole::ThreshLock:
        threshLock_ = new QCheckBox(panel_);
        threshLock_->setGeometry(292, 513, 60, 22);
        // clicked, unlike toggled, fires only for the user, not for the setChecked of a refresh.
        connect(threshLock_, &QCheckBox::clicked, this, [this](bool on) { ThreshLockCallback(on); });
        roleWidgets_[c.id] = threshLock_;
        break;
      case ControlRole::EditToggle:
        edit_ = new QPushButton(panel_);
        edit_->setObjectName("editToggle");
        edit_->setCheckable(true);
        edit_->setGeometry(360, 513, 56, 22);
        connect(edit_, &QPushButton::clicked, this, [this] { EditCallback(); });
        roleWidgets_[c.id] = edit_;
        break;
      case ControlRole::UndoButton: {
        auto* b = new QPushButton(panel_);
        b->setGeometry(424, 513, 56, 22);
        b->setObjectName("undoButton");
        b->setToolTip("Undo the last step (Ctrl+Z)");
        connect(b, &QPushButton::clicked, this, [this] { UndoCallback(); });
        roleWidgets_[c.id] = b;
        break;
      }
      case ControlRole::X1:
      case ControlRole::X2: {
        const bool isX1 = c.role == ControlRole::X1;
        const int left = isX1 ? 500 : 640;
        captions_[c.id] = Caption(panel_, isX1 ? "X1 (s)" : "X2 (s)", QRect(left, 515, 38, 18));
        auto* box = new QDoubleSpinBox(panel_);
        box->setDecimals(3);
        box->setGeometry(left + 42, 513, 84, 22);
        box->setKeyboardTracking(false);
        if (isX1) {
          x1_ = box;
          connect(box, &QDoubleSpinBox::valueChanged, this, [this](double v) { X1Callback(v); });
        } else {
          x2_ = box;
          connect(box, &QDoubleSpinBox::valueChanged, this, [this](double v) { X2Callback(v); });
        }
        roleWidgets_[c.id] = box;
        break;
      }
      case ControlRole::PrevFile:
      case ControlRole::NextFile: {
        const bool prev = c.role == ControlRole::PrevFile;
        auto* b = new QPushButton(prev ? "<<" : ">>", panel_);
        b->setToolTip(prev ? "Previous recording" : "Next recording");
        b->setObjectName(prev ? "prevFileButton" : "nextFileButton");
        b->setGeometry(prev ? 860 : 905, 513, 40, 22);
        connect(b, &QPushButton::clicked, this,
                prev ? &MainWindow::PrevFileCallback : &MainWindow::NextFileCallback);
        roleWidgets_[c.id] = b;
        break;
      }
      case ControlRole::DurationLabel:
      case ControlRole::IntervalLabel:
      case ControlRole::DateLabel:
      case ControlRole::TimeLabel:
      case ControlRole::CommentLabel:
      case ControlRole::DurationInfo:
      case ControlRole::IntervalInfo:
      case ControlRole::DateInfo:
      case ControlRole::TimeInfo:
      case ControlRole::CommentInfo: {
        // Gives each info role its column and whether it is the caption row or the sunken value
        // row beneath it.
        static const std::map<ControlRole, std::pair<int, bool>> kInfo = {
            {ControlRole::DurationLabel, {0, true}}, {ControlRole::DurationInfo, {0, false}},
            {ControlRole::IntervalLabel, {1, true}}, {ControlRole::IntervalInfo, {1, false}},
            {ControlRole::DateLabel, {2, true}},     {ControlRole::DateInfo, {2, false}},
            {ControlRole::TimeLabel, {3, true}},     {ControlRole::TimeInfo, {3, false}},
            {ControlRole::CommentLabel, {4, true}},  {ControlRole::CommentInfo, {4, false}}};
        const auto [column, isLabel] = kInfo.at(c.role);
        // Example: the date (column 2) sits at x 290 with width 120; the comment (column 4) sits
        // at x 550 with width 395.
        const int left = 30 + column * 130;
        const int width = column == 4 ? 395 : 120;
        auto* l = new QLabel(panel_);
        if (isLabel) {
          l->setGeometry(left, 543, width, 16);
        } else {
          l->setGeometry(left, 559, width, 20);
          l->setFrameShape(QFrame::Panel);
          l->setFrameShadow(QFrame::Sunken);
          l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        roleWidgets_[c.id] = l;
        break;
      }
      case ControlRole::TemplateGraph:
      case ControlRole::TemplateButton:
      case ControlRole::TemplateYGain:
        break;  // never shown; the graphs are made from them
    }
  }

  // The status line.
  statusText_ = new QLabel(panel_);
  statusText_->setObjectName("statusText");
  statusText_->setGeometry(30, 604, 540, 22);
  statusText_->setFrameShape(QFrame::Panel);
  statusText_->setFrameShadow(QFrame::Sunken);
  progressLabel_ = new QLabel(panel_);
  progressLabel_->setGeometry(580, 604, 110, 22);
  progressLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progress_ = new QProgressBar(panel_);
  progress_->setObjectName("statusProgress");
  progress_->setGeometry(695, 604, 250, 22);
  // Called once every widget exists, so the built geometry of each row widget is recorded once.
  RememberRowPlaces();
}

void MainWindow::RememberRowPlaces() {
  // Scroll and time bars are skipped because RefreshControls places them from the display's
  // geometry. Graphs, name buttons and gains are placed there too and are not in roleWidgets_.
  for (auto& [id, w] : roleWidgets_) {
    const PanelControl* c = GetPanelControl(id);
    if (!c || w == scroll_ || w == timeBar_) continue;
    RowAnchor anchor = RowAnchor::Left;
    // The file buttons keep their distance from the right edge, and the comment row stretches with
    // the panel.
    if (c->role == ControlRole::PrevFile || c->role == ControlRole::NextFile) anchor = RowAnchor::Right;
    if (c->role == ControlRole::CommentInfo || c->role == ControlRole::CommentLabel)
      anchor = RowAnchor::Stretch;
    rowPlaces_[w] = {w->geometry(), anchor};
  }
  for (auto& [id, l] : captions_) rowPlaces_[l] = {l->geometry(), RowAnchor::Left};
  rowPlaces_[statusText_] = {statusText_->geometry(), RowAnchor::Stretch};
  rowPlaces_[progressLabel_] = {progressLabel_->geometry(), RowAnchor::Right};
  rowPlaces_[progress_] = {progress_->geometry(), RowAnchor::Right};
}

void MainWindow::PlaceRows() {
  const PanelLayout& l = GetPanelLayout();
  if (panel_->size() != QSize(l.width, l.height)) panel_->setFixedSize(l.width, l.height);
  // Example: if GraphRight() lies 200 beyond kGraphLeft + kGraphWidth, dx is 200. Right-anchored
  // widgets then move 200 right, Stretch ones grow 200 wider, and every row widget moves down by
  // rowShift.
  const int dx = l.GraphRight() - (kGraphLeft + kGraphWidth);
  for (auto& [w, place] : rowPlaces_) {
    QRect r = place.built.translated(0, l.rowShift);
    if (place.anchor == RowAnchor::Right) r.translate(dx, 0);
    if (place.anchor == RowAnchor::Stretch) r.setWidth(place.built.width() + dx);
    // The geometry is set only on change, so a refresh with an unchanged layout causes no
    // relayout.
    if (w->geometry() != r) w->setGeometry(r);
  }
}

void MainWindow::FitPanel() {
  // The room without scroll bars; a side below the panel's minimum scrolls,
  // and its scroll bar takes room from the other side.
  const QSize room = area_->maximumViewportSize();
  const int bar = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_);
  int width = room.width(), height = room.height();
  // Example: with a bar of 17, a viewport narrower than kMinPanelWidth scrolls across, and the
  // horizontal bar's 17 pixels come off the height. That can push the height below its minimum
  // too, adding a vertical bar.
  const bool across = width < kMinPanelWidth;
  const bool down = height < kMinPanelHeight || (across && height - bar < kMinPanelHeight);
  if (across) height -= bar;
  if (down) width -= bar;
  SetPanelSize(width, height);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const PanelLayout before = GetPanelLayout();
  // The layout is compared before and after, so controls are placed again only when fitting
  // changed it.
  FitPanel();
  if (!(GetPanelLayout() == before)) RefreshControls();
}

void MainWindow::ScheduleRefresh() {
  // refreshPending_ folds any number of calls made before the event loop runs into one Refresh.
  if (refreshPending_) return;
  refreshPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before Refresh, so a change made during Refresh schedules another
        // pass.
        refreshPending_ = false;
        Refresh();
      },
      Qt::QueuedConnection);
}

void MainWindow::Refresh() {
  const MainPanelState& ps = GetMainPanelState();
  setWindowTitle(Q(ps.title));
  panel_->setCursor(ps.editCursor ? Qt::CrossCursor : Qt::ArrowCursor);
  RefreshControls();
  RefreshMenus();
  // shown_ makes the first showing happen once; later Refresh calls keep the user's size and
  // place.
  if (ps.visible && !shown_) {
    shown_ = true;
    if (ps.scrollable) {
      // A small screen: the whole window fits the size asked for and scrolls.
      resize(ps.width, ps.height);
      // Only in the scrollable case is the window moved to the place the panel state gives.
      move(ps.left, ps.top);
    } else {
      // The menu bar's hinted height is added so the panel keeps its full height below it.
      resize(ps.width, ps.height + menuBar()->sizeHint().height());
    }
    show();
    if (!ps.scrollable) {
      // The panel as built fills the window exactly, whatever the menu bar took.
      const QSize room = area_->maximumViewportSize();
      // Example: asking for 1000x640 but getting a viewport of 1000x620 grows the window by 20
      // pixels.
      if (room != QSize(ps.width, ps.height))
        resize(width() + ps.width - room.width(), height() + ps.height - room.height());
    }
  } else if (!ps.visible && shown_ && isVisible()) {
    hide();
    shown_ = false;
  }
}

void MainWindow::RefreshControls() {
  PlaceRows();
  for (auto& [id, g] : graphs_) {
    const graph::GraphModel* m = g->Model();
    if (!m) continue;
    const graph::Attributes& a = m->Attrs();
    // Graphs take their geometry from their model's attributes, not from the control list.
    g->setGeometry(a.left, a.top, a.width, a.height);
    g->setEnabled(!a.dimmed);
    g->setVisible(a.visible);
  }
  for (auto& [id, b] : buttons_) {
    const PanelControl* c = GetPanelControl(id);
    const GraphWidget* g = GraphWidgetFor(buttonGraph_[id]);
    // Buttons whose graph has no widget or no model are left as they are.
    if (!c || !g || !g->Model()) continue;
    const graph::Attributes& a = g->Model()->Attrs();
    b->setGeometry(c->left, c->top, c->width, c->height);
    b->setText(Q(a.label));
    // A longer label ("pdn.PD") is set smaller rather than cut at the window's edge.
    QFont font = QApplication::font(b);
    // Shrinks in half-point steps until the text fits within the button's width less 6 pixels, or
    // until it reaches 6 points. Example: a 9-point label that is slightly too wide tries 8.5,
    // then 8, and so on.
    for (double size = font.pointSizeF();
         size > 6 && QFontMetrics(font).horizontalAdvance(b->text()) > c->width - 6; size -= 0.5)
      font.setPointSizeF(size - 0.5);
    b->setFont(font);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, ToQColor(a.labelColor));
    b->setPalette(pal);
    b->setEnabled(!c->dimmed);
    b->setVisible(c->visible);
  }
  for (auto& [id, w] : yGains_) {
    const PanelControl* c = GetPanelControl(id);
    if (!c) continue;
    // The static cast holds because yGains_ only ever receives GainArrows.
    auto* g = static_cast<GainArrows*>(w);
    g->value = c->value;
    // When GetIndex(3, id) gives an index, GetYGain's value replaces the control's stored value.
    const int index = GetIndex(3, id);
    if (index >= 0) g->value = GetYGain(index);
    g->setToolTip(QString("Gain %1").arg(g->value, 0, 'f', 1));
    g->setGeometry(c->left, c->top, c->width, c->height);
    g->setEnabled(!c->dimmed);
    g->setVisible(c->visible);
    g->update();
  }
  for (auto& [id, w] : roleWidgets_) {
    const PanelControl* c = GetPanelControl(id);
    if (!c) continue;
    // Signals are blocked while values are written, so setValue and setChecked do not run the
    // callbacks as if the user had made the change.
    const QSignalBlocker block(w);
    // A widget without an "implemented" property counts as implemented. One marked false stays
    // disabled, whatever the panel says.
    const bool implemented = w->property("implemented").isValid() ? w->property("implemented").toBool() : true;
    w->setEnabled(implemented && !c->dimmed);
    if (auto it = captions_.find(id); it != captions_.end()) it->second->setEnabled(!c->dimmed);
    switch (c->role) {
      case ControlRole::ScrollBar:
        // The scroll bar's size comes from its own record; only its corner comes from the control.
        if (const auto* b = controls::GetScrollBarPtr(GetMainPanel(), id))
          w->setGeometry(c->left, c->top, b->width, b->height);
        break;
      case ControlRole::TimeBar:
        w->setGeometry(c->left, c->top, c->width, c->height);
        // The time bar's dimming follows the time bar state, overriding the control's.
        w->setEnabled(!GetTimeBarState().dimmed);
        break;
      case ControlRole::XRange:
      case ControlRole::X1:
      case ControlRole::X2: {
        auto* box = static_cast<QDoubleSpinBox*>(w);
        // The limits are set before the value, so the value is not clamped to the previous range.
        SetSpinLimits(box, *c);
        box->setValue(c->value);
        break;
      }
      case ControlRole::ThreshCount:
        // A negative max becomes 0; with a min of 0, the box then holds only 0.
        threshCount_->setRange(static_cast<int>(c->min), std::max(static_cast<int>(c->max), 0));
        threshCount_->setValue(static_cast<int>(c->value));
        break;
      case ControlRole::ThreshLock:
        threshLock_->setText(Q(c->label));
        threshLock_->setChecked(c->value != 0.0);
        break;
      case ControlRole::EditToggle: {
        edit_->setText(Q(c->label));
        edit_->setChecked(GetEditMode() != 0);
        // The label turns red in edit mode, as the display's control says.
        QPalette pal = edit_->palette();
        pal.setColor(QPalette::ButtonText, ToQColor(c->labelColor));
        edit_->setPalette(pal);
        break;
      }
      case ControlRole::UndoButton:
        static_cast<QPushButton*>(w)->setText(Q(c->label));
        break;
      case ControlRole::DurationLabel:
      case ControlRole::IntervalLabel:
      case ControlRole::DateLabel:
      case ControlRole::TimeLabel:
      case ControlRole::CommentLabel:
        static_cast<QLabel*>(w)->setText(Q(c->label));
        break;
      case ControlRole::DurationInfo:
      case ControlRole::IntervalInfo:
      case ControlRole::DateInfo:
      case ControlRole::TimeInfo:
      case ControlRole::CommentInfo:
        static_cast<QLabel*>(w)->setText(Q(c->text));
        w->setEnabled(true);  // info fields are read-only text, never dimmed
        break;
      default:
        break;
    }
    w->setVisible(c->visible);
  }
}

void MainWindow::RefreshMenus() {
  for (auto& [key, a] : groupActions_) {
    const auto [group, item] = key;
    // An action is enabled only if it was marked implemented when built and its menu item is not
    // dimmed. An action missing from implemented_ reads as false.
    a->setEnabled(implemented_[a] && !IsMenuItemDimmed(group, item));
    if (a->isCheckable()) a->setChecked(IsMenuItemChecked(group, item));
  }
}

void MainWindow::ShowStatus(const rt::StatusLine& status) {
  statusText_->setText(Q(status.text));
  // A message longer than the line is there whole on pointing at it.
  statusText_->setToolTip(Q(status.text));
  progressLabel_->setText(Q(status.label));
  progressLabel_->setVisible(status.progressVisible);
  progress_->setVisible(status.progressVisible);
  if (status.progressVisible) {
    // A maximum below 1 becomes 1, and the value is kept within 0 to maximum. Example: maximum 0
    // with value 5 shows 1 of 1.
    progress_->setMaximum(std::max(1, status.maximum));
    progress_->setValue(std::clamp(status.value, 0, std::max(1, status.maximum)));
  }
}

GraphWidget* MainWindow::GraphWidgetFor(int control) const {
  auto it = graphs_.find(control);
  // Null for a control that is not a graph.
  return it == graphs_.end() ? nullptr : it->second;
}

QAction* MainWindow::Action(const std::string& name) const {
  auto it = actions_.find(name);
  // Null for a name not registered as an action.
  return it == actions_.end() ? nullptr : it->second;
}
}  // namespace gui
