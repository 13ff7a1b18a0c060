// The phase analysis's panels on Qt.
#include "phase/results_panel.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QShortcut>
#include <QSvgGenerator>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <variant>

#include "analysis/analysis.h"
#include "platform/paths.h"
#include "platform/print_to_pdf.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "platform/user_guide.h"
#include "files/abf_file.h"
#include "phase/phase.h"
#include "phase/phase_diagram.h"
#include "phase/report.h"

namespace phase_gui {
namespace {

constexpr QSize kImageSize(1400, 840);

QColor ToQColor(graph::Rgb c) { return QColor(graph::RedOf(c), graph::GreenOf(c), graph::BlueOf(c)); }

bool IsTransparent(graph::Rgb c) { return c == phase_diagram::kTransparent; }

QWidget* PopupParent() { return QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                  : QApplication::activeWindow(); }

// Without a printer: runs print into a PDF file the user names, proposed as
// the recording's results name with `ending`. 1 written, 0 cancelled or failed
// (the user is told).
int WithPdfFile(const std::function<bool(QPrinter&)>& print, const char* ending) {
  // Refreshing the save directory first makes the dialog open where the latest save went. The
  // proposal is the recording's file name with X1, X2 and the ending, so for "cell.abf", 1.0 s,
  // 2.5 s and ".pdf" it reads "cell.abf.1.000-2.500.pdf".
  RefreshFinalSaveDir();
  const std::string pdf = AskPrintPdfFile(
      GetFinalSaveDir(), ProposedResultsName(paths::FileName(GetCurLoadName()), ending));
  // An empty path is the user cancelling, which is not reported as an error.
  if (pdf.empty()) return 0;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  // A print counts as done only if the callback succeeded, the printer is not in its error state
  // and a non-empty file exists. A file that was never created has size 0, so it fails too.
  if (!print(printer) || printer.printerState() == QPrinter::Error ||
      QFileInfo(printer.outputFileName()).size() <= 0) {
    MessagePopup("Error", "Printing to \"" + pdf + "\" failed.");
    return 0;
  }
  SetStatusMsg("Printed to " + pdf, 0, 0, 0, nullptr);
  return 1;
}

// Runs print on the default printer, or into a PDF file where there is no
// printer; tells the user when the printout failed, so nothing is ever
// silently dropped.
int WithPrinter(const std::function<bool(QPrinter&)>& print, const char* pdfEnding) {
  // Even with a printer reported, the default one can still be null, so that case gets its own
  // message instead of a silent return.
  if (!HasPrinter()) return WithPdfFile(print, pdfEnding);
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) {
    MessagePopup("Error", "No printer is available; nothing was printed.");
    return 0;
  }
  QPrinter printer(info, QPrinter::HighResolution);
  // No file size check here, as the output goes to a device, not a file; only the callback and the
  // printer state can tell of a failure.
  if (!print(printer) || printer.printerState() == QPrinter::Error) {
    MessagePopup("Error", "Printing on \"" + info.printerName().toStdString() + "\" failed.");
    return 0;
  }
  return 1;
}

// As a window shortcut, F1 fires from any widget in the panel. Parented to the panel, it goes away
// with it.
void AddF1Help(QWidget* panel) {
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), panel);
  help->setContext(Qt::WindowShortcut);
  QObject::connect(help, &QShortcut::activated, panel, [] { ShowPhaseHelp(); });
}

// With autoDefault off, Enter in the dialog does not press the first button. The connection's
// context is owner, so it ends when owner is destroyed.
QPushButton* AddButton(QHBoxLayout* row, const QString& label, std::function<void()> action,
                       QWidget* owner) {
  auto* b = new QPushButton(label, owner);
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, owner, [action = std::move(action)] { action(); });
  row->addWidget(b);
  return b;
}

}  // namespace

