// The main window over the program's own modules: given a recording on disk,
// the menu's commands load it and the window shows one graph per channel.
#include <gtest/gtest.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "app/startup.h"
#include "platform/status_line.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "app/main_window.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace {

// A started program in a temporary directory (the program directory), with
// the scripted run-time layer answering its popups.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    runtime_ = &testing_support::InstallScriptedForTest();
    InitModules();
    window_ = std::make_unique<gui::MainWindow>();
    DisplayNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isVisible(); }));
  }
  void TearDown() override {
    window_.reset();
    std::filesystem::current_path(previousDir_);
  }

  std::string WriteRecording(const std::string& name, const std::vector<std::string>& channels) {
    synth::AbfHeader h;
    h.channel_names = channels;
    h.sample_interval_us = 100.0f / static_cast<float>(channels.size());  // 10 kHz a channel
    h.comment = "window test";
    std::vector<std::vector<int16_t>> data(channels.size());
    for (size_t c = 0; c < channels.size(); ++c)
      for (int k = 0; k < 50000; ++k)
        data[c].push_back(static_cast<int16_t>(600 * std::sin(k / (40.0 + 15.0 * c))));
    const std::string path = dir_.file(name);
    EXPECT_TRUE(synth::WriteAbf1(path, h, data));
    return path;
  }

  void Open(const std::string& path) {
    runtime_->QueueFile(path);
    window_->Action("actionOpenABF")->trigger();
    EXPECT_EQ(runtime_->PendingAnswers(), 0u);
  }

  // The graph widgets on screen, top to bottom.
  std::vector<gui::GraphWidget*> VisibleGraphs() const {
    std::vector<gui::GraphWidget*> shown;
    for (auto* g : window_->findChildren<gui::GraphWidget*>())
      if (g->isVisible()) shown.push_back(g);
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return shown;
  }
  // Labels of the name buttons on screen, top to bottom, and the red one.
  std::vector<std::string> VisibleNames(std::string* active = nullptr) const {
    std::vector<QPushButton*> shown;
    for (auto* b : window_->findChildren<QPushButton*>())
      if (b->isVisible() && b->x() == 952) shown.push_back(b);
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    std::vector<std::string> names;
    for (auto* b : shown) {
      names.push_back(b->text().toStdString());
      if (active && b->palette().color(QPalette::ButtonText) == QColor(255, 0, 0))
        *active = names.back();
    }
    return names;
  }

  testing_support::TempDir dir_;
  std::filesystem::path previousDir_;
  rt::ScriptedRuntime* runtime_ = nullptr;
  std::unique_ptr<gui::MainWindow> window_;
};

TEST_F(MainWindowTest, OpeningARecordingShowsOneGraphPerChannel) {
  EXPECT_TRUE(VisibleGraphs().empty());
  EXPECT_EQ(window_->windowTitle().toStdString(), "Tarvenholt-sss - (no file loaded)");
  EXPECT_FALSE(window_->Action("actionRawView")->isEnabled());

  Open(WriteRecording("exp07.abf", {"lvn", "pdn", "pyn"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleGraphs().size() == 3; }));
  std::string active;
  EXPECT_EQ(VisibleNames(&active), (std::vector<std::string>{"lvn", "pdn", "pyn"}));
  EXPECT_EQ(active, "lvn");
  EXPECT_TRUE(window_->windowTitle().endsWith(" - Raw Data")) << window_->windowTitle().toStdString();
  EXPECT_TRUE(window_->windowTitle().contains("exp07.abf"));
  EXPECT_TRUE(window_->Action("actionRawView")->isEnabled());
  EXPECT_TRUE(window_->Action("actionRawView")->isChecked());

  // Three graphs of trunc((432 - 6) / 3) = 142 pixels, 2 apart, from 60.
  const std::vector<gui::GraphWidget*> graphs = VisibleGraphs();
  for (size_t i = 0; i < graphs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(graphs[i]->geometry(), QRect(30, 60 + static_cast<int>(i) * 144, 915, 142));
    // The trace is on screen: 5 s of data in a window of their own 5 s fill it.
    const QImage shot = graphs[i]->grab().toImage();
    int columnsWithTrace = 0;
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y)
        if ((shot.pixel(x, y) & 0xFFFFFF) == 0) {
          ++columnsWithTrace;
          break;
        }
    EXPECT_NEAR(columnsWithTrace, shot.width(), 20);
  }

  // A later recording with fewer channels leaves only its own graphs.
  Open(WriteRecording("exp08.abf", {"mvn", "lvn"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleGraphs().size() == 2; }));
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"mvn", "lvn"}));
  EXPECT_EQ(VisibleGraphs()[1]->geometry(), QRect(30, 60 + 216, 915, 214));
}

