// The ABF reader on crafted files, the recording header and the file module's
// directory and auto-file commands.
#include <cmath>
#include <limits>
#include <memory>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "files/recorded_channels.h"
#include "settings/settings.h"
#include "tests/files/abf_builder.h"
#include "tests/support/fixture.h"

using abf_test::AbfSpec;
using abf_test::BuildAbf;

namespace {

// The scripted run-time, counting how often a load lets pending events run and
// what the load had set up by then.
class CountingRuntime : public rt::ScriptedRuntime {
 public:
  // Each call is sorted by the run-time's state at that moment. A call with the wait cursor off
  // and sleep policy 3 counts only in atEnd and leaves the two snapshot fields alone. Any other
  // call counts as one chunk and overwrites the snapshot.
  void ProcessSystemEvents() override {
    // The load's progress runs under the wait cursor; the last look, as the
    // load ends (to drop input that came meanwhile), after it.
    if (!WaitCursor() && SleepPolicy() == 3) {
      ++atEnd;
      // Returning before the snapshot keeps policyWhileLoading and waitCursorWhileLoading as the
      // last chunk left them, so the tests read the state during the load and not the restored
      // state after it.
      return;
    }
    // The tests expect one such call per 60000-value chunk read, e.g. 2 for 60001 values.
    ++systemEvents;
    policyWhileLoading = SleepPolicy();
    waitCursorWhileLoading = WaitCursor();
  }
  // Neither counter is reset by the runtime itself; tests that compare them zero both before each
  // load.
  int atEnd = 0;
  int systemEvents = 0;
  // Written only by a counted call, so after a load of zero values it still holds whatever an
  // earlier load left; the test checks it only when chunks were expected.
  int policyWhileLoading = 0;
  bool waitCursorWhileLoading = false;
};

// Each test gets a fresh counting runtime, a fresh temporary directory and freshly initialised
// status, settings, file and channel modules.
class AbfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before ownership moves into rt::Install, so tests can still reach
    // the counters and the transcript through runtime_.
    auto owned = std::make_unique<CountingRuntime>();
    runtime_ = owned.get();
    // Any popup the script did not expect becomes a test failure carrying its text.
    runtime_->onUnexpected = [](const std::string& what) { ADD_FAILURE() << "unexpected popup: " << what; };
    rt::Install(std::move(owned));
    InitStatus();
    InitIniFile();
    InitFileModule();
    InitializeChannels();
  }

  // The default name rec.abf is the one that the clip notice and the data-section errors quote,
  // since those messages carry only the file's base name.
  std::string Write(const AbfSpec& layout, const std::string& name = "rec.abf") {
    std::string path = dir_.file(name);
    testing_support::WriteAll(path, BuildAbf(layout));
    return path;
  }
  // Returns LoadABFFile's result: 1 when the recording was taken, 0 when the file was refused.
  int Load(const AbfSpec& layout) {
    SetFileName(Write(layout));
    return LoadABFFile(0);
  }
  // Every popup appears as "Kind: text" and a newline, which is how the expected strings below are
  // written.
  std::string Popups() const { return runtime_->TranscriptText(); }
  // Copies GetChanNumPoints values from the slot's raw pointer; a null pointer gives an empty
  // vector.
  std::vector<int16_t> Samples(int slot) const {
    const int16_t* p = GetChanRawDataPtr(slot);
    return p ? std::vector<int16_t>(p, p + GetChanNumPoints(slot)) : std::vector<int16_t>();
  }

  CountingRuntime* runtime_ = nullptr;
  testing_support::TempDir dir_;
};

// Value k is (k × 7919 mod 65536) − 32768. Because 7919 is odd, the first 65536 values are all
// distinct, so a sample taken from the wrong position or channel shows up. For example, k = 0
// gives −32768 and k = 1 gives −24849.
std::vector<int16_t> Ramp(size_t count) {
  std::vector<int16_t> v(count);
  for (size_t k = 0; k < count; ++k) v[k] = static_cast<int16_t>(static_cast<int>(k * 7919 % 65536) - 32768);
  return v;
}

// Runs without the fixture, using only the header setters and getters.
TEST(RecordingHeader, CommentKeepsAtMost56CharactersAndEndsAtAZeroByte) {
  SetComment(std::string(70, 'c'));
  EXPECT_EQ(GetComment(), std::string(56, 'c'));
  // The explicit length keeps the zero byte and "cd" inside the string; GetComment must stop at
  // the zero.
  SetComment(std::string("ab\0cd", 5));
  EXPECT_EQ(GetComment(), "ab");
  SetFileName("/x/y.abf");
  EXPECT_EQ(GetCurLoadName(), "/x/y.abf");
}

