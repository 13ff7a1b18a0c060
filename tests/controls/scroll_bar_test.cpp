// The scroll bar driven as its surface would drive it: presses, drags,
// releases and keys in bar coordinates, with a clock and event loop of the
// test's own, checking positions, callback events and vetoes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/scripted_runtime.h"
#include "controls/scroll_bar.h"
#include "tests/support/fixture.h"

namespace {

using namespace controls;

// Deferred calls wait for the test to run one pass of the event loop.
class PassRuntime : public rt::ScriptedRuntime {
 public:
  std::deque<std::function<void()>> pending;
  void PostDeferredCall(std::function<void()> call) override { pending.push_back(std::move(call)); }
  void Pass() {
    auto calls = std::move(pending);
    pending.clear();
    for (auto& c : calls) c();
  }
};

struct Seen {
  int event;
  int position;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.event << ", " << s.position << "}";
}

constexpr int kPanel = 901;  // a panel nobody hosts: the bars count their own ids

class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<PassRuntime>();
    runtime = owned.get();
    runtime->onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
    rt::Install(std::move(owned));
    SetScrollBarClock([this] { return now; });
    bar = ScrollBar_Create(
        kPanel, 493, 30, 0,
        [this](int, int, int event, void*, int position, int* newPosition) {
          seen.push_back({event, position});
          if (auto it = rewrite.find(event); it != rewrite.end()) *newPosition = it->second;
          return veto.count(event) ? 1 : 0;
        },
        nullptr);
    ASSERT_GT(bar, 0);
    // The program's bar: 915 long, positions 0 to 1000, a tenth in view.
    ASSERT_EQ(Set(kScrollWidth, 915), 0);
    ASSERT_EQ(Set(kScrollMaximum, 1000), 0);
    ASSERT_EQ(Set(kScrollViewSize, 100), 0);
  }
  void TearDown() override {
    ScrollBar_Discard(kPanel, bar);
    SetScrollBarClock(nullptr);
    testing_support::InstallScriptedForTest();
  }

  int Set(int attribute, int value) { return ScrollBar_SetAttribute(kPanel, bar, attribute, value); }
  int Get(int attribute) {
    int v = -999;
    EXPECT_EQ(ScrollBar_GetAttribute(kPanel, bar, attribute, &v), 0);
    return v;
  }
  const ScrollBarRecord& R() { return *GetScrollBarPtr(kPanel, bar); }
  void Down(double p) { GraphCallback(kPanel, bar, {SurfaceEventKind::MouseDown, p}); }
  void Move(double p) { GraphCallback(kPanel, bar, {SurfaceEventKind::MouseMove, p}); }
  void Up() { GraphCallback(kPanel, bar, {SurfaceEventKind::Commit, 0}); }
  int Key(ScrollKey k) { return GraphCallback(kPanel, bar, {SurfaceEventKind::Key, 0, k}); }

  PassRuntime* runtime = nullptr;
  std::int64_t now = 1000;
  int bar = 0;
  std::vector<Seen> seen;
  std::map<int, int> rewrite;  // event -> position the callback writes back
  std::map<int, int> veto;     // events the callback refuses
};

TEST_F(ScrollBarTest, GeometryOfTheProgramsBar) {
  // T = 915 - 33 = 882; u = trunc(0.1 * 882 / 2 + 0.5) = 44; the thumb is 88 long.
  EXPECT_EQ(R().thumbStart, 15);
  EXPECT_EQ(R().thumbEnd, 15 + 88);
  EXPECT_EQ(R().trackLength, 882 - 88);
  EXPECT_EQ(R().thumbOrigin, 59);
  Set(kScrollPosition, 500);  // B = trunc(59 + 0.5 * 794 + 0.5) = 456
  EXPECT_EQ(R().thumbStart, 456 - 44);
  EXPECT_EQ(R().thumbEnd, 456 + 44);
  // The thumb's box and its four edge lines are five plots of their own.
  for (graph::PlotHandle h : R().thumbPlots) EXPECT_NE(R().surface.FindPlot(h), nullptr);
}

