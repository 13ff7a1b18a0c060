// The suspicious-cycle questions: which cycles are put to the user, what the
// answers do, and the same decisions taken by the batch policy.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "display/display.h"
#include "phase/phase_batch.h"
#include "phase/report.h"
#include "tests/phase/phase_fixture.h"

namespace {

using phase_test::At;
using phase_test::Crlf;
using phase_test::PhaseFixture;
using testing_support::ReadAll;

// Each popup appears in the transcript as its title followed by its text, so every expected
// question starts with this title.
const std::string kPrefix = "Analysis Error: ";
// Builds the expected transcript of the long-cycle question; from and to are the times of the
// cycle's first burst and of the next burst, as printed (a burst at 5000 reads "5.00").
std::string MissingQuestion(const char* from, const char* to) {
  return kPrefix + "\nPotentially missing burst or long period detected in reference channel "
                   "between time " + from + " and " + to + ".\nDo you want to\n";
}
// Builds the expected transcript of the short-cycle question; it has the same layout as
// MissingQuestion and differs only in its wording.
std::string DoubleQuestion(const char* from, const char* to) {
  return kPrefix + "\nPotentially double burst or short period detected in reference channel "
                   "between time " + from + " and " + to + ".\nDo you want to\n";
}
// The second box, which follows a Skip cycle or Continue answer and asks whether that answer is
// for this cycle alone or for all cycles.
const std::string kFollowUp = kPrefix + "\nPlease select from following:\n";

class CycleChecks : public PhaseFixture {
 protected:
  // Runs the analysis with PD as the reference; the cases below expect 1 when it finishes and 0
  // when the user cancels.
  int Run() { return RunQuiet(pd); }
  // Collects one skip flag per burst, so the vector has as many entries as GetNumOfBursts reports
  // (eight for the PD channel of the first test).
  std::vector<int> Flags() {
    std::vector<int> f;
    for (int c = 0; c < GetNumOfBursts(); ++c) f.push_back(GetSkipFlag(c));
    return f;
  }
};

// The first box's answers are 1 Skip cycle, 2 Continue and 3 Cancel; only 1 and 2 lead to the
// second box.
TEST_F(CycleChecks, LongGapAsksAboutTheCycleBeforeIt) {
  struct Case {
    std::vector<int> answers;
    int result;
    int flag;  // of cycle 4
    bool followUp;
  } cases[] = {
      {{1, 1}, 1, 1, true},   // Skip cycle, Skip cycle
      {{1, 2}, 1, 1, true},   // Skip cycle, Skip All cycles
      {{2, 1}, 1, 0, true},   // Continue, Continue
      {{2, 2}, 1, 0, true},   // Continue, Continue for All cycles
      {{3}, 0, 0, false},     // Cancel
  };
  // PD's bursts are 1000 apart until the 2500 gap from 5000 to 7500, so only cycle 4 (the one
  // starting at 5000) is put to the user.
  pd = AddChannel("PD", At({1000, 2000, 3000, 4000, 5000, 7500, 8500, 9500}));
  lp = AddChannel("LP", At({1500, 2500, 3500, 4500, 5500, 8000, 9000}));
  py = AddChannel("PY", At({1600, 2600}));
  bool shown = false;
  // The final panel is replaced by a flag, so the test can see whether it would have been shown.
  SetFinalPanelPresenter([&] { shown = true; });
  for (const Case& c : cases) {
    // The fixture's channels survive across cases, so only the transcript is cleared between runs.
    runtime->ClearTranscript();
    for (int a : c.answers) runtime->QueueGeneric(a);
    shown = false;
    EXPECT_EQ(Run(), c.result);
    // The panel is shown exactly when the analysis finishes, and never after a Cancel.
    EXPECT_EQ(shown, c.result == 1);
    EXPECT_EQ(runtime->TranscriptText(),
              MissingQuestion("5.00", "7.50") + (c.followUp ? kFollowUp : std::string()));
    // After a Cancel no skip flags are checked.
    if (c.result == 1) {
      // Either answer in the second box gives the same flags here, because there is only one
      // suspicious cycle.
      EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0, c.flag, 0, 0, 0}));
    }
  }
  // The skipped cycle's row with three listed channels.
  runtime->QueueGeneric(1);
  // The two answers are Skip cycle, then Skip cycle again, so cycle 4 is skipped in the results
  // file.
  runtime->QueueGeneric(1);
  ASSERT_EQ(Run(), 1);
  const std::string results = ResultsFileText();
  // A skipped cycle keeps its start time (5.000) and writes a dash for each of the other six
  // columns: frequency, reference phase off, and phase on and off for two listed channels.
  EXPECT_NE(results.find("\n5.000, -, -, -, -, -, -\n"), std::string::npos) << results;
  EXPECT_NE(results.find("RefStartTime,RefFreq,RefPhaseOff,PhaseOn1,PhaseOff1,PhaseOn2,PhaseOff2\n"),
            std::string::npos);
  // K = 8 bursts give 7 rows.
  const std::string rows = results.substr(results.find("PhaseOff2\n") + 10);
  // Each cycle runs from one burst to the next, so 8 bursts give 7 cycles, and the skipped cycle
  // still has its row.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 7);
}

