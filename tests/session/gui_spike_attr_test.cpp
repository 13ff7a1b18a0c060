// The attributes panel of the spike-file import: it shows what was read, its
// buttons carry the column count back, and only they end it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <QAction>

#include "channels/loaded.h"
#include "app/main_window.h"
#include "session/spike_attr_panel.h"
#include "session/spike_file_import.h"
#include "tests/files/import_fixture.h"
#include "tools/synth_formats.h"

namespace {

// On top of the reader fixture, installs the attribute panel so that SelectSpikeFiles shows it for
// each chosen file.
class SpikeAttrPanelTest : public import_test::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    InstallSpikeAttrPanel();
  }
};

// With one column, every number after the two header lines counts as a spike: 1.0, 1.5, 2.0 and
// 2.5 give 4, largest 2.5, smallest 1.0. With two columns only the first is kept, 1.0 and 2.0,
// stored as 10000 and 20000; b.txt's 0.25 becomes 2500.
TEST_F(SpikeAttrPanelTest, ShowsEachFileAndTakesThemOver) {
  const std::string a = File("a.bst.txt", "datafile=x\ndate=0\n1.0 1.5\n2.0 2.5\n");
  const std::string b = File("b.txt", "0.25\n");
  runtime_->QueueFiles({a, b});
  ASSERT_EQ(SelectSpikeFiles(), 1);
  files_gui::SpikeAttrDialog* d = files_gui::CurrentSpikeAttrDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
  EXPECT_TRUE(d->isModal());
  EXPECT_EQ(d->windowTitle().toStdString(), "Attributes for File 1 (" + a + ")");
  EXPECT_EQ(d->headerLines()->value(), 2);
  EXPECT_EQ(d->columns()->value(), 1);
  EXPECT_EQ(d->Field("spikes"), "4");
  EXPECT_EQ(d->Field("largest"), "2.500000");
  EXPECT_EQ(d->Field("smallest"), "1.000000");
  EXPECT_EQ(d->Field("fileNumber"), "1");
  EXPECT_EQ(d->HeaderText().toStdString(), "datafile=x\ndate=0\n");

  // Escape does not end the panel.
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_TRUE(d->isVisible());

  d->columns()->setValue(2);
  // Button 0 reads the file again with the new column count, without moving on.
  d->button(0)->click();  // read again
  EXPECT_EQ(d->Field("spikes"), "2");
  // Button 1 takes this file and moves on to file 2, resetting the column count to 1.
  d->button(1)->click();  // take this file
  EXPECT_EQ(d->Field("fileNumber"), "2");
  EXPECT_EQ(d->columns()->value(), 1);
  d->button(1)->click();
  // Taking the last file closes the panel, which is the only way it ends.
  EXPECT_TRUE(QTest::qWaitFor([d] { return !d->isVisible(); }));
  EXPECT_EQ(GetNumSpkChannels(), 2);
  EXPECT_EQ(Spikes(GetChild(0, 0)), (std::vector<int32_t>{10000, 20000}));
  EXPECT_EQ(Spikes(GetChild(1, 0)), (std::vector<int32_t>{2500}));
}

TEST_F(SpikeAttrPanelTest, TakeAllClosesThePanel) {
  runtime_->QueueFiles({File("a.txt", "1\n"), File("b.txt", "2\n"), File("c.txt", "3\n")});
  ASSERT_EQ(SelectSpikeFiles(), 1);
  files_gui::SpikeAttrDialog* d = files_gui::CurrentSpikeAttrDialog();
  ASSERT_NE(d, nullptr);
  // Button 2 takes every remaining file at once, giving one spike channel per file.
  d->button(2)->click();
  EXPECT_TRUE(QTest::qWaitFor([d] { return !d->isVisible(); }));
  EXPECT_EQ(GetNumSpkChannels(), 3);
  EXPECT_EQ(GetSamplesPerChan(), 30000);
}

// The menu's open-SCP, open-text and load-spike-files commands.
TEST_F(SpikeAttrPanelTest, MenuCommandsLoadEachFormat) {
  // The text file also prompts, and the queued answer "1000" is for that prompt. The spike files
  // end in extract-all mode, and no queued answer is left unused.
  gui::MainWindow window;
  DisplayNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
  synth::ScpHeader h;
  h.names = {"lvn", "pdn"};
  ASSERT_TRUE(synth::WriteScp(dir_.file("r.scp"), h, {{1, 2, 3}, {4, 5, 6}}));
  runtime_->QueueFile(dir_.file("r.scp"));
  window.Action("actionOpenSCP")->trigger();
  EXPECT_EQ(DataLoaded(), 1);
  EXPECT_EQ(GetNumRawChannels(), 2);
  EXPECT_EQ(GetGraphCount(), 2);

  runtime_->QueueFile(File("r.tap", "1 2 3\n4 5 6\n"));
  runtime_->QueuePrompt("1000");
  window.Action("actionOpenText")->trigger();
  EXPECT_EQ(DataLoaded(), 2);
  EXPECT_EQ(GetNumRawChannels(), 3);

  runtime_->QueueFiles({File("a.txt", "1\n2\n"), File("b.txt", "3\n")});
  window.Action("actionLoadSpikes")->trigger();
  files_gui::SpikeAttrDialog* d = files_gui::CurrentSpikeAttrDialog();
  ASSERT_NE(d, nullptr);
  d->button(2)->click();
  EXPECT_EQ(DataLoaded(), 3);
  EXPECT_EQ(GetDisplayExtAllMode(), 1);
  EXPECT_EQ(GetNumSpkChannels(), 2);
  EXPECT_EQ(runtime_->PendingAnswers(), 0u);
  delete d;
}

}  // namespace
