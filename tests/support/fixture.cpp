/*
 * Test support shared by the test programs. Popups nobody scripted become failures of the current
 * test. A gtest listener gives every test a new scripted layer and then resets module state, so
 * tests do not depend on their order. The rest are small helpers: a uniquely named temporary
 * directory removed with its contents, whole-file byte reads and writes, the platform's error
 * texts for two path failures, JSON string escaping, and on Linux a scoped per-process file size
 * limit.
 */
#include "tests/support/fixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "platform/paths.h"
#include "platform/runtime.h"

namespace testing_support {

rt::ScriptedRuntime& InstallScriptedForTest() {
  rt::ScriptedRuntime& runtime = rt::InstallScripted();
  // ADD_FAILURE records a non-fatal failure, so the test keeps running and the popup is still
  // answered by the scripted layer.
  runtime.onUnexpected = [](const std::string& what) { ADD_FAILURE() << "unexpected popup: " << what; };
  return runtime;
}

namespace {

class ModuleReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    InstallScriptedForTest();
    ResetModules();
  }
};

}  // namespace

void InstallModuleReset() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ModuleReset);  // owned by gtest
}

TempDir::TempDir() {
  // Static and atomic, so two folders made in one process differ even if the random device repeats
  // a value.
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // Another name only when this one exists; any other failure would repeat for ever.
  for (;;) {
    path_ = base / ("tarv-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    // create_directory returns false without an error when the name already exists; only then does
    // the loop try another name.
    if (std::filesystem::create_directory(path_, ec)) break;
    if (ec) {
      std::fprintf(stderr, "cannot make a temporary folder %s: %s\n", path_.string().c_str(),
                   ec.message().c_str());
      std::abort();
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor; the folder
  // is then left behind.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // A file that failed to open supplies no characters, so the result is empty.
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestDataDir() {
  std::error_code ec;
  std::filesystem::path dir(TARV_TESTDATA_DIR);
  // Empty both when the folder is absent and when the check itself fails.
  return std::filesystem::is_directory(dir, ec) ? dir.string() : std::string();
}

// Windows refuses a directory opened as a file as a denied access, and a path
// through a file as a missing one.
std::string ReasonIsADirectory() {
#if defined(_WIN32)
  return paths::SystemReason(EACCES);
#else
  return paths::SystemReason(EISDIR);
#endif
}

std::string ReasonNotADirectory() {
#if defined(_WIN32)
  return paths::SystemReason(ENOENT);
#else
  return paths::SystemReason(ENOTDIR);
#endif
}

std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only backslash and quote gain a backslash, so C:\a"b becomes C:\\a\"b; control characters
    // pass through unchanged.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

#if defined(__linux__)
FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process; the old handler is kept for the destructor.
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    oldSoft_ = limit.rlim_cur;
    // Clamped to the hard limit, since a soft limit above it would make setrlimit fail.
    limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(bytes), limit.rlim_max);
    // restore_ is set only when the limit really changed, so the destructor never touches a limit
    // it did not set.
    restore_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  EXPECT_TRUE(restore_) << "the file size limit could not be set";
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  if (restore_ && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    limit.rlim_cur = static_cast<rlim_t>(oldSoft_);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The signal handler is put back even when the limit was never changed.
  std::signal(SIGXFSZ, oldHandler_);
}
#endif

}  // namespace testing_support
