// The program: start-up, the main window, the event loop.
#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTimer>
#include <clocale>
#include <memory>

#include "platform/program.h"
#include "platform/paths.h"
#include "app/runtime_qt.h"
#include "platform/runtime.h"
#include "app/startup.h"
#include "display/display.h"
#include "app/main_window.h"
#include "session/panel_commands.h"
#include "session/journal.h"
#include "export/save_options_dialog.h"
#include "app/startup_panel.h"
#include "session/spike_attr_panel.h"
#include "phase/results_panel.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tarvenholt");
  // Qt adopts the user's locale; the files keep C number formats ("0.5", not "0,5").
  std::setlocale(LC_NUMERIC, "C");
  // The main window observes the status line itself.
  rt::Install(std::make_unique<rt::QtRuntime>());
  // The help files live beside the program.
  rt::SetProjectDir(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString());
  // `tarvenholt RECORDING`: the first argument that is no option.
  QString recording;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size() && recording.isEmpty(); ++i)
    if (!args[i].startsWith('-')) recording = args[i];

  SetSleepPolicy(3);

  const ScreenCheck screen = CheckScreenSize();
  if (!screen.proceed) return 0;

  // The start-up panel is built in code, so it cannot fail to load (there is
  // no interface file that could be missing).
  auto startupPanel = std::make_unique<gui::StartupPanel>();
  startupPanel->SetText(paths::Format("Tarvenholt-sss Version %s.", kVersionText));
  startupPanel->show();
  Delay(1.0);

  InitModules();
  InstallPhaseResultsPanel();
  InstallSaveOptsDialog();
  InstallSpikeAttrPanel();
  journal::InstallJournal();

  int rc = 0;
  {
    gui::MainWindow window;
    ShowMainPanel(screen);
    window.Refresh();
    startupPanel.reset();
    // The recording named on the command line opens once the window is up,
    // as the open command would.
    if (!recording.isEmpty())
      QTimer::singleShot(0, &window, [recording] {
        OpenRecordingFromCommandLine(recording.toStdString());
      });

    rc = QApplication::exec();
  }
  // Nothing Qt-based may be called once the application object is gone.
  rt::Install(nullptr);
  return rc;
}
