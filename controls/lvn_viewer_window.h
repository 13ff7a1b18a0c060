// The subtracted-lvn viewer on screen: the viewer's graph, its "from" and "to"
// fields in seconds and a close button. It follows the viewer model.
#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QPushButton;

namespace gui {

class GraphWidget;

class LvnViewerWindow : public QWidget {
  Q_OBJECT

 public:
  explicit LvnViewerWindow(QWidget* parent = nullptr);
  ~LvnViewerWindow() override;
  void Refresh();
  GraphWidget* Graph() const { return graph_; }
  QDoubleSpinBox* From() const { return from_; }
  QDoubleSpinBox* To() const { return to_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void RangeCommitted();
  GraphWidget* graph_ = nullptr;
  QDoubleSpinBox* from_ = nullptr;
  QDoubleSpinBox* to_ = nullptr;
  QPushButton* close_ = nullptr;
};

// The subtracted-lvn menu command: the viewer model decides, the window (made
// on first use, owned by parent) follows. The command's result.
int SubtractedLvnCommand(QWidget* parent);
// The window once made, else null.
LvnViewerWindow* GetLvnViewerWindow();

}  // namespace gui