// Value k of the data section goes to channel k mod n as its sample k div n,
// across 60000-value chunk boundaries that fall inside a frame; a last partial
// frame is not read.
TEST_F(AbfTest, DemultiplexesEveryValueAcrossChunks) {
  // chunks is the number of counted ProcessSystemEvents calls, one per 60000-value chunk of the
  // data section, and 0 when there is no data.
  struct Case {
    int channels;
    size_t values;
    int chunks;
  };
  // Chunk counts round up: 60001 values need 2 chunks, 120003 need 3 and 80000 need 2. With 4
  // channels and 0 values there are no chunks, but there is still one final look.
  const Case cases[] = {
      {1, 60000, 1},  {1, 60001, 2},      {7, 120003, 3},  // 120003 / 7 = 17143 frames, 2 values left
      {16, 16 * 5000, 2}, {3, 10, 1},    {4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.values << " values");
    // The fixture's runtime lives across all cases, so the counters are zeroed before each load.
    runtime_->systemEvents = 0;
    runtime_->atEnd = 0;
    AbfSpec layout;
    layout.numChannels = static_cast<int16_t>(c.channels);
    layout.intData = Ramp(c.values);
    // The 1000 bytes after the data must not become samples: the count comes from the header's
    // acquisition length (by default the number of values written), not from the file size.
    layout.trailingBytes = 1000;
    ASSERT_EQ(Load(layout), 1) << Popups();
    // Integer division drops a last partial frame, e.g. 120003 / 7 = 17143 with 2 values unread.
    const int s = static_cast<int>(c.values) / c.channels;
    EXPECT_EQ(GetSamplesPerChan(), s);
    EXPECT_EQ(GetNumRawChannels(), c.channels);
    EXPECT_EQ(GetNumChannels(), c.channels);
    EXPECT_EQ(runtime_->systemEvents, c.chunks);
    // Exactly one final look happens, even when no chunk was read.
    EXPECT_EQ(runtime_->atEnd, 1);
    if (c.chunks > 0) {
      EXPECT_EQ(runtime_->policyWhileLoading, 1);
      EXPECT_TRUE(runtime_->waitCursorWhileLoading);
    }
    for (int ch = 0; ch < c.channels; ++ch) {
      std::vector<int16_t> expected;
      // Sample i of channel ch is value i × channels + ch of the data section.
      for (int i = 0; i < s; ++i) expected.push_back(layout.intData[static_cast<size_t>(i * c.channels + ch)]);
      EXPECT_EQ(Samples(ch), expected) << "channel " << ch;
    }
    // After the load the sleep policy is back at 3 and the wait cursor is off.
    EXPECT_EQ(runtime_->SleepPolicy(), 3);
    EXPECT_FALSE(runtime_->WaitCursor());
  }
  EXPECT_EQ(Popups(), "");
}

// The status line names the file, runs the progress bar to the samples per
// channel in one step per chunk (complete frames only), then goes back to "Idle".
TEST_F(AbfTest, StatusLineShowsProgressPerChunk) {
  // progress holds the status value after each chunk: the number of complete frames read so far.
  struct Case {
    int channels;
    size_t values;
    std::vector<int> progress;
  };
  // With 7 channels, chunk 1 ends at value 60000, which is 8571 complete frames (60000 / 7); chunk
  // 2 ends at 120000, which is 17142; the last chunk ends at 120003, which is 17143. With 2
  // channels the steps are 30000, 60000 and then 60001.
  const Case cases[] = {
      {7, 120003, {8571, 17142, 17143}},  // chunks end inside frames
      {2, 120002, {30000, 60000, 60001}},
      {1, 60000, {60000}},
  };
  DisplayInit();  // the status line lives on the main panel
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.values << " values");
    AbfSpec layout;
    layout.numChannels = static_cast<int16_t>(c.channels);
    layout.intData = Ramp(c.values);
    const std::string path = Write(layout);
    SetFileName(path);
    std::vector<rt::StatusLine> seen;
    // The lambda holds seen by reference; it is cleared after the load so no callback outlives
    // this loop iteration's vector.
    runtime_->onStatus = [&](const rt::StatusLine& line) { seen.push_back(line); };
    ASSERT_EQ(LoadABFFile(0), 1) << Popups();
    runtime_->onStatus = nullptr;
    const int s = static_cast<int>(c.values) / c.channels;
    // Besides one line per chunk there is the opening "Loading" line with value 0 and the closing
    // "Idle" line.
    ASSERT_EQ(seen.size(), c.progress.size() + 2);
    EXPECT_EQ(seen.front().text, "Loading " + path);
    EXPECT_TRUE(seen.front().progressVisible);
    EXPECT_EQ(seen.front().maximum, s);
    EXPECT_EQ(seen.front().value, 0);
    for (size_t i = 0; i < c.progress.size(); ++i) {
      EXPECT_EQ(seen[i + 1].text, "Loading " + path);
      EXPECT_TRUE(seen[i + 1].progressVisible);
      EXPECT_EQ(seen[i + 1].maximum, s);
      EXPECT_EQ(seen[i + 1].value, c.progress[i]) << "chunk " << i;
    }
    EXPECT_EQ(seen.back().text, "Idle");
    EXPECT_FALSE(seen.back().progressVisible);
  }
}

