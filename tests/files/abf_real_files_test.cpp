// Public ABF version 1 and 2 recordings, loaded and compared with values
// computed independently (EXPECTED.json beside them). Skipped where a folder
// is absent.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <variant>

#include "platform/status_line.h"
#include "session/session_state.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "files/recorded_channels.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"

namespace {

// Just enough JSON for the expectations file: objects, arrays, strings
// without escapes beyond \" and \\, numbers.
struct Json {
  // Holds one parsed JSON value. The accessors below use std::get, so asking for the wrong kind
  // throws std::bad_variant_access, and gtest reports that as a failure of the running test.
  std::variant<std::nullptr_t, double, std::string, std::vector<Json>, std::map<std::string, Json>> v;
  // A missing key yields a shared empty value (holding nullptr) instead of inserting one; calling
  // num(), str() or arr() on it then throws.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    const auto& m = std::get<std::map<std::string, Json>>(v);
    auto it = m.find(key);
    return it == m.end() ? none : it->second;
  }
  const std::vector<Json>& arr() const { return std::get<std::vector<Json>>(v); }
  double num() const { return std::get<double>(v); }
  const std::string& str() const { return std::get<std::string>(v); }
};

// Recursive-descent reader over a borrowed string: s_ refers to the caller's text, which must
// outlive the parser, and i_ is the read position that every helper advances.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : s_(text) {}
  bool Parse(Json& out) {
    bool ok = Value(out);
    Skip();
    // Trailing text after the first value makes the whole parse fail, even when that value itself
    // was read.
    return ok && i_ == s_.size();
  }

 private:
  void Skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Eat(char c) {
    Skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      // A backslash is dropped and the character after it is kept literally, which is enough for
      // escaped quotes and backslashes.
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
      out.push_back(s_[i_++]);
    }
    return Eat('"');
  }
  bool Value(Json& out) {
    Skip();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') {
      ++i_;
      std::map<std::string, Json> m;
      if (!Eat('}')) {
        do {
          std::string key;
          Json value;
          if (!String(key) || !Eat(':') || !Value(value)) return false;
          // emplace keeps the first value when a key repeats.
          m.emplace(key, std::move(value));
        } while (Eat(','));
        if (!Eat('}')) return false;
      }
      out.v = std::move(m);
      return true;
    }
    if (c == '[') {
      ++i_;
      std::vector<Json> a;
      if (!Eat(']')) {
        do {
          Json value;
          if (!Value(value)) return false;
          a.push_back(std::move(value));
        } while (Eat(','));
        if (!Eat(']')) return false;
      }
      out.v = std::move(a);
      return true;
    }
    if (c == '"') {
      std::string text;
      if (!String(text)) return false;
      out.v = std::move(text);
      return true;
    }
    // Anything else is read as a number by strtod; true, false and null consume nothing there and
    // fail the parse.
    const char* begin = s_.c_str() + i_;
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    if (end == begin) return false;
    i_ += static_cast<size_t>(end - begin);
    out.v = d;
    return true;
  }

  const std::string& s_;
  size_t i_ = 0;
};

