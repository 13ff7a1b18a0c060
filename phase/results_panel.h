// The results panel (phase diagram, time range, close/save/statistics/print)
// and the statistics panel (the report, close/print/save) of the phase analysis.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRectF>
#include <string>

#include "display/graph_model.h"

class QLineEdit;
class QPainter;
class QPlainTextEdit;

// Makes a successful phase analysis show the results panel (modal). Called
// once at start-up by the program; the batch command never calls it.
void InstallPhaseResultsPanel();

// The statistics panel, modal over parent.
void ShowStatistics(QWidget* parent = nullptr);
// Print the diagram or the report on the default printer, or without one
// into a PDF file the user names. 1 printed; 0 when cancelled or printing
// failed (the user is told).
int PrintPhaseDiagram();
int PrintReport();

namespace phase_gui {

// Paints a phase-diagram model into area on white. Text positions are the
// lower-left corners of the texts; frames or backgrounds in the transparent
// colour are not filled. Fonts and lines grow with the area, so screen,
// printer and files look alike.
void PaintPhaseDiagram(QPainter& painter, const graph::GraphModel& model, const QRectF& area);
QImage RenderPhaseDiagram(const graph::GraphModel& model, const QSize& size);
// Writes the diagram as PNG, SVG or PDF, chosen by the name's ending. False
// with a reason in error otherwise.
bool SavePhaseDiagram(const graph::GraphModel& model, const std::string& path, std::string& error);

class PhaseDiagramView : public QWidget {
  Q_OBJECT
 public:
  explicit PhaseDiagramView(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {760, 460}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ResultsPanel : public QDialog {
  Q_OBJECT
 public:
  explicit ResultsPanel(QWidget* parent = nullptr);
  QString TimeRangeText() const;

  // The buttons' actions.
  void Save();
  void Statistics();
  void Print();
  void SaveDiagram();

 private:
  QLineEdit* timeRange_ = nullptr;
};

class StatisticsPanel : public QDialog {
  Q_OBJECT
 public:
  explicit StatisticsPanel(QWidget* parent = nullptr);
  QString Text() const;

 private:
  QPlainTextEdit* text_ = nullptr;
};

// F1 on either panel: the user guide's phase-analysis page.
void ShowPhaseHelp();

}  // namespace phase_gui