// A file that does not open leaves the recording shown as it was.
TEST_F(MainWindowTest, AFailedOpenKeepsTheRecordingShown) {
  Open(WriteRecording("exp07.abf", {"lvn", "pdn"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleGraphs().size() == 2; }));
  const std::string title = window_->windowTitle().toStdString();
  ASSERT_NE(title, "Tarvenholt-sss - (no file loaded)");
  testing_support::WriteAll(dir_.file("broken.abf"), std::string(600, 'x'));
  runtime_->ClearTranscript();
  Open(dir_.file("broken.abf"));
  QTest::qWait(50);
  EXPECT_EQ(VisibleGraphs().size(), 2u);
  EXPECT_EQ(window_->windowTitle().toStdString(), title);
  EXPECT_TRUE(window_->Action("actionRawView")->isEnabled());
  EXPECT_NE(runtime_->TranscriptText().find("Error"), std::string::npos)
      << runtime_->TranscriptText();
}

TEST_F(MainWindowTest, ClickingAnotherGraphMakesItActive) {
  Open(WriteRecording("exp07.abf", {"lvn", "pdn", "pyn"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleGraphs().size() == 3; }));
  QTest::mouseClick(VisibleGraphs()[2], Qt::LeftButton, Qt::NoModifier, QPoint(400, 70));
  EXPECT_EQ(GetActiveGraph(), 2);
  std::string active;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    VisibleNames(&active);
    return active == "pyn";
  }));
  // The click selected the graph; it did not also move a threshold.
  for (int i = 0; i < 3; ++i)
    for (const graph::Cursor& c : GetGraphModel(GetGraph(i))->Cursors())
      EXPECT_NE(graph::PixelOfY(c.y, GetGraphModel(GetGraph(i))->YAxis().min,
                                GetGraphModel(GetGraph(i))->YAxis().max, 142),
                70);
}

TEST_F(MainWindowTest, SettingsAreLoadedFromTheChosenFileAndSaved) {
  const std::string before = GetIniFile();
  // Cancelled: nothing changes.
  runtime_->QueueFile("", rt::kNoFileSelected);
  window_->Action("actionLoadSettings")->trigger();
  EXPECT_EQ(GetIniFile(), before);
  ASSERT_FALSE(runtime_->Transcript().empty());
  EXPECT_EQ(runtime_->Transcript().back().title, "Load Ini File");

  const std::string other = dir_.file("other.ini");
  testing_support::WriteAll(other, "[Global Defaults]\r\nMaxISI = 123\r\n");
  runtime_->QueueFile(other);
  window_->Action("actionLoadSettings")->trigger();
  EXPECT_EQ(GetIniFile(), other);
  EXPECT_EQ(GetIniMaxISI(), 123);

  runtime_->ClearTranscript();
  window_->Action("actionSaveSettings")->trigger();
  EXPECT_NE(testing_support::ReadAll(other).find("MaxISI = 123"), std::string::npos);
  // Said in its box and, after it, on the status line.
  EXPECT_EQ(runtime_->TranscriptText(),
            "Save Ini File: Options and Thresholds have been saved\n to " + other + "\n");
  EXPECT_EQ(GetStatusLine().text, "other.ini saved in " + dir_.str());

  // A settings file that cannot be written: the box names it and the reason.
  SetIniFile(dir_.file("missing/x.ini"), 0);
  runtime_->ClearTranscript();
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  window_->Action("actionSaveSettings")->trigger();
  EXPECT_EQ(runtime_->TranscriptText(), "Notice: Unable to open .INI file for updating.\n" +
                                            dir_.file("missing/x.ini") +
                                            ": No such file or directory\n");
  EXPECT_EQ(GetStatusLine().text, "Idle");
}

