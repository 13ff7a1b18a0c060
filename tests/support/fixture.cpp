#include "tests/support/fixture.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "analysis/analysis.h"
#include "session/editing.h"
#include "analysis/extraction_params.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "channels/channels.h"
#include "display/display.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/recording_header.h"
#include "files/spike_import.h"
#include "session/spike_file_import.h"
#include "phase/phase.h"
#include "settings/settings.h"

namespace testing_support {

rt::ScriptedRuntime& InstallScriptedForTest() {
  rt::ScriptedRuntime& runtime = rt::InstallScripted();
  runtime.onUnexpected = [](const std::string& what) { ADD_FAILURE() << "unexpected popup: " << what; };
  return runtime;
}

void ResetModules() {
  ResetStatus();
  rt::SetProjectDir(std::string());
  ResetIniFileModule();
  ResetFileModule();
  ResetRecordingHeader();
  ResetFinalModule();
  ResetAnalysisModule();
  ResetExtractionParams();
  SetExtractionWritesIniFile(true);
  ResetChannelTable();
  ResetSpikeImportModule();
  ResetSpikeFileImport();
  ResetDisplayModule();
  ResetEditing();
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
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tarv-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (std::filesystem::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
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
  return std::filesystem::is_directory(dir, ec) ? dir.string() : std::string();
}

#if defined(__linux__)
FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    oldSoft_ = limit.rlim_cur;
    limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(bytes), limit.rlim_max);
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
  std::signal(SIGXFSZ, oldHandler_);
}
#endif

}  // namespace testing_support
