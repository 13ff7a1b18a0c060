// The analysis-options, extraction-options, graph-options and about dialogs,
// opened through the main window: what they show, their keys, what OK stores
// and the settings file written.
#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

#include "channels/loaded.h"
#include "analysis/extraction_params.h"
#include "extract/extraction.h"
#include "files/spike_import.h"
#include "session/spike_file_import.h"
#include "phase/phase.h"
#include "session/options_dialogs.h"
#include "session/options_dialogs_qt.h"
#include "tests/support/window_fixture.h"

namespace {

using testing_support::WindowTest;

// Finds the dialog's child by object name. When the dialog is null or the child is absent, it
// records a test failure and returns null.
template <typename W>
W* Child(QDialog* d, const char* name) {
  W* w = d ? d->findChild<W*>(name) : nullptr;
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// A left click on the named push button of the dialog.
void Click(QDialog* d, const char* button) { QTest::mouseClick(Child<QPushButton>(d, button), Qt::LeftButton); }

class OptionsDialogTest : public WindowTest {
 protected:
  // Two channels extracted, shown in the all-extractions view.
  void ExtractTwo() {
    // A 20 s pattern gives each channel enough cycles to form bursts. Channels 0 and 1 each get
    // one threshold and region 1 before extraction.
    OpenPattern(20.0);
    SetUpChannel(0, {ThresholdFor(0)}, {1});
    SetUpChannel(1, {ThresholdFor(1)}, {1});
    window_->Refresh();
    window_->ExtractAllCommand();
    ASSERT_EQ(GetNumSpkChannels(), 2);
    window_->Refresh();
  }
};

TEST_F(OptionsDialogTest, AnalysisOptionsFromTheMenuEditTheGlobalDefaults) {
  window_->Action("actionAnalysisOptions")->trigger();
  QDialog* d = GetAnylOptDlg();
  ASSERT_TRUE(Active(d));
  EXPECT_EQ(d->windowTitle().toStdString(), "Ini File Global Phase Analysis Parameters");
  QDoubleSpinBox* dt = Child<QDoubleSpinBox>(d, "doubleThresh");
  QDoubleSpinBox* mt = Child<QDoubleSpinBox>(d, "missingThresh");
  // The dialog opens filled with the stored global values.
  EXPECT_FLOAT_EQ(static_cast<float>(dt->value()), GetIniDoubleThresh());
  EXPECT_FLOAT_EQ(static_cast<float>(mt->value()), GetIniMissingThresh());
  EXPECT_DOUBLE_EQ(dt->minimum(), 0.1);
  EXPECT_DOUBLE_EQ(dt->maximum(), 100.0);
  EXPECT_DOUBLE_EQ(mt->maximum(), 1000.0);

  // Enter moves on; Escape in a field stores nothing.
  dt->setFocus();
  dt->selectAll();
  QTest::keyClicks(dt, "7.5");
  QTest::keyClick(dt, Qt::Key_Return);
  EXPECT_EQ(d->focusWidget(), mt);
  QTest::keyClick(mt, Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_NE(GetIniDoubleThresh(), 7.5f);

  window_->Action("actionAnalysisOptions")->trigger();
  // Reopening refills the field from the stored value, discarding the text typed before.
  EXPECT_FLOAT_EQ(static_cast<float>(dt->value()), GetIniDoubleThresh());  // refilled
  dt->setValue(7.5);
  // 4000 is above the spin box maximum of 1000, so the box holds 1000 and OK stores that.
  mt->setValue(4000.0);  // held to the field's limit
  Click(d, "ok");
  EXPECT_FALSE(d->isVisible());
  EXPECT_FLOAT_EQ(GetIniDoubleThresh(), 7.5f);
  EXPECT_FLOAT_EQ(GetIniMissingThresh(), 1000.0f);
  // OK also writes the settings file.
  EXPECT_NE(IniText().find("DoubleThresh = 7.5"), std::string::npos) << IniText();
}

TEST_F(OptionsDialogTest, PhaseAnalysisGoesThroughTheOptionsOfTheReferenceChannel) {
  ExtractTwo();
  // The PD graph becomes the reference by a double click.
  QTest::mouseDClick(GraphAt(1), Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
  ASSERT_EQ(GetReferenceGraph(), 1);
  const int pd = GetGraphChan(1);
  // Continue answers the suspicious-data question without stopping the test; it is set back to Ask
  // at the end so later tests see the usual behaviour.
  SetSuspiciousAnswer(SuspiciousAnswer::Continue);
  window_->Action("actionPhaseAnalysis")->trigger();
  QDialog* d = GetAnylOptDlg();
  ASSERT_TRUE(Active(d));
  EXPECT_EQ(d->windowTitle().toStdString(),
            "Phase Analysis Parameters (reference channel '" + GetChanName(pd) + "')");
  EXPECT_EQ(GetNumPhaseRecords(), 0);
  Click(d, "cancel");
  EXPECT_EQ(GetNumPhaseRecords(), 0);  // no analysis without OK

  window_->Action("actionPhaseAnalysis")->trigger();
  Child<QDoubleSpinBox>(d, "doubleThresh")->setValue(3.0);
  Click(d, "ok");
  // OK stores the threshold as the reference channel's burst parameter 0, then runs the phase
  // analysis with that channel as the final reference and frequency analysis off.
  EXPECT_FLOAT_EQ(GetChanBurstParam(pd, 0), 3.0f);
  EXPECT_EQ(GetFrequencyAnalysis(), 0);
  EXPECT_EQ(GetFinalReferenceChannel(), pd);
  EXPECT_GT(GetNumPhaseRecords(), 0);
  SetSuspiciousAnswer(SuspiciousAnswer::Ask);
}

TEST_F(OptionsDialogTest, ExtractionOptionsEditTheGlobalsOrTheActiveChannel) {
  window_->Action("actionExtractionOptions")->trigger();
  QDialog* d = GetExtOptDlg();
  ASSERT_TRUE(Active(d));
  EXPECT_EQ(d->windowTitle().toStdString(), "Ini File Global Extraction Parameters");
  // The six fields follow the analysis-parameter order, so index p matches
  // GetChanAnalysisParam(-1, p), the global defaults.
  struct Field {
    const char* name;
    int lowest, highest;
  } fields[] = {{"maxISI", 50, 60000}, {"minBD", 2, 60000}, {"minSpikes", 1, 60000},
                {"minISI", 4, 999},    {"idealSpikeWidth", 2, 999}, {"maxSpikes", 1, 10000}};
  for (int p = 0; p < 6; ++p) {
    QSpinBox* f = Child<QSpinBox>(d, fields[p].name);
    EXPECT_EQ(f->minimum(), fields[p].lowest);
    EXPECT_EQ(f->maximum(), fields[p].highest);
    EXPECT_EQ(f->value(), GetChanAnalysisParam(-1, p)) << fields[p].name;
  }
  Child<QSpinBox>(d, "maxISI")->setValue(444);
  Click(d, "ok");
  // OK in the global dialog stores MaxISI and writes it to the settings file.
  EXPECT_EQ(GetIniMaxISI(), 444);
  EXPECT_NE(IniText().find("MaxISI = 444"), std::string::npos);

  // In an extraction view the Extraction command edits the active spike channel
  // and finds its bursts again.
  ExtractTwo();
  // A click inside graph 1 makes it the active graph that the Extraction command edits.
  QTest::mouseClick(GraphAt(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  const int pd = GetGraphChan(1);
  const int bursts = GetChanNumBursts(pd);
  window_->Action("actionExtraction")->trigger();
  ASSERT_TRUE(d->isVisible());
  EXPECT_EQ(d->windowTitle().toStdString(), "Extraction Parameters for the '" + GetChanName(pd) + "' channel");
  EXPECT_EQ(Child<QSpinBox>(d, "maxISI")->value(), GetChanAnalysisParam(pd, kMaxISI));
  Child<QSpinBox>(d, "maxISI")->setValue(5000);  // longer than a cycle: the bursts merge
  Child<QPushButton>(d, "ok")->setFocus();
  // Return on the focused OK button accepts the dialog, like a click.
  QTest::keyClick(Child<QPushButton>(d, "ok"), Qt::Key_Return);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(GetChanAnalysisParam(pd, kMaxISI), 5000);
  // Only the active spike channel changed; the global MaxISI keeps its 444.
  EXPECT_EQ(GetIniMaxISI(), 444);
  EXPECT_LT(GetChanNumBursts(pd), bursts);
}

// With spike files loaded the raw channel stands for its spike channel in the
// settings file: OK gives it the channel's values before the file is written.
TEST_F(OptionsDialogTest, ExtractionOptionsOnSpikeFilesGoToTheParentToo) {
  testing_support::WriteAll(dir_.file("a.txt"), "1.0\n1.01\n1.02\n3.0\n3.01\n3.02\n5.0\n");
  testing_support::WriteAll(dir_.file("b.txt"), "2.0\n2.01\n4.0\n4.01\n6.0\n");
  ASSERT_EQ(ImportSpikeFiles({dir_.file("a.txt"), dir_.file("b.txt")}), 1);
  ASSERT_EQ(DataLoaded(), 3);
  window_->Refresh();
  QTest::mouseClick(GraphAt(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_EQ(GetActiveGraph(), 1);
  // Graph 1 shows a spike channel from the imported files; its parent is the raw channel that
  // stands for it in the settings file.
  const int target = GetGraphChan(1);
  const int parent = GetParent(target);
  ASSERT_GE(parent, 0);
  window_->Action("actionExtraction")->trigger();
  QDialog* d = GetExtOptDlg();
  ASSERT_TRUE(Active(d));
  Child<QSpinBox>(d, "maxISI")->setValue(777);
  Child<QSpinBox>(d, "maxSpikes")->setValue(123);
  Click(d, "ok");
  EXPECT_EQ(GetChanAnalysisParam(target, kMaxISI), 777);
  EXPECT_EQ(GetChanAnalysisParam(parent, kMaxISI), 777);
  EXPECT_EQ(GetChanAnalysisParam(parent, kMaxSpikes), 123);
  const std::string ini = IniText();
  const size_t at = ini.find("[Channel " + std::to_string(parent) + "]");
  ASSERT_NE(at, std::string::npos) << ini;
  // The section runs from this channel's header to the next "[Channel" header. Lines end in \r\n,
  // so each key is matched as a whole line.
  const std::string section = ini.substr(at, ini.find("[Channel", at + 1) - at);
  EXPECT_NE(section.find("\r\nMaxISI = 777\r\n"), std::string::npos) << section;
  EXPECT_NE(section.find("\r\nMaxSpikes = 123\r\n"), std::string::npos) << section;
}

TEST_F(OptionsDialogTest, GraphOptionsPreviewGainOffsetAndName) {
  OpenPattern();
  SetActiveRawGraph(1);
  window_->Refresh();
  // The name button of the active graph: the dialog opens, the active graph stays.
  QPushButton* button = nullptr;
  // Finds the visible name button of channel 1 in the button column.
  for (auto* b : window_->findChildren<QPushButton*>())
    if (b->isVisible() && b->x() == kButtonLeft && b->text() == "pdn") button = b;
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QDialog* d = GetGraphOptDlg();
  ASSERT_TRUE(Active(d));
  EXPECT_EQ(GetActiveGraph(), 1);
  EXPECT_EQ(Child<QSpinBox>(d, "channel")->value(), 1);
  EXPECT_EQ(Child<QLineEdit>(d, "name")->text(), "pdn");
  EXPECT_EQ(Child<QLineEdit>(d, "file")->text().toStdString(), GetFileName());
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(d, "gain")->value(), GetChanGain(1));

  const graph::GraphModel& preview = GetPreviewGraphModel();
  ASSERT_FALSE(preview.Plots().empty());
  // The preview's y axis reaches 10^(5.3 - gain); with gain 3 that is 10^2.3 ≈ 199.526, the
  // half-range checked below.
  EXPECT_NEAR(preview.YAxis().max, std::pow(10.0, 5.3 - GetChanGain(1)), 1e-6);
  Child<QDoubleSpinBox>(d, "gain")->setValue(3.0);
  // The offset field is in volts, so 100 sample units times volts per bit centres the axis on 100.
  Child<QDoubleSpinBox>(d, "offset")->setValue(100 * GetVoltsPerBit());  // 100 sample units
  EXPECT_NEAR(preview.YAxis().min, 100 - 199.526, 0.01);
  EXPECT_NEAR(preview.YAxis().max, 100 + 199.526, 0.01);
  bool waveform = false;
  for (const graph::Plot& p : preview.Plots()) waveform = waveform || std::holds_alternative<graph::Waveform>(p.shape);
  EXPECT_TRUE(waveform);

  Click(d, "ok");
  // The dialog goes away once OK is handled, so the test waits until the getter returns null.
  EXPECT_TRUE(QTest::qWaitFor([] { return GetGraphOptDlg() == nullptr; }));
  EXPECT_DOUBLE_EQ(GetChanGain(1), 3.0);
  EXPECT_NEAR(GetChanOffset(1), 100.0, 0.01);
  EXPECT_NEAR(GetY(1), 199.526, 1e-3);
  EXPECT_NEAR(GetGraphModel(GetGraph(1))->YAxis().max, 100 + 199.526, 0.01);
  const std::string ini = IniText();
  // yGain is searched from the [Channel 1] header on, so another channel's gain does not match.
  EXPECT_NE(ini.find("yGain = 3.000000", ini.find("[Channel 1]")), std::string::npos) << ini;

  // Cancel keeps everything.
  QTest::mouseClick(button, Qt::LeftButton);
  d = GetGraphOptDlg();
  Child<QDoubleSpinBox>(d, "gain")->setValue(1.0);
  // Escape cancels, so the gain of 1.0 set in the field is dropped.
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([] { return GetGraphOptDlg() == nullptr; }));
  EXPECT_DOUBLE_EQ(GetChanGain(1), 3.0);
}

TEST_F(OptionsDialogTest, RenamingASpikeChannelRenamesItsPlaceAmongTheChildren) {
  OpenPattern();
  SetUpChannel(1, {ThresholdFor(1)}, {1});
  window_->Refresh();
  window_->ExtractAllCommand();
  window_->Refresh();
  // The first spike child of raw channel 1, shown in graph 0.
  const int pd = GetChild(1, 0);
  doGraphOpt(0);
  QDialog* d = GetGraphOptDlg();
  ASSERT_TRUE(d);
  // For a spike channel gain and offset are disabled and the preview axis tops at 1.5.
  EXPECT_FALSE(Child<QDoubleSpinBox>(d, "gain")->isEnabled());
  EXPECT_FALSE(Child<QDoubleSpinBox>(d, "offset")->isEnabled());
  EXPECT_DOUBLE_EQ(GetPreviewGraphModel().YAxis().max, 1.5);
  QLineEdit* name = Child<QLineEdit>(d, "name");
  name->setFocus();
  name->selectAll();
  // The typed name PDxxyy is stored as PDxx, the first four characters. Return applies it to the
  // channel, its place among the children, the graph label and the settings file.
  QTest::keyClicks(name, "PDxxyy");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(GetChanName(pd), "PDxx");
  EXPECT_EQ(GetChildrenNames(1, 0), "PDxx");
  EXPECT_EQ(GetGraphModel(GetGraph(0))->Attrs().label, "PDxx");
  EXPECT_NE(IniText().find("ChildernNames = PDxx"), std::string::npos) << IniText();
  Click(d, "cancel");
}

TEST(GraphOptLogicTest, VoltsPerBitBelowTheFloorCountsAsOne) {
  // A volts-per-bit as small as 0.00005 is taken as 1, while 0.0003 is used as it is.
  SetVoltsPerBit(0.00005f);
  EXPECT_FLOAT_EQ(GraphOptVoltsPerBit(), 1.0f);
  SetVoltsPerBit(0.0003f);
  EXPECT_FLOAT_EQ(GraphOptVoltsPerBit(), 0.0003f);
}

TEST_F(OptionsDialogTest, AboutShowsTheVersionAndAnyKeyOnItsButtonCloses) {
  window_->Action("actionAbout")->trigger();
  QDialog* d = GetAboutDlg();
  ASSERT_TRUE(Active(d));
  EXPECT_EQ(Child<QLabel>(d, "text")->text(), "Tarvenholt Version 2.1.");
  // Any key on the OK button, here A, closes the dialog like a click.
  QTest::keyClick(Child<QPushButton>(d, "ok"), Qt::Key_A);
  EXPECT_FALSE(d->isVisible());
  window_->Action("actionAbout")->trigger();
  Click(d, "ok");
  EXPECT_FALSE(d->isVisible());
}

}  // namespace