TEST_F(AbfTest, HeaderFieldsAsFloat32) {
  struct Case {
    int16_t channels;
    float intervalUs;
    float range;
    int32_t resolution;
    int16_t millisecs;
    float tps;
    float voltsPerBit;
    int fraction;
  };
  // Time per sample is the interval times the channel count, in ms: 12.5 × 8 = 100 µs gives 0.1.
  // Volts per bit is range / resolution × 1000, e.g. 10 / 2048 × 1000 = 4.8828125. The fraction is
  // millisecs div 100, e.g. 999 gives 9 and 99 gives 0. The product 33.3 × 3 in float32 lands one
  // ulp below 0.0999f.
  const Case cases[] = {
      {8, 12.5f, 10.0f, 32768, 999, 0.1f, 0.30517578125f, 9},
      {4, 50.0f, 10.0f, 32768, 99, 0.2f, 0.30517578125f, 0},
      {1, 100.0f, 10.0f, 2048, 300, 0.1f, 4.8828125f, 3},
      {3, 33.3f, 5.0f, 4096, 0, 0x1.9930bcp-4f, 1.220703125f, 0},  // one ulp below 0.0999f
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.intervalUs << " us");
    AbfSpec layout;
    layout.numChannels = c.channels;
    layout.sampleIntervalUs = c.intervalUs;
    layout.adcRange = c.range;
    layout.adcResolution = c.resolution;
    layout.startMillisecs = c.millisecs;
    layout.startDate = 20240131;
    layout.startTime = 86399;
    layout.intData = Ramp(static_cast<size_t>(c.channels) * 10);
    ASSERT_EQ(Load(layout), 1) << Popups();
    // EXPECT_EQ on floats compares exactly, so the reader's arithmetic must match the float32
    // values in the table.
    EXPECT_EQ(GetTimePerSample(), c.tps);
    EXPECT_EQ(GetVoltsPerBit(), c.voltsPerBit);
    EXPECT_EQ(GetStartMsec(), c.fraction);
    EXPECT_EQ(GetStartDate(), 20240131);
    EXPECT_EQ(GetStartTime(), 86399);
    EXPECT_EQ(GetFormatIsFloat(), 0);
    EXPECT_EQ(GetAbfFileVersion(), 1.65f);
    // 2048 is the default 4 header blocks × 512 bytes.
    EXPECT_EQ(GetABFHeaderSize(), 2048);
    EXPECT_EQ(GetABFHeader().size(), 2048u);
  }
}

// Beyond the 16-bit range a sample is the nearest end, never its low bits (a
// wrapped -14.1 would read +23166), and the load says how many of which channel.
TEST_F(AbfTest, FloatDataIs3000TimesValueTruncatedAndClippedToThe16BitRange) {
  struct Case {
    float value;
    int16_t sample;
    bool clipped;
  };
  // The sample is the value × 3000, truncated toward zero, e.g. 0.0101 gives 30.3 and then 30, and
  // 10.9226 gives 32767.8 and then 32767. Values past the ends clip to 32767 or −32768. NaN gives
  // 0 and is not counted as clipped. Seven of the 18 cases clip.
  constexpr float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.0101f, 30, false},    {-0.0101f, -30, false},  {0.0f, 0, false},
      {0.01f, 30, false},      {-0.01f, -30, false},    // 29.9999993 as a double, 30 as float32
      {0.000333f, 0, false},   {10.9223f, 32766, false}, {10.9226f, 32767, false},
      {-10.9226f, -32767, false}, {-10.92267f, -32768, false},  // 32767.8 and -32768.01 truncate within
      {20.0f, 32767, true},    {-20.0f, -32768, true},  {-14.1f, -32768, true},
      {1.0e6f, 32767, true},   {-1.0e30f, -32768, true}, {inf, 32767, true},
      {-inf, -32768, true},    {std::numeric_limits<float>::quiet_NaN(), 0, false},
  };
  AbfSpec layout;
  layout.dataFormat = 1;
  layout.numChannels = 2;
  layout.names = {"lvn", "pdn"};
  // Every value on channel "pdn"; channel "lvn" holds zeros.
  int clipped = 0;
  for (const Case& c : cases) {
    // Each case makes one frame: 0.0 for channel lvn, then the case's value for channel pdn.
    layout.floatData.push_back(0.0f);
    layout.floatData.push_back(c.value);
    clipped += c.clipped;
  }
  ASSERT_EQ(Load(layout), 1) << Popups();
  EXPECT_EQ(GetFormatIsFloat(), 1);
  std::vector<int16_t> got = Samples(1);
  // One frame per case gives one pdn sample per case.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].sample) << "value " << cases[i].value;
  // The notice quotes the file's base name, the clipped count, the total for the channel and the
  // channel's name; channel lvn gets no notice.
  EXPECT_EQ(Popups(), "Notice: rec.abf: " + std::to_string(clipped) + " of " +
                         std::to_string(std::size(cases)) +
                         " samples of channel pdn lay beyond the 16-bit range (3000 x value) and "
                         "were clipped to it.\n");
  // The per-channel clip counts are kept in the recorded channel list: 0 for lvn and 7 for pdn.
  ASSERT_EQ(GetRecordedChannels().size(), 2u);
  EXPECT_EQ(GetRecordedChannels()[0].clipped, 0);
  EXPECT_EQ(GetRecordedChannels()[1].clipped, clipped);

  // Values within the range load without a word.
  runtime_->ClearTranscript();
  // A single frame, lvn 1.0 and pdn −1.0, gives 3000 and −3000, both in range; the next check
  // shows that the count starts again at 0 for each load.
  layout.floatData = {1.0f, -1.0f};
  ASSERT_EQ(Load(layout), 1);
  EXPECT_EQ(Popups(), "");
  EXPECT_EQ(GetRecordedChannels()[1].clipped, 0);
}