// Alt and a letter reach one command: within the menu bar and within every
// menu, no two entries share an access key.
TEST_F(MainWindowTest, AccessKeysAreUniqueInEveryMenu) {
  auto accessKey = [](const QString& text) -> QChar {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] == '&') {
        ++i;  // "&&" is a plain ampersand
        continue;
      }
      return text[i + 1].toLower();
    }
    return QChar();
  };
  int menusWalked = 0;
  std::function<void(const QString&, const QList<QAction*>&)> walk =
      [&](const QString& where, const QList<QAction*>& actions) {
        ++menusWalked;
        std::map<QChar, QString> seen;
        for (QAction* a : actions) {
          if (a->isSeparator()) continue;
          const QChar key = accessKey(a->text());
          EXPECT_FALSE(key.isNull()) << where.toStdString() << ": " << a->text().toStdString()
                                     << " has no access key";
          if (!key.isNull()) {
            auto [it, fresh] = seen.emplace(key, a->text());
            EXPECT_TRUE(fresh) << where.toStdString() << ": " << a->text().toStdString()
                               << " and " << it->second.toStdString() << " share '"
                               << QString(key).toStdString() << "'";
          }
          if (QMenu* sub = a->menu()) walk(where + " > " + a->text(), sub->actions());
        }
      };
  walk("menu bar", window_->menuBar()->actions());
  EXPECT_GT(menusWalked, 5);  // the bar and its menus
}

// The Edit button's label is red while edit mode is on, black otherwise.
TEST_F(MainWindowTest, TheEditButtonsLabelIsRedInEditMode) {
  Open(WriteRecording("exp07.abf", {"lvn", "pdn"}));
  auto* edit = window_->findChild<QPushButton*>("editToggle");
  ASSERT_NE(edit, nullptr);
  // Pixels of a clearly red label on the button face.
  auto redPixels = [edit] {
    const QImage shot = edit->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++n;
      }
    return n;
  };
  for (int on : {1, 0, 1}) {
    SetEditMode(on);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isChecked() == (on == 1); })) << on;
    EXPECT_EQ(edit->palette().color(QPalette::ButtonText), on ? QColor(255, 0, 0) : QColor(0, 0, 0));
    if (on) {
      EXPECT_GT(redPixels(), 5);
    } else {
      EXPECT_EQ(redPixels(), 0);
    }
  }
}

TEST_F(MainWindowTest, ClosingTheWindowReleasesTheRecording) {
  Open(WriteRecording("exp07.abf", {"lvn", "pdn"}));
  ASSERT_EQ(GetNumRawChannels(), 2);
  window_->close();
  EXPECT_EQ(GetNumRawChannels(), 0);
}

TEST_F(MainWindowTest, EnterZoomsUnlessANumericHasTheFocusAndEscapeUnzooms) {
  Open(WriteRecording("exp07.abf", {"lvn", "pdn", "pyn"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleGraphs().size() == 3; }));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  QDoubleSpinBox* range = nullptr;
  for (auto* box : window_->findChildren<QDoubleSpinBox*>())
    if (box->decimals() == 1) range = box;  // the window-width numeric
  ASSERT_NE(range, nullptr);
  range->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return range->hasFocus(); }));
  QTest::keyClick(range, Qt::Key_Return);
  EXPECT_EQ(GetZoomState(), 0);

  gui::GraphWidget* second = VisibleGraphs()[1];
  QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(300, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->hasFocus(); }));
  QTest::keyClick(second, Qt::Key_Return);
  EXPECT_EQ(GetZoomState(), 1);
  // Zoomed: only the active graph shows, over the whole stack.
  ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleGraphs().size() == 1; }));
  EXPECT_EQ(VisibleGraphs()[0]->geometry(), QRect(30, 60, 915, 430));
  QTest::keyClick(VisibleGraphs()[0], Qt::Key_Escape);
  EXPECT_EQ(GetZoomState(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return VisibleGraphs().size() == 3; }));
}

