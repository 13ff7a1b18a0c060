// Drawing the phase diagram. Text positions are the lower-left corners of the
// labels: the scale sits under the ticks, the header above the frame and each
// name level with its bar.
#include "phase/phase_diagram.h"

#include "platform/paths.h"

namespace {

struct DiagramState {
  graph::GraphModel model;
};

DiagramState& D() {
  static DiagramState state;
  return state;
}

constexpr graph::Rgb kBlack = graph::kBlack;
constexpr graph::Rgb kNone = phase_diagram::kTransparent;

void Line(double x1, double y1, double x2, double y2) {
  D().model.AddLine(x1, y1, x2, y2, kBlack);
}

void Bar(double x1, double y1, double x2, double y2) {
  D().model.AddRectangle(x1, y1, x2, y2, kBlack, phase_diagram::kBarFill);
}

// A whisker from x1 to x2 at the bar's middle, with a tick at tickX.
void Whisker(int b, int x1, int x2, int tickX) {
  Line(x1, b + 26, x2, b + 26);
  Line(tickX, b + 15, tickX, b + 36);
}

// 1000 x a phase, truncated; phases far beyond any drawable range (a tiny mean
// period) stop at a bound instead of overflowing the integer.
int Units(double phase) {
  const double v = 1000 * phase;
  if (!(v > -1e8)) return -100000000;
  if (v > 1e8) return 100000000;
  return static_cast<int>(v);
}

}  // namespace

void ClearPhaseDiagram() { D().model.DeleteAllPlots(); }

void DrawPhaseDiagram(const PhaseAnalysis& analysis) {
  DrawPhaseAxes(analysis);
  for (size_t r = 0; r < analysis.records.size(); ++r) DrawPhaseBar(analysis.records[r], static_cast<int>(r));
}

void DrawPhaseAxes(const PhaseAnalysis& analysis) {
  graph::GraphModel& g = D().model;
  g.SetXAxis(-100, 2100);
  g.SetYAxis(-75, 1075);
  g.AddRectangle(0, 0, 2000, 1000, kBlack, kNone);
  g.AddLine(1000, 4, 1000, 1000, graph::MakeRgb(128, 128, 128));
  for (int v = 0; v <= 4; ++v) {
    g.AddText(500 * v - 23, -67, paths::Format("%1.1f", v / 2.0), kBlack, kNone,
              "NIDialogMetaFont");
  }
  for (int v = 0; v <= 20; ++v) {
    const int x = v < 20 ? 100 * v : 1999;
    g.AddLine(x, 0, x, -8, kBlack);
  }
  g.AddText(0, 1010, "File:  " + analysis.fileName + "          Comment:  " + analysis.comment, kBlack,
            kNone, "NIDialogMetaFont");
}

void DrawPhaseBar(const PhaseResult& r, int record) {
  const int on = Units(r.phaseOnMean);
  const int off = Units(r.phaseOffMean);
  const int son = Units(r.phaseOnSD);
  const int soff = Units(r.phaseOffSD);
  const int b = 925 - 70 * record;
  const int top = b + 50;

  // First cycle.
  Bar(on, b, off, top);
  Whisker(b, on - son, on, on - son);
  Whisker(b, off - 2, off + soff - 2, off + soff - 2);

  // Second cycle; a bar running past 2000 wraps round to the start.
  const int on2 = on + 1000;
  const int off2 = off + 1000;
  if (off2 > 2000) {
    const int w = off2 - 2000;
    Bar(on2, b, 2000, top);
    Bar(0, b, w, top);
    Whisker(b, on2 - son, on2, on2 - son);
    Whisker(b, w - 2, w + soff - 2, w + soff - 2);
  } else {
    Bar(on2, b, off2, top);
    Whisker(b, on2 - son, on2, on2 - son);
    if (off2 + soff > 2000) {
      Line(off2 - 2, b + 26, 1998, b + 26);
    } else {
      Whisker(b, off2 - 2, off2 + soff - 2, off2 + soff - 2);
    }
  }

  graph::GraphModel& g = D().model;
  g.AddText(-95, b, r.name, kBlack, kNone, "NIAppMetaFont");
  g.AddText(2010, b, paths::Format("n=%d", r.burstsUsed), kBlack, kNone, "NIAppMetaFont");
}

const graph::GraphModel& GetPhaseDiagram() { return D().model; }
