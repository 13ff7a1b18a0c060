// A hand edit on a 30-minute 10 kHz channel whose spike channel holds 60,000
// spikes in 2000 bursts: the edit itself, the bursts found again and the graph
// redrawn and painted into a 915-pixel image, as the next frame would show it.
// Target: at most 16 ms per edit.
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/analysis.h"
#include "session/editing.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/scripted_runtime.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "files/abf_file.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Stats {
  std::vector<double> ms;
  void Print(const char* what) {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    std::printf("%-34s first %7.2f ms  median %7.2f ms  worst %7.2f ms  (%zu runs)\n", what, ms.front(),
                s[s.size() / 2], s.back(), s.size());
  }
};

volatile unsigned sink = 0;

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  rt::InstallScripted();
  InitModules();

  const int kSamples = 30 * 60 * 10000;
  const int kCycles = 2000, kPerBurst = 30, kSpacing = 100, kPeriod = 9000;
  if (AllocRawChannels(1, kSamples) != 1) return 1;
  SetChanName(0, "pdn");
  SetSamplesPerChan(kSamples);
  SetTimePerSample(0.1f);
  SetFileName("bench.abf");
  DataLoadSuccess(1);
  DisplayNewFile();
  SetChanAnalysisParam(0, kMaxISI, 30);
  SetChanAnalysisParam(0, kMinBD, 2);
  SetChanAnalysisParam(0, kMinSpikes, 2);
  SetChanAnalysisParam(0, kIdealSpikeWidth, 4);
  const int ch = AllocSpkChannel(0, kCycles * kPerBurst);
  int32_t* s = GetChanSpkPtr(ch);
  for (int c = 0; c < kCycles; ++c)
    for (int k = 0; k < kPerBurst; ++k) s[c * kPerBurst + k] = c * kPeriod + 200 + k * kSpacing;
  FindBursts(0);
  EnterExtMode(1);
  SetEditMode(1);
  const int g = GetActiveGraph();
  const graph::GraphModel& model = *GetGraphModel(GetGraph(g));
  const QSize size(model.Attrs().width, model.Attrs().height);
  std::printf("spike channel: %d spikes, %d bursts; graph %dx%d\n", GetChanNumSpikes(ch),
              GetChanNumBursts(ch), size.width(), size.height());

  auto paint = [&] {
    QImage img = gui::RenderGraph(model, size);
    sink = sink + img.pixel(0, 0);
  };

  // The graph is on screen before anybody edits it.
  paint();

  Stats add, undoAdd, del, undoDel;
  for (int r = 0; r < 60; ++r) {
    const int cycle = 100 + r * 25;
    // Add in the gap after a burst: the window starts at the click.
    SetXPos(cycle * kPeriod + 6000);
    auto t0 = Clock::now();
    AddSpike(ch, kGraphLeft);
    SetIndex(g);
    paint();
    auto t1 = Clock::now();
    UndoAction();
    paint();
    auto t2 = Clock::now();
    add.ms.push_back(Ms(t0, t1));
    undoAdd.ms.push_back(Ms(t1, t2));

    // Delete a whole burst: armed before it, done after it.
    SetXPos(cycle * kPeriod);
    DeleteSpike(g, kGraphLeft);
    SetXPos(cycle * kPeriod + 4000);
    t0 = Clock::now();
    DeleteSpike(g, kGraphLeft);
    SetIndex(g);
    paint();
    t1 = Clock::now();
    UndoAction();
    paint();
    t2 = Clock::now();
    del.ms.push_back(Ms(t0, t1));
    undoDel.ms.push_back(Ms(t1, t2));
  }
  add.Print("add + bursts + redraw + paint");
  undoAdd.Print("undo of an addition");
  del.Print("delete 30 spikes + bursts + redraw");
  undoDel.Print("undo of a deletion");
  std::printf("spikes after the runs: %d (unchanged: %s)\n", GetChanNumSpikes(ch),
              GetChanNumSpikes(ch) == kCycles * kPerBurst ? "yes" : "no");
  FreeResources();
  return 0;
}
