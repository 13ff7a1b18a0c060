// Commands that reach the window while a recording loads: Open, the step
// button, Extract All, Exit and closing the window are posted into the load
// and must not run, since they would free or read the arrays being filled
// (for a large ABF recording by a second thread). Built under ASan and under
// TSan by the test command, so a command that slips through is reported.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "app/runtime_qt.h"
#include "platform/scripted_runtime.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "app/main_window.h"
#include "files/abf_file.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"
#include "tools/synth_formats.h"

namespace {

constexpr int kChannels = 4;
const std::vector<std::string> kNames{"lvn", "pdn", "pyn", "mvn"};

// Popups answered from the script, but a load lets the window's pending
// events run through Qt as in the program.
class PumpingRuntime : public rt::ScriptedRuntime {
 public:
  void ProcessDrawEvents() override { qt_.ProcessDrawEvents(); }
  void ProcessSystemEvents() override { qt_.ProcessSystemEvents(); }

 private:
  rt::QtRuntime qt_;
};

// Sample k of channel c: distinct along the recording and between channels.
int16_t SampleAt(int c, int64_t k) {
  return static_cast<int16_t>((k * 37 + c * 9973) % 60001 - 30000);
}

std::vector<std::vector<int16_t>> Samples(int perChannel) {
  std::vector<std::vector<int16_t>> data(kChannels, std::vector<int16_t>(static_cast<size_t>(perChannel)));
  for (int c = 0; c < kChannels; ++c)
    for (int k = 0; k < perChannel; ++k) data[static_cast<size_t>(c)][static_cast<size_t>(k)] = SampleAt(c, k);
  return data;
}

// The recording as a file of the case's format.
bool WriteRecording(const std::string& path, const std::string& ext, int perChannel) {
  const auto data = Samples(perChannel);
  if (ext == "abf") {
    synth::AbfHeader h;
    h.channel_names = kNames;
    h.sample_interval_us = 25.0f;  // 10 kHz a channel
    return synth::WriteAbf1(path, h, data);
  }
  if (ext == "scp") {
    synth::ScpHeader h;
    h.names = kNames;
    return synth::WriteScp(path, h, data);
  }
  // A text recording: one header line, then one line per sampling instant.
  std::ofstream out(path, std::ios::binary);
  out << "Channel data\r\n";
  for (int k = 0; k < perChannel; ++k) {
    for (int c = 0; c < kChannels; ++c)
      out << (c ? " " : "") << data[static_cast<size_t>(c)][static_cast<size_t>(k)];
    out << "\r\n";
  }
  return static_cast<bool>(out.flush());
}

struct Case {
  const char* ext;
  const char* openAction;
  // ABF recordings from 2^21 samples a channel on are filled by two threads.
  int samplesPerChannel;
  // The intrusions are posted at the first progress value from this one on,
  // once the new arrays exist: for ABF when the second thread is filling,
  // for SCP at the one event pumping it does before filling.
  int postAt;
  // What the step button loads once the load is over ("c" when it steps).
  const char* afterStep;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.ext; }

// Counts the intrusions as they are delivered (before the window sees them).
class DeliveryCounter : public QObject {
 public:
  std::vector<std::pair<QObject*, QEvent::Type>> watched;
  int delivered = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    for (const auto& [target, type] : watched)
      if (o == target && e->type() == type) ++delivered;
    return false;
  }
};

class LoadGuardTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    auto owned = std::make_unique<PumpingRuntime>();
    runtime_ = owned.get();
    runtime_->onUnexpected = [](const std::string& what) { ADD_FAILURE() << "unexpected popup: " << what; };
    rt::Install(std::move(owned));
    InitModules();
    window_ = std::make_unique<gui::MainWindow>();
    DisplayNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isVisible(); }));
  }
  void TearDown() override {
    if (observer_) RemoveStatusObserver(observer_);
    qApp->removeEventFilter(&counter_);
    window_.reset();
    FreeResources();
    std::filesystem::current_path(previousDir_);
  }

  QPushButton* NextButton() const { return window_->findChild<QPushButton*>("nextFileButton"); }

  // Posts every intrusion once; they are delivered at the load's next event pumping.
  void PostIntrusions() {
    for (const char* name : {"actionOpenABF", "actionExtractAll", "actionExit"})
      QMetaObject::invokeMethod(window_->Action(name), &QAction::trigger, Qt::QueuedConnection);
    QPushButton* next = NextButton();
    const QPointF at = QRectF(next->rect()).center();
    const QPointF global = next->mapToGlobal(at);
    QCoreApplication::postEvent(next, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(next, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(window_.get(), new QCloseEvent);
  }

  testing_support::TempDir dir_;
  std::filesystem::path previousDir_;
  PumpingRuntime* runtime_ = nullptr;
  std::unique_ptr<gui::MainWindow> window_;
  DeliveryCounter counter_;
  int observer_ = 0;
};

TEST_P(LoadGuardTest, CommandsPostedIntoALoadDoNotRun) {
  const Case& tc = GetParam();
  const std::string ext = tc.ext;
  const int n = tc.samplesPerChannel;
  // A small ABF recording first: it makes the step buttons available.
  ASSERT_TRUE(WriteRecording(dir_.file("a.abf"), "abf", 1000));
  ASSERT_TRUE(WriteRecording(dir_.file("b." + ext), ext, n));
  ASSERT_TRUE(WriteRecording(dir_.file("c." + ext), ext, 1000));
  runtime_->QueueFile(dir_.file("a.abf"));
  window_->Action("actionOpenABF")->trigger();
  ASSERT_EQ(GetFileName(), dir_.file("a.abf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return NextButton()->isEnabled(); }));

  counter_.watched = {{window_->Action("actionOpenABF"), QEvent::MetaCall},
                      {window_->Action("actionExtractAll"), QEvent::MetaCall},
                      {window_->Action("actionExit"), QEvent::MetaCall},
                      {NextButton(), QEvent::MouseButtonRelease},
                      {window_.get(), QEvent::Close}};
  qApp->installEventFilter(&counter_);
  // Counted when the load puts the status line back to "Idle".
  bool posted = false;
  int deliveredInLoad = -1;
  observer_ = AddStatusObserver([&](const rt::StatusLine& st) {
    if (!posted && st.progressVisible && st.value >= tc.postAt && GetChanNumPoints(0) >= n) {
      posted = true;
      PostIntrusions();
    } else if (posted && deliveredInLoad < 0 && st.text == "Idle") {
      deliveredInLoad = counter_.delivered;
    }
  });
  runtime_->QueueFile(dir_.file("b." + ext));
  if (ext == "txt") runtime_->QueuePrompt("10000");
  window_->Action(tc.openAction)->trigger();
  QApplication::processEvents();

  ASSERT_TRUE(posted);
  EXPECT_EQ(deliveredInLoad, 5);
  EXPECT_EQ(runtime_->PendingAnswers(), 0u);
  // Nothing of the intrusions ran: the recording is the one opened, whole,
  // in the raw view, and the window is still there.
  EXPECT_EQ(GetFileName(), dir_.file("b." + ext));
  EXPECT_EQ(DataLoaded(), ext == "txt" ? 2 : 1);
  EXPECT_EQ(GetDisplayMode(), 0);
  EXPECT_TRUE(window_->isVisible());
  ASSERT_EQ(GetNumRawChannels(), kChannels);
  for (int c = 0; c < kChannels; ++c) {
    SCOPED_TRACE(c);
    // (Text channels hold room for twice the rows.)
    ASSERT_EQ(GetChanNumPoints(c), ext == "txt" ? 2 * n : n);
    const int16_t* p = GetChanRawDataPtr(c);
    int64_t wrong = 0;
    for (int k = 0; k < n; ++k) wrong += p[k] != SampleAt(c, k);
    EXPECT_EQ(wrong, 0);
  }

  // Once the load is over, commands run again.
  QTest::mouseClick(NextButton(), Qt::LeftButton);
  EXPECT_EQ(GetFileName(), dir_.file(std::string(tc.afterStep) + "." + ext));
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadGuardTest,
                         ::testing::Values(Case{"abf", "actionOpenABF", 2200000, 1, "c"},
                                           Case{"scp", "actionOpenSCP", 200000, 0, "c"},
                                           Case{"txt", "actionOpenText", 50000, 1, "b"}),
                         [](const auto& info) { return std::string(info.param.ext); });

}  // namespace
