// The Edit menu and the keys of undo and redo in the window: the items name
// the steps, are dimmed when there is none, and Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y
// and the Undo button act on the recording's undo stack.
#include <QAction>
#include <QPushButton>
#include <QTest>

#include "analysis/edit_history.h"
#include "extract/extraction.h"
#include "session/editing.h"
#include "tests/session/correction_session.h"
#include "tests/support/window_fixture.h"

namespace {

class EditMenuTest : public testing_support::WindowTest {
 protected:
  void OpenExtracted() {
    SetExtractionWritesIniFile(false);
    ASSERT_TRUE(correction::WriteRecording(dir_.file("rec.abf")));
    ASSERT_TRUE(correction::OpenAndExtract(dir_.file("rec.abf")));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  QString Text(const char* action) const { return window_->Action(action)->text(); }
  bool Enabled(const char* action) const { return window_->Action(action)->isEnabled(); }
  int Spikes() const { return GetChanNumSpikes(GetSpkChannel(0)); }
};

TEST_F(EditMenuTest, ItemsNameTheStepsAndAreDimmedWithoutOne) {
  EXPECT_FALSE(Enabled("actionUndo"));
  EXPECT_FALSE(Enabled("actionRedo"));
  EXPECT_EQ(Text("actionUndo"), "&Undo");
  OpenExtracted();
  EXPECT_TRUE(Enabled("actionUndo"));
  EXPECT_EQ(Text("actionUndo"), "&Undo Extract All");
  EXPECT_FALSE(Enabled("actionRedo"));
  correction::Correct(0);
  EXPECT_EQ(Text("actionUndo"), "&Undo Delete Spikes");
  window_->Action("actionUndo")->trigger();
  EXPECT_EQ(Text("actionUndo"), "&Undo Extract All");
  EXPECT_EQ(Text("actionRedo"), "&Redo Delete Spikes");
  EXPECT_TRUE(Enabled("actionRedo"));
  window_->Action("actionUndo")->trigger();
  EXPECT_FALSE(Enabled("actionUndo"));
  EXPECT_EQ(Text("actionRedo"), "&Redo Extract All");
  window_->Action("actionRedo")->trigger();
  EXPECT_EQ(GetNumSpkChannels(), 3);
  EXPECT_EQ(Text("actionRedo"), "&Redo Delete Spikes");
}

TEST_F(EditMenuTest, KeysAndTheUndoButtonUndoAndRedo) {
  OpenExtracted();
  const int whole = Spikes();
  correction::Correct(0);
  const int deleted = Spikes();
  ASSERT_LT(deleted, whole);
  struct Case {
    const char* what;
    std::function<void()> press;
    int spikes;
  } cases[] = {
      {"Ctrl+Z", [&] { QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier); }, whole},
      {"Ctrl+Shift+Z", [&] { QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, deleted},
      {"the Undo button",
       [&] {
         auto* b = window_->findChild<QPushButton*>("undoButton");
         ASSERT_NE(b, nullptr);
         ASSERT_TRUE(QTest::qWaitFor([&] { return b->isVisible() && b->isEnabled(); }));
         b->click();
       },
       whole},
      {"Ctrl+Y", [&] { QTest::keyClick(window_.get(), Qt::Key_Y, Qt::ControlModifier); }, deleted},
  };
  for (const Case& c : cases) {
    c.press();
    EXPECT_EQ(Spikes(), c.spikes) << c.what;
  }
}

}  // namespace
