// The program: start-up, the main window, the event loop.
#include <QApplication>
#include <clocale>
#include <memory>

#include "app/app_state.h"
#include "app/paths.h"
#include "app/qt_runtime.h"
#include "app/runtime.h"
#include "app/startup.h"
#include "display/display.h"
#include "display/main_window.h"
#include "display/startup_panel.h"
#include "files/spike_attr_panel.h"
#include "phase/results_panel.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tarvenholt");
  // Qt adopts the user's locale; the files keep C number formats ("0.5", not "0,5").
  std::setlocale(LC_NUMERIC, "C");
  auto owned = std::make_unique<rt::QtRuntime>();
  rt::QtRuntime* runtime = owned.get();
  rt::Install(std::move(owned));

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
  InstallSpikeAttrPanel();

  int rc = 0;
  {
    gui::MainWindow window;
    runtime->SetStatusSink([&window](const rt::StatusLine& s) { window.ShowStatus(s); });
    ShowMainPanel(screen);
    window.Refresh();
    startupPanel.reset();

    rc = QApplication::exec();
    runtime->SetStatusSink(nullptr);
  }
  // Nothing Qt-based may be called once the application object is gone.
  rt::Install(nullptr);
  return rc;
}
