// The start-up panel: the program's name and version while the modules start.
#pragma once

#include <QLabel>
#include <QWidget>
#include <string>

namespace gui {

class StartupPanel : public QWidget {
  Q_OBJECT

 public:
  explicit StartupPanel(QWidget* parent = nullptr);
  void SetText(const std::string& text);
  std::string Text() const;

 private:
  QLabel* text_;
};

}  // namespace gui
