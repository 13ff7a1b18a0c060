// Text recordings: header and row rules, the intermediate file, the rate
// question, and files that are refused.
#include <filesystem>

#include "files/text_file.h"
#include "tests/files/import_fixture.h"
#include "tools/synth_formats.h"

namespace {

using import_test::ReaderTest;

class TextTest : public ReaderTest {
 protected:
  // The open-text command on a file with these bytes; the rate question
  // answered with rate (nullptr: cancelled).
  int Open(const std::string& bytes, const char* rate = "", const std::string& name = "rec.tap") {
    // Writes the bytes under name in the test directory, queues that path for the file dialog,
    // then queues the rate answer; a nullptr answer queues an empty reply with status 0, the
    // cancelled case.
    const std::string path = File(name, bytes);
    runtime_->QueueFile(path);
    if (rate) runtime_->QueuePrompt(rate);
    else runtime_->QueuePrompt("", 0);
    return OpenTextFile();
  }
  // True when no KVtemp.bin is left in the program directory after a load.
  bool TempGone() const { return !std::filesystem::exists(dir_.file("KVtemp.bin")); }
};

// Three lines start with letters and so count as header; the rows use a comma in one and a blank
// in the other, and both read as two integer columns.
TEST_F(TextTest, HeaderLinesThenRowsOfIntegers) {
  ASSERT_EQ(Open("Channel data\nlvn pdn\nunits counts\n12,-5\n13 -6\n"), 1) << Popups();
  EXPECT_EQ(GetTextHeaderLines(), 3);
  EXPECT_EQ(GetTextColumns(), 2);
  EXPECT_EQ(GetTextRows(), 2);
  ASSERT_EQ(GetNumRawChannels(), 2);
  // Each channel buffer holds the rows followed by as many zeros: two rows give {12, 13, 0, 0}.
  EXPECT_EQ(Samples(0), (std::vector<int16_t>{12, 13, 0, 0}));
  EXPECT_EQ(Samples(1), (std::vector<int16_t>{-5, -6, 0, 0}));
  EXPECT_EQ(GetSamplesPerChan(), 2);
  EXPECT_EQ(GetChanName(0), "Ch0");
  EXPECT_EQ(GetChanName(1), "Ch1");
  EXPECT_EQ(GetComment(), "Text File");
  EXPECT_EQ(GetVoltsPerBit(), 1.0f);
  EXPECT_EQ(GetStartDate(), 0);
  EXPECT_EQ(GetStartTime(), 0);
  EXPECT_EQ(GetStartMsec(), 0);
  // The intermediate file is this process's own, in the program directory.
  const std::filesystem::path temp(GetTempBinName());
  EXPECT_EQ(temp.parent_path(), dir_.path());
  EXPECT_TRUE(temp.filename().string().starts_with("KVtemp-")) << temp;
  EXPECT_EQ(temp.extension(), ".bin");
  EXPECT_TRUE(TempGone());
  EXPECT_EQ(runtime_->SleepPolicy(), 3);
  // Only two questions are asked: the file choice, filtered to *.tap, and the rate, whose empty
  // answer falls back to 2500 Hz.
  EXPECT_EQ(Popups(), "Select a text file: *.tap\n"
                      "Set Sampling Rate: Enter the sampling rate in Hz (default=2500)\n");
  ExpectConsistentTable();
}

TEST_F(TextTest, RowRules) {
  // A line that starts with a digit, a minus sign or a blank is data; the first blank, short or
  // non-integer line after the header ends the data, and fields past the column count are skipped.
  struct Case {
    const char* what;
    std::string text;
    std::vector<int16_t> ch0;  // first half only
    int headerLines;
  } cases[] = {
      {"a digit ends the header", "a\n1 2\n3 4\n", {1, 3}, 1},
      {"a minus sign ends the header", "a\n-1 2\n", {-1}, 1},
      {"a blank ends the header", "a\n 1 2\n", {1}, 1},
      {"no header, CR LF", "1\t2\r\n3\t4\r\n", {1, 3}, 0},
      {"no line end at the end", "1 2\n3 4", {1, 3}, 0},
      {"a blank line ends the data", "1 2\n\n3 4\n", {1}, 0},
      {"a short row ends the data", "1 2\n3\n5 6\n", {1}, 0},
      {"a non-integer ends the data", "1 2\n3.5 4\n", {1}, 0},
      {"extra fields are ignored", "1 2\n3 4 5\n", {1, 3}, 0},
      {"low 16 bits", "40000 1\n-40000 1\n65536 1\n", {-25536, 25536, 0}, 0},
      {"a byte-order mark", "\xEF\xBB\xBFhead\n7 8\n", {7}, 1},
      {"long rows", std::string(3000, ' ') + "9" + std::string(3000, ' ') + "8\n", {9}, 0},
      {"no row converts", "1.5 2\n", {}, 0},
  };
  // Values keep their low 16 bits as int16: 40000 becomes 40000 - 65536 = -25536, -40000 becomes
  // 25536, and 65536 becomes 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case loads, even "1.5 2", whose first row fails to convert and leaves no samples; an
    // empty first data line is refused instead, as shown further down.
    ASSERT_EQ(Open(c.text), 1) << Popups();
    std::vector<int16_t> expected = c.ch0;
    // Pads with zeros to twice the row count, the same buffer layout as in the first test.
    expected.resize(2 * c.ch0.size(), 0);
    EXPECT_EQ(Samples(0), expected);
    EXPECT_EQ(GetTextHeaderLines(), c.headerLines);
    EXPECT_TRUE(TempGone());
  }
}

