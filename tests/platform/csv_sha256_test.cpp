// The CSV helpers (fields, numbers, UTF-8, reading) and SHA-256, against
// hand-made cases and the published test vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/csv.h"
#include "platform/sha256.h"
#include "tests/support/fixture.h"

namespace {

TEST(Sha256Test, PublishedVectors) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The failure message shows only the first 20 characters of the input, so the million-byte case
  // does not flood the log.
  for (const Case& c : cases)
    EXPECT_EQ(hashing::Sha256Hex(c.input), c.digest) << c.input.substr(0, 20);
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  // Lengths around the 55/56/64-byte padding edges, cut at every point.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 128u, 130u}) {
    std::string text;
    // The text repeats a to z, so length 55 gives two alphabets and then abc; every piece differs
    // from its neighbours.
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    const std::string whole = hashing::Sha256Hex(text);
    // The cut runs from 0 to length inclusive, so one of the two Update calls gets an empty string
    // each time at the ends, and that must leave the digest unchanged.
    for (size_t cut = 0; cut <= length; ++cut) {
      hashing::Sha256 h;
      h.Update(text.substr(0, cut));
      h.Update(text.substr(cut));
      // ASSERT stops at the first bad cut, so one broken length reports once and not for every cut
      // point.
      ASSERT_EQ(hashing::Hex(h.Finish()), whole) << length << " cut at " << cut;
    }
  }
  testing_support::TempDir dir;
  testing_support::WriteAll(dir.file("f"), "abc");
  std::string hex;
  // Sha256File writes the digest into hex and returns whether it could read the file; for the file
  // holding abc it must match the abc vector.
  ASSERT_TRUE(hashing::Sha256File(dir.file("f"), hex));
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A missing file gives false; the test does not check hex after a failure.
  EXPECT_FALSE(hashing::Sha256File(dir.file("missing"), hex));
}

TEST(CsvTest, FieldsAreQuotedOnlyWhereNeeded) {
  struct Case {
    std::string field, written;
  } cases[] = {
      {"rec_01.abf", "rec_01.abf"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {" padded", "\" padded\""},
      {"inner blank", "inner blank"},
      {"22 °C", "22 °C"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty line, so what AppendField adds is the whole content compared
    // below.
    std::string line;
    csv::AppendField(line, c.field);
    EXPECT_EQ(line, c.written) << c.field;
  }
}

TEST(CsvTest, NumbersReadBackExactlyWithoutExponents) {
  struct Case {
    double value;
    const char* text;
  } doubles[] = {
      {0.0, "0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e-7, "0.0000001"},
      {123456789.125, "123456789.125"},
      // 1000 samples of the 32-bit float 0.001 s: the digits of that float.
      {1000 * static_cast<double>(0.001f), "1.0000000474974513"},
  };
  // The expected texts are plain decimals with no exponent, even for 1e-7.
  for (const auto& c : doubles) {
    std::string line;
    csv::AppendDouble(line, c.value);
    EXPECT_EQ(line, c.text);
  }
  // Floats print the shortest digits of the float itself: 0.2f gives 0.2, not the longer decimal
  // that the same value would give as a double.
  struct FloatCase {
    float value;
    const char* text;
  } floats[] = {{0.2f, "0.2"}, {0.05f, "0.05"}, {10.0f, "10"}, {1.0f / 3.0f, "0.33333334"}};
  for (const auto& c : floats) {
    std::string line;
    csv::AppendFloat(line, c.value);
    EXPECT_EQ(line, c.text);
  }
  std::string line;
  csv::AppendInt(line, -42);
  EXPECT_EQ(line, "-42");
}

TEST(CsvTest, InvalidUtf8BecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"22 \xC2\xB0" "C, \xE2\x82\xAC, \xF0\x9F\x90\x9F", "22 \xC2\xB0" "C, \xE2\x82\xAC, \xF0\x9F\x90\x9F"},
      {"a\xFF" "b", "a" + r + "b"},          // a byte that never begins a sequence
      {"\xC0\x80", r + r},                   // an overlong zero
      {"\xED\xA0\x80", r + r + r},           // a surrogate
      {"end\xE2\x82", "end" + r + r},        // cut short
      {"\xE2" "x", r + "x"},                 // no continuation byte
  };
  // Each bad byte or bad byte run becomes r, and valid multi-byte characters pass through
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(csv::ValidUtf8(c.in), c.out) << c.in;
}

TEST(CsvTest, ReadsWhatSpreadsheetsWrite) {
  std::vector<std::vector<std::string>> rows;
  std::string error;
  // The expected rows show that the bytes before the header are dropped, the blank CRLF line gives
  // no row, and the last line counts as a row without a line ending.
  ASSERT_TRUE(csv::Parse("\xEF\xBB\xBFrecording,temperature,note\r\n"
                         "rec_01.abf,10,\"cold, then warm\"\r\n"
                         "\r\n"
                         "rec_02.abf,,\"said \"\"stop\"\"\nnext line\"\r\n"
                         "rec_03.abf,12",
                         rows, error))
      << error;
  const std::vector<std::vector<std::string>> expected = {
      {"recording", "temperature", "note"},
      {"rec_01.abf", "10", "cold, then warm"},
      {"rec_02.abf", "", "said \"stop\"\nnext line"},
      {"rec_03.abf", "12"},
  };
  // Rows keep their own widths: the last row has two fields and is not padded out to the header's
  // three.
  EXPECT_EQ(rows, expected);

  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"a\nb,\"open\nc\n", "line 2: a quoted field is not closed"},
      {"a,\"x\"y\n", "line 1: text after the closing quote of a field"},
      {"a\nb,c\"d\n", "line 2: a quote inside a field that is not quoted"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(csv::Parse(b.text, rows, error)) << b.text;
    EXPECT_EQ(error, b.error);
  }
}

}  // namespace
