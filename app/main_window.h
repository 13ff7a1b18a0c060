// The main panel on screen. It mirrors the display module's panel state
// (controls, graph models, menu state, title) and hands every user action to
// the logic; it decides nothing itself beyond the look.
#pragma once

#include <QMainWindow>
#include <functional>
#include <QPointer>
#include <QRect>
#include <vector>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/runtime.h"

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace gui {

class GraphWidget;
struct GraphEvent;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window over the panel DisplayInit made; it shows itself when
  // DisplayNormal or DisplaySmall asks for the panel.
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Mirrors the display state now. Changes are otherwise merged into one
  // refresh per pass of the event loop.
  void Refresh();
  // The status line: text and progress indicator.
  void ShowStatus(const rt::StatusLine& status);

  // For tests: the widget of a graph control, a menu command by object name.
  GraphWidget* GraphWidgetFor(int control) const;
  QAction* Action(const std::string& name) const;
  QLabel* StatusText() const { return statusText_; }
  QProgressBar* StatusProgress() const { return progress_; }

  // Menu commands.
  void OpenAbfCommand();
  void OpenScpCommand();
  void OpenTextCommand();
  void LoadSpikeFilesCommand();
  void LoadSettingsCommand();
  void SaveSettingsCommand();
  void ExitCommand();
  void ExtractAllCommand();
  void PhaseAnalysisCommand(int frequency);
  void PhaseCommand() { PhaseAnalysisCommand(0); }
  void FrequencyCommand() { PhaseAnalysisCommand(1); }
  void RawDirCommand();
  void SaveDirCommand();
  void ConcatenateCommand();
  void VersionCorrectionCommand();
  void SeriesTableCommand();
  void SaveSpikesCommand();
  void SaveOptionsCommand();
  void PrintCommand();
  void HelpContentsCommand();
  void NextFileCallback();
  void PrevFileCallback();
  void ExportCommand();
  void DecimateCommand();
  void ZipCommand();
  // Dialog commands (main_window_dialogs.cpp).
  void ExtractionCommand();
  void FilterCommand();
  void ExtractionOptionsCommand();
  void AnalysisOptionsCommand();
  void AboutCommand();
  // Edit menu: take back the last step, make the last one taken back again.
  void UndoCommand();
  void RedoCommand();
  void UndoCallback();
  void UndoKey();  // Ctrl+Z: the undo button, while it is not dimmed

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Drops input meant for this window while a load is under way; F1 in any
  // other window of the program opens the guide there.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Runs a menu command or button: refused during a load; after one that
  // loaded, the input that came meanwhile is dropped.
  void RunCommand(const std::function<void()>& command);
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // True when event was an F1 that opened the guide.
  bool HelpKey(QObject* watched, QEvent* event);
  void BuildPanel();
  // The panel takes the window's room (the display lays it out); the rows
  // under the stack follow the layout.
  void FitPanel();
  void RememberRowPlaces();
  void PlaceRows();
  void BuildMenus();
  void BuildEditMenu();
  // "Undo <step>" and "Redo <step>", dimmed when there is none.
  void RefreshEditMenu();
  QAction* AddCommand(QMenu* menu, const char* name, const QString& text,
                      void (MainWindow::*command)() = nullptr, int group = -1, int item = -1);
  void ScheduleRefresh();
  void RefreshControls();
  void RefreshMenus();
  bool FocusBlocksZoom() const;

  // Main-panel callbacks.
  int GraphCallback(int control, const GraphEvent& event);
  void GraphButtonCallback(int button);
  void YGainCallback(int control, double gain);
  void XRangeCallback(double seconds);
  void X1Callback(double seconds);
  void X2Callback(double seconds);
  void ThreshCountCallback(int count);
  void ThreshLockCallback(bool locked);
  void EditCallback();
  void ZoomCommand();
  void UnzoomCommand();
  void RawViewCommand();
  void SingleExtViewCommand();
  void AllExtViewCommand();
  void SubtractedLvnCommand();
  // The live detection preview (main_window_preview.cpp).
  void SetUpDetectionPreview(QAction* toggle);
  void LiveDetectionPreviewCommand();
  void GraphModelChanged(int control, int change);
  void DeliverDetectionPreviewsWhenLoaded();

  QScrollArea* area_ = nullptr;
  QWidget* panel_ = nullptr;
  bool refreshPending_ = false;
  QAction* previewToggle_ = nullptr;
  std::set<int> previewPending_;  // graph controls whose marks are due
  bool previewScheduled_ = false;
  bool previewDeliveryWaits_ = false;  // results held back by a load, to be taken after it
  bool shown_ = false;

  std::map<int, GraphWidget*> graphs_;        // by graph control id
  std::map<int, QPushButton*> buttons_;       // by name-button control id
  std::map<int, int> buttonGraph_;            // name button -> its graph control
  std::map<int, QWidget*> yGains_;            // by y-gain control id
  std::map<int, QWidget*> roleWidgets_;       // by control id: the single controls
  std::map<int, QLabel*> captions_;           // caption beside a numeric, by control id
  // The widgets under the stack, with their places on the panel as built and
  // how they follow a wider panel: stay, move right, or grow.
  enum class RowAnchor { Left, Right, Stretch };
  struct RowPlace {
    QRect built;
    RowAnchor anchor = RowAnchor::Left;
  };
  std::map<QWidget*, RowPlace> rowPlaces_;
  QWidget* scroll_ = nullptr;
  QWidget* timeBar_ = nullptr;
  QDoubleSpinBox* xRange_ = nullptr;
  QDoubleSpinBox* x1_ = nullptr;
  QDoubleSpinBox* x2_ = nullptr;
  QSpinBox* threshCount_ = nullptr;
  QCheckBox* threshLock_ = nullptr;
  QPushButton* edit_ = nullptr;

  int statusObserver_ = 0;
  QLabel* statusText_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QProgressBar* progress_ = nullptr;

  std::map<std::string, QAction*> actions_;
  std::map<std::pair<int, int>, QAction*> groupActions_;  // (menu group, item)
  std::map<QAction*, bool> implemented_;
  // Windows shown while a load is under way (its popups): they alone take input then.
  std::vector<QPointer<QWidget>> loadWindows_;
  bool droppingInput_ = false;  // input that came while a command loaded goes
};

}  // namespace gui