// Each channel's unit and scale come from its physical channel's fields:
// range / resolution / instrument scale / signal gain / programmable gain
// (/ telegraphed gain where enabled), offset instrument minus signal offset.
TEST_F(AbfTest, EachChannelHasItsUnitAndScaleFromItsPhysicalChannel) {
  using abf_test::ChannelScale;
  struct Case {
    const char* what;
    ChannelScale scale;
    const char* unit;
    double gain;
    double offset;
  };
  // At default range 10 and resolution 32768 one count is about 0.000305 V at the converter.
  const double step = 10.0 / 32768;  // volts at the converter per count
  // The aggregates fill unit, instrument scale, signal gain, programmable gain, instrument offset,
  // signal offset, telegraph enable and telegraph gain, in that order. Gains 2 and 4 divide by 8.
  // Telegraph enable 1 with gain 5 divides by 5, while enable 2 ignores the telegraph gain. Offset
  // 2.5 − 0.5 gives 2.0. Zero gains act as 1. An empty unit with a zero scale becomes mV with gain
  // 1000 × step. "pA  " loses its trailing blanks.
  const Case cases[] = {
      {"mV at unit gain", {"mV", 0.001f}, "mV", step / double(0.001f), 0.0},
      {"pA through gains", {"pA  ", 0.0005f, 2.0f, 4.0f}, "pA", step / double(0.0005f) / 8, 0.0},
      {"telegraphed", {"nA", 0.01f, 1, 1, 0, 0, 1, 5.0f}, "nA", step / double(0.01f) / 5, 0.0},
      {"telegraph flag not 1", {"nA", 0.01f, 1, 1, 0, 0, 2, 5.0f}, "nA", step / double(0.01f), 0.0},
      {"offsets", {"mV", 0.001f, 1, 1, 2.5f, 0.5f}, "mV", step / double(0.001f), 2.0},
      {"zero gains count as none", {"mV", 0.001f, 0, 0}, "mV", step / double(0.001f), 0.0},
      // No scale factor: the program's own millivolts at the converter.
      {"no scale factor", {"", 0.0f}, "mV", 1000 * step, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AbfSpec layout;
    // 10 blocks make a 5120-byte header, so the builder writes the telegraph fields at 4512 and
    // 4576.
    layout.dataBlock = 10;  // up to the telegraph fields
    layout.numChannels = 2;
    // Position 1 then reads physical channel 0; positions past the list keep their own index.
    layout.samplingSeq = {3, 0};  // position 0 is physical channel 3
    layout.names = {"ref", "", "", "lvn"};
    // Physical channels 1 and 2 keep the all-default fields; only channels 0 and 3 are sampled.
    layout.scales = {ChannelScale{"V", 1.0f}, {}, {}, c.scale};
    // Four values make two frames of the two channels.
    layout.intData = {1, 2, 3, 4};
    ASSERT_EQ(Load(layout), 1) << Popups();
    const auto& channels = GetRecordedChannels();
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].name, "lvn");
    EXPECT_EQ(channels[0].unit, c.unit);
    EXPECT_DOUBLE_EQ(channels[0].gain, c.gain);
    EXPECT_DOUBLE_EQ(channels[0].offset, c.offset);
    EXPECT_EQ(channels[1].name, "ref");
    EXPECT_EQ(channels[1].unit, "V");
    // Channel ref has scale 1 and unit gains, so its gain is one converter step.
    EXPECT_DOUBLE_EQ(channels[1].gain, step);
  }
}

