// The extraction dialog, the channel filter dialog and hand corrections, driven
// through the main window on a synthetic recording.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "channels/loaded.h"
#include "analysis/analysis.h"
#include "session/editing.h"
#include "analysis/extraction_params.h"
#include "display/detection_preview.h"
#include "extract/extraction.h"
#include "extract/extraction_dialog.h"
#include "extract/extraction_fill.h"
#include "extract/filter_dialog.h"
#include "tests/support/window_fixture.h"

namespace {

using testing_support::WindowTest;

// Looks up a named child widget of the dialog. A null dialog gives null instead of being
// dereferenced. A missing child is recorded as a non-fatal failure that carries its name, and the
// caller still gets null.
template <typename W>
W* Child(QDialog* d, const char* name) {
  W* w = d ? d->findChild<W*>(name) : nullptr;
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Copies a channel's spike times into a vector so that whole spike lists can be compared with
// EXPECT_EQ. A channel with no spike array gives an empty vector rather than a read through null.
std::vector<int> Spikes(int slot) {
  const int32_t* p = GetChanSpkPtr(slot);
  return p ? std::vector<int>(p, p + GetChanNumSpikes(slot)) : std::vector<int>();
}

class ExtractionDialogTest : public WindowTest {
 protected:
  // Refreshes the window before triggering the action, so the dialog is filled from the current
  // active graph and its cursors. If the dialog is not active, a failure is recorded but the
  // dialog is still returned.
  QDialog* OpenDialog() {
    window_->Refresh();
    window_->Action("actionExtraction")->trigger();
    QDialog* d = GetExtDlg();
    EXPECT_TRUE(Active(d));
    return d;
  }
  // Presses the button with a real left mouse click, so the dialog's own click handling runs.
  void Press(QDialog* d, const char* button) { QTest::mouseClick(Child<QPushButton>(d, button), Qt::LeftButton); }
};

// Channel 1 gets one threshold. The test checks how the dialog is filled from it and that OK
// without a numbered region is refused. It then checks that a confirmed dialog makes one child and
// stores the thresholds, regions and minimum spike count in the settings text.
TEST_F(ExtractionDialogTest, FilledFromTheActiveGraphAndConfirmedItExtractsTheChannel) {
  OpenPattern();
  const double thr = ThresholdFor(1);
  PlaceThresholds(1, {thr});
  QDialog* d = OpenDialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle().toStdString(), "Extraction Parameters for the 'pdn' channel");
  EXPECT_EQ(Child<QLabel>(d, "thresh1")->text(),
            QString::asprintf("is at %.0f mV", thr * GetVoltsPerBit()));
  EXPECT_TRUE(Child<QLabel>(d, "thresh1")->isEnabled());
  EXPECT_EQ(Child<QLabel>(d, "thresh2")->text(), "(not set)");
  EXPECT_FALSE(Child<QLabel>(d, "thresh2")->isEnabled());
  // With one threshold only region1 and region4 can be chosen. The third test shows region2
  // enabled once a second threshold exists.
  EXPECT_TRUE(Child<QSpinBox>(d, "region1")->isEnabled());
  EXPECT_FALSE(Child<QSpinBox>(d, "region2")->isEnabled());
  EXPECT_FALSE(Child<QSpinBox>(d, "region3")->isEnabled());
  EXPECT_TRUE(Child<QSpinBox>(d, "region4")->isEnabled());
  // With one threshold marker4 is red. With two thresholds (third test) it carries a dark yellow
  // instead.
  EXPECT_TRUE(Child<QLabel>(d, "marker4")->styleSheet().contains("rgb(255,0,0)"));
  EXPECT_FALSE(Child<QCheckBox>(d, "special1")->isEnabled());
  EXPECT_FALSE(Child<QSpinBox>(d, "ahead")->isEnabled());
  EXPECT_EQ(Child<QSpinBox>(d, "maxISI")->minimum(), 50);
  EXPECT_EQ(Child<QSpinBox>(d, "maxISI")->maximum(), 60000);
  EXPECT_EQ(Child<QSpinBox>(d, "maxSpikes")->maximum(), 10000);
  // The field starts from the channel's stored maxISI parameter.
  EXPECT_EQ(Child<QSpinBox>(d, "maxISI")->value(), GetChanAnalysisParam(1, kMaxISI));

  // No region numbered 1: refused, the dialog stays.
  Press(d, "ok");
  // The refusal goes to the runtime transcript as a notice, and no child channel is made.
  EXPECT_EQ(runtime_->TranscriptText(), "Notice: You must select at least one region to extract!\n");
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(GetNumChildren(1), 0);

  // Region 1 by keys, then OK.
  QSpinBox* r1 = Child<QSpinBox>(d, "region1");
  // Focusing, selecting all and typing goes through the keyboard path of the spin box rather than
  // setValue.
  r1->setFocus();
  r1->selectAll();
  QTest::keyClicks(r1, "1");
  Child<QSpinBox>(d, "minSpikes")->setValue(3);
  Press(d, "ok");
  EXPECT_FALSE(d->isVisible());
  ASSERT_EQ(GetNumChildren(1), 1);
  const int pd = GetChild(1, 0);
  const synth::UnitTruth* truth = truth_.FindUnit("PD");
  ASSERT_NE(truth, nullptr);
  // The detected count may differ from the synthetic PD unit's true count by a twentieth plus 2.
  // For example, 400 true spikes allow 22 either way.
  EXPECT_NEAR(GetChanNumSpikes(pd), static_cast<int>(truth->spikes.size()), truth->spikes.size() / 20 + 2);
  EXPECT_GT(GetChanNumBursts(pd), 0);
  EXPECT_EQ(GetMinSpikes(), 3);
  EXPECT_EQ(GetDisplayMode(), 1);
  EXPECT_EQ(GetDisplayExtAllMode(), 0);
  // Stored and written.
  EXPECT_EQ(GetNumThresh(1), 1);
  // The threshold is stored truncated to int. The settings text writes three thresholds with
  // unused ones as 0, and four regions with unused ones as -1.
  EXPECT_EQ(GetThresh(1, 0), static_cast<int>(thr));
  const std::string ini = IniText();
  // The searches below start at the "[Channel 1]" header, so lines of earlier sections cannot
  // match.
  const size_t at = ini.find("[Channel 1]");
  ASSERT_NE(at, std::string::npos) << ini;
  EXPECT_NE(ini.find("Thresholds = " + std::to_string(static_cast<int>(thr)) + " 0 0", at), std::string::npos);
  EXPECT_NE(ini.find("Regions = 1 -1 -1 -1", at), std::string::npos);
  EXPECT_NE(ini.find("MinSpikes = 3", at), std::string::npos);
}

// Return in a field moves the focus on instead of confirming. Escape and Cancel store nothing, and
// Return or Enter on OK confirms.
TEST_F(ExtractionDialogTest, EnterMovesOnEscapeAndCancelStoreNothingEnterOnOkConfirms) {
  OpenPattern();
  PlaceThresholds(0, {ThresholdFor(0)});
  const int maxISI = GetChanAnalysisParam(0, kMaxISI);
  QDialog* d = OpenDialog();
  QSpinBox* f = Child<QSpinBox>(d, "maxISI");
  f->setFocus();
  f->selectAll();
  QTest::keyClicks(f, "999");
  // Return after typing 999 passes the focus from maxISI to minBD and leaves the dialog open.
  QTest::keyClick(f, Qt::Key_Return);
  EXPECT_EQ(d->focusWidget(), Child<QSpinBox>(d, "minBD"));
  EXPECT_TRUE(d->isVisible());
  QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  // The escaped dialog stored neither the typed 999 nor the threshold placed on the graph.
  EXPECT_EQ(GetChanAnalysisParam(0, kMaxISI), maxISI);
  EXPECT_EQ(GetNumThresh(0), 0);

  d = OpenDialog();
  // Reopening refills from the stored values, so the 999 of the escaped dialog is gone.
  EXPECT_EQ(Child<QSpinBox>(d, "maxISI")->value(), maxISI);  // refilled
  Child<QSpinBox>(d, "region1")->setValue(1);
  Child<QPushButton>(d, "cancel")->setFocus();
  // Return on the focused Cancel button cancels, and the region numbered just before is dropped.
  QTest::keyClick(Child<QPushButton>(d, "cancel"), Qt::Key_Return);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(GetNumChildren(0), 0);

  d = OpenDialog();
  Child<QSpinBox>(d, "region1")->setValue(1);
  QCheckBox* adjust = Child<QCheckBox>(d, "adjustBursts");
  adjust->setFocus();
  QTest::keyClick(adjust, Qt::Key_Return);  // a check box passes the focus on too
  EXPECT_NE(d->focusWidget(), adjust);
  EXPECT_TRUE(d->isVisible());
  Child<QPushButton>(d, "ok")->setFocus();
  QTest::keyClick(Child<QPushButton>(d, "ok"), Qt::Key_Enter);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(GetNumChildren(0), 1);
  // Closing the window is a cancel as well.
  LeaveExtMode();
  d = OpenDialog();
  // close() hides the dialog just as a cancel does.
  d->close();
  EXPECT_FALSE(d->isVisible());
}

// Channel 3 shows IC and VD, channel 2 PY and LPG, and channel 0 keeps the labels dimmed. Whether
// ahead and behind are enabled follows the second check box.
TEST_F(ExtractionDialogTest, SpecialFieldsFollowTheNerveAndTheLpgFieldSetsAheadAndBehind) {
  OpenPattern();
  // The second threshold is a third of the first, so region2 becomes selectable and threshold 2
  // has its own cursor colour.
  PlaceThresholds(3, {ThresholdFor(3), ThresholdFor(3) / 3});
  QDialog* d = OpenDialog();
  QCheckBox* s1 = Child<QCheckBox>(d, "special1");
  QCheckBox* s2 = Child<QCheckBox>(d, "special2");
  QSpinBox* ahead = Child<QSpinBox>(d, "ahead");
  QSpinBox* behind = Child<QSpinBox>(d, "behind");
  EXPECT_EQ(s1->text(), "IC");
  EXPECT_EQ(s2->text(), "VD");
  EXPECT_TRUE(s1->isEnabled() && s2->isEnabled() && ahead->isEnabled() && behind->isEnabled());
  EXPECT_TRUE(Child<QSpinBox>(d, "region2")->isEnabled());
  // The colour of threshold 2's cursor, the yellow that shows on white.
  EXPECT_TRUE(Child<QLabel>(d, "marker4")->styleSheet().contains("rgb(184,134,11)"));
  // Regions stored from the settings file, both shown with two cursors.
  EXPECT_EQ(Child<QSpinBox>(d, "region1")->value(), 0);
  s2->click();  // a commit of VD dims them
  EXPECT_FALSE(ahead->isEnabled());
  EXPECT_FALSE(behind->isEnabled());
  QTest::keyClick(d, Qt::Key_Escape);

  PlaceThresholds(2, {ThresholdFor(2)});
  d = OpenDialog();
  // The same check box and spin box pointers are reused, because the reopened dialog is the same
  // object relabelled for channel 2.
  EXPECT_EQ(s1->text(), "PY");
  EXPECT_EQ(s2->text(), "LPG");
  EXPECT_TRUE(s1->isEnabled() && s2->isEnabled());
  EXPECT_FALSE(ahead->isEnabled());  // left as they were
  // setChecked(false) does not change the fields. The following click checks LPG, which enables
  // ahead and behind, and a second click dims them again.
  s2->setChecked(false);
  s2->click();
  EXPECT_TRUE(s2->isChecked());
  EXPECT_TRUE(ahead->isEnabled() && behind->isEnabled());
  s2->click();
  EXPECT_FALSE(ahead->isEnabled());
  QTest::keyClick(d, Qt::Key_Escape);

  PlaceThresholds(0, {ThresholdFor(0)});
  d = OpenDialog();
  EXPECT_EQ(s1->text(), "PY");  // an lvn channel keeps the labels, dimmed
  EXPECT_FALSE(s1->isEnabled() || s2->isEnabled() || ahead->isEnabled() || behind->isEnabled());
}

TEST_F(ExtractionDialogTest, SelectorsShowTheStoredRegionsTheCursorsAllow) {
  OpenPattern();
  // Channel 3 gets one threshold and no regions, then regions 4 and 1 are stored directly in that
  // order.
  SetUpChannel(3, {800.0}, {});
  ClearRegions(3);
  AddRegion(3, 4);
  AddRegion(3, 1);
  QDialog* d = OpenDialog();
  EXPECT_EQ(Child<QSpinBox>(d, "region4")->value(), 1);
  EXPECT_EQ(Child<QSpinBox>(d, "region1")->value(), 0);  // a second region needs a second cursor

  // Region 4 first, region 1 second: the children come in that order.
  Child<QSpinBox>(d, "region1")->setValue(2);
  QTest::mouseClick(Child<QPushButton>(d, "ok"), Qt::LeftButton);
  EXPECT_EQ(GetNumRegions(3), 2);
  EXPECT_EQ(GetRegion(3, 0), 4);
  EXPECT_EQ(GetRegion(3, 1), 1);
}

// The live detection preview follows the dialog's values while it is open
// and the stored settings again once it is cancelled.
TEST_F(ExtractionDialogTest, TheMarksFollowTheValuesUntilCancelled) {
  OpenPattern();
  PlaceThresholds(1, {ThresholdFor(1)});
  // This holds a reference to the raw graph's model, so its marks are read live while the dialog
  // changes values.
  const graph::GraphModel& marked = *GetGraphModel(GetRawGraph(1));
  window_->Refresh();
  UpdateAllDetectionPreviews();
  // Never set up: the region of its one threshold.
  ASSERT_EQ(marked.Marks().size(), 1u);
  const std::vector<double> region1 = marked.Marks()[0].x;
  EXPECT_FALSE(region1.empty());

  QDialog* d = OpenDialog();
  ASSERT_TRUE(d);
  EXPECT_TRUE(marked.Marks().empty());  // no region numbered yet
  Child<QSpinBox>(d, "region1")->setValue(1);
  ASSERT_EQ(marked.Marks().size(), 1u);
  // Numbering region 1 gives back exactly the marks of the stored preview.
  EXPECT_EQ(marked.Marks()[0].x, region1);
  Child<QSpinBox>(d, "region4")->setValue(2);
  ASSERT_EQ(marked.Marks().size(), 2u);
  // Each mark set takes its region's colour. Region 4, numbered second, gives the second set in
  // SpikeRegionColor(4).
  EXPECT_EQ(marked.Marks()[1].color, SpikeRegionColor(4));
  EXPECT_FALSE(marked.Marks()[1].x.empty());
  EXPECT_EQ(GetNumRegions(1), 0);  // nothing stored

  Press(d, "cancel");
  EXPECT_FALSE(d->isVisible());
  // After Cancel the preview goes back to the stored settings: one mark set, the same as before
  // the dialog opened.
  ASSERT_EQ(marked.Marks().size(), 1u);
  EXPECT_EQ(marked.Marks()[0].x, region1);
}

// FillExtDlg is checked without the window. The special fields are enabled only when the name's
// first three letters are "mvn" or "pyn" all in lower case or all in upper case. Mixed case and
// other names give a disabled field with an empty label.
TEST(ExtDlgFillTest, NervesAreKnownByTheirFirstThreeLettersInOneCase) {
  testing_support::InstallScriptedForTest();
  InitModules();
  // Allocating one raw channel gives FillExtDlg a channel 0 to read.
  ASSERT_EQ(AllocRawChannels(1, 100), 1);
  DataLoadSuccess(1);
  DisplayNewFile();
  struct Case {
    const char* name;
    bool special;
    const char* first;
  } cases[] = {{"mvn", true, "IC"}, {"MVNa", true, "IC"}, {"Mvn", false, ""},
               {"pyn2", true, "PY"}, {"PYN", true, "PY"}, {"pYn", false, ""}, {"lvn", false, ""}};
  for (const Case& c : cases) {
    SetChanName(0, c.name);
    const ExtDlgFill f = FillExtDlg();
    EXPECT_EQ(f.specialEnabled[0], c.special) << c.name;
    EXPECT_EQ(f.specialLabel[0], c.first) << c.name;
  }
  // This is true only for the label "LPG" with the state 1. An unchecked LPG box or the VD label
  // gives false.
  EXPECT_TRUE(LpgEnablesAheadBehind("LPG", 1));
  EXPECT_FALSE(LpgEnablesAheadBehind("LPG", 0));
  EXPECT_FALSE(LpgEnablesAheadBehind("VD", 1));
  FreeResources();
}

// ---- the channel filter dialog ----------------------------------------------------

class FilterDialogTest : public WindowTest {
 protected:
  // Both raw channels get their one threshold and region 1, then Extract All runs. On failure the
  // message adds the transcript and the threshold and region counts of both channels.
  void ExtractTwo() {
    OpenPattern();
    SetUpChannel(0, {ThresholdFor(0)}, {1});
    SetUpChannel(1, {ThresholdFor(1)}, {1});
    window_->Refresh();
    window_->ExtractAllCommand();
    ASSERT_EQ(GetNumSpkChannels(), 2) << runtime_->TranscriptText() << GetNumThresh(0) << GetNumRegions(0)
                                      << GetNumThresh(1) << GetNumRegions(1);
    window_->Refresh();
  }
};

TEST_F(FilterDialogTest, ListsTheSpikeChannelsAndFiltersTheTarget) {
  ExtractTwo();
  // lvn's unit stays unnamed, as a new set-up leaves it; pdn's is named.
  ASSERT_EQ(GetChanName(GetSpkChannel(0)), "");
  SetChanName(GetSpkChannel(1), "PD");
  window_->Action("actionFilter")->trigger();
  QDialog* d = GetFilterDlg();
  ASSERT_TRUE(Active(d));
  QListWidget* filter = Child<QListWidget>(d, "filterChannel");
  QListWidget* target = Child<QListWidget>(d, "targetChannel");
  ASSERT_EQ(filter->count(), 2);
  ASSERT_EQ(target->count(), 2);
  // An unnamed channel shows its parent and region instead of a blank row.
  for (QListWidget* l : {filter, target}) {
    EXPECT_EQ(l->item(0)->text().toStdString(), "(unnamed) lvn region 1");
    EXPECT_EQ(l->item(1)->text().toStdString(), "PD");
  }
  // Each row keeps its channel number under Qt::UserRole.
  EXPECT_EQ(filter->item(1)->data(Qt::UserRole).toInt(), GetSpkChannel(1));
  // The two lists start on different rows: filter on the first channel, target on the second.
  EXPECT_EQ(filter->currentRow(), 0);
  EXPECT_EQ(target->currentRow(), 1);

  target->setCurrentRow(0);
  // The same channel chosen in both lists is refused with an "Oops!" message.
  QTest::mouseClick(Child<QPushButton>(d, "filter"), Qt::LeftButton);
  EXPECT_EQ(runtime_->TranscriptText(), "Oops!: You can't have a channel filter itself!\n");

  // lvn's spikes inside the PD bursts go, PD's stay. Two lvn spikes put into
  // PD's first two bursts make sure the run removes some.
  target->setCurrentRow(0);
  filter->setCurrentRow(1);
  const int lp = GetSpkChannel(0);
  const int pd = GetSpkChannel(1);
  ASSERT_GE(GetChanNumBursts(pd), 2);
  const int32_t* starts = GetChanBstStartsPtr(pd);
  const int32_t* ends = GetChanBstEndsPtr(pd);
  // Each added spike sits at the middle of its burst. A burst from 1000 to 1400 gives 1200.
  for (int b = 0; b < 2; ++b) AddNewSpike(lp, starts[b] + (ends[b] - starts[b]) / 2);
  // The expected survivors are lvn spikes outside every PD burst, with both burst ends counted as
  // inside.
  std::vector<int> kept;
  for (int t : Spikes(lp)) {
    bool inside = false;
    for (int b = 0; b < GetChanNumBursts(pd); ++b) inside = inside || (starts[b] <= t && t <= ends[b]);
    if (!inside) kept.push_back(t);
  }
  const std::vector<int> pdBefore = Spikes(pd);
  const int before = GetChanNumSpikes(lp);
  QTest::mouseClick(Child<QPushButton>(d, "filter"), Qt::LeftButton);
  const int removed = before - GetChanNumSpikes(lp);
  EXPECT_GE(removed, 2);
  EXPECT_EQ(Spikes(lp), kept);
  EXPECT_EQ(Spikes(pd), pdBefore);
  // The result label shows how many spikes were removed.
  EXPECT_EQ(Child<QLabel>(d, "result")->text(), QString::number(removed));

  QTest::mouseClick(Child<QPushButton>(d, "close"), Qt::LeftButton);
  // Close does not make GetFilterDlg null at once, so the test waits until it is.
  EXPECT_TRUE(QTest::qWaitFor([] { return GetFilterDlg() == nullptr; }));
  // A new one lists each channel once.
  window_->Action("actionFilter")->trigger();
  ASSERT_TRUE(Active(GetFilterDlg()));
  EXPECT_EQ(Child<QListWidget>(GetFilterDlg(), "filterChannel")->count(), 2);
  // Escape also disposes of the dialog, which is again awaited.
  QTest::keyClick(GetFilterDlg(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([] { return GetFilterDlg() == nullptr; }));
}

// Only one channel is extracted, so the action is refused and no dialog is created.
TEST_F(FilterDialogTest, NeedsTwoSpikeChannels) {
  OpenPattern();
  SetUpChannel(1, {ThresholdFor(1)}, {1});
  window_->Refresh();
  window_->ExtractAllCommand();
  window_->Refresh();
  window_->Action("actionFilter")->trigger();
  EXPECT_EQ(GetFilterDlg(), nullptr);
  EXPECT_EQ(runtime_->TranscriptText(), "Oops!: You must have at least 2 spike channels to do filtering!\n");
}

// ---- hand corrections through the window ------------------------------------------

class EditingWindowTest : public FilterDialogTest {};

TEST_F(EditingWindowTest, ClicksOnAPaintedGraphAddDeleteAndUndo) {
  ExtractTwo();
  // The PD graph is the second of the all-extractions view: select it, edit mode on.
  gui::GraphWidget* g = GraphAt(1);
  ASSERT_TRUE(g && g->isVisible());
  // A click near the corner selects the graph and makes it active graph 1.
  QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_EQ(GetActiveGraph(), 1);
  const int pd = GetGraphChan(1);
  window_->Refresh();
  auto* edit = window_->findChild<QPushButton*>("editToggle");
  auto* undo = window_->findChild<QPushButton*>("undoButton");
  ASSERT_TRUE(edit && undo);
  ASSERT_TRUE(edit->isEnabled() && undo->isEnabled());
  QTest::mouseClick(edit, Qt::LeftButton);
  ASSERT_EQ(GetEditMode(), 1);
  const std::vector<int> before = Spikes(pd);
  const int bursts = GetChanNumBursts(pd);
  ASSERT_GE(bursts, 3);

  // Delete the second burst: a click before it and one after it.
  const int s0 = GetChanBstStartsPtr(pd)[1];
  const int e0 = GetChanBstEndsPtr(pd)[1];
  const int s1 = GetChanBstStartsPtr(pd)[2];
  // This is the number of samples per pixel: the visible range in samples over the widget width.
  // For example, a range of 2 with a time per sample of 0.1 gives 20000 samples, which over 800
  // pixels is 25 per pixel.
  const float perPixel = GetXRange() / (GetTimePerSample() / 1000) / static_cast<float>(g->width());
  auto pixel = [&](double sample) { return static_cast<int>((sample - GetXPos()) / perPixel); };
  // Two pixels of margin on each side put both clicks just outside the second burst.
  const int x0 = pixel(s0) - 2;
  const int x1 = pixel(e0) + 2;
  ASSERT_GT(x0, 0);
  // Counts black pixels along a row at a quarter of the height, inside the margins, as a check of
  // the drawn raster. The mask drops the alpha byte.
  auto marks = [&] {
    const QImage shot = g->grab().toImage();
    int n = 0;
    for (int x = x0 + 2; x < x1 - 2; ++x)
      if ((shot.pixel(x, shot.height() / 4) & 0xFFFFFF) == 0) ++n;
    return n;
  };
  EXPECT_GT(marks(), 0);
  // The first click only records the start of the edit range and leaves the spikes unchanged.
  QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(x0, 10));
  EXPECT_EQ(Spikes(pd), before);
  // The widget-local x is shifted by kGraphLeft before it is turned into a sample.
  EXPECT_EQ(GetEditRange(0), ClickToSample(kGraphLeft + x0, kGraphLeft, g->width()));
  QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(x1, 10));
  std::vector<int> expected;
  const int from = ClickToSample(kGraphLeft + x0, kGraphLeft, g->width());
  const int to = ClickToSample(kGraphLeft + x1, kGraphLeft, g->width());
  // The second click removes every spike from the first click's sample to the second's, both ends
  // included.
  for (int t : before)
    if (t < from || t > to) expected.push_back(t);
  EXPECT_EQ(Spikes(pd), expected);
  EXPECT_LT(expected.size(), before.size());
  EXPECT_EQ(GetChanNumBursts(pd), bursts - 1);
  EXPECT_EQ(marks(), 0);  // the raster is flat over the gap

