#include "app/help_window.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace rt {
namespace {

// The guide's pictures are the main window's width.
constexpr QSize kWanted(1080, 760);
// Beside a dialog only where the guide is still readable; else beside its buttons.
constexpr QSize kReadable(480, 360);
constexpr int kGap = 4;

QPointer<HelpWindow>& Slot() {
  static QPointer<HelpWindow> window;
  return window;
}

// The window manager's frame around a shown window (none before it shows).
QMargins FrameOf(const QWidget* w) {
  if (!w || !w->isVisible()) return {};
  const QRect f = w->frameGeometry(), g = w->geometry();
  return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

QSize Grown(const QSize& s, const QMargins& m) {
  return {s.width() + m.left() + m.right(), s.height() + m.top() + m.bottom()};
}

// The screen rectangle the dialog's visible buttons cover, empty without buttons.
QRect ButtonsOf(const QWidget* dialog) {
  QRect all;
  for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->window() == dialog) all |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
  return all;
}

}  // namespace

QRect PlaceBeside(const QRect& screen, const QSize& wanted, const QRect& avoid) {
  if (avoid.isEmpty()) return {screen.topLeft(), wanted.boundedTo(screen.size())};
  // The rooms right of, left of, below and above the rectangle, in that order
  // of preference when they hold the same.
  const QRect rooms[] = {
      QRect(QPoint(avoid.right() + 1 + kGap, screen.top()), screen.bottomRight()),
      QRect(screen.topLeft(), QPoint(avoid.left() - 1 - kGap, screen.bottom())),
      QRect(QPoint(screen.left(), avoid.bottom() + 1 + kGap), screen.bottomRight()),
      QRect(screen.topLeft(), QPoint(screen.right(), avoid.top() - 1 - kGap)),
  };
  QRect best;
  long long bestArea = -1;
  for (QRect room : rooms) {
    room &= screen;
    if (room.isEmpty()) continue;
    const QSize size = wanted.boundedTo(room.size());
    const long long area = static_cast<long long>(size.width()) * size.height();
    if (area <= bestArea) continue;
    // As near the middle of what it avoids as the room allows.
    const QPoint mid = avoid.center();
    const int x = std::clamp(mid.x() - size.width() / 2, room.left(), room.right() - size.width() + 1);
    const int y = std::clamp(mid.y() - size.height() / 2, room.top(), room.bottom() - size.height() + 1);
    best = QRect(QPoint(x, y), size);
    bestArea = area;
  }
  return best;  // empty when there is no room beside it
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("helpWindow");
  setWindowTitle("Tarvenholt Help");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* back = new QPushButton("Back", this);
  auto* forward = new QPushButton("Forward", this);
  auto* contents = new QPushButton("Contents", this);
  auto* close = new QPushButton("Close", this);
  row->addWidget(back);
  row->addWidget(forward);
  row->addWidget(contents);
  row->addStretch(1);
  row->addWidget(close);
  layout->addLayout(row);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("helpBrowser");
  // Links to web pages leave the guide for the system's browser.
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_, 1);
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(contents, &QPushButton::clicked, this, [this] {
    // The contents page sits beside every other page of the guide.
    QUrl index = browser_->source().resolved(QUrl("index.html"));
    browser_->setSource(index);
  });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, &QWidget::close);
  resize(kWanted);
}

void HelpWindow::ShowPage(const QUrl& page, QWidget* owner, QWidget* over) {
  // A modal dialog blocks every window but its own.
  QWidget* parent = over ? over : owner;
  if (parent && parentWidget() != parent) setParent(parent, windowFlags());
  browser_->setSource(page);
  QPointer<QWidget> dialog = over;
  Place(dialog);
  show();
  // The window manager's frame is known once the window shows (with some
  // managers a moment later): place it again where it does not fit.
  if (!Fits(dialog)) Place(dialog);
  QTimer::singleShot(0, this, [this, dialog] {
    if (isVisible() && !Fits(dialog)) Place(dialog);
  });
  raise();
  activateWindow();
  browser_->setFocus();  // the keys scroll the page at once
}

QRect HelpWindow::FreeArea(const QWidget* over) const {
  const QWidget* parent = parentWidget();
  const QScreen* screen = over ? over->screen() : parent ? parent->screen() : this->screen();
  return screen ? screen->availableGeometry() : QRect();
}

bool HelpWindow::Fits(const QWidget* over) const {
  const QRect free = FreeArea(over);
  if (!free.isEmpty() && !free.contains(frameGeometry())) return false;
  return !over || !frameGeometry().intersects(ButtonsOf(over));
}

void HelpWindow::Place(const QWidget* over) {
  const QRect free = FreeArea(over);
  if (free.isEmpty()) return;
  const QMargins frame = isVisible() ? FrameOf(this) : FrameOf(over ? over : parentWidget());
  const QSize wanted = Grown(kWanted, frame);
  if (over) {
    QRect outer = PlaceBeside(free, wanted, over->frameGeometry());
    if (outer.width() < kReadable.width() || outer.height() < kReadable.height())
      outer = PlaceBeside(free, wanted, ButtonsOf(over));
    if (outer.isEmpty()) outer = QRect(free.topLeft(), wanted.boundedTo(free.size()));
    setGeometry(outer.marginsRemoved(frame));
    return;
  }
  const QSize outer = wanted.boundedTo(free.size());
  resize(outer.width() - frame.left() - frame.right(), outer.height() - frame.top() - frame.bottom());
  if (isVisible() && !free.contains(frameGeometry())) {
    // Back onto the screen (a window's place is its frame's).
    const QRect f = frameGeometry();
    move(std::clamp(f.left(), free.left(), std::max(free.left(), free.right() - f.width() + 1)),
         std::clamp(f.top(), free.top(), std::max(free.top(), free.bottom() - f.height() + 1)));
  }
}

HelpWindow& HelpWindow::Instance(QWidget* owner) {
  if (!Slot()) Slot() = new HelpWindow(owner);
  return *Slot();
}

HelpWindow* HelpWindow::Existing() { return Slot().data(); }

}  // namespace rt
