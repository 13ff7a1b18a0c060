// The panel commands on screen: the save-options dialog, the help window and
// panel printing of the Qt run-time layer, and the menu and step buttons of
// the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/save_mode.h"
#include "platform/runtime.h"
#include "app/help_window.h"
#include "app/runtime_qt.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "app/main_window.h"
#include "session/panel_commands.h"
#include "export/save_options.h"
#include "export/save_options_dialog.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace fs = std::filesystem;

namespace {

// A started program with its window, in a temporary program directory.
class PanelCommandsGuiTest : public ::testing::Test {
 protected:
  // Order matters here: the working directory moves to the temporary directory before the scripted
  // runtime and modules start, and the transcript is cleared after InitModules so that each test
  // sees only the popups it causes. The save path and project directory both point at the
  // temporary directory, which is what the save-options dialog later shows as its directory.
  void SetUp() override {
    previousDir_ = fs::current_path();
    fs::current_path(dir_.path());
    runtime_ = &testing_support::InstallScriptedForTest();
    InitModules();
    runtime_->ClearTranscript();
    SetIniSavePath(dir_.str());
    rt::SetProjectDir(dir_.str());
    window_ = std::make_unique<gui::MainWindow>();
    DisplayNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isVisible(); }));
  }
  // Undoes SetUp in reverse: the window goes first, then the save-options presenter that one test
  // installs, the project directory and the working directory.
  void TearDown() override {
    window_.reset();
    SetSaveOptsPresenter(nullptr);
    rt::SetProjectDir("");
    fs::current_path(previousDir_);
  }

  // Writes a two-channel ABF1 recording of 4000 zero samples per channel at 50 µs (0.2 s). Only
  // the first channel's name varies, so a test can tell which file is loaded by reading the name
  // of channel 0.
  std::string Write(const std::string& name, const std::string& first) {
    synth::AbfHeader h;
    h.channel_names = {first, "pdn"};
    h.sample_interval_us = 50.0f;
    std::vector<std::vector<int16_t>> data(2, std::vector<int16_t>(4000, 0));
    const std::string path = dir_.file(name);
    EXPECT_TRUE(synth::WriteAbf1(path, h, data));
    return path;
  }

  // Looks the button up by object name and yields null if the window has none, which is why
  // callers check it before use.
  QPushButton* Step(const char* name) { return window_->findChild<QPushButton*>(name); }

  testing_support::TempDir dir_;
  fs::path previousDir_;
  rt::ScriptedRuntime* runtime_ = nullptr;
  std::unique_ptr<gui::MainWindow> window_;
};

// With nothing loaded, every listed action stays enabled; of the actions checked here, only Save
// is dimmed.
TEST_F(PanelCommandsGuiTest, OnlyTheThreeGroupsAreEverDimmed) {
  for (const char* name :
       {"actionOpenABF", "actionOpenSCP", "actionOpenText", "actionLoadSpikes", "actionPrint",
        "actionExit", "actionExtractionOptions", "actionAnalysisOptions", "actionRawDir",
        "actionSaveDir", "actionSaveOptions", "actionLoadSettings", "actionSaveSettings",
        "actionSubtractedLvn", "actionZoom", "actionUnzoom", "actionFrequencyAnalysis",
        "actionConcatenate", "actionVersionCorrection", "actionHelp", "actionAbout"}) {
    ASSERT_NE(window_->Action(name), nullptr) << name;
    EXPECT_TRUE(window_->Action(name)->isEnabled()) << name;
  }
  EXPECT_FALSE(window_->Action("actionSave")->isEnabled()) << "nothing extracted yet";
  // Enabled with nothing loaded, the frequency analysis says what it needs.
  runtime_->ClearTranscript();
  // The frequency analysis stays enabled with nothing loaded, so triggering it must raise exactly
  // this one message instead of doing nothing.
  window_->Action("actionFrequencyAnalysis")->trigger();
  EXPECT_EQ(runtime_->TranscriptText(),
            "Oops!: Frequency Analysis works on the extracted spike channels: open a recording and "
            "run Extract All first.\n");
}

