// The live detection preview, from a threshold cursor moved with the mouse on
// a graph of the main window (offscreen) to the graph painted with the new
// marks:
// 1. sixteen 10 kHz channels, a 10-second window: target at most 16 ms;
// 2. eight 30-minute channels, a 999.9-second window: the marks within
//    100 ms, and the window's event loop never held up meanwhile (the
//    longest gap between two passes of the loop); then a continuous drag
//    there, a move every 4 ms, with the requests the newer ones overtook.
// Wall time, the window thread's CPU time and the whole process's CPU time
// (the worker included) are given for each.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "channels/loaded.h"
#include "channels/trace_summary.h"
#include "display/detection_preview.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "files/abf_file.h"
#include "platform/runtime.h"
#include "platform/scripted_runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Bursts of a large unit (every 10 ms for 0.3 s of each second) over noise,
// and a smaller unit every 37 ms all through; each channel's bursts a little
// later than the one before.
void MakeRecording(int channels, int samples) {
  FreeResources();
  ResetTraceSummaries();
  if (AllocRawChannels(channels, samples) != 1) {
    std::printf("cannot allocate %d x %d samples\n", channels, samples);
    std::exit(1);
  }
  const int16_t shape[4] = {1200, 800, -400, -200};
  for (int ch = 0; ch < channels; ++ch) {
    SetChanName(ch, "ch" + std::to_string(ch));
    int16_t* d = GetChanRawDataPtr(ch);
    std::uint32_t s = 12345u + static_cast<std::uint32_t>(ch);
    for (int i = 0; i < samples; ++i) {
      s = s * 1664525u + 1013904223u;
      d[i] = static_cast<int16_t>(static_cast<int>(s >> 24) - 128);
    }
    const int offset = ch * 300;
    for (int i = offset; i + 4 < samples; i += 100)
      if ((i - offset) % 10000 < 3000)
        for (int k = 0; k < 4; ++k) d[i + k] = static_cast<int16_t>(d[i + k] + shape[k]);
    for (int i = 50; i + 4 < samples; i += 370)
      for (int k = 0; k < 4; ++k) d[i + k] = static_cast<int16_t>(d[i + k] + shape[k] * 4 / 10);
    // Two regions: the large unit above 900, the smaller one between 350 and 900.
    ClearThreshs(ch);
    ClearRegions(ch);
    AddThresh(ch, 900);
    AddThresh(ch, 350);
    AddRegion(ch, 1);
    AddRegion(ch, 2);
    SetChanAnalysisParam(ch, kMinISI, 1);
    SetChanAnalysisParam(ch, kIdealSpikeWidth, 1);
  }
  SetSamplesPerChan(samples);
  SetTimePerSample(0.1f);
  SetFileName("bench.abf");
  for (int end = 1 << 20;; end += 1 << 20) {
    for (int ch = 0; ch < channels; ++ch) UpdateTraceSummary(ch, std::min(end, samples));
    if (end >= samples) break;
  }
  DataLoadSuccess(1);
  DisplayNewFile();
}