// The 400 gap from 5000 to 5400 is short, and the 2000 gap from 5400 to 7400 follows from it; one
// answer decides both cycles 4 and 5.
TEST_F(CycleChecks, ShortCycleDecisionSettlesTheNextCycleToo) {
  // 5000 to 5400 is short; 5400 to 7400 would look long, but is settled with it.
  pd = AddChannel("PD", At({1000, 2000, 3000, 4000, 5000, 5400, 7400, 8400, 9400}, 100));
  lp = AddChannel("LP", At({1500, 2500}));
  // Answer 1 skips and answer 2 continues; the queued 1 that follows picks the current cycle in
  // the second box.
  for (int answer : {1, 2}) {
    runtime->ClearTranscript();
    runtime->QueueGeneric(answer);
    runtime->QueueGeneric(1);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(runtime->TranscriptText(), DoubleQuestion("5.00", "5.40") + kFollowUp);
    // A skip flags both cycle 4 and cycle 5, and a continue flags neither.
    const int f = answer == 1 ? 1 : 0;
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0, f, f, 0, 0, 0}));
  }
}

TEST_F(CycleChecks, AnswersForAllCyclesLastOneAnalysis) {
  // A larger sample count and a right edge of 20 s keep bursts up to 14000 inside the analysed
  // range.
  SetSamplesPerChan(20000);
  SetX2(20.0);
  pd = AddChannel("PD", At({1000, 2000, 3000, 4000, 6500, 7500, 8500, 9500, 12000, 13000, 14000}));
  lp = AddChannel("LP", At({1500, 2500}));
  struct Case {
    int first, second, flag;
  } cases[] = {{1, 2, 1}, {2, 2, 0}};
  for (const Case& c : cases) {
    // The second run gets the same first question, which shows that an answer "for all cycles" is
    // not carried into a later analysis.
    for (int run = 0; run < 2; ++run) {  // the next analysis asks again
      runtime->ClearTranscript();
      runtime->QueueGeneric(c.first);
      runtime->QueueGeneric(c.second);
      ASSERT_EQ(Run(), 1);
      // The first check, at cycle 3, finds the gap after 4000; the one after
      // 9500 is settled without a question.
      EXPECT_EQ(runtime->TranscriptText(), MissingQuestion("4.00", "6.50") + kFollowUp);
      // Cycle 7 (9500 to 12000) takes the same flag without a question, settled by the all-cycles
      // answer.
      EXPECT_EQ(GetSkipFlag(3), c.flag);
      EXPECT_EQ(GetSkipFlag(7), c.flag);
      // The cycle after the long gap is not flagged.
      EXPECT_EQ(GetSkipFlag(4), 0);
    }
  }
}

