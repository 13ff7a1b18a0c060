// The user guide: found beside the program or in the installed share folder,
// shown in the help window, or the user is told where it belongs.
#include "platform/user_guide.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/scripted_runtime.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {

// The program lives in an empty temporary folder.
class UserGuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    rt::SetProjectDir(dir_.str());
  }
  void TearDown() override { rt::SetProjectDir(""); }

  testing_support::TempDir dir_;
  rt::ScriptedRuntime* runtime_ = nullptr;
};

TEST_F(UserGuideTest, OpensTheGuideOrSaysWhereItBelongs) {
  EXPECT_EQ(ShowHelpPage(kGuideContents), -1);
  EXPECT_EQ(runtime_->TranscriptText(),
            "Help: The user guide was not found.\nIt belongs in the folder \"guide\" beside the "
            "program:\n" + (dir_.path() / "guide").string() + "\n");
  EXPECT_TRUE(runtime_->helpPages.empty());

  fs::create_directories(dir_.path() / "guide");
  testing_support::WriteAll(dir_.file("guide/index.html"), "<html></html>");
  runtime_->ClearTranscript();
  EXPECT_EQ(ShowHelpPage(kGuideContents), 1);
  EXPECT_EQ(ShowHelpPage(kGuidePhasePage), -1) << "a page of the guide missing";
  testing_support::WriteAll(dir_.file("guide/phase-analysis.html"), "<html></html>");
  EXPECT_EQ(ShowHelpPage(kGuidePhasePage), 1);
  EXPECT_EQ(runtime_->helpPages,
            (std::vector<std::string>{(dir_.path() / "guide" / "index.html").string(),
                                      (dir_.path() / "guide" / "phase-analysis.html").string()}));

  // Installed on Unix-like systems: share/tarvenholt/guide beside bin/.
  fs::create_directories(dir_.path() / "bin");
  fs::create_directories(dir_.path() / "share" / "tarvenholt" / "guide");
  testing_support::WriteAll(dir_.file("share/tarvenholt/guide/index.html"), "<html></html>");
  rt::SetProjectDir((dir_.path() / "bin").string());
  runtime_->helpPages.clear();
  EXPECT_EQ(ShowHelpPage(kGuideContents), 1);
  ASSERT_EQ(runtime_->helpPages.size(), 1u);
  EXPECT_TRUE(fs::equivalent(runtime_->helpPages[0],
                             dir_.path() / "share" / "tarvenholt" / "guide" / "index.html"));

  // The help window could not show the page.
  runtime_->helpResult = 0;
  runtime_->ClearTranscript();
  EXPECT_EQ(ShowHelpPage(kGuideContents), -1);
  EXPECT_EQ(runtime_->TranscriptText().rfind("Help: The user guide was not found.", 0), 0u);
}

}  // namespace