  // Undo brings back the spikes, the burst count and the drawn raster.
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_EQ(Spikes(pd), before);
  EXPECT_EQ(GetChanNumBursts(pd), bursts);
  EXPECT_GT(marks(), 0);

  // A right click between the bursts adds one, half a spike width before the click.
  const int xa = pixel((e0 + s1) / 2.0);
  QTest::mouseClick(g, Qt::RightButton, Qt::NoModifier, QPoint(xa, 10));
  // The spike width in samples is the ideal width over the time per sample, truncated and at least
  // 1. A width of 2 at 0.1 gives 20, so the spike lands 10 samples before the click.
  const int w = std::max(static_cast<int>(static_cast<float>(GetChanAnalysisParam(pd, kIdealSpikeWidth)) /
                                          GetTimePerSample()), 1);
  const int added = ClickToSample(kGraphLeft + xa, kGraphLeft, g->width()) - w / 2;
  const std::vector<int> now = Spikes(pd);
  EXPECT_EQ(now.size(), before.size() + 1);
  EXPECT_NE(std::find(now.begin(), now.end(), added), now.end());
  // The key click on the graph is sent only after the main window is confirmed active. Ctrl+Z then
  // undoes the added spike.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window_.get(); }));
  QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Spikes(pd), before);
}

