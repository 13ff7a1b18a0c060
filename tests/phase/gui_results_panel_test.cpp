// The results and statistics panels: the diagram's pixels, the buttons and
// keys, the files they write and the messages where nothing can be printed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/help_window.h"
#include "app/runtime_qt.h"
#include "platform/status_line.h"
#include "phase/phase_diagram.h"
#include "phase/report.h"
#include "phase/results_panel.h"
#include "tests/phase/phase_fixture.h"

namespace {

using phase_test::Crlf;
using phase_test::PhaseFixture;
using testing_support::ReadAll;

QPushButton* Button(QWidget* panel, const QString& label) {
  for (QPushButton* b : panel->findChildren<QPushButton*>()) {
    if (b->text() == label) return b;
  }
  ADD_FAILURE() << "no button " << label.toStdString();
  return nullptr;
}

// Calls handle with the next modal widget once it is shown (and fails the
// test in `handled` when none came).
void WhenModal(std::function<void(QWidget*)> handle, bool& handled) {
  handled = false;
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, handle, &handled] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    timer->stop();
    timer->deleteLater();
    handled = true;
    handle(w);
  });
  timer->start();
}

class ResultsPanelTest : public PhaseFixture {
 protected:
  void SetUp() override {
    PhaseFixture::SetUp();
    MakeDemo();
    ASSERT_EQ(RunQuiet(pd), 1);
    runtime->ClearTranscript();  // the notice of LP's two bursts in one cycle
  }
};

TEST_F(ResultsPanelTest, DiagramPixelsFollowTheRecords) {
  // One axis unit per pixel: column = x + 100, row = 1075 - y.
  const QImage img = phase_gui::RenderPhaseDiagram(GetPhaseDiagram(), QSize(2200, 1150));
  auto at = [&](int x, int y) { return img.pixel(x + 100, 1075 - y) & 0xFFFFFF; };
  const QRgb grey = 0x808080, white = 0xFFFFFF, black = 0x000000;
  // LP (row 1, b = 855): phase on 0.50, off 0.67, in both cycles.
  for (int x : {505, 600, 665, 1505, 1600, 1665}) EXPECT_EQ(at(x, 895), grey) << x;
  for (int x : {480, 690, 1480, 1690}) EXPECT_EQ(at(x, 895), white) << x;
  // PD (row 0, b = 925): from 0 to 180.
  EXPECT_EQ(at(90, 965), grey);
  EXPECT_EQ(at(1090, 965), grey);
  // The frame and the grey middle line.
  EXPECT_EQ(at(300, 0), black);
  EXPECT_EQ(at(300, 1000), black);
  EXPECT_EQ(at(1000, 500), grey);
  EXPECT_EQ(at(1000, 2), white);  // the middle line starts at y = 4
}

