// The keyboard rules the program's small dialogs share: Escape cancels, Enter
// in a field moves the focus to the next field, Enter on a button presses it,
// closing the window cancels.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace gui {

class KeyedDialog : public QDialog {
 public:
  explicit KeyedDialog(QWidget* parent) : QDialog(parent) {}

  // What Escape and closing the window do; hiding unless set.
  std::function<void()> onCancel;

  // Modal over the program, without blocking the caller.
  void ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // The window the last dialog left may be activated after this one.
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) activateWindow();
    });
  }

  // A button that Enter presses when it has the focus, and only then.
  static QPushButton* MakeButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Escape:
        Cancel();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        QWidget* f = focusWidget();
        if (auto* b = qobject_cast<QAbstractButton*>(f); b && !b->isCheckable()) {
          b->click();
        } else {
          focusNextChild();
        }
        return;
      }
      default:
        QDialog::keyPressEvent(e);
    }
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    Cancel();
  }
  void reject() override { Cancel(); }

 private:
  void Cancel() {
    if (onCancel)
      onCancel();
    else
      hide();
  }
};

// The main window, for dialogs opened without a parent.
inline QWidget* MainPanelWidget() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "mainPanel") return w;
  return nullptr;
}

}  // namespace gui