TEST_F(AbfTest, FloatDataAcrossChunksAndChannels) {
  AbfSpec layout;
  layout.dataFormat = 1;
  layout.numChannels = 3;
  // The values run from −5.00 to 4.99, which is −15000 to 14970 after the × 3000, so none clip.
  // 90001 values over 3 channels give 30000 frames and 1 leftover value, read in two chunks.
  for (int k = 0; k < 90001; ++k) layout.floatData.push_back(static_cast<float>(k % 1000) / 100.0f - 5.0f);
  ASSERT_EQ(Load(layout), 1) << Popups();
  EXPECT_EQ(runtime_->systemEvents, 2);
  ASSERT_EQ(GetSamplesPerChan(), 30000);
  // Frames 19999 and 20000 lie on either side of value 60000, where the first chunk ends.
  for (int i : {0, 19999, 20000, 29999}) {
    for (int ch = 0; ch < 3; ++ch) {
      float v = layout.floatData[static_cast<size_t>(i * 3 + ch)];
      // The expected sample repeats the reader's path: float multiply, truncation to int32, then
      // narrowing to int16.
      EXPECT_EQ(GetChanRawDataPtr(ch)[i], static_cast<int16_t>(static_cast<int32_t>(v * 3000.0f)));
    }
  }
}

TEST_F(AbfTest, CommentFieldChosenByVersion) {
  struct Case {
    float version;
    int32_t blocks;
    const char* comment;
  };
  // At version 1.8 or later the comment comes from the 128-byte field at 5154, which needs a
  // 12-block header (6144 bytes); with 4 blocks that field is outside the header and the comment
  // is empty, not the old one.
  const Case cases[] = {
      {1.8f, 12, "new"}, {1.83f, 12, "new"}, {1.7f, 12, "old"}, {1.65f, 12, "old"},
      {1.79f, 12, "old"}, {1.8f - 1e-7f, 12, "new"},  // 179.99999 counts as 180
      {1.8f, 4, ""},  // the field lies beyond this header block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.blocks << " blocks");
    AbfSpec layout;
    layout.version = c.version;
    layout.dataBlock = c.blocks;
    layout.oldComment = "old";
    layout.newComment = "new";
    layout.intData = Ramp(4);
    ASSERT_EQ(Load(layout), 1) << Popups();
    std::string expected = c.comment;
    // Both fields are blank padded, and GetComment keeps 56 characters of either.
    if (!expected.empty()) expected.resize(56, ' ');  // the fields are blank padded
    EXPECT_EQ(GetComment(), expected);
  }
  AbfSpec longComment;
  // Exactly 56 characters fill the old field with no padding.
  longComment.oldComment = std::string(56, 'x');
  longComment.intData = Ramp(2);
  ASSERT_EQ(Load(longComment), 1);
  EXPECT_EQ(GetComment(), std::string(56, 'x'));
  longComment.version = 1.8f;
  longComment.dataBlock = 12;
  // 100 characters in the 128-byte field are cut to 56.
  longComment.newComment = std::string(100, 'y');
  ASSERT_EQ(Load(longComment), 1);
  EXPECT_EQ(GetComment(), std::string(56, 'y'));
}

TEST_F(AbfTest, ChannelNamesThroughTheSamplingSequenceWithoutPadding) {
  AbfSpec layout;
  layout.numChannels = 5;
  // Position 4 names physical channel 99, which has no name; entry 7 is beyond the 5 channels and
  // is never used.
  layout.samplingSeq = {3, 0, 2, 1, 99, 7};
  // The first literal converts as a C string, so it is just "pdn" and the builder zero pads it.
  // Position 0 reads physical 3 ("lvn", trailing blanks dropped); position 3 reads physical 1,
  // keeping its inner blanks.
  layout.names = {"pdn\0\0\0\0\0\0\0", "ab  cdef  ", std::string(10, '\0'), "lvn       ",
                "", "", "", "unused"};
  layout.intData = Ramp(10);
  ASSERT_EQ(Load(layout), 1) << Popups();
  EXPECT_EQ(GetABFChanName(0), "lvn");
  EXPECT_EQ(GetABFChanName(1), "pdn");
  EXPECT_EQ(GetABFChanName(2), "");
  EXPECT_EQ(GetABFChanName(3), "ab  cdef");
  EXPECT_EQ(GetABFChanName(4), "");  // entry 99 names no physical channel
  // Slots outside 0 to 15 give an empty name.
  EXPECT_EQ(GetABFChanName(-1), "");
  EXPECT_EQ(GetABFChanName(16), "");
  EXPECT_EQ(GetChanName(0), "lvn");
  EXPECT_EQ(GetChanName(1), "pdn");
  EXPECT_EQ(GetChanName(2), "");
  // GetChanName keeps at most 4 characters and then drops their trailing blanks.
  EXPECT_EQ(GetChanName(3), "ab");  // "ab  " as four characters, padding dropped
  EXPECT_EQ(GetChanName(4), "");

  // The 10 bytes fill the field with no zero byte, yet the name ends at the field's end and does
  // not run into the next one.
  layout.names = {"ABCDEFGHIJ"};  // ten characters, no zero byte
  layout.numChannels = 1;
  layout.samplingSeq = {0};
  ASSERT_EQ(Load(layout), 1);
  EXPECT_EQ(GetABFChanName(0), "ABCDEFGHIJ");
  EXPECT_EQ(GetChanName(0), "ABCD");
}