TEST_F(ScrollBarTest, ThumbSizesAndEnds) {
  struct Case {
    int view, maximum, position, proportional;
    int start, end;  // -1, -1: no thumb
  } cases[] = {
      {0, 1000, 0, 1, -1, -1},          // no view
      {100, 0, 0, 1, -1, -1},           // maximum refused (not above the minimum): range stays
      {1000, 1000, 0, 1, 15, 897},      // the whole track
      {5000, 1000, 700, 1, 15, 897},    // a view beyond the range is limited to it
      {1, 1000, 0, 1, 15, 31},          // a very small view: 16 pixels
      {100, 1000, 1000, 1, 897 - 88, 897},
      {100, 1000, 0, 0, 15, 31},        // fixed thumb
      {100, 1000, 1000, 0, 881, 897},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.view << " " << c.maximum << " " << c.position);
    Set(kScrollProportional, c.proportional);
    Set(kScrollViewSize, c.view);
    if (c.maximum > 0) Set(kScrollMaximum, c.maximum);
    if (c.maximum == 0) Set(kScrollMaximum, 0);  // refused
    Set(kScrollPosition, c.position);
    if (c.maximum == 0) {
      EXPECT_EQ(Get(kScrollMaximum), 1000);
      continue;
    }
    EXPECT_EQ(R().thumbStart, c.start);
    EXPECT_EQ(R().thumbEnd, c.end);
  }
}

TEST_F(ScrollBarTest, AttributesAndTheirResultCodes) {
  struct Case {
    int id, value, result, readBack;
  } cases[] = {
      {kScrollPosition, 1200, kScrollBadValue, 1200},  // stored all the same
      {kScrollPosition, 300, 0, 300},
      {kScrollMinimum, 1000, kScrollBadValue, 0},      // not below the maximum
      {kScrollMinimum, 10, 0, 10},
      {kScrollMaximum, 10, kScrollBadValue, 1000},     // not above the minimum
      {kScrollMaximum, 2000, 0, 2000},
      {kScrollColour, 0x1000000, kScrollBadValue, 0xC0C0C0},
      {kScrollColour, 0x336699, 0, 0x336699},
      {kScrollWidth, 63, kScrollBadValue, 915},
      {kScrollWidth, 32768, kScrollBadValue, 915},
      {kScrollHeight, 15, kScrollBadValue, 16},
      {kScrollHeight, 20, 0, 20},
      {kScrollProportional, 7, 0, 1},
      {kScrollVertical, 5, 0, 1},                     // swaps width and height
      {kScrollWidth, 15, kScrollBadValue, 20},        // vertical: at least 16 wide
      {kScrollHeight, 63, kScrollBadValue, 915},      // and 64 long
      {kScrollVertical, 0, 0, 0},
      {10, 1, kScrollBadAttribute, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "attribute " << c.id << " := " << c.value);
    EXPECT_EQ(Set(c.id, c.value), c.result);
    int v = 0;
    if (c.result == kScrollBadAttribute) {
      EXPECT_EQ(ScrollBar_GetAttribute(kPanel, bar, c.id, &v), kScrollBadAttribute);
      continue;
    }
    EXPECT_EQ(Get(c.id), c.readBack);
  }
  EXPECT_EQ(Get(kScrollWidth), 915);
  EXPECT_EQ(Get(kScrollHeight), 20);
}

TEST_F(ScrollBarTest, HiliteAndShade) {
  graph::Rgb hi = 0, sh = 0;
  GetHiliteAndShade(graph::kLightGrey, &hi, &sh);
  EXPECT_EQ(hi, graph::MakeRgb(240, 240, 240));
  EXPECT_EQ(sh, graph::MakeRgb(144, 144, 144));
  GetHiliteAndShade(graph::MakeRgb(255, 3, 100), &hi, &sh);
  EXPECT_EQ(hi, graph::MakeRgb(255, 192, 217));
  EXPECT_EQ(sh, graph::MakeRgb(189, 0, 75));
}

TEST_F(ScrollBarTest, HitTestRegions) {
  Set(kScrollPosition, 500);  // thumb 412 to 500
  const std::pair<double, int> cases[] = {
      {0, kRegionBackButton},   {14.4, kRegionBackButton}, {14.5, kRegionPageBack},
      {411, kRegionPageBack},   {412, kRegionThumb},        {500, kRegionThumb},
      {501, kRegionPageForward}, {897, kRegionPageForward}, {898, kRegionForwardButton},
  };
  for (const auto& [p, region] : cases) EXPECT_EQ(DoHitTest(R(), p), region) << p;
  Set(kScrollViewSize, 0);
  EXPECT_EQ(DoHitTest(R(), 300), kRegionNone);
}

// A press, moves and a release, and what the callback saw.
struct Gesture {
  const char* name;
  int start;                       // position before
  std::vector<double> path;        // press at path[0], moves to the rest
  std::map<int, int> veto;
  std::map<int, int> rewrite;
  std::vector<Seen> events;
  int final;
};