void PaintPhaseDiagram(QPainter& p, const graph::GraphModel& model, const QRectF& area) {
  // save and restore hand the painter back to the caller unchanged, whatever the pen, brush, clip
  // and font were.
  p.save();
  p.fillRect(area, Qt::white);
  p.setClipRect(area);
  p.setRenderHint(QPainter::Antialiasing, false);
  const graph::Axis& xa = model.XAxis();
  const graph::Axis& ya = model.YAxis();
  // Equal axis ends would divide by zero in fx and fy, so such a model leaves only the white area.
  if (xa.max == xa.min || ya.max == ya.min || area.isEmpty()) {
    p.restore();
    return;
  }
  // With the diagram's x axis -100..2100 on 1100 pixels, x = 0 lands 50 pixels in and x = 2000
  // lands 1050 pixels in.
  auto fx = [&](double x) { return area.left() + (x - xa.min) * area.width() / (xa.max - xa.min); };
  // y grows upwards, so it is flipped. With -75..1075 on 460 pixels, y = 1075 is the top row and y
  // = 0 is 430 pixels down.
  auto fy = [&](double y) { return area.top() + (ya.max - y) * area.height() / (ya.max - ya.min); };
  // A 460-pixel-high view gets one-pixel lines and 11-pixel text; text also
  // shrinks with the width, so the "n=" labels fit in the 90 units right of
  // the frame.
  const double scale = area.height() / 460.0;
  const double textScale = std::min(scale, area.width() / 1100.0);
  QFont font = QApplication::font();
  for (const graph::Plot& plot : model.Plots()) {
    QPen pen(ToQColor(plot.color));
    // Widths scale with height but never drop under one pixel.
    pen.setWidthF(std::max(1.0, plot.lineWidth * scale));
    pen.setCapStyle(Qt::FlatCap);
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, graph::Line>) {
            p.setPen(pen);
            p.drawLine(QPointF(fx(s.x1), fy(s.y1)), QPointF(fx(s.x2), fy(s.y2)));
          } else if constexpr (std::is_same_v<T, graph::Rectangle>) {
            p.setPen(pen);
            p.setBrush(IsTransparent(s.fillColor) ? QBrush(Qt::NoBrush)
                                                  : QBrush(ToQColor(s.fillColor)));
            p.drawRect(QRectF(QPointF(fx(s.x1), fy(s.y1)), QPointF(fx(s.x2), fy(s.y2))).normalized());
            p.setBrush(Qt::NoBrush);
          } else if constexpr (std::is_same_v<T, graph::Text>) {
            QFont f = font;
            // Dialog-font text is 11 pixels and the rest 12, times textScale, at least 6. For a
            // 920 by 1100 area, textScale is min(2, 1) = 1, so the sizes stay 11 and 12.
            f.setPixelSize(std::max(6, static_cast<int>((s.font == "NIDialogMetaFont" ? 11 : 12) * textScale)));
            const QString text = QString::fromStdString(s.text);
            const QPointF corner(fx(s.x), fy(s.y));
            // A label longer than the room right of it (a count of five
            // digits beside the frame) is drawn smaller, never cut.
            const double room = area.right() - corner.x();
            const double wide = QFontMetricsF(f).horizontalAdvance(text);
            // The shrink is proportional. A 12-pixel label 60 pixels wide with 40 pixels of room
            // becomes 8 pixels. A label starting at or past the right edge has no room and keeps
            // its size.
            if (room > 0 && wide > room)
              f.setPixelSize(std::max(6, static_cast<int>(f.pixelSize() * room / wide)));
            const QFontMetricsF fm(f);
            if (!IsTransparent(s.background)) {
              // The given point is the lower-left corner, so the background box reaches one font
              // height upward from it.
              p.fillRect(QRectF(corner.x(), corner.y() - fm.height(), fm.horizontalAdvance(text),
                                fm.height()),
                         ToQColor(s.background));
            }
            p.setFont(f);
            p.setPen(ToQColor(plot.color));
            // Lifting the baseline by the descent puts the bottom of descenders on the given
            // point, which is what makes it the label's lower-left corner.
            p.drawText(QPointF(corner.x(), corner.y() - fm.descent()), text);
          }
          // The diagram has no waveforms or point plots.
        },
        plot.shape);
  }
  p.restore();
}