TEST_F(AbfTest, LoadDirectoryBecomesTheFilesDirectory) {
  AbfSpec layout;
  layout.intData = Ramp(4);
  SetFileName(Write(layout));
  ASSERT_EQ(LoadABFFile(0), 1);
  // A successful load sets the load path to the file's directory.
  EXPECT_EQ(GetCurLoadPath(), dir_.str());

  // Backslashes split the directory here too, and a failed open still moves the load path while
  // keeping the file name.
  SetFileName("C:\\data\\missing dir\\exp07.abf");
  EXPECT_EQ(LoadABFFile(0), 0);
  EXPECT_EQ(GetCurLoadPath(), "C:\\data\\missing dir");
  EXPECT_EQ(Popups(), "Error: file open error - loadPath\n"
                      "C:\\data\\missing dir\\exp07.abf: No such file or directory\n");
  EXPECT_EQ(GetFileName(), "C:\\data\\missing dir\\exp07.abf");
  // A single channel remains from the load above, untouched by the failed open.
  EXPECT_EQ(GetNumRawChannels(), 1);  // the recording loaded before stays
}

// Every broken file ends with one "Error" box and 0: each failure is found
// before the previous recording is released, which stays whole.
TEST_F(AbfTest, BrokenFilesAreRefused) {
  struct Case {
    const char* what;
    AbfSpec layout;
    const char* message;
  };
  // 2 channels and 200 values give 100 frames and a 2448-byte file: 2048 header bytes plus 400
  // data bytes.
  auto base = [] {
    AbfSpec s;
    s.numChannels = 2;
    s.intData = Ramp(200);
    return s;
  };
  // Each case is base with one change, so it differs from a readable file in a single field.
  auto with = [&](auto change) {
    AbfSpec s = base();
    change(s);
    return s;
  };
  // The announced bytes count whole frames only: 0x7fffffff values over 2 channels are 1073741823
  // frames, or 4294967292 bytes, and the shortfall is that minus the 400 bytes present. A 42-byte
  // file ends before the block number at 40 is complete.
  const Case cases[] = {
      {"two bytes", with([](AbfSpec& s) { s.truncateTo = 2; }), "file read error - ID."},
      {"no block number", with([](AbfSpec& s) { s.truncateTo = 42; }), "file read error - fileHeader size"},
      {"not ABF", with([](AbfSpec& s) { s.signature = "RIFF"; }),
       "Not an ABF file - the file does not begin with \"ABF\"."},
      // A version 1 layout under the version 2 signature has no protocol section.
      {"ABF2", with([](AbfSpec& s) { s.signature = "ABF2"; }), "file read error - fileHeader"},
      {"block 0", with([](AbfSpec& s) { s.blockField = 0; }), "file read error - fileHeader size"},
      {"block -1", with([](AbfSpec& s) { s.blockField = -1; }), "file read error - fileHeader size"},
      {"block 1 too small", with([](AbfSpec& s) { s.blockField = 1; }), "file read error - fileHeader size"},
      {"block beyond file", with([](AbfSpec& s) { s.blockField = 100000; }), "file read error - fileHeader"},
      {"huge block", with([](AbfSpec& s) { s.blockField = 0x7fffffff; }), "file read error - fileHeader"},
      {"shorter than header", with([](AbfSpec& s) { s.truncateTo = 1500; }), "file read error - fileHeader"},
      {"17 channels", with([](AbfSpec& s) { s.numChannels = 17; }), "Too Many Channels"},
      {"0 channels", with([](AbfSpec& s) { s.numChannels = 0; }), "Too Few Channels"},
      {"-3 channels", with([](AbfSpec& s) { s.numChannels = -3; }), "Too Few Channels"},
      // A data section shorter than announced: the file and by how much.
      {"data short by a value", with([](AbfSpec& s) { s.acqLength = 202; }),
       "File read error - data section\nrec.abf is 2448 bytes: its header announces 404 bytes of samples "
       "from byte 2048, 4 bytes more than the file holds."},
      {"data cut", with([](AbfSpec& s) { s.truncateTo = 2048 + 300; }),
       "File read error - data section\nrec.abf is 2348 bytes: its header announces 400 bytes of samples "
       "from byte 2048, 100 bytes more than the file holds."},
      {"absurd count", with([](AbfSpec& s) { s.acqLength = 0x7fffffff; }),
       "File read error - data section\nrec.abf is 2448 bytes: its header announces 4294967292 bytes of "
       "samples from byte 2048, 4294966892 bytes more than the file holds."},
      {"negative count", with([](AbfSpec& s) { s.acqLength = -400; }), "Bad sample count - data section"},
      {"float data short", with([](AbfSpec& s) {
         s.dataFormat = 1;
         s.floatData.assign(100, 0.5f);  // 400 bytes where 200 floats are announced
         s.acqLength = 200;
       }),
       "File read error - data section\nrec.abf is 2448 bytes: its header announces 800 bytes of samples "
       "from byte 2048, 400 bytes more than the file holds."},
  };
  // The same 200 values read as 4 channels give 50 samples per channel, which the checks after
  // each refusal look for.
  AbfSpec good = base();
  good.numChannels = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good file is reloaded before each case, so every refusal is checked against a freshly
    // loaded recording.
    ASSERT_EQ(Load(good), 1);
    runtime_->ClearTranscript();
    EXPECT_EQ(Load(c.layout), 0);
    EXPECT_EQ(Popups(), std::string("Error: ") + c.message + "\n");
    EXPECT_EQ(GetNumRawChannels(), 4);
    EXPECT_EQ(GetNumChannels(), 4);
    EXPECT_EQ(GetChanNumPoints(0), 50);
    EXPECT_EQ(GetSamplesPerChan(), 50);
    // Sleep policy and cursor are restored on the failure paths too.
    EXPECT_EQ(runtime_->SleepPolicy(), 3);
    EXPECT_FALSE(runtime_->WaitCursor());
  }
  // 16 channels are still read.
  AbfSpec sixteen = base();
  // 16 is the most channels accepted; 200 values give 12 frames and 8 values left over.
  sixteen.numChannels = 16;
  runtime_->ClearTranscript();
  EXPECT_EQ(Load(sixteen), 1);
  EXPECT_EQ(GetNumRawChannels(), 16);
  EXPECT_EQ(Popups(), "");
}

