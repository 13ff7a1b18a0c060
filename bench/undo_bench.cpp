// The undo stack and the journal of hand corrections on a 30-minute 10 kHz
// recording whose spike channel holds 60,000 spikes in 2000 bursts:
//  - undo and redo of each kind of step, the view redrawn and every graph of it
//    painted (target: at most 16 ms each);
//  - appending a step to the journal (target: at most 1 ms);
//  - recovering a journal of 10,000 steps (target: at most 0.5 s).
// Wall and CPU time of each. Run: undo_bench [DIR] (default: a folder in /tmp).
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/edit_history.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "platform/scripted_runtime.h"
#include "session/editing.h"
#include "session/journal.h"
#include "session/open_recording.h"
#include "settings/settings.h"
#include "tools/synth_abf.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Wall time comes from the steady clock and processor time from std::clock, which counts every
// thread of the process; both start when the timer is made.
struct Timer {
  Clock::time_point wall = Clock::now();
  std::clock_t cpu = std::clock();
  double WallMs() const { return std::chrono::duration<double, std::milli>(Clock::now() - wall).count(); }
  double CpuMs() const { return 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC; }
};

// Times are kept in milliseconds, one entry per run. Median sorts a copy and takes the middle
// element, or the upper of the two middle ones for an even count, so it needs at least one value.
struct Stats {
  std::vector<double> wall, cpu;
  void Add(const Timer& t) {
    wall.push_back(t.WallMs());
    cpu.push_back(t.CpuMs());
  }
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  void Print(const std::string& what) const {
    std::printf("%-40s wall median %7.3f ms  worst %7.3f ms   cpu median %7.3f ms  (%zu runs)\n",
                what.c_str(), Median(wall), *std::max_element(wall.begin(), wall.end()), Median(cpu),
                wall.size());
  }
};

// Being volatile, the pixel read into it cannot be dropped, which keeps each render from being
// optimized away.
volatile unsigned sink = 0;

// Every graph of the view painted, as the next frame shows them.
void PaintView() {
  // Graphs with no channel, no model or zero width are skipped.
  for (int g = 0; g < kExtGraphs; ++g) {
    if (GetGraphChan(g) < 0) continue;
    const graph::GraphModel* m = GetGraphModel(GetGraph(g));
    if (!m || m->Attrs().width <= 0) continue;
    QImage img = gui::RenderGraph(*m, QSize(m->Attrs().width, m->Attrs().height));
    sink = sink + img.pixel(0, 0);
  }
}

// 2000 bursts of 30 spikes give 60,000 spikes, 100 samples apart inside a burst. Burst c spans
// c*9000+200 to c*9000+3100, and 6100 samples separate it from the next.
constexpr int kCycles = 2000, kPerBurst = 30, kSpacing = 100, kPeriod = 9000;

// The spike channel of the fixture, made again (outside the undo stack).
int MakeSpikes() {
  FreeSpkChannels();
  // The parameters go on raw channel 0 before allocation because AllocSpkChannel copies the
  // parent's analysis parameters into the new spike channel.
  SetChanAnalysisParam(0, kMaxISI, 30);
  SetChanAnalysisParam(0, kMinBD, 2);
  SetChanAnalysisParam(0, kMinSpikes, 2);
  SetChanAnalysisParam(0, kIdealSpikeWidth, 4);
  const int ch = AllocSpkChannel(0, kCycles * kPerBurst);
  int32_t* s = GetChanSpkPtr(ch);
  // For example, c = 700 and k = 0 put a spike at sample 6,300,200.
  for (int c = 0; c < kCycles; ++c)
    for (int k = 0; k < kPerBurst; ++k) s[c * kPerBurst + k] = c * kPeriod + 200 + k * kSpacing;
  FindBursts(0);
  LeaveExtMode();
  SetActiveRawGraph(0);
  EnterExtMode(1);
  SetEditMode(1);
  // Clearing the history after the fixture is built keeps the fixture itself out of the undo
  // stack.
  history::Clear();
  journal::JournalSaved();  // the journal starts again from here
  return ch;
}

