#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <cstdlib>

#include "tests/support/fixture.h"

int main(int argc, char** argv) {
  // Discovery runs the binary at build time, without a display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The program's preferences go to a test location, never the user's.
  QStandardPaths::setTestModeEnabled(true);
  ::testing::InitGoogleTest(&argc, argv);
  testing_support::InstallScriptedForTest();
  testing_support::InstallModuleReset();
  return RUN_ALL_TESTS();
}