TEST_F(AbfTest, OpenABFFileAsksForAFileAndLoadsIt) {
  auto& rt = *runtime_;
  AbfSpec layout;
  layout.numChannels = 2;
  layout.intData = Ramp(8);
  const std::string path = Write(layout);

  SetFileName("before.abf");
  // The next file dialog is answered with kNoFileSelected: OpenABFFile returns 0, shows only its
  // prompt and keeps the file name.
  rt.QueueFile(path, rt::kNoFileSelected);
  EXPECT_EQ(OpenABFFile(0), 0);
  EXPECT_EQ(GetFileName(), "before.abf");
  EXPECT_EQ(rt.TranscriptText(), "Open Data File: *.abf\n");

  rt.QueueFile(path);
  EXPECT_EQ(OpenABFFile(0), 1);
  EXPECT_EQ(GetFileName(), path);
  EXPECT_EQ(GetNumRawChannels(), 2);

  rt.QueueFile(dir_.file("nothing.abf"));
  // Queued answers are used only when a dialog opens, so clearing here drops just the earlier
  // prompts.
  rt.ClearTranscript();
  // A chosen file that cannot be opened returns −1, with the open error after the dialog line.
  EXPECT_EQ(OpenABFFile(0), -1);
  EXPECT_EQ(rt.TranscriptText(), "Open Data File: *.abf\nError: file open error - loadPath\n" +
                                     dir_.file("nothing.abf") + ": No such file or directory\n");
}

TEST_F(AbfTest, DirectoryChoicesAndAutoFiles) {
  auto& rt = *runtime_;
  // Right after SetUp the load path holds the settings' DataDir.
  const std::string dataDir = GetCurLoadPath();  // DataDir of the settings
  SetCurLoadPath("elsewhere");
  rt.QueueDir("", 0);
  ChangeRawDir();
  EXPECT_EQ(GetCurLoadPath(), dataDir);  // a cancel still goes back to DataDir
  rt.QueueDir(dir_.str());
  ChangeRawDir();
  EXPECT_EQ(GetCurLoadPath(), dir_.str());

  std::filesystem::create_directory(dir_.file("out"));
  rt.QueueDir(dir_.file("out"));
  ChangeSaveDir();
  EXPECT_EQ(GetWorkingSaveDir(), dir_.file("out"));
  EXPECT_EQ(GetIniSavePath(), dir_.file("out"));
  // Three dialogs were shown: two for the raw directory and one for the save directory.
  EXPECT_EQ(rt.Transcript().size(), 3u);
  EXPECT_EQ(rt.Transcript()[0].title, "Select Location to Load Raw Data Files");
  EXPECT_EQ(rt.Transcript()[2].title, "Select Location to Save Analysis Files");

  // A selection returns 1; a cancelled one returns 0 and keeps both the list and the index; an
  // index past the list gives an empty name; a new selection of one file puts the index back at 0.
  rt.QueueFiles({"a.abf", "b.abf"});
  EXPECT_EQ(SelectAutoFiles(), 1);
  SetIndexAutoFiles(1);
  EXPECT_EQ(GetIndexAutoFiles(), 1);
  rt.QueueFiles({});
  EXPECT_EQ(SelectAutoFiles(), 0);  // cancelled: the list stays
  EXPECT_EQ(GetNumAutoFiles(), 2);
  EXPECT_EQ(GetAutoFilename(0), "a.abf");
  EXPECT_EQ(GetAutoFilename(1), "b.abf");
  EXPECT_EQ(GetAutoFilename(2), "");
  EXPECT_EQ(GetIndexAutoFiles(), 1);
  rt.QueueFiles({"c.abf"});
  EXPECT_EQ(SelectAutoFiles(), 1);
  EXPECT_EQ(GetNumAutoFiles(), 1);
  EXPECT_EQ(GetIndexAutoFiles(), 0);
  EXPECT_EQ(rt.Transcript().back().title, "Select Auto Files");
  EXPECT_EQ(rt.Transcript().back().text, "*.abf");
}