TEST_F(MainWindowTest, OnA1024x700ScreenEveryControlShowsAndTheGraphsTakeTheRest) {
  // Started on a 1024 x 700 screen: the window is the screen less 100 pixels.
  window_.reset();
  DisplaySmall(1024, 700);
  window_ = std::make_unique<gui::MainWindow>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isVisible(); }));
  std::vector<std::string> channels;
  for (int i = 0; i < 16; ++i) {
    std::string name = "c";
    name += std::to_string(i);
    channels.push_back(name);
  }
  Open(WriteRecording("exp16.abf", channels));
  ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleGraphs().size() == 16; }));
  SetStatusMsg("Loading", 1, 100, 40, "progress");  // the indicator shows too

  auto* area = window_->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  QWidget* panel = window_->findChild<QWidget*>("panel");
  ASSERT_NE(panel, nullptr);
  // As started, then as the user makes the window fill the screen or larger.
  const QSize sizes[] = {{}, {1024, 700}, {1280, 1000}, {924, 600}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
    if (size.isValid()) {
      // The window's frame fills `size` from the screen's corner.
      const QRect frame = window_->frameGeometry(), inner = window_->geometry();
      const QMargins m(inner.left() - frame.left(), inner.top() - frame.top(),
                       frame.right() - inner.right(), frame.bottom() - inner.bottom());
      window_->setGeometry(QRect(QPoint(0, 0), size).marginsRemoved(m));
    }
    QApplication::processEvents();
    QApplication::processEvents();
    if (size.height() <= 700) {
      const QRect f = window_->frameGeometry();
      EXPECT_TRUE(QRect(0, 0, 1024, 700).contains(f))
          << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
    }
    const QRect room = area->viewport()->rect();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    int shown = 0;
    for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!w->isVisible()) continue;
      ++shown;
      const QRect r(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(room.contains(r)) << w->metaObject()->className() << " "
                                    << w->objectName().toStdString() << " at " << r.x() << ","
                                    << r.y() << " " << r.width() << "x" << r.height();
    }
    // 16 graphs with their name buttons and gains, the bars, the row of
    // controls, the info fields, the status line and its indicator.
    EXPECT_GE(shown, 16 * 3 + 2 + 20 + 3);
    for (const char* name : {"prevFileButton", "nextFileButton", "statusText", "statusProgress"})
      EXPECT_TRUE(window_->findChild<QWidget*>(name)->isVisible()) << name;
    // The graphs take the room left: 60 above the stack, 150 under it.
    const std::vector<gui::GraphWidget*> graphs = VisibleGraphs();
    EXPECT_EQ(graphs.back()->width(), room.width() - 85);
    EXPECT_GE(graphs.back()->geometry().bottom() + 1, room.height() - 150 - 16);
    EXPECT_LE(graphs.back()->geometry().bottom() + 1, room.height() - 150);
    const QWidget* status = window_->findChild<QWidget*>("statusText");
    EXPECT_GE(status->geometry().bottom() + 1, room.height() - 20);
  }
}

TEST(StartUp, TheFileModuleStartsFromTheSettingsAlreadyRead) {
  testing_support::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directory(dir.path() / "recordings");
  const std::string recordings = dir.file("recordings");
  testing_support::WriteAll(dir.file("Kelvoro.ini"),
                            "[Directories]\r\nDataDir = " + recordings + "\r\n");
  testing_support::InstallScriptedForTest();
  InitModules();
  // The file module took its load directory from the settings already read.
  EXPECT_EQ(GetCurLoadPath(), recordings);
  EXPECT_GT(GetMainPanel(), 0);
  std::filesystem::current_path(previous);
}

}  // namespace
