// The phase analysis as a function: hand-made bursts and spikes in, the
// result value out, with the questions answered by a scripted listener.
#include "phase/phase_compute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Scripted : PhaseListener {
  int answer = 0;
  std::vector<std::string> asked;
  std::string trace;
  int Decide(const std::string& text, int32_t) override {
    asked.push_back(text);
    return answer;
  }
  void Trace(double seconds, int spikes) override {
    trace += std::to_string(seconds) + " " + std::to_string(spikes) + ";";
  }
  void TraceEnd() override { trace += "end"; }
};

// Bursts of the given starts, each `length` samples long, with a spike every
// `spacing` samples from start to end.
struct Channel {
  std::vector<int32_t> starts, ends, spikes;
  Channel(const std::vector<int32_t>& at, int32_t length, int32_t spacing) {
    for (int32_t s : at) {
      starts.push_back(s);
      ends.push_back(s + length);
      for (int32_t t = s; t <= s + length; t += spacing) spikes.push_back(t);
    }
  }
  PhaseChannel Data(const std::string& name) const { return {name, starts, ends, spikes}; }
};

PhaseInput Input(const Channel& ref) {
  PhaseInput in;
  in.reference = ref.Data("ref");
  in.startSample = 0;
  in.endSample = 10000;
  in.timePerSample = 1.0f;  // 1 ms: 1000 samples a second
  in.fileName = "rec.abf";
  in.comment = "a comment";
  in.x1 = 0.0;
  in.x2 = 10.0;
  return in;
}

// Reference bursts every 1000 samples, 200 long with 3 spikes; the other
// channel's 100 long with 2 spikes, half a cycle later. Periods 1000, so the
// cycle lasts 1 s (1 Hz); the reference is on from phase 0 to 0.2, the other
// from 0.5 to 0.6; spiking at 2 / 0.2 s and 1 / 0.1 s, 10 Hz both.
TEST(AnalysePhasesTest, PhasesAndStatisticsOfARegularRhythm) {
  const Channel ref({0, 1000, 2000, 3000}, 200, 100);
  const Channel other({500, 1500, 2500, 3500}, 100, 100);
  PhaseInput in = Input(ref);
  in.others.push_back(other.Data("other"));
  Scripted listener;
  const PhaseAnalysis a = AnalysePhases(in, listener);
  ASSERT_EQ(a.status, 1);
  EXPECT_TRUE(listener.asked.empty());
  EXPECT_EQ(listener.trace, "0.200000 3;0.200000 3;0.200000 3;0.200000 3;end");
  EXPECT_EQ(a.numOfBursts, 4);
  EXPECT_DOUBLE_EQ(a.meanPeriod, 1000.0);
  EXPECT_DOUBLE_EQ(a.periodSD, 0.0);
  EXPECT_DOUBLE_EQ(a.cycleFrequency, 1.0);
  EXPECT_DOUBLE_EQ(a.frequencySD, 0.0);
  ASSERT_EQ(a.records.size(), 2u);
  const PhaseResult& r = a.records[0];
  EXPECT_EQ(r.name, "ref");
  EXPECT_EQ(r.burstsUsed, 4);
  EXPECT_DOUBLE_EQ(r.phaseOffMean, 0.2);
  EXPECT_DOUBLE_EQ(r.durationMean, 0.2);
  EXPECT_DOUBLE_EQ(r.frequencyMean, 10.0);
  EXPECT_DOUBLE_EQ(r.spikesMean, 3.0);
  const PhaseResult& o = a.records[1];
  EXPECT_EQ(o.name, "other");
  // The last cycle ends a mean period after its start: 3500 is still in it.
  EXPECT_EQ(o.burstsUsed, 4);
  EXPECT_DOUBLE_EQ(o.phaseOnMean, 0.5);
  EXPECT_DOUBLE_EQ(o.phaseOffMean, 0.6);
  EXPECT_DOUBLE_EQ(o.phaseOnSD, 0.0);
  EXPECT_DOUBLE_EQ(o.durationMean, static_cast<double>(0.1f));  // 100 samples x a float interval
  EXPECT_NEAR(o.frequencyMean, 10.0, 1e-5);  // single precision
  EXPECT_DOUBLE_EQ(o.spikesMean, 2.0);
  EXPECT_EQ(a.comment, "a comment");
  EXPECT_EQ(a.fileName, "rec.abf");
  EXPECT_EQ(a.timeRange, "0.000 - 10.000 sec");

  in.referenceOnly = true;  // the frequency analysis: the reference alone
  EXPECT_EQ(AnalysePhases(in, listener).records.size(), 1u);
}

// Reference bursts at 0, 1000, 2000, 3000, 6000, 7000: the period from 3000
// is three times the mean of the three before (limit 2 x 1000), so cycle 3 is
// put to the listener; the next one (1000 against (6000 - 1000) / 3) is not.
TEST(AnalysePhasesTest, SuspiciousCyclesFollowTheAnswer) {
  struct Case {
    int answer;  // 1 skip, 0 continue, -1 cancel
    int status, bursts, used, flag3;
  };
  const Case cases[] = {{1, 1, 6, 5, 1}, {0, 1, 6, 6, 0}, {-1, 0, 0, 0, 0}};
  const Channel ref({0, 1000, 2000, 3000, 6000, 7000}, 200, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "answer " << c.answer);
    Scripted listener;
    listener.answer = c.answer;
    const PhaseAnalysis a = AnalysePhases(Input(ref), listener);
    ASSERT_EQ(listener.asked.size(), 1u);
    EXPECT_EQ(listener.asked[0],
              "\nPotentially missing burst or long period detected in reference channel between time "
              "3.00 and 6.00.\nDo you want to");
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.numOfBursts, c.bursts);
    EXPECT_EQ(a.skipFlags[3], c.flag3);
    EXPECT_EQ(a.records.empty() ? 0 : a.records[0].burstsUsed, c.used);
  }
}

// Bursts that do not lie wholly inside the range make no cycle.
TEST(AnalysePhasesTest, CyclesAreTheBurstsInsideTheRange) {
  const Channel ref({0, 1000, 2000, 3000}, 200, 100);
  PhaseInput in = Input(ref);
  in.startSample = 1;      // cuts the burst at 0
  in.endSample = 3199;     // and the one ending at 3200
  Scripted listener;
  const PhaseAnalysis a = AnalysePhases(in, listener);
  EXPECT_EQ(a.numOfBursts, 2);
  EXPECT_EQ(a.cycleStarts[0], 1000.0);
  EXPECT_EQ(a.cycleEnds[1], 2200.0);
}

}  // namespace
