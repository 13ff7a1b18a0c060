// The export tools' panels: what they make available, the coupling of the
// decimation step fields, and their buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "channels/loaded.h"
#include "display/display.h"
#include "export/export_panels.h"
#include "tests/export/export_fixture.h"

namespace {

using testing_support::ReadAll;

// Records a nonfatal failure naming the widget when no child has that object name, and returns the
// pointer either way, null when absent.
template <typename T>
T* Find(QWidget* panel, const char* name) {
  T* w = panel->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// TearDown deletes the one decimate panel that GetDecimatePanel keeps, then lets the fixture free
// the loaded data.
class ExportPanelsTest : public export_test::ExportFixture {
 protected:
  void TearDown() override {
    delete export_gui::GetDecimatePanel();
    ExportFixture::TearDown();
  }
};

// With nothing loaded, InitExportPanel returns 0 and the export button and file selector 0 stay
// disabled.
TEST_F(ExportPanelsTest, ExportPanelOffersTheLoadedChannelsAndExports) {
  {
    NoDataLoaded();
    export_gui::ExportPanel empty;
    EXPECT_EQ(empty.InitExportPanel(), 0);
    EXPECT_FALSE(Find<QPushButton>(&empty, "exportButton")->isEnabled());
    EXPECT_FALSE(empty.FileSelector(0)->isEnabled());
  }
  const std::string a = Write("exp07.abf", {"lvn", "pdn", "pyn"}, 100);
  ASSERT_EQ(Load(a), 1);
  ChooseAutoFiles({a, a});
  export_gui::ExportPanel panel;
  EXPECT_EQ(panel.InitExportPanel(), 1);
  EXPECT_TRUE(Find<QPushButton>(&panel, "exportButton")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(&panel, "exportAllButton")->isEnabled());
  // A recording of three channels enables selectors 0 to 2 only. The count is 2 because the same
  // file was chosen twice.
  EXPECT_TRUE(panel.FileSelector(2)->isEnabled());
  EXPECT_FALSE(panel.FileSelector(3)->isEnabled());
  EXPECT_EQ(Find<QLabel>(&panel, "exportFileCount")->text(), "2 files selected");
  EXPECT_EQ(Find<QLabel>(&panel, "exportSaveDir")->text().toStdString(), saveDir_);

  // Selector 1 set to 4, with a comment typed beside it, gives a file named 4_exp07.abf. That file
  // holds only slot 1's channel, pdn, and carries the comment.
  panel.FileSelector(1)->setValue(4);
  QTest::keyClicks(panel.Comment(1), "cut");
  QTest::mouseClick(Find<QPushButton>(&panel, "exportButton"), Qt::LeftButton);
  ASSERT_EQ(Load(Saved("4_exp07.abf")), 1);
  EXPECT_EQ(GetNumChannels(), 1);
  EXPECT_EQ(GetChanName(0), "pdn");
  EXPECT_EQ(GetComment(), "cut");
}

// 100 µs per sample with one channel is 0.1 ms per sample, so a stored interval of 0.0025 s shows
// as 25 samples.
TEST_F(ExportPanelsTest, DecimateStepFieldsFollowEachOtherAndRefusalsShowInTheFields) {
  const std::string a = Write("exp07.abf", {"lvn"}, 20000, [] {
    synth::AbfHeader h;
    h.sample_interval_us = 100.0f;
    return h;
  }());
  ASSERT_EQ(Load(a), 1);
  ChooseAutoFiles({a, a, a});
  SetIniDecimateInt(0.0025f);
  SetIniDecimateChan(0);
  export_gui::DecimatePanel* panel = export_gui::GetDecimatePanel();
  EXPECT_EQ(panel, export_gui::GetDecimatePanel());  // kept once made
  panel->InitDecimatePanel();
  EXPECT_EQ(panel->Samples()->value(), 25);
  EXPECT_TRUE(Find<QPushButton>(panel, "decimateButton")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(panel, "decimateAllButton")->isEnabled());
  EXPECT_EQ(Find<QLabel>(panel, "decimateFileCount")->text(), "3 files selected");

  // Each field recomputes the other: 10 samples give 0.001 s, and 0.0031 s gives 31 samples.
  panel->Samples()->setValue(10);
  EXPECT_DOUBLE_EQ(panel->Interval()->value(), 0.001);
  panel->Interval()->setValue(0.0031);
  EXPECT_EQ(panel->Samples()->value(), 31);

  // The file has only channel 0, so Decimate returns -1, puts the field back to 0 and shows the
  // notice. The button then writes with the 0.0031 s step still in the field.
  panel->Channel()->setValue(1);
  EXPECT_EQ(panel->Decimate(0), -1);
  EXPECT_EQ(panel->Channel()->value(), 0);
  EXPECT_EQ(Popups(), "Notice: Selected channel is not in this file!\n");

  QTest::mouseClick(Find<QPushButton>(panel, "decimateButton"), Qt::LeftButton);
  EXPECT_NE(ReadAll(Saved("exp07.lvn.dec")).find("decimate interval (sec)=0.003100\r\n"),
            std::string::npos);
}

// Without a loaded recording the zip button is disabled. Choosing a file enables zip all, which
// writes kvzip.bat with the archiver, the archive beside the source with a .zip extension, and the
// source, then stores the edited archiver in the settings.
TEST_F(ExportPanelsTest, ZipPanelShowsZipDirAndStoresTheEditedArchiver) {
  SetIniZipPath("pkzip");
  NoDataLoaded();
  export_gui::ZipPanel panel;
  panel.InitZipPanel();
  EXPECT_EQ(panel.Archiver()->text(), "pkzip");
  EXPECT_FALSE(Find<QPushButton>(&panel, "zipButton")->isEnabled());
  runtime_->QueueFiles({"/r/a.abf"});
  QTest::mouseClick(Find<QPushButton>(&panel, "zipChooseButton"), Qt::LeftButton);
  EXPECT_TRUE(Find<QPushButton>(&panel, "zipAllButton")->isEnabled());
  EXPECT_EQ(Find<QLabel>(&panel, "zipFileCount")->text(), "1 files selected");
  panel.Archiver()->setText("zip -9");
  QTest::mouseClick(Find<QPushButton>(&panel, "zipAllButton"), Qt::LeftButton);
  EXPECT_EQ(ReadAll(Saved("kvzip.bat")), "zip -9 /r/a.zip /r/a.abf\r\n");
  EXPECT_EQ(GetIniZipPath(), "zip -9");
}

}  // namespace
