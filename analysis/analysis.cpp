#include "analysis/analysis.h"

namespace {

struct AnalysisState {
  double x1 = 0.0;
  double x2 = 0.0;
};

AnalysisState& State() {
  static AnalysisState s;
  return s;
}

}  // namespace

void InitAnalysisModule() { State() = AnalysisState{}; }

double GetX1() { return State().x1; }
double GetX2() { return State().x2; }
void SetX1(double seconds) { State().x1 = seconds; }
void SetX2(double seconds) { State().x2 = seconds; }
