// Tools -> Series Table: the dialog over the auto files, its file choices, and
// the table it writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "phase/series_table_dialog.h"
#include "session/open_recording.h"
#include "tests/support/window_fixture.h"

namespace {

using testing_support::ReadAll;
using testing_support::WriteAll;

class SeriesTableWindowTest : public testing_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The demo's settings: every nerve set up for extraction.
    std::string text = ReadAll(std::string(TARV_SOURCE_DIR) + "/tools/demo/Kelvoro.ini.in");
    // Every "@DATADIR@" (9 characters) is replaced by the temp directory, so the demo settings
    // point at the test's own files.
    for (size_t at; (at = text.find("@DATADIR@")) != std::string::npos;)
      text.replace(at, 9, dir_.str());
    WriteAll(dir_.file("Kelvoro.ini"), text);
    SetIniFile(dir_.file("Kelvoro.ini"), 0);
    ReloadIniFile();
  }

  // Writes an 8-second synthetic recording; start is given in seconds of the day, so 36000 appears
  // as 10:00:00 in the table.
  std::string Recording(const std::string& name, unsigned seed, int start) {
    synth::PatternConfig cfg;
    cfg.duration_s = 8.0;
    cfg.seed = seed;
    cfg.start_time_s = start;
    const std::string path = dir_.file(name);
    // EXPECT rather than ASSERT: a failed write is reported, but the path is still returned to the
    // caller.
    EXPECT_TRUE(synth::WriteSyntheticAbf(path, cfg, nullptr));
    return path;
  }
};

TEST_F(SeriesTableWindowTest, ToolsMenuOpensTheDialog) {
  QAction* action = window_->Action("actionSeriesTable");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "&Series Table...");
  bool opened = false;
  // trigger() blocks while the dialog is modal, so this zero-delay timer runs inside the dialog's
  // event loop and closes it.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    opened = dialog && dialog->objectName() == "seriesTableDialog";
    if (dialog) dialog->reject();
  });
  action->trigger();
  EXPECT_TRUE(opened);
}

TEST_F(SeriesTableWindowTest, MakesTheTableOfTheAutoFiles) {
  // The later recording is written and chosen first, so the start-time order of the rows is really
  // tested.
  const std::string late = Recording("late.abf", 5, 39600);
  const std::string early = Recording("early.abf", 6, 36000);
  WriteAll(dir_.file("conditions.csv"), "recording,temperature\nearly.abf,10\nlate.abf,20\n");

  // As the Tools menu starts it: with the session's open.
  phase_gui::SeriesTableDialog dialog(window_.get(), BatchOpener(nullptr, true));
  dialog.show();
  auto* make = dialog.findChild<QPushButton*>("seriesMakeButton");
  auto* count = dialog.findChild<QLabel*>("seriesFileCount");
  ASSERT_TRUE(make && count);
  EXPECT_FALSE(make->isEnabled());  // no recordings chosen yet
  EXPECT_EQ(count->text(), "no files selected");
  // Before any choice, the table's name defaults to series.csv in the recordings' directory.
  EXPECT_EQ(dialog.TableFile()->text().toStdString(), dir_.file("series.csv"));

  runtime_->QueueFiles({late, early});
  QTest::mouseClick(dialog.findChild<QPushButton*>("seriesChooseButton"), Qt::LeftButton);
  EXPECT_EQ(count->text(), "2 files selected");
  EXPECT_TRUE(make->isEnabled());
  runtime_->QueueFile(dir_.file("conditions.csv"));
  QTest::mouseClick(dialog.findChild<QPushButton*>("seriesConditionsButton"), Qt::LeftButton);
  EXPECT_EQ(dialog.ConditionsFile()->text().toStdString(), dir_.file("conditions.csv"));
  // The new table name also decides the names of the five companion files reported below.
  runtime_->QueueFile(dir_.file("temps.csv"), rt::kNewFileSelected);
  QTest::mouseClick(dialog.findChild<QPushButton*>("seriesTableButton"), Qt::LeftButton);
  EXPECT_EQ(dialog.TableFile()->text().toStdString(), dir_.file("temps.csv"));

  dialog.Reference()->setEditText("PD");
  dialog.Suspicious()->setCurrentIndex(1);  // skip
  runtime_->ClearTranscript();
  testing::internal::CaptureStdout();  // the analyses' trace lines
  QTest::mouseClick(make, Qt::LeftButton);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(runtime_->TranscriptText().find(
                "Series Table: Written: " + dir_.file("temps.csv") +
                ", temps.summary.csv, temps.json, temps.phase-stats.csv, temps.across.csv and "
                "temps.q10.csv.\n2 recordings analysed, 0 cancelled, 0 failed."),
            std::string::npos)
      << runtime_->TranscriptText();

  // Ordered by start, each with its conditions; both analyses' files beside.
  const std::string table = ReadAll(dir_.file("temps.csv"));
  // The rows are sorted by start time, not by the order in which the files were chosen.
  const size_t first = table.find("\nearly.abf,2024-01-15T10:00:00.000,0,");
  const size_t second = table.find("\nlate.abf,2024-01-15T11:00:00.000,0,");
  ASSERT_NE(first, std::string::npos) << table.substr(0, 400);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // The first mention of late.abf is its own row, one character past that row's leading newline.
  EXPECT_EQ(table.find("late.abf", 0), second + 1);
  // Each row ends with the temperature from conditions.csv, matched by recording name.
  EXPECT_NE(table.find(",0,,10\n"), std::string::npos);
  EXPECT_NE(table.find(",0,,20\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("early.abf.0.000-8.000.res.txt")));
  const std::string json = ReadAll(dir_.file("temps.json"));
  EXPECT_NE(json.find("\"program\": \"tarvenholt\""), std::string::npos);
  // No command line is recorded for a table made from the dialog.
  EXPECT_NE(json.find("\"command_line\": null"), std::string::npos);
  EXPECT_NE(json.find("\"settings\": {\"path\": \"" + dir_.file("Kelvoro.ini") + "\""),
            std::string::npos);
  // The window shows the last recording.
  EXPECT_EQ(GetNumRawChannels(), 4);
  EXPECT_EQ(GetCurLoadName(), early);

  // Made again under the same name: asked before any recording is analysed;
  // "no" replaces nothing.
  WriteAll(dir_.file("temps.csv"), "an older table");
  runtime_->ClearTranscript();
  // Answer 2 declines replacing the files, so MakeTable returns 0 before any analysis runs.
  runtime_->QueueGeneric(2);
  EXPECT_EQ(dialog.MakeTable(), 0);
  EXPECT_EQ(runtime_->TranscriptText(),
            "Save Series Table: temps.csv, temps.summary.csv, temps.json, temps.phase-stats.csv, "
            "temps.across.csv and temps.q10.csv already exist.\n"
            "Do you want to replace them?\n");
  EXPECT_EQ(ReadAll(dir_.file("temps.csv")), "an older table");
  // Every one of the existing files is kept, not only the table.
  EXPECT_EQ(ReadAll(dir_.file("temps.json")), json);
}

}  // namespace
