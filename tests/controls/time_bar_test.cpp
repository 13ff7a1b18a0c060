// The time bar's ticks and labels as its surface holds them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "controls/time_bar.h"

namespace {

using namespace controls;

// Panel id that keys the bar records together with each bar's own id.
constexpr int kPanel = 902;

// Creates a bar 965 wide on construction and discards it on destruction, so each test works on a
// fresh record.
struct Bar {
  int id = Timebar_Create(kPanel, 31, 5, 965);
  ~Bar() { TimeBar_Discard(kPanel, id); }
  TimeBarRecord& R() const { return *GetTimeBarPtr(kPanel, id); }
  // The label texts and their x, in tick order.
  std::vector<std::pair<std::string, double>> Labels() const {
    std::vector<std::pair<std::string, double>> out;
    // Label handles with no plot are skipped, so a stale handle shortens the list and fails the
    // size checks.
    for (graph::PlotHandle h : R().labels) {
      const graph::Plot* p = R().surface.FindPlot(h);
      if (!p) continue;
      const auto& t = std::get<graph::Text>(p->shape);
      out.emplace_back(t.text, t.x);
    }
    return out;
  }
};

TEST(TimeBar, TicksOfTheProgramsBar) {
  Bar bar;
  ASSERT_GT(bar.id, 0);
  // Ticks sit at 25 plus the first whole pixel at or after each tenth of the 915-pixel span: 91.5
  // gives 117, and 183 gives 208.
  const std::array<int, 11> expected{25, 117, 208, 300, 391, 483, 574, 666, 757, 849, 940};
  EXPECT_EQ(bar.R().labelX, expected);
  int major = 0, minor = 0;
  for (const graph::Plot& p : bar.R().surface.Plots()) {
    const auto* line = std::get_if<graph::Line>(&p.shape);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->y1, 0);
    if (line->y2 == 6) ++major;
    if (line->y2 == 2) ++minor;
  }
  // Eleven major ticks 6 high, with four minor ticks 2 high in each of the ten gaps.
  EXPECT_EQ(major, 11);
  EXPECT_EQ(minor, 40);
  EXPECT_TRUE(bar.R().surface.Attrs().dimmed);
  EXPECT_EQ(bar.R().surface.Attrs().height, 25);
}

TEST(TimeBar, LabelsAndShifts) {
  Bar bar;
  struct Case {
    float from, to;
    std::vector<std::pair<int, std::string>> some;  // label index, text
    std::vector<std::pair<int, int>> shifts;        // label index, shift
  } cases[] = {
      {0, 10, {{0, "  0.00  "}, {1, "  1.00  "}, {10, "  10.00  "}}, {{0, -21}, {9, -21}, {10, -26}}},
      {95, 105, {{0, "  95.00  "}, {5, "  100.00  "}, {10, "  105.00  "}},
       {{0, -26}, {4, -26}, {5, -31}, {10, -31}}},
      {9990, 10010, {{0, "  9990.00 "}, {5, "  10000.00"}, {10, "  10010.00"}}, {{0, -31}}},
      // The widest window: tenths of 99.99 s, about 1.2 s a pixel, read round.
      {0, 999.9f, {{0, "  0  "}, {1, "  100  "}, {2, "  200  "}, {10, "  1000  "}},
       {{0, -6}, {1, -16}, {10, -21}}},
      {0, 99.99f, {{1, "  10.0  "}, {2, "  20.0  "}}, {{1, -21}}},
  };
  // Each label's x is its tick's x plus 19 - 5 * the text length: "  0.00  " has 8 characters and
  // so gets -21, while "  100.00  " has 10 and gets -31.
  const std::array<int, 11> x = bar.R().labelX;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
    TimeBar_SetRange(kPanel, bar.id, c.from, c.to);
    const auto labels = bar.Labels();
    ASSERT_EQ(labels.size(), 11u);
    for (const auto& [i, text] : c.some) EXPECT_EQ(labels[static_cast<size_t>(i)].first, text);
    for (const auto& [i, shift] : c.shifts)
      EXPECT_EQ(labels[static_cast<size_t>(i)].second, x[static_cast<size_t>(i)] + shift);
  }
  // Labels replace the ones before: ticks and eleven labels only.
  EXPECT_EQ(bar.R().surface.Plots().size(), 51u + 11u);
}

TEST(TimeBar, AnotherWidthGetsItsOwnElevenTicksAndKeepsTheRange) {
  // Ticks at 25 + the first whole pixel at or after each tenth of the span
  // (width - 50). A span of 839 has its last tenth at 839, which 83.9 in
  // float arithmetic misses.
  struct Case {
    int width;
    std::array<int, 11> x;
  } cases[] = {
      {889, {25, 109, 193, 277, 361, 445, 529, 613, 697, 781, 864}},
      {1050, {25, 125, 225, 325, 425, 525, 625, 725, 825, 925, 1025}},
      {965, {25, 117, 208, 300, 391, 483, 574, 666, 757, 849, 940}},
  };
  // The range is set once, before any width change, so the 95 to 105 labels show that it survives
  // each resize.
  Bar bar;
  TimeBar_SetRange(kPanel, bar.id, 95, 105);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    TimeBar_SetWidth(kPanel, bar.id, c.width);
    EXPECT_EQ(bar.R().labelX, c.x);
    // The axis maximum and the surface width both follow the new width.
    EXPECT_EQ(bar.R().surface.XAxis().max, c.width);
    EXPECT_EQ(bar.R().surface.Attrs().width, c.width);
    const auto labels = bar.Labels();
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels[0].first, "  95.00  ");
    EXPECT_EQ(labels[10].first, "  105.00  ");
    EXPECT_EQ(labels[10].second, c.x[10] - 31);
    int major = 0;
    for (const graph::Plot& p : bar.R().surface.Plots())
      if (const auto* line = std::get_if<graph::Line>(&p.shape); line && line->y2 == 6) ++major;
    EXPECT_EQ(major, 11);
    EXPECT_EQ(bar.R().surface.Plots().size(), 51u + 11u);
  }
}

TEST(TimeBar, LabelTextIsCutToTenCharacters) {
  // Two leading spaces, two decimals and two trailing spaces, cut to ten characters: 123456.0
  // gives "  123456.00  ", which is cut to "  123456.0".
  EXPECT_EQ(TimeBarLabel(0), "  0.00  ");
  EXPECT_EQ(TimeBarLabel(123.456), "  123.46  ");
  EXPECT_EQ(TimeBarLabel(1234.5), "  1234.50 ");
  EXPECT_EQ(TimeBarLabel(123456.0), "  123456.0");
}

TEST(TimeBar, ForceRedrawLeavesTheAxesAsTheyWere) {
  Bar bar;
  const graph::Axis x = bar.R().surface.XAxis(), y = bar.R().surface.YAxis();
  // The revision must rise even though both axes compare equal afterwards.
  const auto before = bar.R().surface.Revision();
  TimeBar_ForceRedraw(kPanel, bar.id);
  EXPECT_EQ(bar.R().surface.XAxis(), x);
  EXPECT_EQ(bar.R().surface.YAxis(), y);
  EXPECT_GT(bar.R().surface.Revision(), before);
}

}  // namespace