// F1 asks the runtime for one guide page, chosen from the active window: a window's own "helpPage"
// property wins, anchors included; a modal dialog gets dialogs.html; the main window, a message
// box and a plain window fall back to index.html.
TEST_F(PanelCommandsGuiTest, F1OpensTheGuideFromEveryWindow) {
  fs::create_directories(dir_.path() / "guide");
  for (const char* page : {"index.html", "dialogs.html", "views.html"})
    testing_support::WriteAll(dir_.file(std::string("guide/") + page), "<html></html>");
  QDialog dialog;       // one of the program's dialogs, modal
  QDialog named;        // a window that names its own page
  named.setProperty("helpPage", "views.html");
  QDialog sectioned;    // a section of a page, as the option dialogs name theirs
  sectioned.setProperty("helpPage", "dialogs.html#anyl");
  QMessageBox box;      // a message box: the contents
  QWidget plain(nullptr, Qt::Window);
  struct Case {
    QWidget* window;
    const char* page;
  } cases[] = {{window_.get(), "index.html"}, {&dialog, "dialogs.html"},
               {&named, "views.html"},        {&sectioned, "dialogs.html#anyl"},
               {&box, "index.html"},
               {&plain, "index.html"}};
  // Set before the loop shows the dialog, because the modality a window has when it is shown is
  // the one that counts.
  dialog.setWindowModality(Qt::ApplicationModal);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    c.window->show();
    c.window->activateWindow();  // keys go to the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
    // Cleared on each pass so that the comparison below checks that one key press opens exactly
    // one page.
    runtime_->helpPages.clear();
    QTest::keyClick(c.window, Qt::Key_F1);
    EXPECT_EQ(runtime_->helpPages, std::vector<std::string>{dir_.file(std::string("guide/") + c.page)});
    // Every window but the main one is hidden so the next case's window can become active; the
    // main window belongs to the fixture and stays.
    if (c.window != window_.get()) c.window->hide();
  }
  // No popup appears: every page exists, so help never has to complain.
  EXPECT_EQ(runtime_->TranscriptText(), "");
}

// Channel names map files to their place: rec1 is aa, rec2 is bb and rec10 is cc. Next goes aa,
// bb, cc, so the folder is walked in numeric order (rec1, rec2, rec10) and not plain string order,
// which would put rec10 before rec2.
TEST_F(PanelCommandsGuiTest, StepButtonsWaitForALoadThenWalkTheFolder) {
  Write("rec1.abf", "aa");
  Write("rec10.abf", "cc");
  Write("rec2.abf", "bb");
  ASSERT_NE(Step("nextFileButton"), nullptr);
  // Both buttons stay dimmed until a recording is loaded, since there is no folder to walk yet.
  EXPECT_FALSE(Step("nextFileButton")->isEnabled());
  EXPECT_FALSE(Step("prevFileButton")->isEnabled());
  runtime_->QueueFile(dir_.file("rec1.abf"));
  window_->Action("actionOpenABF")->trigger();
  // The buttons are enabled once the load completes, so the test waits for that instead of
  // checking at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Step("nextFileButton")->isEnabled(); }));
  // Previous is enabled even though rec1 is first in the folder.
  EXPECT_TRUE(Step("prevFileButton")->isEnabled());
  for (const char* expected : {"bb", "cc"}) {
    QTest::mouseClick(Step("nextFileButton"), Qt::LeftButton);
    EXPECT_EQ(GetChanName(0), expected);
  }
  QTest::mouseClick(Step("prevFileButton"), Qt::LeftButton);
  EXPECT_EQ(GetChanName(0), "bb");
  // The title follows the loaded file, so after next, next, previous it names rec2.abf.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->windowTitle().contains("rec2.abf"); }));
  // The step buttons load without a file prompt, so the only popup is the one from the open
  // command.
  EXPECT_EQ(runtime_->TranscriptText(), "Open Data File: *.abf\n") << "the open command's only";
}