QImage RenderPhaseDiagram(const graph::GraphModel& model, const QSize& size) {
  // RGB32 has no alpha, and the white fill makes the background explicit.
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  PaintPhaseDiagram(p, model, QRectF(QPointF(0, 0), QSizeF(size)));
  p.end();
  return image;
}

bool SavePhaseDiagram(const graph::GraphModel& model, const std::string& path, std::string& error) {
  const QString file = QString::fromStdString(path);
  const QString lower = file.toLower();
  // The format follows the ending in any case, so "X.PNG" is written as PNG.
  if (lower.endsWith(".png")) {
    if (RenderPhaseDiagram(model, kImageSize).save(file, "PNG")) return true;
  } else if (lower.endsWith(".svg")) {
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(kImageSize);
    svg.setViewBox(QRect(QPoint(0, 0), kImageSize));
    svg.setTitle("Phase diagram");
    QPainter p;
    if (p.begin(&svg)) {
      PaintPhaseDiagram(p, model, QRectF(QPointF(0, 0), QSizeF(kImageSize)));
      // The generator reports no write errors of its own.
      if (p.end() && QFile(file).size() > 0) return true;
    }
  } else if (lower.endsWith(".pdf")) {
    QPdfWriter pdf(file);
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setTitle("Phase diagram");
    QPainter p;
    if (p.begin(&pdf)) {
      const QRectF page = p.viewport();
      // The 1400 by 840 shape is fitted to the page at the top left. A 1000 by 500 viewport gives
      // h = min(500, 600) = 500 and w = 833.3.
      const double h = std::min(page.height(), page.width() * kImageSize.height() / kImageSize.width());
      const double w = h * kImageSize.width() / kImageSize.height();
      PaintPhaseDiagram(p, model, QRectF(page.left(), page.top(), w, h));
      if (p.end() && QFile(file).size() > 0) return true;
    }
  } else {
    error = "Choose a file name ending in .png, .svg or .pdf.";
    return false;
  }
  // The painters do not say why; opening the file once more does.
  QString reason;
  // Append mode lets the probe open the file without truncating what is there. A file the probe
  // created for this check is removed again.
  const bool existed = QFile::exists(file);
  QFile probe(file);
  if (!probe.open(QIODevice::Append)) reason = probe.errorString();
  probe.close();
  if (!existed) QFile::remove(file);
  error = paths::WithReason("Can't write " + path, path, reason.toStdString());
  return false;
}

void ShowPhaseHelp() { ShowHelpPage(kGuidePhasePage); }

// The paint fills its whole rectangle white, so Qt need not erase the background first.
PhaseDiagramView::PhaseDiagramView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(500, 300);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PhaseDiagramView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The view paints from the shared diagram model on each paint event, so it shows whatever was
  // last drawn there.
  PaintPhaseDiagram(p, GetPhaseDiagram(), QRectF(rect()));
}

ResultsPanel::ResultsPanel(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Phase Analysis Results");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new PhaseDiagramView(this), 1);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(new QLabel("Time range", this));
  // The time range is read once, when the panel is built. It is read-only and takes no focus, so
  // it only displays and the focus stays on Close.
  timeRange_ = new QLineEdit(QString::fromStdString(GetPhaseTimeRange()), this);
  timeRange_->setReadOnly(true);
  timeRange_->setFocusPolicy(Qt::NoFocus);
  rangeRow->addWidget(timeRange_, 1);
  layout->addLayout(rangeRow);
  auto* buttons = new QHBoxLayout;
  AddButton(buttons, "Close", [this] { reject(); }, this)->setFocus();
  AddButton(buttons, "Save", [this] { Save(); }, this);
  AddButton(buttons, "Statistics", [this] { Statistics(); }, this);
  AddButton(buttons, "Print", [this] { Print(); }, this);
  AddButton(buttons, "Save Diagram...", [this] { SaveDiagram(); }, this);
  layout->addLayout(buttons);
  AddF1Help(this);
  resize(940, 600);
}

