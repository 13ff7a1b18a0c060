// Shared test fixtures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/scripted_runtime.h"

namespace testing_support {

// Installs a fresh scripted run-time layer whose unexpected popups fail the
// current test (with a "no" answer) instead of blocking or aborting.
rt::ScriptedRuntime& InstallScriptedForTest();

// Returns every module to its state before start-up, as in a fresh process:
// settings, app state, channel table, display, analysis, extraction, phase,
// file module, spike import and editing. Tests then start the modules they
// use themselves. The tests of platform/ and channels/ link a support library
// of their own, whose ResetModules resets only those floors.
void ResetModules();

// Installed by the test mains: before every test, a fresh scripted run-time
// layer and ResetModules, so a program passes whole and shuffled as well as
// one test per process.
void InstallModuleReset();

// A temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Reads a whole file as bytes (empty when missing).
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// The shared folder of public recordings, or "" when absent.
std::string TestDataDir();

// The system's reason for a file that cannot be opened because its name is a
// directory, and because a folder on its path is a file: the texts differ
// between systems ("Is a directory" and "Not a directory" on Linux).
std::string ReasonIsADirectory();
std::string ReasonNotADirectory();

// text inside a JSON string: backslashes (Windows paths) and quotes escaped.
std::string JsonEscaped(const std::string& text);

#if defined(__linux__)
// While it lives, writing past `bytes` into any file of this process fails
// (the write returns an error instead of raising SIGXFSZ): a disk that fills
// up after a file was opened.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long long oldSoft_ = 0;
  bool restore_ = false;
  void (*oldHandler_)(int) = nullptr;
};
#endif

}  // namespace testing_support
