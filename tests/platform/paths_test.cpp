// Paths as a Windows user writes them (drives, shares, either separator),
// taken apart and joined on every system, and the folder a root file lies in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

TEST(PathParts, DrivesSharesAndRootsOnEverySystem) {
  struct Case {
    std::string path, dir, file;
    size_t root;
  } cases[] = {
      {"c:\\data\\exp07.abf", "c:\\data", "exp07.abf", 3},
      // A file in a root lies in the root, not in the current folder.
      {"c:\\exp07.abf", "c:\\", "exp07.abf", 3},
      {"/exp07.abf", "/", "exp07.abf", 1},
      {"\\exp07.abf", "\\", "exp07.abf", 1},
      // The current folder of drive d.
      {"d:exp07.abf", "d:", "exp07.abf", 2},
      {"D:", "D:", "", 2},
      // A bare drive root, either separator.
      {"c:\\", "c:\\", "", 3},
      {"c:/", "c:/", "", 3},
      {"\\\\lab-nas\\rec\\exp07.abf", "\\\\lab-nas\\rec\\", "exp07.abf", 14},
      {"\\\\lab-nas\\rec\\day1\\exp07.abf", "\\\\lab-nas\\rec\\day1", "exp07.abf", 14},
      // A share alone is its own folder.
      {"\\\\lab-nas\\rec", "\\\\lab-nas\\rec", "rec", 13},
      // Qt's dialogs give forward slashes on Windows too.
      {"C:/Users/u/exp07.abf", "C:/Users/u", "exp07.abf", 3},
      {"/home/u/exp07.abf", "/home/u", "exp07.abf", 1},
      {"rec/exp07.abf", "rec", "exp07.abf", 0},
      {"exp07.abf", "", "exp07.abf", 0},
      // A drive letter counts at the start only: elsewhere ':' is a name's.
      {"/rec/c:exp07.abf", "/rec", "c:exp07.abf", 1},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths::DirName(c.path), c.dir) << c.path;
    EXPECT_EQ(paths::FileName(c.path), c.file) << c.path;
    EXPECT_EQ(paths::RootLength(c.path), c.root) << c.path;
  }
  // "//x/y" is "/x/y" on Linux; on Windows it is the share y of server x.
  EXPECT_EQ(paths::DirName("//lab-nas/rec/exp07.abf"), kWindows ? "//lab-nas/rec/" : "//lab-nas/rec");
  EXPECT_EQ(paths::RootLength("//lab-nas/rec/exp07.abf"), kWindows ? 14u : 1u);
}

TEST(PathParts, JoiningKeepsTheRootsSeparator) {
  const std::string sep(1, paths::NativeSeparator());
  struct Case {
    std::string dir, name, joined;
  } cases[] = {
      {"c:\\", "kvzip.bat", "c:\\kvzip.bat"},
      {"\\\\lab-nas\\rec\\", "kvzip.bat", "\\\\lab-nas\\rec\\kvzip.bat"},
      {"/", "kvzip.bat", "/kvzip.bat"},
      {"c:\\data", "kvzip.bat", "c:\\data" + sep + "kvzip.bat"},
      {"C:/data/", "kvzip.bat", "C:/data/kvzip.bat"},
      {"", "kvzip.bat", "kvzip.bat"},
  };
  for (const Case& c : cases) EXPECT_EQ(paths::Join(c.dir, c.name), c.joined) << c.dir;
  // A file's folder joined with its name is the file again, roots included.
  for (const std::string path : {"c:\\exp07.abf", "/exp07.abf", "\\\\lab-nas\\rec\\exp07.abf"})
    EXPECT_EQ(paths::Join(paths::DirName(path), paths::FileName(path)), path);
}

TEST(PathParts, NativeFormAndNameComparisonFollowTheSystem) {
  EXPECT_EQ(paths::ToNative("C:/Users/u/exp07.abf"),
            kWindows ? "C:\\Users\\u\\exp07.abf" : "C:/Users/u/exp07.abf");
  EXPECT_EQ(paths::ToNative("/home/u/a\\b.abf"), kWindows ? "\\home\\u\\a\\b.abf" : "/home/u/a\\b.abf");
  EXPECT_TRUE(paths::SameFileName("exp07.abf", "exp07.abf"));
  // Letter case counts on neither side on Windows.
  EXPECT_EQ(paths::SameFileName("EXP07.ABF", "exp07.abf"), kWindows);
  EXPECT_EQ(paths::SameFileName("exp07.abf", "EXP07.ABF"), kWindows);
  EXPECT_FALSE(paths::SameFileName("exp07.abf", "exp08.abf"));
  EXPECT_FALSE(paths::SameFileName("exp07.abf", "exp07.abf2"));
}

TEST(PathParts, SavedFilesInARootOrAShareNameIt) {
  EXPECT_EQ(paths::SavedFilesText({"c:\\a.spk.txt", "c:\\a.bst"}), "2 files saved in c:\\");
  EXPECT_EQ(paths::SavedFilesText({"/a.spk.txt"}), "a.spk.txt saved in /");
  EXPECT_EQ(paths::SavedFilesText({"\\\\lab-nas\\rec\\kvzip.bat"}), "kvzip.bat saved in \\\\lab-nas\\rec\\");
  EXPECT_EQ(paths::SavedFilesText({"c:\\data\\a.spk.txt", "c:\\data2\\a.bst"}), "2 files saved");
}

}  // namespace