// Save modes map to the two boxes: 0 is spikes only, 1 is both, 2 is bursts only, and -1 is
// neither.
TEST_F(PanelCommandsGuiTest, SaveOptionsDialogShowsMapsAndCancels) {
  fs::create_directories(dir_.path() / "out");
  struct Case {
    int mode;
    bool spikes, bursts;
  } cases[] = {{0, true, false}, {1, true, true}, {2, false, true}, {-1, false, false}};
  for (const Case& c : cases) {
    SetSaveMode(c.mode);
    SetSaveAsk(1);
    export_gui::SaveOptionsDialog dialog;
    EXPECT_EQ(dialog.Spikes()->isChecked(), c.spikes) << c.mode;
    EXPECT_EQ(dialog.Bursts()->isChecked(), c.bursts) << c.mode;
    EXPECT_TRUE(dialog.Ask()->isChecked());
    EXPECT_EQ(dialog.Directory()->text().toStdString(), dir_.str());
  }
  // The directory button, then OK with a pending save and no spike channels.
  SetSaveMode(1);
  // A pending save is marked so the test can see that OK clears it when there are no spike
  // channels to save.
  SetSaveExecute(1);
  {
    export_gui::SaveOptionsDialog dialog;
    dialog.show();
    // Queued before the click, so the directory chooser gets this answer.
    runtime_->QueueDir((dir_.path() / "out").string());
    QTest::mouseClick(dialog.DirectoryButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.Directory()->text().toStdString(), (dir_.path() / "out").string());
    // With spikes unchecked and bursts still checked from mode 1, OK must store mode 2.
    dialog.Spikes()->setChecked(false);
    dialog.Ask()->setChecked(false);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(GetSaveMode(), 2);
  EXPECT_EQ(GetSaveAsk(), 0);
  EXPECT_EQ(GetSaveExecute(), 0);
  EXPECT_EQ(GetIniSavePath(), (dir_.path() / "out").string());
  // Escape drops a pending save and keeps the choices.
  SetSaveExecute(1);
  {
    // Unchecking bursts here, then pressing Escape, must not change the stored mode: it stays 2
    // and only the pending save is dropped.
    export_gui::SaveOptionsDialog dialog;
    dialog.show();
    dialog.Bursts()->setChecked(false);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(GetSaveExecute(), 0);
  EXPECT_EQ(GetSaveMode(), 2);
}

// Builds one spike channel with three spikes under channel 0 and names it LP. The saved file name
// combines the recording stem, the parent channel's name and the child's name:
// exp07.lvn.LP.spk.txt.
TEST_F(PanelCommandsGuiTest, SaveFromTheMenuOpensTheDialogWhoseOkSaves) {
  ASSERT_EQ(OpenRecordingFromCommandLine(Write("exp07.abf", "lvn")), 1);
  int child = AllocSpkChannel(0, 3);
  ASSERT_GE(child, 0);
  GetChanSpkPtr(child)[0] = 10;
  GetChanSpkPtr(child)[1] = 20;
  GetChanSpkPtr(child)[2] = 30;
  SetChanName(child, "LP");
  EnterExtAllMode();
  // Save is enabled only once extract-all mode is on, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Action("actionSave")->isEnabled(); }));
  InstallSaveOptsDialog();
  SetSaveAsk(1);
  SetSaveMode(0);
  bool came = false;
  // The Save action blocks inside the modal dialog, so a timer queued beforehand is what clicks OK
  // from within the dialog's event loop.
  QTimer::singleShot(50, [&] {
    auto* d = qobject_cast<export_gui::SaveOptionsDialog*>(QApplication::activeModalWidget());
    // If no save-options dialog is the active modal widget, came stays false and the check after
    // the trigger fails.
    if (!d) return;
    came = true;
    QTest::mouseClick(d->OkButton(), Qt::LeftButton);
  });
  window_->Action("actionSave")->trigger();
  EXPECT_TRUE(came);
  EXPECT_TRUE(fs::exists(dir_.file("exp07.lvn.LP.spk.txt")));
  EXPECT_EQ(GetSaveExecute(), 0);
}

// Installs the Qt runtime and keeps the previous one, which is put back at the end. A missing page
// returns 0 and creates no help window; an existing one returns 1 and shows it.
TEST(QtRuntimePanels, HelpWindowShowsAPageAndMissingPagesAreRefused) {
  testing_support::TempDir dir;
  testing_support::WriteAll(dir.file("index.html"),
                            "<html><body><h1>Contents</h1><a href=\"b.html\">b</a></body></html>");
  testing_support::WriteAll(dir.file("b.html"), "<html><body><h1>Page B</h1></body></html>");
  auto previous = rt::Install(std::make_unique<rt::QtRuntime>());
  EXPECT_EQ(SystemHelp(dir.file("missing.html")), 0);
  EXPECT_EQ(rt::HelpWindow::Existing(), nullptr);
  EXPECT_EQ(SystemHelp(dir.file("b.html")), 1);
  rt::HelpWindow* help = rt::HelpWindow::Existing();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  // Never larger than the screen (the test platform's is 800 x 600).
  const QRect screen = help->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(help->frameGeometry()))
      << screen.width() << "x" << screen.height() << " holds no " << help->frameGeometry().width()
      << "x" << help->frameGeometry().height();
  EXPECT_TRUE(help->Browser()->toPlainText().contains("Page B"));
  // Its contents button goes to the index beside the page.
  for (QPushButton* b : help->findChildren<QPushButton*>())
    if (b->text() == "Contents") QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(help->Browser()->toPlainText().contains("Contents"));
  // The window is deleted before the previous runtime is reinstalled.
  delete help;
  rt::Install(std::move(previous));
}

// Panel 7 prints only after it is registered. The result is kNoPrinter when no printer is found,
// unless output is redirected to a PDF file, either through the runtime's print-to-file path or
// through the setup's own pdfFile. A file in a directory that does not exist gives kPrintFailed.
TEST(QtRuntimePanels, PrintPanelPrintsTheRegisteredPanelOrSaysWhy) {
  testing_support::TempDir dir;
  auto owned = std::make_unique<rt::QtRuntime>();
  rt::QtRuntime* runtime = owned.get();
  auto previous = rt::Install(std::move(owned));
  QWidget panel;
  panel.resize(400, 300);
  const rt::PrintSetup setup;
  EXPECT_EQ(PrintPanel(7, setup), rt::kPrintFailed) << "no such panel";
  runtime->RegisterPanel(7, &panel);
  // Checked only on machines with no default printer, where printing without a file must report
  // kNoPrinter.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    EXPECT_EQ(PrintPanel(7, setup), rt::kNoPrinter);
  }
  const std::string pdf = dir.file("panel.pdf");
  runtime->SetPrintToFile(pdf);
  EXPECT_EQ(PrintPanel(7, setup), rt::kPrinted);
  EXPECT_EQ(testing_support::ReadAll(pdf).rfind("%PDF", 0), 0u);
  runtime->SetPrintToFile(dir.file("no-such-dir/panel.pdf"));
  EXPECT_EQ(PrintPanel(7, setup), rt::kPrintFailed);

  // Without a printer a printout still goes to the PDF file it names.
  runtime->SetPrintToFile("");
  runtime->SetNoPrinter(true);
  EXPECT_FALSE(HasPrinter());
  EXPECT_EQ(PrintPanel(7, setup), rt::kNoPrinter);
  rt::PrintSetup toFile;
  toFile.pdfFile = dir.file("chosen.pdf");
  EXPECT_EQ(PrintPanel(7, toFile), rt::kPrinted);
  EXPECT_EQ(testing_support::ReadAll(toFile.pdfFile).rfind("%PDF", 0), 0u);
  runtime->SetPrintToFile(pdf);
  // HasPrinter turns true again once print-to-file is set, even while SetNoPrinter holds.
  EXPECT_TRUE(HasPrinter()) << "printouts redirected to a file need no printer";
  // Unregisters the panel before the local widget is destroyed at the end of the test.
  runtime->RegisterPanel(7, nullptr);
  rt::Install(std::move(previous));
}

}  // namespace