TEST_F(ScrollBarTest, MouseGestures) {
  const Gesture cases[] = {
      {"forward button", 0, {905}, {}, {}, {{2, 2}, {6, 2}}, 2},
      {"back button at the minimum", 0, {3}, {}, {}, {{1, 0}, {6, 0}}, 0},
      {"back button", 10, {3}, {}, {}, {{1, 8}, {6, 8}}, 8},
      {"page forward", 0, {600}, {}, {}, {{4, 100}, {6, 100}}, 100},
      {"page back", 500, {100}, {}, {}, {{3, 400}, {6, 400}}, 400},
      {"page forward near the end", 950, {200, 905}, {}, {}, {{3, 850}, {6, 850}}, 850},
      {"page forward past the end", 950, {880}, {}, {}, {{4, 1000}, {6, 1000}}, 1000},
      {"forward button at the end", 999, {905}, {}, {}, {{2, 1000}, {6, 1000}}, 1000},
      {"page rewritten past the end", 0, {600}, {}, {{4, 5000}}, {{4, 100}, {6, 1000}}, 1000},
      {"vetoed page", 0, {600}, {{4, 1}}, {}, {{4, 100}, {6, 0}}, 0},
      {"rewritten page", 0, {600}, {}, {{4, 555}}, {{4, 100}, {6, 555}}, 555},
      {"rewritten end", 0, {905}, {}, {{6, 42}}, {{2, 2}, {6, 2}}, 42},
      {"drag to the middle", 0, {59, 456}, {}, {}, {{5, 500}, {6, 500}}, 500},
      {"drag beyond the end", 0, {59, 456, 2000}, {}, {}, {{5, 500}, {5, 1000}, {6, 1000}}, 1000},
      {"drag beyond the start", 500, {456, -300}, {}, {}, {{5, 0}, {6, 0}}, 0},
      {"drag held off the thumb's grip", 0, {70, 467}, {}, {}, {{5, 500}, {6, 500}}, 500},
      {"vetoed drag", 0, {59, 456}, {{5, 1}}, {}, {{5, 500}, {6, 0}}, 0},
  };
  for (const Gesture& g : cases) {
    SCOPED_TRACE(g.name);
    Set(kScrollPosition, g.start);
    seen.clear();
    veto = g.veto;
    rewrite = g.rewrite;
    Down(g.path[0]);
    for (size_t i = 1; i < g.path.size(); ++i) Move(g.path[i]);
    Up();
    runtime->Pass();  // the auto-repeat chain ends with the press
    EXPECT_TRUE(runtime->pending.empty());
    EXPECT_EQ(seen, g.events);
    EXPECT_EQ(Get(kScrollPosition), g.final);
    EXPECT_EQ(R().state, kRegionNone);
  }
}

TEST_F(ScrollBarTest, PressWhereNoThumbIsDoesNothing) {
  Set(kScrollViewSize, 0);
  Down(300);
  Up();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(runtime->pending.empty());
}

TEST_F(ScrollBarTest, HeldButtonRepeatsAfterHalfASecondWhileTheMouseStaysOnIt) {
  Down(905);
  EXPECT_EQ(Get(kScrollPosition), 2);  // one step at once
  ASSERT_EQ(runtime->pending.size(), 1u);
  now += 500;  // not more than 500 ms yet
  runtime->Pass();
  EXPECT_EQ(Get(kScrollPosition), 2);
  now += 1;
  runtime->Pass();
  EXPECT_EQ(Get(kScrollPosition), 4);
  runtime->Pass();
  EXPECT_EQ(Get(kScrollPosition), 6);
  Move(600);  // off the button: the repetition pauses
  runtime->Pass();
  runtime->Pass();
  EXPECT_EQ(Get(kScrollPosition), 6);
  Move(906);  // back on it
  runtime->Pass();
  EXPECT_EQ(Get(kScrollPosition), 8);
  EXPECT_EQ(runtime->pending.size(), 1u);  // always one call pending while held
  Up();
  runtime->Pass();
  EXPECT_TRUE(runtime->pending.empty());
  EXPECT_EQ(seen.back(), (Seen{6, 8}));
  // Each step asked the callback first.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.event == 2; }), 4);
}

TEST_F(ScrollBarTest, HeldTrackPagesUntilTheThumbReachesTheMouse) {
  Down(300);  // page forward: 100, then the thumb moves towards the mouse
  now += 501;
  for (int i = 0; i < 10; ++i) runtime->Pass();
  // Thumb at 300 covers 300: B = trunc(59 + 0.3 * 794 + 0.5) = 297, 253 to 341.
  EXPECT_EQ(Get(kScrollPosition), 300);
  Up();
}

