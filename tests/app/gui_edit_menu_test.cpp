// The Edit menu and the keys of undo and redo in the window: the items name
// the steps, are dimmed when there is none, and Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y
// and the Undo button act on the recording's undo stack.
#include <QAction>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "analysis/edit_history.h"
#include "extract/extraction.h"
#include "export/save_options.h"
#include "session/editing.h"
#include "session/journal.h"
#include "session/leaving.h"
#include "session/open_recording.h"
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

// The table's state against the saved files: clean after a save, dirty after
// a step, clean again when undo or redo come back to it.
TEST_F(EditMenuTest, TheTableIsCleanWhereItWasSaved) {
  OpenExtracted();
  EXPECT_FALSE(HandCorrectionsUnsaved());  // extraction alone: nothing corrected
  correction::Correct(0);
  EXPECT_TRUE(HandCorrectionsUnsaved());
  history::MarkClean();
  EXPECT_FALSE(HandCorrectionsUnsaved());
  correction::Correct(1);
  EXPECT_TRUE(HandCorrectionsUnsaved());
  ASSERT_EQ(history::Undo(), 1);
  EXPECT_FALSE(HandCorrectionsUnsaved());
  ASSERT_EQ(history::Undo(), 1);
  // The saved correction taken back: the table is not the files, but it
  // holds no correction to lose.
  EXPECT_FALSE(history::IsClean());
  EXPECT_FALSE(HandCorrectionsUnsaved());
  ASSERT_EQ(history::Redo(), 1);
  EXPECT_TRUE(history::IsClean());
}

// Exit or another recording with hand corrections the spike files do not hold
// asks first. Cancel keeps everything; Save writes the files and Discard
// drops the corrections, and after either no journal is left to offer a
// recovery; saved corrections are not asked about, and Extract All says
// they stay in the files.
TEST_F(EditMenuTest, LeavingWithUnsavedCorrectionsAsksFirst) {
  namespace fs = std::filesystem;
  journal::InstallJournal();
  SetIniSavePath(dir_.str());
  const std::string question = "Unsaved Hand Corrections: Save the spikes and bursts of rec.abf first?\n";
  struct Case {
    const char* what;
    const char* action;  // null: the window's close button
    int answer;  // 1 Save, 2 Discard, 3 Cancel
    bool leaves;
  } cases[] = {
      {"Exit, Cancel", "actionExit", 3, false},
      {"Open, Cancel", "actionOpenABF", 3, false},
      {"closing the window, Cancel", nullptr, 3, false},
      {"Exit, Discard", "actionExit", 2, true},
      {"Exit, Save", "actionExit", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().extension() == ".txt") fs::remove(e.path());
    OpenExtracted();
    correction::Correct(0);
    ASSERT_TRUE(fs::exists(journal::JournalPath()));
    runtime_->ClearTranscript();
    runtime_->QueueGeneric(c.answer);
    if (c.action) {
      window_->Action(c.action)->trigger();
    } else {
      EXPECT_FALSE(window_->close());
      EXPECT_TRUE(window_->isVisible());
    }
    EXPECT_EQ(runtime_->TranscriptText(), question);
    EXPECT_EQ(GetNumRawChannels() == 0, c.leaves);
    EXPECT_EQ(fs::exists(journal::JournalPath()), !c.leaves);
    const bool saved = std::any_of(fs::directory_iterator(dir_.path()), fs::directory_iterator(),
                                   [](const fs::directory_entry& e) { return e.path().string().ends_with(".spk.txt"); });
    EXPECT_EQ(saved, c.answer == 1);
    if (!c.leaves) {
      journal::DiscardJournal();  // kept for a crash; the next case starts afresh
      continue;
    }
    runtime_->ClearTranscript();
    ASSERT_EQ(OpenRecording(dir_.file("rec.abf")), 1);
    EXPECT_EQ(runtime_->TranscriptText(), "");  // no recovery offered
  }

  // Saved: no question on leaving; extracting again says the files keep them.
  OpenExtracted();
  correction::Correct(0);
  ASSERT_EQ(SaveNow(), 1);
  runtime_->ClearTranscript();
  runtime_->QueueGeneric(2);  // No
  ExtractAll();
  EXPECT_NE(runtime_->TranscriptText().find("They are saved in the spike files"), std::string::npos)
      << runtime_->TranscriptText();
  runtime_->ClearTranscript();
  window_->Action("actionExit")->trigger();
  EXPECT_EQ(runtime_->TranscriptText(), "");
  EXPECT_EQ(GetNumRawChannels(), 0);
}

}  // namespace