// PD's first gap, from 1000 to 5000, is long, so cycle 0 is asked about.
TEST_F(CycleChecks, FirstCheckCoversCyclesZeroToThree) {
  pd = AddChannel("PD", At({1000, 5000, 6000, 7000, 8000}));
  SetChanBurstParams(pd, 0.4f, 2.0f);
  lp = AddChannel("LP", At({1500}));
  runtime->QueueGeneric(1);
  runtime->QueueGeneric(1);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(runtime->TranscriptText(), MissingQuestion("1.00", "5.00") + kFollowUp);
  // Only cycle 0 is flagged; the 1000 gaps after it are not suspicious.
  EXPECT_EQ(Flags(), (std::vector<int>{1, 0, 0, 0, 0}));
}

// In each case below no question is expected, so no answers are queued.
TEST_F(CycleChecks, NoCheckWithThreeBurstsOrAtTheChannelsLastBurst) {
  struct Case {
    std::vector<int> starts;
    double x2;
  } cases[] = {
      {{1000, 5000, 6000, 9000}, 8.0},  // three in range
      {{1000, 5000, 6000, 7000}, 10.0}, // the fourth is the channel's last burst
  };
  for (const Case& c : cases) {
    // The channels are removed between cases because each case builds its own PD.
    FreeSpkChannels();
    // The right edge decides which bursts count as in range; with 8.0 the burst at 9000 falls
    // outside, leaving three.
    SetX2(c.x2);
    pd = AddChannel("PD", At(c.starts));
    lp = AddChannel("LP", At({1500}));
    runtime->ClearTranscript();
    ASSERT_EQ(Run(), 1);
    // An empty transcript means no popup was raised at all.
    EXPECT_EQ(runtime->TranscriptText(), "");
  }
}

// A scripted run-time that also keeps each question's buttons, its Enter and
// Escape buttons, and the display's position and wait cursor when it was asked.
class QuestionRecorder : public rt::ScriptedRuntime {
 public:
  // One entry per question: its text without the title, its buttons, the one-based Enter and
  // Escape buttons, and the display state when it was asked.
  struct Question {
    std::string text;
    std::vector<std::string> buttons;
    int enter, escape, xPos;
    bool waitCursor;
  };
  std::vector<Question> questions;
  // Records each question and then lets the scripted base class give the queued answer, so the
  // analysis runs as it would with the plain scripted runtime.
  int GenericMessagePopup(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, int enterButton,
                          int escapeButton) override {
    // GetXPos and WaitCursor are read while the popup is up, which captures the display as the
    // user would see it.
    questions.push_back({text, buttons, enterButton, escapeButton, GetXPos(), WaitCursor()});
    return ScriptedRuntime::GenericMessagePopup(title, text, buttons, enterButton, escapeButton);
  }
};

