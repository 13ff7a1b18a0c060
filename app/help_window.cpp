#include "app/help_window.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace rt {
namespace {

QPointer<HelpWindow>& Slot() {
  static QPointer<HelpWindow> window;
  return window;
}

}  // namespace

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
  resize(860, 680);
}

void HelpWindow::ShowPage(const QUrl& page) {
  browser_->setSource(page);
  show();
  raise();
  activateWindow();
}

HelpWindow& HelpWindow::Instance(QWidget* owner) {
  if (!Slot()) Slot() = new HelpWindow(owner);
  return *Slot();
}

HelpWindow* HelpWindow::Existing() { return Slot().data(); }

}  // namespace rt