// A count of many digits right of the frame is drawn whole, at every size the
// diagram is shown or saved in: its last dark column stays inside the picture.
TEST(PhaseDiagramPicture, LongCountsAreNotCut) {
  graph::GraphModel model;
  model.SetXAxis(-100, 2100);
  model.SetYAxis(-75, 1075);
  model.AddText(2010, 500, "n=1234567", graph::kBlack, phase_diagram::kTransparent, "NIAppMetaFont");
  for (const QSize size : {QSize(2200, 1150), QSize(1400, 840), QSize(900, 460), QSize(600, 300)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    const QImage img = phase_gui::RenderPhaseDiagram(model, size);
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (qGray(img.pixel(x, y)) < 128) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    ASSERT_GE(first, 0);
    EXPECT_LT(last, img.width() - 1);
    EXPECT_GT(last - first, 10);  // drawn, not shrunk to nothing
  }
}

TEST_F(ResultsPanelTest, PanelButtonsSaveFiles) {
  phase_gui::ResultsPanel panel;
  EXPECT_EQ(panel.TimeRangeText(), "0.000 - 10.000 sec");
  const std::string stem = dir.file("exp07.abf.0.000-10.000");
  runtime->QueueFile(stem + ".sta.txt", rt::kNewFileSelected);
  Button(&panel, "Save")->click();
  EXPECT_EQ(ReadAll(stem + ".sta.txt"), Crlf(ReportText()));
  EXPECT_EQ(ReadAll(stem + ".res.txt"), Crlf(ResultsFileText()));

  struct Case {
    const char* name;
    const char* start;  // of the file's bytes
  } cases[] = {{"d.png", "\x89PNG"}, {"d.svg", "<?xml"}, {"d.PDF", "%PDF"}};
  for (const Case& c : cases) {
    runtime->QueueFile(dir.file(c.name), rt::kNewFileSelected);
    Button(&panel, "Save Diagram...")->click();
    EXPECT_EQ(ReadAll(dir.file(c.name)).rfind(c.start, 0), 0u) << c.name;
  }
  EXPECT_EQ(QImage(QString::fromStdString(dir.file("d.png"))).size(), QSize(1400, 840));
  runtime->ClearTranscript();
  runtime->QueueFile(dir.file("d.bmp"), rt::kNewFileSelected);
  Button(&panel, "Save Diagram...")->click();
  EXPECT_EQ(runtime->TranscriptText(),
            "Save Phase Diagram: exp07.abf.0.000-10.000.png\n"
            "Error: Choose a file name ending in .png, .svg or .pdf.\n");
}

TEST_F(ResultsPanelTest, WithoutAPrinterPrintingOffersAPdfFile) {
  runtime->printerInstalled = false;
  OpenStatusLine();  // as the main panel does
  phase_gui::ResultsPanel panel;
  runtime->QueueFile(dir.file("diagram.pdf"), rt::kNewFileSelected);
  Button(&panel, "Print")->click();
  EXPECT_EQ(ReadAll(dir.file("diagram.pdf")).rfind("%PDF", 0), 0u);
  EXPECT_EQ(GetStatusLine().text, "Printed to " + dir.file("diagram.pdf"));
  // The report, named without the ending.
  runtime->QueueFile(dir.file("report"), rt::kNewFileSelected);
  EXPECT_EQ(PrintReport(), 1);
  EXPECT_EQ(ReadAll(dir.file("report.pdf")).rfind("%PDF", 0), 0u);
  // Cancelled: nothing written, nothing more said.
  auto files = [&] {
    return std::distance(std::filesystem::directory_iterator(dir.path()),
                         std::filesystem::directory_iterator());
  };
  const auto before = files();
  runtime->QueueFile("", rt::kNoFileSelected);
  EXPECT_EQ(PrintPhaseDiagram(), 0);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(runtime->TranscriptText(),
            "No Printer - Print to PDF File: exp07.abf.0.000-10.000.pdf\n"
            "No Printer - Print to PDF File: exp07.abf.0.000-10.000.sta.pdf\n"
            "No Printer - Print to PDF File: exp07.abf.0.000-10.000.pdf\n");

  // The name once more without the ending: the file it names exists, so it is
  // asked about; "no" keeps it and offers the selection again.
  const std::string printed = ReadAll(dir.file("report.pdf"));
  runtime->ClearTranscript();
  runtime->QueueFile(dir.file("report"), rt::kNewFileSelected);
  runtime->QueueGeneric(2);
  runtime->QueueFile("", rt::kNoFileSelected);
  EXPECT_EQ(PrintReport(), 0);
  EXPECT_EQ(runtime->TranscriptText(),
            "No Printer - Print to PDF File: exp07.abf.0.000-10.000.sta.pdf\n"
            "No Printer - Print to PDF File: report.pdf already exists.\nDo you want to replace it?\n"
            "No Printer - Print to PDF File: report.pdf\n");
  EXPECT_EQ(ReadAll(dir.file("report.pdf")), printed);
}

TEST_F(ResultsPanelTest, KeysHelpAndEscape) {
  // A guide beside the program: F1 opens its phase-analysis page.
  testing_support::TempDir program;
  std::filesystem::create_directories(program.path() / "guide");
  testing_support::WriteAll(program.file("guide/index.html"), "<html></html>");
  testing_support::WriteAll(program.file("guide/phase-analysis.html"), "<html></html>");
  rt::SetProjectDir(program.str());
  phase_gui::ResultsPanel panel;
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  runtime->ClearTranscript();
  QTest::keyClick(&panel, Qt::Key_F1);
  EXPECT_EQ(runtime->TranscriptText(), "");
  ASSERT_EQ(runtime->helpPages.size(), 1u);
  EXPECT_EQ(std::filesystem::path(runtime->helpPages[0]),
            program.path() / "guide" / "phase-analysis.html");
  QTest::keyClick(Button(&panel, "Print"), Qt::Key_Escape);
  EXPECT_FALSE(panel.isVisible());
  rt::SetProjectDir("");
}

TEST_F(ResultsPanelTest, HelpFromTheModalPanelWorksAndLeavesItsButtonsFree) {
  // A guide whose phase page is longer than any window.
  testing_support::TempDir program;
  std::filesystem::create_directories(program.path() / "guide");
  testing_support::WriteAll(program.file("guide/index.html"), "<html></html>");
  std::string page = "<html><body>";
  for (int i = 0; i < 400; ++i) page += "<p>Line " + std::to_string(i) + "</p>";
  testing_support::WriteAll(program.file("guide/phase-analysis.html"), page + "</body></html>");
  rt::SetProjectDir(program.str());
  auto previous = rt::Install(std::make_unique<rt::QtRuntime>());

  phase_gui::ResultsPanel panel;
  bool handled = false;
  QPointer<rt::HelpWindow> help;
  bool scrolled = false, closed = false;
  QRect helpFrame;
  std::vector<QRect> buttons;
  WhenModal(
      [&](QWidget* w) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
          buttons.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
        QTest::keyClick(w, Qt::Key_F1);
        help = rt::HelpWindow::Existing();
        if (help && QTest::qWaitForWindowExposed(help)) {
          helpFrame = help->frameGeometry();
          // As the user would: keys and clicks through the window system,
          // which hands nothing to a window a modal dialog blocks.
          help->Browser()->setFocus();
          QTest::keyClick(help->windowHandle(), Qt::Key_PageDown);
          scrolled = help->Browser()->verticalScrollBar()->value() > 0;
          for (QPushButton* b : help->findChildren<QPushButton*>()) {
            if (b->text() != "Close") continue;
            QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {},
                              b->mapTo(help, b->rect().center()));
          }
          closed = QTest::qWaitFor([&] { return !help || !help->isVisible(); }, 1000);
        }
        Button(w, "Close")->click();
      },
      handled);
  panel.exec();
  EXPECT_TRUE(handled);
  ASSERT_FALSE(helpFrame.isEmpty()) << "F1 opened no help window";
  EXPECT_TRUE(scrolled) << "the help window takes no keys";
  EXPECT_TRUE(closed) << "the help window cannot be closed";
  for (const QRect& b : buttons)
    EXPECT_FALSE(helpFrame.intersects(b)) << "covers a button: help " << helpFrame.x() << ","
                                          << helpFrame.y() << " " << helpFrame.width() << "x"
                                          << helpFrame.height() << ", button " << b.x() << ","
                                          << b.y() << " " << b.width() << "x" << b.height();
  const QRect screen = panel.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(helpFrame))
      << "larger than the screen " << screen.width() << "x" << screen.height() << ": "
      << helpFrame.width() << "x" << helpFrame.height();
  delete help.data();
  rt::Install(std::move(previous));
  rt::SetProjectDir("");
}

