// A started program with its main window over a synthetic rhythmic recording
// (lvn, pdn, pyn, mvn), in a temporary directory that is the program
// directory, with the scripted run-time layer answering popups.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "app/main_window.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace testing_support {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    runtime_ = &InstallScriptedForTest();
    InitModules();
    // A settings file of global defaults only: no channel set up from an
    // earlier test's settings.
    WriteAll(dir_.file("Kelvoro.ini"),
             "[Global Defaults]\r\nMaxISI = 300\r\nMinBD = 2\r\nMinSpikes = 2\r\nMinISI = 8\r\n"
             "IdealSpikeWidth = 4\r\nMaxSpikes = 500\r\nMissingThresh = 2.0\r\n"
             "DoubleThresh = 0.5\r\nICChecked = 0\r\nVDChecked= 0\r\nAhead= 30\r\nBehind= 25\r\n");
    SetIniFile(dir_.file("Kelvoro.ini"), 0);
    ReloadIniFile();
    for (int p = 0; p < 10; ++p) globals_.push_back(GetChanAnalysisParam(-1, p));
    doubleThresh_ = GetIniDoubleThresh();
    missingThresh_ = GetIniMissingThresh();
    window_ = std::make_unique<gui::MainWindow>();
    DisplayNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isVisible(); }));
  }
  void TearDown() override {
    // Dialogs left open belong to this window.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->hide();
    window_.reset();
    for (int p = 0; p < 10; ++p) SetChanAnalysisParam(-1, p, globals_[static_cast<size_t>(p)]);
    SetIniDoubleMissing(doubleThresh_, missingThresh_);
    FreeResources();
    std::filesystem::current_path(previousDir_);
  }

  // A 10 s recording of the four nerves, opened through the menu.
  void OpenPattern(double seconds = 10.0) {
    synth::PatternConfig cfg;
    cfg.duration_s = seconds;
    cfg.seed = 7;
    const std::string path = dir_.file("exp07.abf");
    ASSERT_TRUE(synth::WriteSyntheticAbf(path, cfg, &truth_));
    runtime_->QueueFile(path);
    window_->Action("actionOpenABF")->trigger();
    ASSERT_EQ(GetNumRawChannels(), 4);
    QApplication::processEvents();
    runtime_->ClearTranscript();
  }

  // A dialog that opened. (Without a window manager a dialog shown again may
  // not become the active window, so tests look at its own focus widget.)
  static bool Active(QDialog* d) { return d && d->isVisible(); }

  // Half the smallest peak of a nerve's largest unit: a threshold that finds it.
  double ThresholdFor(int channel) const {
    const auto& units = truth_.channels[static_cast<size_t>(channel)].units;
    return units.empty() ? 500.0 : std::floor(units.front().min_peak * 0.6);
  }

  // Threshold cursors on raw graph k, as dragged there.
  void PlaceThresholds(int k, const std::vector<double>& heights) {
    SetActiveRawGraph(k);
    ThreshCountCommit(static_cast<int>(heights.size()));
    for (size_t i = 0; i < heights.size(); ++i)
      SetCursorPos(GetMainPanel(), GetGraph(k), static_cast<int>(i) + 1, heights[i]);
  }

  // Stores a set-up for raw channel k as a confirmed extraction dialog would.
  void SetUpChannel(int k, const std::vector<double>& heights, const std::vector<int>& regions) {
    PlaceThresholds(k, heights);
    ClearThreshs(k);
    ClearRegions(k);
    for (double h : heights) AddThresh(k, static_cast<int>(h));
    for (int r : regions) AddRegion(k, r);
  }

  std::string IniText() const { return ReadAll(GetIniFile()); }

  gui::GraphWidget* GraphAt(int index) const { return window_->GraphWidgetFor(GetGraph(index)); }

  TempDir dir_;
  std::filesystem::path previousDir_;
  rt::ScriptedRuntime* runtime_ = nullptr;
  std::unique_ptr<gui::MainWindow> window_;
  synth::GeneratedTruth truth_;
  std::vector<int> globals_;
  float doubleThresh_ = 0.0f;
  float missingThresh_ = 0.0f;
};

}  // namespace testing_support