// Bitwise CRC-32 over each sample's two bytes, low byte first, so the result does not depend on
// the host's byte order; for example, -1 is fed as 0xFF, 0xFF.
uint32_t Crc32(const int16_t* samples, int count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < count; ++i) {
    const auto u = static_cast<uint16_t>(samples[i]);
    for (uint8_t byte : {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)}) {
      crc ^= byte;
      // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
      // is XORed in only after a 1 is shifted out.
      for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// A float file's values as it stores them, per channel, from the data offset
// the load found.
std::vector<std::vector<float>> FileFloats(const std::string& path, int channels, int samples) {
  // Values are interleaved by frame, so value k belongs to channel k % channels;
  // GetABFDataOffset() must already hold the offset from a load of this same file.
  const std::string bytes = testing_support::ReadAll(path);
  std::vector<std::vector<float>> out(static_cast<size_t>(channels));
  for (int64_t k = 0; k < int64_t{channels} * samples; ++k) {
    float v = 0.0f;
    std::memcpy(&v, bytes.data() + GetABFDataOffset() + 4 * k, sizeof v);
    out[static_cast<size_t>(k % channels)].push_back(v);
  }
  return out;
}

// Loads every file EXPECTED.json lists in the folder and compares every value.
// The expectations keep a float product's low 16 bits; the reader clips it to
// the 16-bit range instead and says so, which is checked from the file's own
// values.
void CheckFolder(const std::string& folder) {
  const std::string root = testing_support::TestDataDir();
  const std::string dir = root.empty() ? std::string() : root + "/" + folder;
  const std::string expectedText = dir.empty() ? std::string() : testing_support::ReadAll(dir + "/EXPECTED.json");
  // With no data directory or an empty expectations text, the test is skipped rather than failed.
  if (expectedText.empty()) GTEST_SKIP() << "no public recordings in " << folder << " here";

  Json expected;
  ASSERT_TRUE(JsonParser(expectedText).Parse(expected)) << "EXPECTED.json does not parse";
  // The top level must be an array with one object per recording.
  ASSERT_FALSE(expected.arr().empty());

  auto& rt = testing_support::InstallScriptedForTest();
  InitStatus();
  InitIniFile();
  InitFileModule();
  InitializeChannels();
  rt.ClearTranscript();  // a second start-up warns; only the loads are checked
  for (const Json& e : expected.arr()) {
    const std::string file = e["file"].str();
    SCOPED_TRACE(file);
    // Cleared per file so the transcript compared at the end holds only this load's messages.
    rt.ClearTranscript();
    std::string notice;
    SetFileName(dir + "/" + file);
    ASSERT_EQ(LoadABFFile(0), 1) << rt.TranscriptText();

    const int n = static_cast<int>(e["channels"].num());
    const int s = static_cast<int>(e["samples_per_channel"].num());
    EXPECT_EQ(GetNumRawChannels(), n);
    EXPECT_EQ(GetSamplesPerChan(), s);
    // Exact equality: the JSON doubles are narrowed to float first, so they must round to the same
    // float the reader stores.
    EXPECT_EQ(GetTimePerSample(), static_cast<float>(e["time_per_sample_ms"].num()));
    EXPECT_EQ(GetVoltsPerBit(), static_cast<float>(e["volts_per_bit"].num()));
    EXPECT_EQ(GetFormatIsFloat(), static_cast<int>(e["format_is_float"].num()));
    EXPECT_EQ(GetStartDate(), static_cast<int>(e["start_date"].num()));
    EXPECT_EQ(GetStartTime(), static_cast<int>(e["start_time"].num()));
    EXPECT_EQ(GetStartMsec(), static_cast<int>(e["start_fraction"].num()));
    EXPECT_EQ(GetComment(), e["comment"].str());
    for (int c = 0; c < n; ++c) {
      SCOPED_TRACE(testing::Message() << "channel " << c);
      const auto ci = static_cast<size_t>(c);
      EXPECT_EQ(GetChanName(c), e["names"].arr()[ci].str());
      ASSERT_EQ(GetChanNumPoints(c), s);
      const int16_t* loaded = GetChanRawDataPtr(c);
      ASSERT_NE(loaded, nullptr);
      // For int16 files this is the loaded data. For float files it is rebuilt below from the
      // wrapped products, the form used by the expected first samples, sum and CRC.
      std::vector<int16_t> wrapped(loaded, loaded + s);
      if (GetFormatIsFloat() == 1) {
        int64_t clipped = 0;
        const auto values = FileFloats(dir + "/" + file, n, s);
        for (int i = 0; i < s; ++i) {
          // Conversion truncates toward zero; for example, a value of 12.5 gives 37500, which
          // wraps to -28036 in wrapped, loads as 32767 and counts once as clipped.
          const auto product = static_cast<int64_t>(values[ci][static_cast<size_t>(i)] * 3000.0f);
          wrapped[static_cast<size_t>(i)] = static_cast<int16_t>(product);
          EXPECT_EQ(loaded[i], std::clamp<int64_t>(product, -32768, 32767)) << "sample " << i;
          clipped += product < -32768 || product > 32767;
        }
        ASSERT_EQ(GetRecordedChannels().size(), static_cast<size_t>(n));
        EXPECT_EQ(GetRecordedChannels()[ci].clipped, clipped);
        // The first clipped channel opens the notice with the file's name; each later one starts a
        // new line of the same notice.
        if (clipped > 0)
          notice += (notice.empty() ? "Notice: " + file + ": " : std::string("\n")) + std::to_string(clipped) +
                    " of " + std::to_string(s) + " samples of channel " + GetRecordedChannels()[ci].name +
                    " lay beyond the 16-bit range (3000 x value) and were clipped to it.";
      }
      const int16_t* data = wrapped.data();
      const auto& first = e["first_samples"].arr()[ci].arr();
      for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(data[i], static_cast<int>(first[i].num()));
      int64_t sum = 0;
      for (int i = 0; i < s; ++i) sum += data[i];
      // Summed in 64 bits, so long recordings cannot overflow the total.
      EXPECT_EQ(sum, static_cast<int64_t>(e["sum"].arr()[ci].num()));
      EXPECT_EQ(Crc32(data, s), static_cast<uint32_t>(e["crc32"].arr()[ci].num()));
    }
    // Every message line ends with a newline; a file with nothing clipped must produce no message
    // at all.
    EXPECT_EQ(rt.TranscriptText(), notice.empty() ? notice : notice + "\n");
  }
}

TEST(AbfRealFiles, EveryPublicVersion1RecordingLoadsAsExpected) { CheckFolder("abf1"); }

// Gap-free and episodic (one continuous trace), int16 and float32.
TEST(AbfRealFiles, EveryPublicVersion2RecordingLoadsAsExpected) { CheckFolder("abf2"); }

}  // namespace