// Extract All over a channel corrected by hand asks first; "no" leaves the
// view and the corrections as they were, "yes" extracts again.
TEST_F(EditingWindowTest, ExtractAllAsksBeforeReplacingHandCorrections) {
  ExtractTwo();
  gui::GraphWidget* g = GraphAt(1);
  ASSERT_TRUE(g && g->isVisible());
  QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_EQ(GetActiveGraph(), 1);
  const int pd = GetGraphChan(1);
  const std::vector<int> extracted = Spikes(pd);
  // Edit mode is set directly here instead of through the toggle button.
  SetEditMode(1);
  window_->Refresh();
  const int e0 = GetChanBstEndsPtr(pd)[1];
  const int s1 = GetChanBstStartsPtr(pd)[2];
  const float perPixel = GetXRange() / (GetTimePerSample() / 1000) / static_cast<float>(g->width());
  // A right click midway between bursts 1 and 2 adds the one hand correction.
  QTest::mouseClick(g, Qt::RightButton, Qt::NoModifier,
                    QPoint(static_cast<int>(((e0 + s1) / 2.0 - GetXPos()) / perPixel), 10));
  const std::vector<int> corrected = Spikes(pd);
  ASSERT_EQ(corrected.size(), extracted.size() + 1);

  window_->Action("actionRawView")->trigger();
  ASSERT_EQ(GetDisplayMode(), 0);
  runtime_->ClearTranscript();
  // Queues the answer 2 for the warning. The test's own comment calls it "no": the view stays raw
  // and the corrected spikes stay.
  runtime_->QueueGeneric(2);
  window_->Action("actionExtractAll")->trigger();
  EXPECT_EQ(runtime_->TranscriptText(),
            "Warning: Extracting again replaces the spike channels of pdn, which hold 1 hand "
            "correction.\nThese will be lost. Extract anyway?\n");
  EXPECT_EQ(GetDisplayMode(), 0);  // still the raw view
  EXPECT_EQ(Spikes(pd), corrected);

  // Answer 1 ("yes") extracts again. The new child 0 of channel 1 matches the spikes from before
  // the correction.
  runtime_->QueueGeneric(1);
  window_->Action("actionExtractAll")->trigger();
  EXPECT_EQ(GetDisplayExtAllMode(), 1);
  EXPECT_EQ(Spikes(GetChild(1, 0)), extracted);
}

// The phase analysis with X1 not below X2 is refused before its parameters
// are asked for: a notice, and no dialog.
TEST_F(FilterDialogTest, PhaseAnalysisRefusesAnEmptyRangeBeforeItsDialog) {
  ExtractTwo();
  ASSERT_EQ(GetDisplayExtAllMode(), 1);
  for (const char* action : {"actionPhaseAnalysis", "actionFrequencyAnalysis"}) {
    SetX1(8.0);
    SetX2(5.0);
    runtime_->ClearTranscript();
    bool dialog = false;
    // A dialog that opened anyway is closed so that the test goes on.
    QTimer closer;
    // The trigger runs synchronously, so a 20 ms timer watches for a modal widget during it,
    // records that one appeared and rejects it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        dialog = true;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      }
    });
    closer.start(20);
    window_->Action(action)->trigger();
    closer.stop();
    EXPECT_FALSE(dialog) << action;
    // Both actions give the same notice, with X1 and X2 printed to three decimals.
    EXPECT_EQ(runtime_->TranscriptText(),
              "Notice: The analysis range is empty: X1 (8.000 s) must lie below X2 (5.000 s).\n")
        << action;
  }
}

}  // namespace