TEST_F(ResultsPanelTest, StatisticsPanelShowsTheReport) {
  phase_gui::ResultsPanel panel;
  QString text;
  bool handled = false;
  WhenModal(
      [&](QWidget* w) {
        auto* stats = qobject_cast<phase_gui::StatisticsPanel*>(w);
        if (stats) text = stats->Text();
        QTest::keyClick(w, Qt::Key_Escape);
      },
      handled);
  Button(&panel, "Statistics")->click();
  EXPECT_TRUE(handled);
  QStringList expected;
  for (const std::string& line : StatisticsLines()) expected << QString::fromStdString(line);
  EXPECT_EQ(text.toStdString(), expected.join('\n').toStdString());
  EXPECT_TRUE(text.contains("Reference Channel 'PD':"));
}

TEST_F(ResultsPanelTest, SuccessfulAnalysisOpensThePanel) {
  InstallPhaseResultsPanel();
  QString title, range;
  bool handled = false;
  WhenModal(
      [&](QWidget* w) {
        title = w->windowTitle();
        if (auto* p = qobject_cast<phase_gui::ResultsPanel*>(w)) range = p->TimeRangeText();
        Button(w, "Close")->click();
      },
      handled);
  EXPECT_EQ(RunQuiet(pd), 1);
  EXPECT_TRUE(handled);
  EXPECT_EQ(title, "Phase Analysis Results");
  EXPECT_EQ(range, "0.000 - 10.000 sec");
}

}  // namespace