QString ResultsPanel::TimeRangeText() const { return timeRange_->text(); }

void ResultsPanel::Save() { SaveResults(); }

void ResultsPanel::Statistics() { ShowStatistics(this); }

void ResultsPanel::Print() { PrintPhaseDiagram(); }

void ResultsPanel::SaveDiagram() {
  RefreshFinalSaveDir();
  rt::FileSelectRequest request;
  request.directory = GetFinalSaveDir();
  request.defaultName = ProposedResultsName(paths::FileName(GetCurLoadName()), ".png");
  request.fileTypes = "*.png;*.svg;*.pdf";
  request.title = "Save Phase Diagram";
  request.saveButton = true;
  std::string path;
  // kNoFileSelected is the user cancelling, and nothing is written.
  if (FileSelectPopup(request, path) == rt::kNoFileSelected) return;
  std::string error;
  if (!SavePhaseDiagram(GetPhaseDiagram(), path, error)) {
    MessagePopup("Error", error);
    return;
  }
  SetStatusMsg(paths::SavedFilesText({path}), 0, 0, 0, nullptr);
}

StatisticsPanel::StatisticsPanel(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Phase Analysis Statistics");
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  // StatisticsLines has already split long lines into entries. No wrapping and a fixed-width font
  // keep the report's columns aligned.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QStringList lines;
  for (const std::string& line : StatisticsLines()) lines << QString::fromStdString(line);
  text_->setPlainText(lines.join('\n'));
  text_->setMinimumSize(620, 480);
  layout->addWidget(text_, 1);
  auto* buttons = new QHBoxLayout;
  AddButton(buttons, "Close", [this] { reject(); }, this)->setFocus();
  AddButton(buttons, "Print", [] { PrintReport(); }, this);
  AddButton(buttons, "Save", [] { SaveStatistics(); }, this);
  layout->addLayout(buttons);
  AddF1Help(this);
}

QString StatisticsPanel::Text() const { return text_->toPlainText(); }

}  // namespace phase_gui

void InstallPhaseResultsPanel() {
  SetFinalPanelPresenter([] {
    // The panel lives on the stack: exec blocks until it is closed, and it is destroyed when the
    // lambda returns.
    phase_gui::ResultsPanel panel(phase_gui::PopupParent());
    panel.exec();
  });
}

void ShowStatistics(QWidget* parent) {
  // Without a parent, the active modal widget or the active window is used, so the panel stacks
  // above what is open.
  phase_gui::StatisticsPanel panel(parent ? parent : phase_gui::PopupParent());
  panel.exec();
}

int PrintPhaseDiagram() {
  return phase_gui::WithPrinter([](QPrinter& printer) {
    // Orientation is set before begin, because the page layout is fixed once painting starts.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter p;
    if (!p.begin(&printer)) return false;
    const QRectF page = p.viewport();
    const double h = std::min(page.height(), page.width() * phase_gui::kImageSize.height() / phase_gui::kImageSize.width());
    const double w = h * phase_gui::kImageSize.width() / phase_gui::kImageSize.height();
    phase_gui::PaintPhaseDiagram(p, GetPhaseDiagram(), QRectF(page.left(), page.top(), w, h));
    // end tells whether the painting reached the printer; WithPrinter reports a false result.
    return p.end();
  }, ".pdf");
}

int PrintReport() {
  return phase_gui::WithPrinter([](QPrinter& printer) {
    QTextDocument doc;
    doc.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    doc.setPlainText(QString::fromStdString(ReportText()));
    // print gives no result, so success is judged only by WithPrinter's printer-state check.
    // Without a printer the proposed PDF name ends ".sta.pdf", e.g.
    // "cell.abf.1.000-2.500.sta.pdf".
    doc.print(&printer);
    return true;
  }, ".sta.pdf");
}
