// The program's help window: the HTML user guide in a browser with back,
// forward and contents buttons. One window for the program's life.
#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

class QTextBrowser;
class QUrl;

namespace rt {

// Where a window of size `wanted` (its frame's size) goes on a screen's free
// area `screen` so that it stays off `avoid` (another window's buttons):
// beside, above or below it, wherever most of the window fits, as near its
// middle as the room allows; never larger than the room. An empty `avoid`
// only bounds the size (the rectangle's place is then the screen's top left);
// without room anywhere the result is empty.
QRect PlaceBeside(const QRect& screen, const QSize& wanted, const QRect& avoid);

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows a page (a local file, optionally with #anchor). With a modal
  // dialog up (`over`), the window becomes that dialog's own, so the dialog
  // does not block it, and stands clear of the dialog's buttons; otherwise it
  // belongs to `owner`. It is never larger than its screen's free area.
  void ShowPage(const QUrl& page, QWidget* owner = nullptr, QWidget* over = nullptr);
  QTextBrowser* Browser() const { return browser_; }

  // The window, made on first use as a window of its own owned by `owner`
  // (it goes with it; may be null).
  static HelpWindow& Instance(QWidget* owner);
  // The window if it was made, else null (for tests).
  static HelpWindow* Existing();

 private:
  // The screen's free area the window goes on.
  QRect FreeArea(const QWidget* over) const;
  // Inside that area and, over a dialog, clear of its buttons.
  bool Fits(const QWidget* over) const;
  void Place(const QWidget* over);

  QTextBrowser* browser_ = nullptr;
};

}  // namespace rt