TEST_F(TextTest, SamplingRateAnswers) {
  // The time per sample is 1000 divided by the rate in Hz: 1000 gives 1.0 and 10000 gives 0.1,
  // while an empty, zero, negative, unreadable or cancelled answer keeps the 2500 Hz default, 0.4.
  struct Case {
    const char* answer;  // nullptr: the question cancelled
    float tps;
  } cases[] = {{"1000", 1.0f}, {"", 0.4f}, {"0", 0.4f}, {"abc", 0.4f}, {nullptr, 0.4f},
               {"-5", 0.4f}, {"10000", 0.1f}, {" 2500 Hz", 0.4f},
               // Decimal only: a leading zero is no octal, "0x10" reads as 0.
               {"0100", 10.0f}, {"010", 100.0f}, {"0x10", 0.4f}};
  for (const Case& c : cases) {
    // Two one-column rows are enough, since only the rate answer varies.
    ASSERT_EQ(Open("1\n2\n", c.answer), 1);
    EXPECT_FLOAT_EQ(GetTimePerSample(), c.tps) << (c.answer ? c.answer : "(cancelled)");
  }
}

// Pending events run after every 1000 values, with the bar at the values done.
TEST_F(TextTest, DemultiplexingShowsProgress) {
  std::vector<rt::StatusLine> lines;
  // Records every status line shown, so the demultiplexing progress can be checked afterwards.
  runtime_->onStatus = [&](const rt::StatusLine& s) { lines.push_back(s); };
  std::string text;
  // 1500 rows of two columns make 3000 values, so the bar's maximum is 3000 and it shows 0, 1000,
  // 2000 and 3000.
  for (int i = 0; i < 1500; ++i) text += std::to_string(i) + "," + std::to_string(-i) + "\n";
  ASSERT_EQ(Open(text), 1);
  std::vector<int> values;
  bool demux = false;
  for (const auto& s : lines) {
    if (s.text == "Demultiplexing..." && s.progressVisible) {
      if (!demux) {
        EXPECT_EQ(s.maximum, 3000);
      }
      demux = true;
      values.push_back(s.value);
    }
  }
  EXPECT_EQ(values, (std::vector<int>{0, 1000, 2000, 3000}));
  // Once loading finishes, the status line goes back to Idle.
  EXPECT_EQ(lines.back().text, "Idle");
  // Row 1499's second column, -1499, shows the last row reached channel 1.
  EXPECT_EQ(Samples(1)[1499], -1499);
}

// 16 columns, the most a recording can hold, load; 17 are refused below.
TEST_F(TextTest, SixteenColumnsLoad) {
  // The first line starts with a letter and is header; then comes one row of 1 to 16 separated by
  // blanks, and one of 101 to 116 separated by commas.
  std::string text = "lvn\n1";
  for (int c = 2; c <= 16; ++c) {
    text += ' ';
    text += std::to_string(c);
  }
  text += "\n101";
  for (int c = 2; c <= 16; ++c) {
    text += ',';
    text += std::to_string(100 + c);
  }
  text += '\n';
  ASSERT_EQ(Open(text), 1) << Popups();
  ASSERT_EQ(GetNumRawChannels(), 16);
  EXPECT_EQ(Samples(0), (std::vector<int16_t>{1, 101, 0, 0}));
  // Channel 15 holds the sixteenth column of each row.
  EXPECT_EQ(Samples(15), (std::vector<int16_t>{16, 116, 0, 0}));
  EXPECT_EQ(GetChanName(15), "Ch15");
  ExpectConsistentTable();
}

