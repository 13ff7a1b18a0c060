// The table of recording formats: signature first, then the extension; the
// step buttons' exact extensions.
#include "files/formats.h"
#include "files/scp_file.h"
#include "tests/files/import_fixture.h"

namespace {

using import_test::ReaderTest;

// Content is tested before the extension: a .txt file starting with ABF2 is ABF, while a known
// extension with unrecognised content still decides, in any letter case; AB.abf.bak matches
// nothing.
TEST_F(ReaderTest, FormatBySignatureThenExtension) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* format;  // nullptr: none
  } cases[] = {
      {"a.abf", "ABF 1.8", "ABF"},      {"a.txt", "ABF2xxxx", "ABF"},  {"a.ABF", "junk", "ABF"},
      {"a.scp", "\1\0\0\0", "SCP"},     {"a.SCP", "", "SCP"},          {"a.tap", "1 2\n", "Text"},
      {"a.asc", "1\n", "Text"},         {"a.Txt", "1\n", "Text"},      {"a.dat", "1\n", nullptr},
      {"noext", "AB", nullptr},         {"AB.abf.bak", "x", nullptr},
  };
  for (const Case& c : cases) {
    const RecordingFormat* f = FindRecordingFormat(File(c.name, c.bytes));
    if (!c.format) {
      EXPECT_EQ(f, nullptr) << c.name;
    } else {
      ASSERT_NE(f, nullptr) << c.name;
      EXPECT_STREQ(f->name, c.format) << c.name;
    }
  }
  // A file that does not exist is still classed by its extension alone.
  EXPECT_EQ(FindRecordingFormat(dir_.file("missing.scp"))->dataKind, 1);
  EXPECT_EQ(FindRecordingFormat(dir_.file("missing.txt"))->dataKind, 2);
}

// Either case of the extension: the listing the buttons walk ignores it too.
TEST_F(ReaderTest, StepButtonsLoadAbfAndScpInEitherCase) {
  EXPECT_EQ(FindStepFormat("abf")->load, &LoadABFFile);
  EXPECT_STREQ(FindStepFormat("scp")->name, "SCP");
  EXPECT_EQ(FindStepFormat("ABF")->load, &LoadABFFile);
  EXPECT_STREQ(FindStepFormat("Scp")->name, "SCP");
  // Text extensions, an empty extension and a partial one have no step entry.
  for (const char* ext : {"txt", "TXT", "tap", "asc", "", "ab"}) {
    EXPECT_EQ(FindStepFormat(ext), nullptr) << ext;
  }
  ASSERT_NE(FindStepFormat("scp"), nullptr);
  EXPECT_EQ(FindStepFormat("scp")->load, &LoadSCPFile);
  EXPECT_EQ(FindStepFormat("scp")->dataKind, 1);
}

TEST_F(ReaderTest, LoadRecordingFileRefusesUnknownFormats) {
  // A non-null dummy that the failed load must overwrite with nullptr.
  const RecordingFormat* f = reinterpret_cast<const RecordingFormat*>(1);
  SetFileName("before.abf");
  // An unknown format leaves the current file name untouched and reports the path in an error box.
  EXPECT_EQ(LoadRecordingFile(File("x.dat", "hello"), 0, &f), 0);
  EXPECT_EQ(GetFileName(), "before.abf");  // the loaded recording keeps its name
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(Popups(), "Error: file open error - unknown recording format: x.dat\n");
  // Answers the text loader's prompt; with 1000 the time per sample comes out as 1.0.
  runtime_->QueuePrompt("1000");
  EXPECT_EQ(LoadRecordingFile(File("y.txt", "1 2\n"), 0, &f), 1);
  EXPECT_STREQ(f->name, "Text");
  EXPECT_FLOAT_EQ(GetTimePerSample(), 1.0f);
}

}  // namespace