// Threshold cursors at 900 and 350 on every raw graph.
void PlaceCursors(int channels) {
  const int panel = GetMainPanel();
  for (int g = 0; g < channels; ++g) {
    const int control = GetRawGraph(g);
    while (GetCursorCount(panel, control) < 2) AddCursor(panel, control);
    SetCursorPos(panel, control, 1, 900);
    SetCursorPos(panel, control, 2, 350);
  }
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The row of a y value in a graph widget.
int RowOf(const gui::GraphWidget* w, double y) {
  const graph::GraphModel* m = w->Model();
  return static_cast<int>(graph::PixelOfY(y, m->YAxis().min, m->YAxis().max, w->height()));
}

struct Run {
  std::vector<double> wall, threadCpu, processCpu, longestGap;
};

// Drags cursor 1 of graph g between two heights, each move timed from the
// mouse event to the widget painted with the marks that follow it.
Run Drag(gui::MainWindow& window, int graphs, int moves) {
  Run run;
  const int panel = GetMainPanel();
  for (int r = 0; r < moves; ++r) {
    const int g = r % graphs;
    const int control = GetRawGraph(g);
    gui::GraphWidget* w = window.GraphWidgetFor(control);
    graph::GraphModel* m = w->Model();
    const double from = GetCursorPos(panel, control, 1);
    // Below the smaller unit and back above it: the marks change every time.
    const double to = from > 600 ? 300.0 : 900.0;
    // A click on another graph than the active one makes it the active one;
    // the next press takes its cursor.
    const QPoint press(w->width() / 2, RowOf(w, from));
    if (GetActiveGraph() != g) {
      SendMouse(w, QEvent::MouseButtonPress, press, Qt::LeftButton);
      SendMouse(w, QEvent::MouseButtonRelease, press, Qt::NoButton);
    }
    SendMouse(w, QEvent::MouseButtonPress, press, Qt::LeftButton);
    QApplication::processEvents();
    WaitDetectionPreviewIdle();
    QApplication::processEvents();
    const std::vector<graph::MarkSet> before = m->Marks();

    const double c0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto t0 = Clock::now();
    auto last = t0;
    double gap = 0.0;
    SendMouse(w, QEvent::MouseMove, QPoint(w->width() / 2, RowOf(w, to)), Qt::LeftButton);
    // The window's own loop runs until the marks are there; each pass is timed.
    while (m->Marks() == before) {
      QApplication::processEvents(QEventLoop::AllEvents);
      const auto now = Clock::now();
      gap = std::max(gap, std::chrono::duration<double>(now - last).count());
      last = now;
      if (now - t0 > std::chrono::seconds(10)) {
        std::printf("no marks after 10 s (graph %d: %zu mark sets, %d cursors at %.0f, widget %dx%d, "
                    "visible %d)\n", g, m->Marks().size(), m->CursorCount(), m->GetCursor(1).y,
                    w->width(), w->height(), m->Attrs().visible ? 1 : 0);
        std::exit(1);
      }
    }
    w->repaint();
    const auto t1 = Clock::now();
    gap = std::max(gap, std::chrono::duration<double>(t1 - last).count());
    run.wall.push_back(std::chrono::duration<double>(t1 - t0).count());
    run.threadCpu.push_back(CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0);
    run.processCpu.push_back(CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0);
    run.longestGap.push_back(gap);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(w->width() / 2, RowOf(w, to)), Qt::NoButton);
  }
  return run;
}

// The spikes marked on a graph, per region.
void PrintMarks(int g) {
  std::printf("  marks on graph %d:", g);
  for (const graph::MarkSet& set : GetGraphModel(GetRawGraph(g))->Marks())
    std::printf(" %zu", set.x.size());
  std::printf(" (window %d to %d)\n", GetXPos(), GetXEnd());
}

