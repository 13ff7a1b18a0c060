// Start-up: the screen-size question and how the main panel is shown after it.
#include <gtest/gtest.h>

#include "platform/status_line.h"
#include "session/session_state.h"
#include "app/startup.h"
#include "display/display.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"

namespace {

TEST(StartUp, ScreenBelow1024x740AsksWhetherToGoOn) {
  // Each case gives a screen size, the answer queued for the dialog and the expected flags. The
  // limit is inclusive: 1024x740 exactly is not asked about, but one pixel short in either
  // dimension is.
  struct Case {
    int width, height;
    int answer;  // -1: no question expected
    bool proceed, small;
  } cases[] = {
      {1024, 740, -1, true, false}, {1920, 1080, -1, true, false},
      {1023, 768, 1, true, true},   {1280, 739, 1, true, true},
      {1280, 739, 0, false, false}, {800, 600, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    auto& runtime = testing_support::InstallScriptedForTest();
    runtime.screenWidth = c.width;
    runtime.screenHeight = c.height;
    // The answer is queued before the check so the scripted runtime can reply to the confirm
    // dialog; PendingAnswers of 0 afterwards shows the queued answer was used.
    if (c.answer >= 0) runtime.QueueConfirm(c.answer);
    const ScreenCheck screen = CheckScreenSize();
    EXPECT_EQ(screen.proceed, c.proceed);
    EXPECT_EQ(screen.small, c.small);
    EXPECT_EQ(screen.width, c.width);
    EXPECT_EQ(screen.height, c.height);
    std::string expected;
    // A declined question gives proceed false and small false; with no question the transcript
    // stays empty.
    if (c.answer >= 0)
      expected = "Notice: This application works best with a display resolution of at least "
                 "1024x740.\nCurrent resolution is " +
                 std::to_string(c.width) + "x" + std::to_string(c.height) + ".  Continue?\n\n";
    EXPECT_EQ(runtime.TranscriptText(), expected);
    EXPECT_EQ(runtime.PendingAnswers(), 0u);
  }
}

TEST(StartUp, YesOnASmallScreenShowsTheMainPanelWithinIt) {
  testing_support::InstallScriptedForTest();
  InitStatus();
  InitIniFile();
  DisplayInit();
  ScreenCheck screen;
  screen.small = true;
  screen.width = 1000;
  screen.height = 700;
  ShowMainPanel(screen);
  const MainPanelState& panel = GetMainPanelState();
  EXPECT_TRUE(panel.visible);
  EXPECT_TRUE(panel.scrollable);
  // A 1000x700 screen gives a 900x600 panel, 100 less each way, made scrollable.
  EXPECT_EQ(panel.width, 900);
  EXPECT_EQ(panel.height, 600);
}

TEST(StartUp, LargeScreenShowsTheMainPanelAsBuilt) {
  testing_support::InstallScriptedForTest();
  InitStatus();
  InitIniFile();
  DisplayInit();
  // A default ScreenCheck is expected not to be small, so the panel keeps its built size without
  // scrolling.
  ShowMainPanel(ScreenCheck{});
  EXPECT_TRUE(GetMainPanelState().visible);
  EXPECT_FALSE(GetMainPanelState().scrollable);
}

}  // namespace
