// Redraw of the raw graph stack as the window repaints it, painted into an
// offscreen image of the main panel's size.
// 1. Sixteen 10 kHz channels of 1000 s: the redraw over a 999.9-second window
//    against the redraw over a 10-second window (target: at most 2 times), and
//    against plotting every sample of the window as one polyline per graph
//    (target: at least 50 times faster).
// 2. Eight channels of 30 minutes: the redraw after a scroll-bar release
//    (the bar's callback moves the window and draws the graphs, then the
//    panel is painted); target at most 16 ms, the next frame.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/scripted_runtime.h"
#include "channels/channels.h"
#include "controls/scroll_bar.h"
#include "display/display.h"
#include "display/graph_widget.h"
#include "channels/trace_summary.h"
#include "files/abf_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

template <typename F>
double BestSeconds(int reps, F&& body) {
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = Clock::now();
    body();
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  return best;
}

// A recording as the loader leaves it: raw channels, header values and the
// min/max summaries built chunk by chunk.
void MakeRecording(int channels, int samples) {
  FreeResources();
  ResetTraceSummaries();
  if (AllocRawChannels(channels, samples) != 1) {
    std::printf("cannot allocate %d x %d samples\n", channels, samples);
    std::exit(1);
  }
  std::uint32_t s = 12345;
  for (int ch = 0; ch < channels; ++ch) {
    int16_t* d = GetChanRawDataPtr(ch);
    for (int i = 0; i < samples; ++i) {
      s = s * 1664525u + 1013904223u;
      // Bursts every second over noise, so traces have shape.
      const int burst = (i % 10000) < 3000 ? 900 : 0;
      d[i] = static_cast<int16_t>(static_cast<int>(s >> 22) - 512 + ((s & 64) ? burst : -burst));
    }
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

// What the window paints: every visible graph of the stack at its place.
void PaintPanel(QImage& panel) {
  QPainter p(&panel);
  p.fillRect(panel.rect(), QColor(212, 208, 200));
  for (int i = 0; i < GetGraphCount(); ++i) {
    const graph::GraphModel* m = GetGraphModel(GetGraph(i));
    if (!m || !m->Attrs().visible) continue;
    const graph::Attributes& a = m->Attrs();
    p.save();
    p.translate(a.left, a.top);
    const QSize area(a.width, a.height);
    gui::PaintGraphTraces(p, *m, area);
    gui::PaintGraphOverlay(p, *m, area);
    p.restore();
  }
}

// The same panel with every sample of the window joined by a line.
void PaintEverySample(QImage& panel) {
  QPainter p(&panel);
  p.fillRect(panel.rect(), QColor(212, 208, 200));
  std::vector<QPointF> points;
  for (int i = 0; i < GetGraphCount(); ++i) {
    const graph::GraphModel* m = GetGraphModel(GetGraph(i));
    if (!m || !m->Attrs().visible) continue;
    const graph::Attributes& a = m->Attrs();
    const int ch = GetGraphChan(i);
    const int16_t* d = GetChanRawDataPtr(ch);
    const int begin = GetXPos(), end = std::min(GetXEnd(), GetSamplesPerChan());
    const double xs = a.width / (m->XAxis().max - m->XAxis().min);
    const double ys = a.height / (m->YAxis().max - m->YAxis().min);
    points.clear();
    for (int k = begin; k < end; ++k)
      points.emplace_back(a.left + (k - m->XAxis().min) * xs, a.top + (m->YAxis().max - d[k]) * ys);
    p.fillRect(QRect(a.left, a.top, a.width, a.height), Qt::white);
    p.setClipRect(QRect(a.left, a.top, a.width, a.height));
    p.setPen(QPen(Qt::black, 1));
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  rt::InstallScripted();
  InitStatus();
  InitializeChannels();
  DisplayInit();
  QImage panel(1000, 640, QImage::Format_RGB32);

  // ---- 1. sixteen channels of 1000 s --------------------------------------------
  MakeRecording(16, 10000000);
  std::printf("16 raw graphs, 10 kHz, 1000 s; panel image %dx%d\n", panel.width(), panel.height());
  std::printf("%-10s %16s %16s %10s\n", "window s", "redraw ms", "every sample ms", "ratio");
  double redraw10 = 0, redraw999 = 0, slow999 = 0;
  for (float w : {10.0f, 999.9f}) {
    SetXRange(w);
    SetXPos(1234);
    const double fast = BestSeconds(15, [&] {
      DrawAllGraphs();
      PaintPanel(panel);
    });
    const double slow = BestSeconds(w > 100 ? 1 : 3, [&] { PaintEverySample(panel); });
    std::printf("%-10.1f %16.2f %16.2f %10.1f\n", w, fast * 1e3, slow * 1e3, slow / fast);
    (w > 100 ? redraw999 : redraw10) = fast;
    if (w > 100) slow999 = slow;
  }
  std::printf("redraw 999.9 s / 10 s: %.2f (target <= 2); every sample / redraw at 999.9 s: %.0f "
              "(target >= 50)\n",
              redraw999 / redraw10, slow999 / redraw999);

  // ---- 2. eight channels of 30 minutes, scroll-bar release ------------------------
  MakeRecording(8, 30 * 60 * 10000);
  const int p = GetMainPanel(), bar = GetScrollBar();
  auto release = [&](double from, double to) {
    controls::GraphCallback(p, bar, {controls::SurfaceEventKind::MouseDown, from});
    controls::GraphCallback(p, bar, {controls::SurfaceEventKind::MouseMove, to});
    controls::GraphCallback(p, bar, {controls::SurfaceEventKind::Commit, 0});
    PaintPanel(panel);  // the repaint the release asked for
  };
  for (float w : {10.0f, 999.9f}) {
    SetXRange(w);
    const controls::ScrollBarRecord& r = *controls::GetScrollBarPtr(p, bar);
    const double centre = (r.thumbStart + r.thumbEnd) / 2.0;
    std::vector<double> times;
    const auto t0 = Clock::now();
    for (int i = 0; i < 21; ++i) {
      // Drag the thumb back and forth over the track and let go.
      const double a = (r.thumbStart + r.thumbEnd) / 2.0;
      const double b = (i % 2 == 0) ? centre + 37.0 * (i + 1) : centre;
      const auto s0 = Clock::now();
      release(a, std::min(b, 880.0));
      times.push_back(Seconds(s0, Clock::now()));
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("8 x 30 min, %.1f s window: release to painted panel: first %.2f ms, median %.2f ms, "
                "worst %.2f ms (target <= 16 ms); 21 releases in %.1f ms\n",
                w, first * 1e3, times[times.size() / 2] * 1e3, times.back() * 1e3,
                Seconds(t0, Clock::now()) * 1e3);
  }
  FreeResources();
  return 0;
}