// A chosen directory is taken only when it exists and can be listed (and, to
// save into, a file can be made there); otherwise a notice says why and the
// old one stays, in the settings too.
TEST_F(AbfTest, UnusableDirectoryChoicesKeepTheOldOnes) {
  auto& rt = *runtime_;
  const std::string file = dir_.file("plain.txt");
  testing_support::WriteAll(file, "x");
  // Both settings start at the test directory, which each dialog then shows as its starting point.
  SetIniLoadPath(dir_.str());
  SetIniSavePath(dir_.str());
  struct Case {
    bool save;
    std::string chosen;
    std::string notice;  // "" when taken
  } cases[] = {
      {false, dir_.file("missing"),
       "Notice: Can't use " + dir_.file("missing") +
           " as the raw data directory: it is not an existing directory.\nThe raw data directory "
           "stays " + dir_.str() + ".\n"},
      {false, file,
       "Notice: Can't use " + file + " as the raw data directory: it is not an existing "
       "directory.\nThe raw data directory stays " + dir_.str() + ".\n"},
      {true, dir_.file("missing"),
       "Notice: Can't use " + dir_.file("missing") +
           " as the save directory: it is not an existing directory.\nThe save directory stays " +
           dir_.str() + ".\n"},
      // Listed but nothing can be made there: fine to read from, not to save into.
      {false, "/proc", ""},
      {true, "/proc",
       "Notice: Can't use /proc as the save directory: no file can be made there (No such file or "
       "directory).\nThe save directory stays " + dir_.str() + ".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The /proc cases run only where /proc is a real process file system.
    if (c.chosen == "/proc" && !std::filesystem::is_directory("/proc/self")) continue;
    // Resetting per case keeps an accepted choice (/proc for reading) from becoming the next
    // case's old directory.
    SetIniLoadPath(dir_.str());
    SetIniSavePath(dir_.str());
    rt.ClearTranscript();
    rt.QueueDir(c.chosen);
    if (c.save) {
      ChangeSaveDir();
    } else {
      ChangeRawDir();
    }
    // An accepted choice is taken in the settings and the working value alike; a refused one
    // leaves both at the test directory.
    const std::string taken = c.notice.empty() ? c.chosen : dir_.str();
    EXPECT_EQ(c.save ? GetIniSavePath() : GetIniLoadPath(), taken);
    EXPECT_EQ(c.save ? GetWorkingSaveDir() : GetCurLoadPath(), taken);
    const std::string title = c.save ? "Select Location to Save Analysis Files"
                                     : "Select Location to Load Raw Data Files";
    // Each dialog line shows its title and the current directory, followed by the notice, if any.
    EXPECT_EQ(rt.TranscriptText(), title + ": " + dir_.str() + "\n" + c.notice);
  }
  // Nothing was left behind by the check that a file can be made.
  std::vector<std::string> names;
  // Only plain.txt may remain, so the save check's probe file leaves nothing behind, and refused
  // choices create nothing.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"plain.txt"});
}

// Without InitFileModule or InitIniFile: OpenABFFile returns −1, and each of the three commands
// reports a not-initialised error, the third naming the analysis module.
TEST(FileModuleUninitialised, CommandsRefuse) {
  auto& rt = testing_support::InstallScriptedForTest();
  InitStatus();
  InitializeChannels();
  EXPECT_EQ(OpenABFFile(0), -1);
  ChangeRawDir();
  ChangeSaveDir();
  EXPECT_EQ(rt.TranscriptText(),
            "Internal Error: File module not initialized\n"
            "Internal Error: File module not initialized\n"
            "Internal Error: Analysis module not initialized\n");
}

}  // namespace
