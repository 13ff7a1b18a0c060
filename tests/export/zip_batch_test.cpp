// Zip batch: the lines of "kvzip.bat", its place, ZipDir, and the log file's
// failures.
#include "export/log_file.h"
#include "platform/status_line.h"
#include "export/zip_batch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/export/export_fixture.h"

namespace fs = std::filesystem;
using testing_support::ReadAll;

namespace {

using ZipTest = export_test::ExportFixture;

// The archive name is the path minus its last three characters plus "zip", so "exp07.ab" gives
// "exp07zip" and "ab" gives just "zip". A path with a blank or a percent sign is quoted, with each
// percent doubled. A quote or a line break gives no line at all.
TEST(ZipLine, ArchivePathLosesThreeCharactersAndOddNamesAreQuoted) {
  struct Case {
    std::string path;
    std::optional<std::string> line;
  } cases[] = {
      {"d:\\rec\\exp07.abf", "pkzip d:\\rec\\exp07.zip d:\\rec\\exp07.abf"},
      {"d:\\sp\\exp07.lvn.LP.spk.txt", "pkzip d:\\sp\\exp07.lvn.LP.spk.zip d:\\sp\\exp07.lvn.LP.spk.txt"},
      {"d:\\rec\\exp07.ab", "pkzip d:\\rec\\exp07zip d:\\rec\\exp07.ab"},
      {"ab", "pkzip zip ab"},
      // A share, and a drive's folder with a blank, as Windows names them.
      {"\\\\lab-nas\\rec\\exp07.abf", "pkzip \\\\lab-nas\\rec\\exp07.zip \\\\lab-nas\\rec\\exp07.abf"},
      {"C:\\My Data\\exp07.abf", "pkzip \"C:\\My Data\\exp07.zip\" \"C:\\My Data\\exp07.abf\""},
      {"/my data/a.abf", "pkzip \"/my data/a.zip\" \"/my data/a.abf\""},
      {"/r/a&del x.abf", "pkzip \"/r/a&del x.zip\" \"/r/a&del x.abf\""},
      {"/r/100%.abf", "pkzip \"/r/100%%.zip\" \"/r/100%%.abf\""},
      {"/r/a\".abf", std::nullopt},
      {"/r/a\r\nb.abf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ZipLine("pkzip", c.path), c.line) << c.path;
}

// With 1, doPKZip writes one CRLF-ended line per chosen auto file, in the order chosen (c, a, b,
// unsorted). It returns 1 and stores the archiver as the ini's ZipDir.
TEST_F(ZipTest, WritesOneLinePerAutoFileAndStoresTheArchiver) {
  const std::string loaded = Write("loaded.abf", {"lvn"}, 10);
  ASSERT_EQ(Load(loaded), 1);
  ChooseAutoFiles({"/r/c.abf", "/r/a.abf", "/r/b.abf"});
  OpenStatusLine();  // as the main panel does
  EXPECT_EQ(doPKZip("7z a", 1), 1);
  EXPECT_EQ(runtime_->Status().text, "kvzip.bat saved in " + saveDir_);
  EXPECT_EQ(ReadAll(Saved("kvzip.bat")),
            "7z a /r/c.zip /r/c.abf\r\n7z a /r/a.zip /r/a.abf\r\n7z a /r/b.zip /r/b.abf\r\n");
  EXPECT_EQ(GetIniZipPath(), "7z a");
  EXPECT_NE(ReadAll(GetIniFile()).find("ZipDir = 7z a\r\n"), std::string::npos);
  EXPECT_EQ(SavedNames(), std::vector<std::string>{"kvzip.bat"});

  // The loaded recording alone, replacing the first batch file.
  EXPECT_EQ(doPKZip("pkzip", 0), 1);
  // The loaded name ends in "abf", so dropping three characters keeps the stem with its dot, and
  // "zip" follows it directly.
  const std::string stem = loaded.substr(0, loaded.size() - 3);
  EXPECT_EQ(ReadAll(Saved("kvzip.bat")), "pkzip " + stem + "zip " + loaded + "\r\n");
  EXPECT_EQ(Popups(), "");
}

TEST_F(ZipTest, NamesABatchFileCannotCarryAreLeftOutAndReported) {
  // The quote in the second name makes ZipLine refuse it. The other line is still written, a
  // notice counts what was left out, and the call still returns 1.
  ChooseAutoFiles({"/r/a.abf", "/r/b\".abf"});
  EXPECT_EQ(doPKZip("pkzip", 1), 1);
  EXPECT_EQ(ReadAll(Saved("kvzip.bat")), "pkzip /r/a.zip /r/a.abf\r\n");
  EXPECT_EQ(Popups(),
            "Notice: 1 file(s) left out of kvzip.bat: their names hold characters a batch file "
            "cannot carry.\n");
}

// The lines go first to Kelvoro.log in SaveDir, which is then renamed to kvzip.bat. Each failure
// returns -1 and pops an error naming the path and the system's reason.
TEST_F(ZipTest, FailuresAreReportedAndNeverLoseTheLog) {
  SetIniZipPath("pkzip");
  ChooseAutoFiles({"/r/a.abf"});

  // SaveDir that cannot hold a file.
  const std::string file = work_.file("plain");
  testing_support::WriteAll(file, "x");
  // A plain file used as a folder makes opening the log fail with "not a directory".
  SetIniSavePath((fs::path(file) / "sub").string());
  EXPECT_EQ(doPKZip("zip", 1), -1);
  EXPECT_EQ(Popups(), "Error: Can't open log file " + LogFilePath() + "\n" + LogFilePath() + ": " +
                          testing_support::ReasonNotADirectory() + "\n");

  // A directory in the batch file's place: the log stays under its name.
  runtime_->ClearTranscript();
  SetIniSavePath(saveDir_);
  // A directory named kvzip.bat blocks the rename, so the lines stay in Kelvoro.log and ZipDir
  // keeps "pkzip" instead of taking "zip".
  fs::create_directory(Saved("kvzip.bat"));
  EXPECT_EQ(doPKZip("zip", 1), -1);
  EXPECT_EQ(Popups(), "Error: Can't rename " + Saved("Kelvoro.log") + " to " + Saved("kvzip.bat") +
                          "\n" + Saved("kvzip.bat") + ": Is a directory\n");
  EXPECT_EQ(ReadAll(Saved("Kelvoro.log")), "zip /r/a.zip /r/a.abf\r\n");
  EXPECT_EQ(GetIniZipPath(), "pkzip");

  // /dev/full opens but fails every write with no space left. Linked in as the log, it makes
  // writing fail before any kvzip.bat exists.
  if (export_test::HaveDevFull()) {
    runtime_->ClearTranscript();
    fs::remove(Saved("kvzip.bat"));
    fs::remove(Saved("Kelvoro.log"));
    fs::create_symlink("/dev/full", Saved("Kelvoro.log"));
    EXPECT_EQ(doPKZip("zip", 1), -1);
    EXPECT_EQ(Popups(), "Error: Can't write " + Saved("Kelvoro.log") + "\n" + Saved("Kelvoro.log") +
                            ": No space left on device\n");
    EXPECT_FALSE(fs::exists(Saved("kvzip.bat")));
  }
}

}  // namespace
