// The program's help window: the HTML user guide in a browser with back,
// forward and contents buttons. One window for the program's life.
#pragma once

#include <QWidget>

class QTextBrowser;
class QUrl;

namespace rt {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows a page (a local file, optionally with #anchor).
  void ShowPage(const QUrl& page);
  QTextBrowser* Browser() const { return browser_; }

  // The window, made on first use as a window of its own owned by `owner`
  // (it goes with it; may be null).
  static HelpWindow& Instance(QWidget* owner);
  // The window if it was made, else null (for tests).
  static HelpWindow* Existing();

 private:
  QTextBrowser* browser_ = nullptr;
};

}  // namespace rt
