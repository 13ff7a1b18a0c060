/*
 * Gives the fuzz targets a scratch directory and a set of modules started once per process.
 * ScratchFile makes the directory on its first call, under a randomly numbered name in the system
 * temp directory. Start's first call enters it, installs the scripted run-time layer and
 * initializes the modules. Every call then clears the transcript, so each run sees only its own
 * messages.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "files/spike_import.h"
#include "settings/settings.h"

namespace fuzz {

std::string ScratchFile(const std::string& name) {
  static const std::filesystem::path dir = [] {
    std::random_device rd;
    auto d = std::filesystem::temp_directory_path() / ("tarv-fuzz-" + std::to_string(rd()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return (dir / name).string();
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  // Truncating means a zero-size input leaves an empty file, not the previous run's bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  WriteBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

rt::ScriptedRuntime& Start() {
  static rt::ScriptedRuntime* runtime = [] {
    // The scratch directory is the current one (files a reader leaves beside
    // the program land there) and goes with the process.
    std::error_code ec;
    std::filesystem::current_path(ScratchFile(""), ec);
    // Steps out of the scratch directory before removing it, since it is the current directory.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::current_path(std::filesystem::temp_directory_path(ignored), ignored);
      std::filesystem::remove_all(ScratchFile(""), ignored);
    });
    rt::ScriptedRuntime& r = rt::InstallScripted();
    // Any popup the scripted layer does not expect aborts, so the fuzzer reports it as a crash.
    r.onUnexpected = [](const std::string& what) {
      std::fprintf(stderr, "unexpected popup: %s\n", what.c_str());
      std::abort();
    };
    InitStatus();
    InitIniFile();
    InitFileModule();
    InitializeChannels();
    InitializeSpkFiles(1);
    DisplayInit();
    // Intermediate files (a text load's) go to the scratch directory.
    SetIniSavePath(ScratchFile(""));

    return &r;
  }();
  runtime->ClearTranscript();
  return *runtime;
}

}  // namespace fuzz
