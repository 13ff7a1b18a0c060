// The live detection preview from the window: a threshold cursor dragged with
// the mouse brings the marks of the new threshold, painted on the graph; the
// View menu's toggle takes them away and is remembered by the next window.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/spike_preview.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "channels/loaded.h"
#include "display/detection_preview.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "platform/runtime.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace {

class LivePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The preferences of this test alone: tests run side by side.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.path().string()));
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

  // One lvn channel at 10 kHz: a large unit (about 1000) every 25 ms and a
  // smaller one (about 400) between them, over small noise.
  void OpenRecording() {
    synth::AbfHeader h;
    h.channel_names = {"lvn"};
    h.sample_interval_us = 100.0f;
    std::vector<std::vector<int16_t>> data(1);
    for (int k = 0; k < 50000; ++k) {
      int v = (k * 7919) % 61 - 30;
      if (k % 250 < 3) v += 1000;
      if (k % 250 >= 125 && k % 250 < 128) v += 400;
      data[0].push_back(static_cast<int16_t>(v));
    }
    const std::string path = dir_.file("exp07.abf");
    ASSERT_TRUE(synth::WriteAbf1(path, h, data));
    runtime_->QueueFile(path);
    window_->Action("actionOpenABF")->trigger();
    ASSERT_EQ(runtime_->PendingAnswers(), 0u);
  }

  gui::GraphWidget* Graph() { return window_->GraphWidgetFor(GetRawGraph(0)); }
  graph::GraphModel& Model() { return *Graph()->Model(); }

  // Presses on the graph at the row of height y and lets go: the nearest
  // cursor jumps there, as at the start of a drag.
  void ClickAt(double y) {
    const graph::GraphModel& m = Model();
    const int row = static_cast<int>(graph::PixelOfY(y, m.YAxis().min, m.YAxis().max, Graph()->height()));
    QTest::mousePress(Graph(), Qt::LeftButton, {}, QPoint(400, row));
    QTest::mouseRelease(Graph(), Qt::LeftButton, {}, QPoint(400, row));
  }

  // Columns of the painted graph's top rows in a colour.
  int ColumnsIn(QRgb colour) {
    const QImage shot = Graph()->grab().toImage();
    int columns = 0;
    for (int x = 0; x < shot.width(); ++x)
      if ((shot.pixel(x, 2) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++columns;
    return columns;
  }

  testing_support::TempDir dir_;
  std::filesystem::path previousDir_;
  rt::ScriptedRuntime* runtime_ = nullptr;
  std::unique_ptr<gui::MainWindow> window_;
};

TEST_F(LivePreviewTest, DraggedCursorBringsTheMarksOfItsThreshold) {
  QAction* toggle = window_->Action("actionLivePreview");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text().toStdString(), "Live &Detection Preview");
  EXPECT_TRUE(toggle->isCheckable());
  EXPECT_TRUE(toggle->isChecked());

  OpenRecording();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Graph()->isVisible(); }));
  AddCursor(GetMainPanel(), GetRawGraph(0));
  // Above the large unit's threshold only: 5 s of one spike every 25 ms.
  ClickAt(700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model().Marks().size() == 1; }));
  EXPECT_EQ(Model().Marks()[0].x.size(), 200u);
  EXPECT_EQ(Model().Marks()[0].color, graph::kRed);
  // Down below the smaller unit: twice as many.
  ClickAt(300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model().Marks()[0].x.size() == 400u; }));
  // Painted: a red tick in the top rows at each spike's column (5 s of the
  // 10-s window are data, every 25 ms a tick).
  EXPECT_NEAR(ColumnsIn(qRgb(255, 0, 0)), 400, 10);
  EXPECT_EQ(GetNumThresh(0), 0);  // nothing stored

  toggle->trigger();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_TRUE(Model().Marks().empty());
  EXPECT_EQ(ColumnsIn(qRgb(255, 0, 0)), 0);
  ClickAt(700);
  QTest::qWait(50);
  EXPECT_TRUE(Model().Marks().empty());
}

// Results that arrive while a load is under way are taken once it is over,
// also when the load ends without drawing again (a file refused at its header).
TEST_F(LivePreviewTest, ResultsHeldBackByALoadArriveAfterIt) {
  SetDetectionPreviewInlineLimit(0);  // every request through the worker
  OpenRecording();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Graph()->isVisible(); }));
  AddCursor(GetMainPanel(), GetRawGraph(0));
  ClickAt(700);
  QCoreApplication::processEvents();  // the request reaches the worker
  {
    const LoadUnderWay loading;
    WaitDetectionPreviewIdle();
    QTest::qWait(100);
    EXPECT_TRUE(Model().Marks().empty());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model().Marks().size() == 1; }));
  EXPECT_EQ(Model().Marks()[0].x.size(), 200u);
}

TEST_F(LivePreviewTest, TheToggleIsRememberedByTheNextWindow) {
  window_->Action("actionLivePreview")->trigger();
  EXPECT_FALSE(GetDetectionPreviewEnabled());
  window_.reset();
  ResetDetectionPreview();
  EXPECT_TRUE(GetDetectionPreviewEnabled());
  window_ = std::make_unique<gui::MainWindow>();
  EXPECT_FALSE(window_->Action("actionLivePreview")->isChecked());
  EXPECT_FALSE(GetDetectionPreviewEnabled());
  window_->Action("actionLivePreview")->trigger();
  EXPECT_TRUE(GetDetectionPreviewEnabled());
}

}  // namespace
