// The controls on screen: the scroll bar widget driven with synthetic mouse
// and key events, alone and under the main window's graph stack, and the
// painted bar.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/status_line.h"
#include "controls/scroll_bar.h"
#include "controls/scroll_bar_widget.h"
#include "controls/surface_widget.h"
#include "controls/time_bar.h"
#include "display/display.h"
#include "app/main_window.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace {

using namespace controls;

struct Seen {
  int event;
  int position;
  bool operator==(const Seen&) const = default;
};

constexpr int kPanel = 903;

class ScrollBarWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::InstallScriptedForTest();
    bar = ScrollBar_Create(
        kPanel, 0, 0, 0,
        [this](int, int, int event, void*, int position, int*) {
          seen.push_back({event, position});
          return 0;
        },
        nullptr);
    ScrollBar_SetAttribute(kPanel, bar, kScrollWidth, 915);
    ScrollBar_SetAttribute(kPanel, bar, kScrollMaximum, 1000);
    ScrollBar_SetAttribute(kPanel, bar, kScrollViewSize, 100);
    widget = std::make_unique<gui::ScrollBarWidget>(kPanel, bar);
    widget->resize(915, 16);
    widget->show();
  }
  void TearDown() override {
    widget.reset();
    ScrollBar_Discard(kPanel, bar);
  }
  int Position() {
    int v = 0;
    ScrollBar_GetAttribute(kPanel, bar, kScrollPosition, &v);
    return v;
  }
  int bar = 0;
  std::vector<Seen> seen;
  std::unique_ptr<gui::ScrollBarWidget> widget;
};

TEST_F(ScrollBarWidgetTest, MouseDragAndKeysReachTheBar) {
  // The surface's x starts at pixel column 1: the thumb's centre 59 is pixel 60.
  QTest::mousePress(widget.get(), Qt::LeftButton, {}, QPoint(60, 8));
  QTest::mouseMove(widget.get(), QPoint(60 + 397, 8));
  EXPECT_EQ(Position(), 500);
  QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, QPoint(60 + 397, 8));
  EXPECT_EQ(seen, (std::vector<Seen>{{5, 500}, {6, 500}}));
  seen.clear();
  widget->setFocus();
  QTest::keyClick(widget.get(), Qt::Key_End);
  EXPECT_EQ(seen, (std::vector<Seen>{{5, 1000}, {6, 1000}}));
  QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(5, 8));  // back button
  EXPECT_EQ(Position(), 998);
}

TEST_F(ScrollBarWidgetTest, PaintedThumbHasItsBevel) {
  ScrollBar_SetAttribute(kPanel, bar, kScrollPosition, 500);  // thumb 412 to 500
  const ScrollBarRecord& r = *GetScrollBarPtr(kPanel, bar);
  const QImage image = gui::RenderSurface(r.surface, QSize(915, 16), gui::SurfaceOrigin{1, 15},
                                          graph::kLightGrey);
  auto grey = [&](int x, int y) { return qRed(image.pixel(x, y)); };
  EXPECT_EQ(grey(1 + 412, 8), 240);  // hilite on the left edge
  EXPECT_EQ(grey(1 + 500, 8), 144);  // shade on the right edge
  EXPECT_EQ(grey(1 + 456, 8), 192);  // the bar colour inside
  EXPECT_EQ(grey(1 + 456, 15), 144); // shade along the bottom
  EXPECT_EQ(grey(1 + 456, 1), 240);  // hilite along the top
  EXPECT_EQ(grey(1 + 14, 8), 0);     // the back button's separator
}

// The main window over a 30-second recording: the graphs follow the bar
// when the user lets go, not while the thumb is dragged.
TEST(MainWindowScrollBar, GraphsFollowOnRelease) {
  testing_support::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto& runtime = testing_support::InstallScriptedForTest();
  InitModules();
  {
    gui::MainWindow window;
    DisplayNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
    synth::AbfHeader h;
    h.channel_names = {"lvn", "pdn"};
    h.sample_interval_us = 50.0f;  // 10 kHz a channel
    std::vector<std::vector<int16_t>> data(2);
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 300000; ++k)
        data[static_cast<size_t>(c)].push_back(static_cast<int16_t>(500 * std::sin(k / 30.0)));
    const std::string path = dir.file("scroll.abf");
    ASSERT_TRUE(synth::WriteAbf1(path, h, data));
    runtime.QueueFile(path);
    window.OpenAbfCommand();
    window.Refresh();

    auto* sb = window.findChild<gui::ScrollBarWidget*>("scrollBar");
    ASSERT_NE(sb, nullptr);
    EXPECT_TRUE(sb->isVisible());
    EXPECT_EQ(sb->geometry(), QRect(30, 493, 915, 16));
    const ScrollBarRecord& r = *GetScrollBarPtr(GetMainPanel(), GetScrollBar());
    EXPECT_EQ(r.maximum, 300000);
    const graph::GraphModel* g = GetGraphModel(GetGraph(0));
    ASSERT_NE(g, nullptr);
    const double before = g->XAxis().min;
    EXPECT_EQ(before, 0);
    const int centre = (r.thumbStart + r.thumbEnd) / 2 + 1;
    QTest::mousePress(sb, Qt::LeftButton, {}, QPoint(centre, 8));
    QTest::mouseMove(sb, QPoint(centre + 300, 8));
    EXPECT_GT(r.position, 0);
    EXPECT_EQ(g->XAxis().min, before);  // not yet
    QTest::mouseRelease(sb, Qt::LeftButton, {}, QPoint(centre + 300, 8));
    EXPECT_EQ(GetXPos(), r.position);
    EXPECT_EQ(g->XAxis().min, r.position);
    // The time bar labels the new window.
    const TimeBarRecord* t = GetTimeBarPtr(GetMainPanel(), GetTimeBar());
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->surface.Attrs().dimmed);
    const auto* first = std::get_if<graph::Text>(&t->surface.FindPlot(t->labels[0])->shape);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, TimeBarLabel(GetXStartTime()));
    // The status line reaches the window through its model.
    SetStatusMsg("Busy here", 0, 0, 0, nullptr);
    EXPECT_EQ(window.StatusText()->text().toStdString(), "Busy here");
  }
  std::filesystem::current_path(previous);
}

}  // namespace