TEST_F(ScrollBarTest, AQuickSecondPressDoesNotDoubleTheRepetition) {
  Down(905);
  Up();
  Down(905);  // the first press's call is still pending
  now += 600;
  runtime->Pass();
  EXPECT_EQ(Get(kScrollPosition), 6);  // 2 + 2 at the presses, one repeated step
  EXPECT_EQ(runtime->pending.size(), 1u);
  Up();
}

TEST_F(ScrollBarTest, Keys) {
  struct Case {
    ScrollKey key;
    int start;
    int used;
    std::vector<Seen> events;
    int final;
  } cases[] = {
      {ScrollKey::Right, 0, 1, {{2, 2}, {6, 2}}, 2},
      {ScrollKey::Left, 10, 1, {{1, 8}, {6, 8}}, 8},
      {ScrollKey::Left, 0, 1, {{1, 0}}, 0},  // no change: no end event
      {ScrollKey::PageDown, 0, 1, {{4, 100}, {6, 100}}, 100},
      {ScrollKey::PageUp, 50, 1, {{3, 0}, {6, 0}}, 0},
      {ScrollKey::PageDown, 950, 1, {{4, 1000}, {6, 1000}}, 1000},  // stops at the maximum
      {ScrollKey::Right, 999, 1, {{2, 1000}, {6, 1000}}, 1000},
      {ScrollKey::Home, 500, 1, {{5, 0}, {6, 0}}, 0},
      {ScrollKey::End, 500, 1, {{5, 1000}, {6, 1000}}, 1000},
      {ScrollKey::Escape, 500, 0, {}, 500},
      {ScrollKey::Tab, 500, 0, {}, 500},
      {ScrollKey::ShiftTab, 500, 0, {}, 500},
      {ScrollKey::Enter, 500, 0, {}, 500},
      {ScrollKey::Other, 500, 1, {}, 500},  // swallowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    Set(kScrollPosition, c.start);
    seen.clear();
    EXPECT_EQ(Key(c.key), c.used);
    EXPECT_EQ(seen, c.events);
    EXPECT_EQ(Get(kScrollPosition), c.final);
  }
  // Arrow keys and buttons do not move a bar whose view is below 50.
  Set(kScrollViewSize, 49);
  Set(kScrollPosition, 10);
  seen.clear();
  Key(ScrollKey::Right);
  Down(905);
  Up();
  EXPECT_EQ(Get(kScrollPosition), 10);
  EXPECT_EQ(seen, (std::vector<Seen>{{2, 10}, {2, 10}, {6, 10}}));
  // A key position rewritten at the end is taken.
  Set(kScrollViewSize, 100);
  rewrite = {{6, 77}};
  Key(ScrollKey::PageDown);
  EXPECT_EQ(Get(kScrollPosition), 77);
}

TEST_F(ScrollBarTest, VerticalBarMirrorsAlongY) {
  Set(kScrollVertical, 1);  // 915 long now, the minimum at the top
  // T = 882, u = 44, origin u + 17; at the minimum the thumb sits at the top.
  EXPECT_EQ(R().thumbEnd, 915 - 17);
  EXPECT_EQ(R().thumbStart, 915 - 17 - 88);
  const std::pair<double, int> cases[] = {
      {905, kRegionBackButton}, {5, kRegionForwardButton}, {850, kRegionThumb},
      {400, kRegionPageForward}};
  for (const auto& [p, region] : cases) EXPECT_EQ(DoHitTest(R(), p), region) << p;
  Down(5);  // the bottom button steps forward
  Up();
  EXPECT_EQ(seen, (std::vector<Seen>{{2, 2}, {6, 2}}));
}

TEST_F(ScrollBarTest, CallbackMayDiscardTheBar) {
  // The user's callback ends the bar's life in the middle of a step.
  ScrollBar_Discard(kPanel, bar);
  bar = ScrollBar_Create(kPanel, 0, 0, 0,
                         [this](int p, int c, int, void*, int, int*) {
                           ScrollBar_Discard(p, c);
                           seen.push_back({0, 0});
                           return 0;
                         },
                         nullptr);
  ASSERT_GT(bar, 0);
  Down(110);  // the forward button of a 120-long bar
  runtime->Pass();
  EXPECT_EQ(GetScrollBarPtr(kPanel, bar), nullptr);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(runtime->pending.empty());
}

}  // namespace