// A continuous drag: a mouse move every 4 ms for 40 moves, the loop running
// in between, then the time from the last move to the marks of its position.
void ContinuousDrag(gui::MainWindow& window, int g) {
  const int control = GetRawGraph(g);
  gui::GraphWidget* w = window.GraphWidgetFor(control);
  graph::GraphModel* m = w->Model();
  const QPoint press(w->width() / 2, RowOf(w, GetCursorPos(GetMainPanel(), control, 1)));
  if (GetActiveGraph() != g) {
    SendMouse(w, QEvent::MouseButtonPress, press, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, press, Qt::NoButton);
  }
  SendMouse(w, QEvent::MouseButtonPress, press, Qt::LeftButton);
  QApplication::processEvents();
  WaitDetectionPreviewIdle();
  QApplication::processEvents();
  const DetectionPreviewCounts before = GetDetectionPreviewCounts();
  const int top = RowOf(w, 900), bottom = RowOf(w, 300);
  auto last = Clock::now();
  double gap = 0.0;
  auto pump = [&] {
    QApplication::processEvents();
    const auto now = Clock::now();
    gap = std::max(gap, std::chrono::duration<double>(now - last).count());
    last = now;
  };
  int row = top;
  for (int k = 0; k < 40; ++k) {
    row = top + (bottom - top) * (k % 10) / 9;
    SendMouse(w, QEvent::MouseMove, QPoint(press.x(), row), Qt::LeftButton);
    const auto until = Clock::now() + std::chrono::milliseconds(4);
    while (Clock::now() < until) pump();
  }
  const auto t0 = Clock::now();
  // The newest position's marks: those of the cursor where it is now.
  const double y = m->GetCursor(1).y;
  for (;;) {
    pump();
    WaitDetectionPreviewIdle();
    pump();
    if (DeliverDetectionPreviews() == 0 && GetDetectionPreviewCounts().workerRequests > 0) break;
  }
  w->repaint();
  const double wait = std::chrono::duration<double>(Clock::now() - t0).count();
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(press.x(), row), Qt::NoButton);
  const DetectionPreviewCounts after = GetDetectionPreviewCounts();
  std::printf("continuous drag (40 moves, 4 ms apart): %llu requests, %llu replaced while pending, "
              "%llu dropped after they ran; last marks %.2f ms after the last move; longest loop "
              "gap %.2f ms; cursor at %.0f\n",
              static_cast<unsigned long long>(after.workerRequests - before.workerRequests),
              static_cast<unsigned long long>(after.replaced - before.replaced),
              static_cast<unsigned long long>(after.dropped - before.dropped), wait * 1000,
              gap * 1000, y);
}

void Report(const char* what, const Run& run, const char* target) {
  std::printf("%-34s median %7.2f ms (best %.2f, worst %.2f); window thread cpu %.2f ms, "
              "process cpu %.2f ms; longest loop gap %.2f ms (worst %.2f); %s\n",
              what, Median(run.wall) * 1000,
              *std::min_element(run.wall.begin(), run.wall.end()) * 1000,
              *std::max_element(run.wall.begin(), run.wall.end()) * 1000,
              Median(run.threadCpu) * 1000, Median(run.processCpu) * 1000,
              Median(run.longestGap) * 1000,
              *std::max_element(run.longestGap.begin(), run.longestGap.end()) * 1000, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  rt::InstallScripted();  // a popup would abort: none is expected
  InitModules();
  const int moves = argc > 1 ? std::atoi(argv[1]) : 32;
  const double p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const auto t0 = Clock::now();
  {
    gui::MainWindow window;
    DisplayNormal();
    window.Refresh();

    MakeRecording(16, 600000);
    SetXRange(10.0f);
    SetXPos(123456);
    DrawAllGraphs();
    PlaceCursors(16);
    window.Refresh();
    QApplication::processEvents();
    Report("16 channels, 10 s window", Drag(window, 16, moves), "target <= 16 ms");
    PrintMarks(0);

    MakeRecording(8, 18000000);
    SetXRange(999.9f);
    SetXPos(4000000);
    DrawAllGraphs();
    PlaceCursors(8);
    window.Refresh();
    QApplication::processEvents();
    WaitDetectionPreviewIdle();
    Report("8 x 30 min, 999.9 s window", Drag(window, 8, std::max(4, moves / 4)),
           "target: marks <= 100 ms, loop gap <= 16 ms");
    PrintMarks(0);
    ContinuousDrag(window, 1);
    const DetectionPreviewCounts c = GetDetectionPreviewCounts();
    std::printf("preview runs: %llu at once, %llu on the worker (%llu replaced, %llu dropped)\n",
                static_cast<unsigned long long>(c.inlineRuns),
                static_cast<unsigned long long>(c.workerRequests),
                static_cast<unsigned long long>(c.replaced),
                static_cast<unsigned long long>(c.dropped));
  }
  std::printf("whole process: %.2f s wall, %.2f s cpu\n",
              std::chrono::duration<double>(Clock::now() - t0).count(),
              CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0);
  return 0;
}