TEST_F(TextTest, RefusedFiles) {
  // A recording loaded before: kept, as every refusal comes before it is released.
  ASSERT_EQ(Open("5 6\n"), 1);
  struct Case {
    const char* what;
    std::string text;
    int result;
    const char* popup;
    bool released;
  } cases[] = {
      {"header lines only", "a\nb\n", 0, "Error: No data lines in text file\n", false},
      {"empty file", "", 0, "Error: No data lines in text file\n", false},
      {"an empty first data line", "a\n\n1 2\n", 0, "Error: No data lines in text file\n", false},
      {"17 columns", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n", 0, "Error: Too Many Channels\n", false},
      {"1001 columns", [] { std::string s; for (int i = 0; i < 1001; ++i) s += "1 "; return s + "\n"; }(),
       0, "Error: Too Many Channels\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the two-channel recording "5 6", then clears the transcript so only
    // the bad attempt's popups are compared.
    ASSERT_EQ(Open("5 6\n"), 1);
    runtime_->ClearTranscript();
    const std::string path = File("bad.txt", c.text);
    // No rate answer is queued: each refusal comes before the rate question, as the expected
    // popups show.
    runtime_->QueueFile(path);
    EXPECT_EQ(OpenTextFile(), c.result);
    EXPECT_EQ(Popups(), "Select a text file: *.tap\n" + std::string(c.popup));
    // The earlier recording's two channels survive every refusal.
    EXPECT_EQ(GetNumRawChannels(), c.released ? 0 : 2);
    EXPECT_TRUE(TempGone());
    ExpectConsistentTable();
  }
  runtime_->ClearTranscript();
  // A path that does not exist reports the open error with the system's message.
  runtime_->QueueFile(dir_.file("missing.txt"));
  EXPECT_EQ(OpenTextFile(), 0);
  EXPECT_EQ(Popups(), "Select a text file: *.tap\nError: file open error\n" +
                          dir_.file("missing.txt") + ": No such file or directory\n");
  // A cancelled file choice also returns 0.
  runtime_->QueueFile("", rt::kNoFileSelected);
  EXPECT_EQ(OpenTextFile(), 0);
}

// The intermediate file goes to the chosen save directory; one that cannot be
// written is reported and nothing is released.
TEST_F(TextTest, IntermediateFileThatCannotBeWritten) {
  ASSERT_EQ(Open("5 6\n"), 1);
  // Chosen while it was there, gone by the time the file is made.
  std::filesystem::create_directory(dir_.file("nowhere"));
  runtime_->QueueDir(dir_.file("nowhere"));
  ChangeSaveDir();
  // Removing the chosen directory after it is set makes creating the intermediate file fail.
  std::filesystem::remove(dir_.file("nowhere"));
  runtime_->ClearTranscript();
  runtime_->QueueFile(File("r.txt", "1 2\n"));
  EXPECT_EQ(OpenTextFile(), 0);
  // The intermediate file's path comes from the working save directory, now the removed one.
  const std::string temp = GetTempBinName();
  EXPECT_EQ(std::filesystem::path(temp).parent_path(), std::filesystem::path(dir_.file("nowhere")));
  EXPECT_EQ(Popups(), "Select a text file: *.tap\nError: Cannot write the intermediate file " + temp +
                          "\n" + temp + ": No such file or directory\n");
  // The recording loaded before is still there.
  EXPECT_EQ(GetNumRawChannels(), 2);
  // Back to no working save directory: a cancelled choice takes SaveDir.
  SetIniSavePath("");
  runtime_->QueueDir("", 0);
  ChangeSaveDir();
  EXPECT_EQ(GetWorkingSaveDir(), "");
}

TEST_F(TextTest, GeneratedRecordingReadsBack) {
  synth::PatternConfig cfg;
  cfg.duration_s = 0.3;
  cfg.channels = 5;
  // The same synthetic recording is written with blank, tab and comma separators, and each must
  // read back to the generated samples.
  for (char sep : {' ', '\t', ','}) {
    synth::TextOptions opts;
    opts.separator = sep;
    ASSERT_TRUE(synth::WriteSyntheticText(dir_.file("g.asc"), cfg, opts));
    runtime_->QueueFile(dir_.file("g.asc"));
    // 10000 Hz, a rate the question accepts.
    runtime_->QueuePrompt("10000");
    ASSERT_EQ(OpenTextFile(), 1) << Popups();
    const auto expected = synth::GenerateSamples(cfg);
    for (int c = 0; c < 5; ++c) {
      std::vector<int16_t> got = Samples(c);
      // Only the first half holds data; the rest is the zero padding.
      got.resize(got.size() / 2);
      EXPECT_EQ(got, expected[static_cast<size_t>(c)]) << c;
    }
  }
}

}  // namespace