TEST_F(CycleChecks, QuestionsButtonsAndTheCycleShown) {
  auto owned = std::make_unique<QuestionRecorder>();
  QuestionRecorder& rec = *owned;
  // Any popup with no queued answer fails the test instead of blocking it.
  rec.onUnexpected = [](const std::string& what) { ADD_FAILURE() << "unexpected popup: " << what; };
  // The recorder becomes the runtime in use, while the runtime it replaces is still held.
  const auto previous = rt::Install(std::move(owned));
  // The fixture's pointer is moved to the recorder, so queued answers reach the runtime that the
  // analysis calls.
  runtime = &rec;
  const std::vector<std::string> first = {"Skip cycle", "Continue", "Cancel"};
  const std::vector<std::string> skip = {"Skip cycle", "Skip All cycles"};
  const std::vector<std::string> cont = {"Continue", "Continue for All cycles"};
  const std::string follow = "\nPlease select from following:";
  struct Case {
    std::vector<int> starts;
    int answer;           // to the first box; the second gets 1
    std::string question; // without the "Analysis Error: " title
    // The display is scrolled so that the cycle starts 500 samples in: 5000 gives 4500 and 1000
    // gives 500.
    int xPos;             // 500 samples before the cycle's start
    std::vector<int> flags;
  } cases[] = {
      // A long cycle.
      {{1000, 2000, 3000, 4000, 5000, 7500, 8500, 9500}, 1,
       MissingQuestion("5.00", "7.50").substr(kPrefix.size()), 4500, {0, 0, 0, 0, 1, 0, 0, 0}},
      {{1000, 2000, 3000, 4000, 5000, 7500, 8500, 9500}, 2,
       MissingQuestion("5.00", "7.50").substr(kPrefix.size()), 4500, {0, 0, 0, 0, 0, 0, 0, 0}},
      // A short cycle 0, found by the first check, settles cycle 1 with it.
      {{1000, 1400, 2400, 3400, 4400, 5400}, 1,
       DoubleQuestion("1.00", "1.40").substr(kPrefix.size()), 500, {1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FreeSpkChannels();
    pd = AddChannel("PD", At(c.starts, 100));
    lp = AddChannel("LP", At({1500}));
    rec.questions.clear();
    rec.QueueGeneric(c.answer);
    rec.QueueGeneric(1);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(rec.questions.size(), 2u);
    const QuestionRecorder::Question& q = rec.questions[0];
    // The recorded text has no trailing newline, while the expected string ends in one.
    EXPECT_EQ(q.text + "\n", c.question);
    EXPECT_EQ(q.buttons, first);
    EXPECT_EQ(q.enter, 1);   // Enter skips the cycle
    EXPECT_EQ(q.escape, 3);  // Escape cancels
    EXPECT_EQ(q.xPos, c.xPos);
    EXPECT_FALSE(q.waitCursor);
    const QuestionRecorder::Question& q2 = rec.questions[1];
    EXPECT_EQ(q2.text, follow);
    // The second box repeats the first answer's choice, once for this cycle and once for all
    // cycles.
    EXPECT_EQ(q2.buttons, c.answer == 1 ? skip : cont);
    EXPECT_EQ(q2.enter, 1);
    EXPECT_EQ(q2.escape, 2);
    EXPECT_EQ(Flags(), c.flags);
  }
  // Escape on the first box (its third button) cancels the analysis.
  rec.questions.clear();
  // Answer 3 cancels the analysis, so no second box follows.
  rec.QueueGeneric(3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(rec.questions.size(), 1u);
}

// Cycles 7 and 8 (9500 to 9900, then 9900 to 10900) are a short pair that the earlier all-cycles
// answer settles without a question.
TEST_F(CycleChecks, AnswersForAllCyclesSettleShortCyclePairsToo) {
  SetSamplesPerChan(20000);
  SetX2(20.0);
  // A long cycle at 4000, found first; then 9500 to 9900 is short.
  pd = AddChannel("PD", At({1000, 2000, 3000, 4000, 6500, 7500, 8500, 9500, 9900, 10900, 11900,
                            12900}, 100));
  lp = AddChannel("LP", At({1500}));
  struct Case {
    int first, flag;  // Skip cycle or Continue, then "... All cycles"
  } cases[] = {{1, 1}, {2, 0}};
  for (const Case& c : cases) {
    runtime->ClearTranscript();
    runtime->QueueGeneric(c.first);
    // Answer 2 in the second box applies the first answer to all cycles.
    runtime->QueueGeneric(2);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(runtime->TranscriptText(), MissingQuestion("4.00", "6.50") + kFollowUp);
    const int f = c.flag;
    // The long cycle 3 and the short pair, cycles 7 and 8, all take the same flag.
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, f, 0, 0, 0, f, f, 0, 0, 0}));
  }
}

