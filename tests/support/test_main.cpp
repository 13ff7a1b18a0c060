/*
 * Runs all tests with a scripted layer and per-test module reset.
 */
#include <gtest/gtest.h>

#include "tests/support/fixture.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testing_support::InstallScriptedForTest();
  testing_support::InstallModuleReset();
  return RUN_ALL_TESTS();
}