// The sample becomes the cursor position, and kGraphLeft is what the edit call receives as its
// argument.
int Click(int sample) {
  SetXPos(sample);
  return kGraphLeft;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  rt::InstallScripted();
  InitModules();
  SetExtractionWritesIniFile(false);

  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarv_undo_bench";
  fs::create_directories(dir / "save");
  SetIniSavePath((dir / "save").string());
  const std::string rec = (dir / "bench.abf").string();
  synth::PatternConfig cfg;
  cfg.channels = 1;
  cfg.names = {"pdn"};
  cfg.duration_s = 30 * 60;
  if (!synth::WriteSyntheticAbf(rec, cfg)) return 1;
  if (OpenRecording(rec) != 1) return 1;
  // Removing the journal before installing it leaves no journal of an earlier run.
  fs::remove(dir / "save" / "bench.journal");
  journal::InstallJournal();
  // With one region on raw channel 0, AllocSpkChannel can name the spike channel from the parent's
  // first child name.
  AddThresh(0, 800);
  AddRegion(0, 1);

  int ch = MakeSpikes();
  std::printf("spike channel: %d spikes, %d bursts\n", GetChanNumSpikes(ch), GetChanNumBursts(ch));

  // ---- undo and redo of each kind of step, redrawn and painted -----------------
  struct Kind {
    const char* label;
    std::function<void()> act;
  };
  const int g = GetActiveGraph();
  // Each action makes one undoable step. Add Spike puts a spike at 4,506,000, between burst 500
  // (ending at 4,503,100) and burst 501 (starting at 4,509,200).
  std::vector<Kind> kinds = {
      {"Add Spike", [&] { AddSpike(ch, Click(500 * kPeriod + 6000)); }},
      {"Delete Spikes (a burst)",
       [&] {
         // These two clicks at 6,300,000 and 6,304,000 bracket every spike of burst 700.
         DeleteSpike(g, Click(700 * kPeriod));
         DeleteSpike(g, Click(700 * kPeriod + 4000));
       }},
      {"Filter Bursts (30,000 spikes)", [&] { FilterBursts(ch, ch, 50, 0); }},
      {"Find Bursts (every burst anew)",
       [&] {
         // A smaller maximum interval makes the extraction find every burst again.
         SetChanAnalysisParam(ch, kMaxISI, 5);
         DoExtraction2();
       }},
      {"Extract Channel (60,000 spikes replaced)",
       [&] {
         // The scope gathers the extraction into one named undo step.
         history::Scope step("Extract Channel", true);
         ExtractChannel(0);
       }},
  };
  for (Kind& k : kinds) {
    Stats undo, redo;
    // The fixture is rebuilt for each of the 15 runs, and the first paint happens before the
    // action so that it is not timed.
    for (int r = 0; r < 15; ++r) {
      ch = MakeSpikes();
      PaintView();
      k.act();
      if (!history::CanUndo()) {
        std::printf("%s: no step\n", k.label);
        break;
      }
      // Each timing covers the undo or redo plus the repaint of every graph.
      Timer t;
      UndoAction();
      PaintView();
      undo.Add(t);
      Timer t2;
      RedoAction();
      PaintView();
      redo.Add(t2);
    }
    if (!undo.wall.empty()) {
      undo.Print(std::string("undo ") + k.label);
      redo.Print(std::string("redo ") + k.label);
    }
  }

  // ---- appending to the journal ----------------------------------------------------
  // The same deletion of one spike, undone and redone directly (no redraw),
  // with the journal and without: the difference is the append.
  ch = MakeSpikes();
  // The two clicks bracket the single spike at 8,101,200 (burst 900, k = 10).
  DeleteSpike(g, Click(900 * kPeriod + 1190));
  DeleteSpike(g, Click(900 * kPeriod + 1210));
  // The comparison figure is a full copy of 60,000 four-byte spikes, which is 240,000 bytes.
  std::printf("memory of the step deleting one spike of 60,000: %zu bytes (a copy of the spikes: %zu)\n",
              history::UndoStep() ? history::UndoStep()->Bytes() : 0,
              static_cast<size_t>(kCycles * kPerBurst) * sizeof(int32_t));
  auto cycle = [](int n) {
    Stats s;
    for (int i = 0; i < n; ++i) {
      Timer t;
      history::Undo();
      history::Redo();
      s.Add(t);
    }
    return s;
  };
  const Stats with = cycle(500);
  // Removing the listener takes the journal out of the loop for the second series; the journal is
  // reinstalled right after. Each pair makes two appends, so the difference of the medians is
  // halved.
  history::SetListener(nullptr);
  const Stats without = cycle(500);
  journal::InstallJournal();
  std::printf("journal append: wall %.3f ms  cpu %.3f ms per step (median of undo+redo pairs: "
              "%.3f ms with, %.3f ms without, 2 appends)\n",
              (Stats::Median(with.wall) - Stats::Median(without.wall)) / 2,
              (Stats::Median(with.cpu) - Stats::Median(without.cpu)) / 2, Stats::Median(with.wall),
              Stats::Median(without.wall));
  {
    // Because the fixture marks the journal saved, the next step is the first one of a new
    // journal.
    ch = MakeSpikes();
    Timer t;
    DeleteSpike(g, Click(1000 * kPeriod + 1190));
    DeleteSpike(g, Click(1000 * kPeriod + 1210));
    std::printf("first step of a journal (the 60,000 spikes it starts from written too), with the "
                "edit and redraw: wall %.3f ms  cpu %.3f ms\n",
                t.WallMs(), t.CpuMs());
  }

  // ---- recovering 10,000 steps ------------------------------------------------------
  ch = MakeSpikes();
  Stats steps;
  for (int i = 0; i < 10000; ++i) {
    // One spike of each burst in turn, as a hand deletion records it.
    const int c = i % kCycles, k = 1 + i / kCycles;
    Timer t;
    {
      history::Scope step("Delete Spikes");
      int32_t* s = GetChanSpkPtr(ch);
      const int n = GetChanNumSpikes(ch);
      const int32_t at = c * kPeriod + 200 + k * kSpacing;
      // The spikes are sorted, so lower_bound finds the spike that is then shifted out.
      const int idx = static_cast<int>(std::lower_bound(s, s + n, at) - s);
      std::copy(s + idx + 1, s + n, s + idx);
      SetChanNumSpikes(ch, n - 1);
      AddChanHandEdits(ch, 1);
    }
    steps.Add(t);
  }
  steps.Print("a step made and journalled (no redraw)");
  const int journalled = journal::JournalSteps();
  const std::uintmax_t bytes = fs::file_size(dir / "save" / "bench.journal");
  const std::vector<int32_t> want(GetChanSpkPtr(ch), GetChanSpkPtr(ch) + GetChanNumSpikes(ch));
  // The journal is closed and the spikes and history cleared, so recovery has to rebuild the
  // channel from the file alone.
  journal::CloseJournal();
  FreeSpkChannels();
  history::Clear();
  // The answer 1 is queued for the scripted runtime's next generic prompt, so the recovery offer
  // is answered without a dialog.
  static_cast<rt::ScriptedRuntime&>(rt::Current()).QueueGeneric(1);
  Timer t;
  const journal::Offer offer = journal::OfferRecovery();
  const double wall = t.WallMs(), cpu = t.CpuMs();
  // The result is -1 when recovery left no spike channel.
  const int got = GetNumSpkChannels() > 0 ? GetChanNumSpikes(GetSpkChannel(0)) : -1;
  const bool same = got == static_cast<int>(want.size()) &&
                    std::equal(want.begin(), want.end(), GetChanSpkPtr(GetSpkChannel(0)));
  std::printf("recover %d steps (%ju bytes): wall %.1f ms  cpu %.1f ms  (%s, spikes %s)\n", journalled,
              bytes, wall, cpu, offer == journal::Offer::Recovered ? "recovered" : "NOT recovered",
              same ? "identical" : "DIFFER");
  fs::remove(dir / "save" / "bench.journal");
  FreeResources();
  return 0;
}