TEST_F(CycleChecks, BatchPolicyAnswersWithoutPopups) {
  pd = AddChannel("PD", At({1000, 2000, 3000, 4000, 5000, 7500, 8500, 9500}));
  lp = AddChannel("LP", At({1500, 2500, 3500, 4500, 5500, 8000, 9000}));
  struct Case {
    SuspiciousAnswer answer;
    int result;
    int flag;
  } cases[] = {
      {SuspiciousAnswer::Skip, 1, 1},
      {SuspiciousAnswer::Continue, 1, 0},
      {SuspiciousAnswer::Cancel, 0, 0},
  };
  // The output names are the recording's name plus the analysed range, from 0.000 to 10.000
  // seconds.
  const std::string sta = dir.file("exp07.abf.0.000-10.000.sta.txt");
  const std::string res = dir.file("exp07.abf.0.000-10.000.res.txt");
  for (const Case& c : cases) {
    // The files are removed before each case, so a cancelled run can be shown to write nothing.
    std::filesystem::remove(sta);
    std::filesystem::remove(res);
    std::vector<std::string> reported;
    PhaseBatchFiles files;
    // Stdout is captured to keep the analysis's trace lines out of the test output.
    testing::internal::CaptureStdout();
    const int result = BatchPhaseAnalysis("PD", c.answer, files,
                                          [&](const std::string& t) { reported.push_back(t); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(runtime->TranscriptText(), "");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("between time 5.00 and 7.50"), std::string::npos);
    // After the batch the setting is back to Ask, so later interactive runs still ask.
    EXPECT_EQ(GetSuspiciousAnswer(), SuspiciousAnswer::Ask);  // restored afterwards
    if (c.result != 1) {
      EXPECT_FALSE(std::filesystem::exists(sta));
      EXPECT_TRUE(files.statisticsPath.empty());
      continue;
    }
    EXPECT_EQ(GetSkipFlag(4), c.flag);
    EXPECT_EQ(files.statisticsPath, sta);
    EXPECT_EQ(files.resultsPath, res);
    // The files are written with CRLF line ends, so they are compared against the report text
    // converted the same way.
    EXPECT_EQ(ReadAll(sta), Crlf(ReportText()));
    EXPECT_EQ(ReadAll(res), Crlf(ResultsFileText()));
  }
}

TEST_F(CycleChecks, BatchFrequencyAnalysisAndReferences) {
  MakeDemo();
  PhaseBatchFiles files;
  testing::internal::CaptureStdout();
  EXPECT_EQ(BatchFrequencyAnalysis("PD", SuspiciousAnswer::Skip, files), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(files.resultsPath, dir.file("exp07.abf.0.000-10.000.res.txt"));
  // A frequency analysis writes only the results file, so the statistics path stays empty.
  EXPECT_TRUE(files.statisticsPath.empty());
  EXPECT_NE(ReadAll(files.resultsPath).find("This displays frequency analysis\r\n"),
            std::string::npos);
  EXPECT_EQ(GetFrequencyAnalysis(), 1);

  // An unknown reference name makes the batch return -1, with one error line.
  EXPECT_EQ(BatchPhaseAnalysis("XX", SuspiciousAnswer::Skip, files), -1);
  EXPECT_EQ(runtime->TranscriptText(), "Error: No spike channel 'XX' to take as the reference.\n");
  EXPECT_EQ(ResolvePhaseReference("LP"), lp);

  // "#N": graph N of the all-extractions view.
  DisplayInit();
  // "#N" names graph N of the all-extractions view; resolving it sets that display mode.
  EXPECT_EQ(ResolvePhaseReference("#0"), pd);
  EXPECT_EQ(ResolvePhaseReference("#2"), py);
  EXPECT_EQ(GetDisplayExtAllMode(), 1);
  runtime->ClearTranscript();
  // "#3" is past the last graph, so it fails like an unknown name.
  EXPECT_EQ(ResolvePhaseReference("#3"), -1);
  EXPECT_EQ(runtime->TranscriptText(), "Error: No spike channel '#3' to take as the reference.\n");
}

}  // namespace
